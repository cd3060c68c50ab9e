#include "Emblems.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>

namespace tracemap::tools {
namespace {

QImage transparentCanvas(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QImage drawProgramIcon(int side) {
    QImage image = transparentCanvas(side);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 32-pixel grid, scaled to the side asked for.
    painter.scale(side / 32.0, side / 32.0);

    const QPointF centre(16.0, 16.0);
    const double radius = 14.5;

    QRadialGradient shade(QPointF(12.0, 11.0), 20.0);
    shade.setColorAt(0.0, QColor(150, 172, 148));
    shade.setColorAt(1.0, QColor(86, 108, 88));
    painter.setPen(QPen(QColor(58, 74, 60), 1.2));
    painter.setBrush(shade);
    painter.drawEllipse(centre, radius, radius);

    QPainterPath disc;
    disc.addEllipse(centre, radius - 0.8, radius - 0.8);
    painter.setClipPath(disc);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(200, 218, 190), 1.0));
    // Meridians: the central one and ellipses of shrinking width around it.
    painter.drawLine(QPointF(centre.x(), 0.0), QPointF(centre.x(), 32.0));
    for (const double halfWidth : {6.0, 11.5}) {
        painter.drawEllipse(centre, halfWidth, radius);
    }
    // Parallels: the equator and one on each side, straight as on a globe seen from its side.
    for (const double offset : {-7.5, 0.0, 7.5}) {
        painter.drawLine(QPointF(0.0, centre.y() + offset), QPointF(32.0, centre.y() + offset));
    }
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage drawBrowserEmblem() {
    QImage image = transparentCanvas(16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const QColor blue(22, 92, 200);
    const QColor lightBlue(84, 160, 236);

    // The ring, tilted like an orbit around the letter.
    painter.save();
    painter.translate(8.0, 8.0);
    painter.rotate(-28.0);
    painter.setPen(QPen(lightBlue, 1.3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0.0, 0.0), 7.2, 3.9);
    painter.restore();

    // The letter: an open bowl with a bar across its middle.
    const QRectF bowl(4.0, 4.2, 8.0, 8.0);
    const double barY = bowl.center().y();
    QPainterPath letter;
    letter.moveTo(bowl.left() + 0.4, barY);
    letter.lineTo(bowl.right(), barY);
    letter.arcTo(bowl, 0.0, 305.0);

    // A thin transparent gap keeps the letter apart from the ring where they cross.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(QPen(Qt::black, 3.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(letter);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(blue, 1.9, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(letter);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace tracemap::tools
