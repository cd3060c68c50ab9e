// The tooltip a widget shows for a point: the tip shown before fades out first, then a
// tooltip event for the point goes to the widget. Empty when it shows none.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

#include <string>

inline std::string ToolTipAt(QWidget* widget, QPoint point) {
    QToolTip::hideText();
    const QDeadlineTimer fade(2000);
    while (QToolTip::isVisible() && !fade.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QHelpEvent event(QEvent::ToolTip, point, widget->mapToGlobal(point));
    QApplication::sendEvent(widget, &event);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}
