// What the window shows: its screen image, as the platform holds it, read back without
// painting anything.
#pragma once

#include "vcl/Controls.h"

#include <QImage>
#include <QPoint>
#include <QScreen>
#include <QWindow>

#include <string>
#include <vector>

// The part of the screen image that a control covers, in the control's coordinates.
inline QImage Shown(TControl* control) {
    QWidget* widget = control->Widget();
    QWidget* window = widget->window();
    const QPoint origin = widget->mapTo(window, QPoint(0, 0));
    return window->windowHandle()
        ->screen()
        ->grabWindow(window->winId(), origin.x(), origin.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The pixels where two images of one size differ.
inline std::vector<QPoint> Differences(const QImage& a, const QImage& b) {
    std::vector<QPoint> points;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                points.push_back({x, y});
    return points;
}

// A short account of where two images differ, for failure messages.
inline std::string Describe(const std::vector<QPoint>& points, const QImage& shown) {
    std::string text = std::to_string(points.size()) + " pixels differ";
    for (std::size_t i = 0; i < points.size() && i < 8; ++i)
        text += " (" + std::to_string(points[i].x()) + "," + std::to_string(points[i].y()) +
                ")=" + QColor(shown.pixel(points[i])).name().toStdString();
    return text;
}
