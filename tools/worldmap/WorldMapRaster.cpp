#include "WorldMapRaster.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tracemap::tools {
namespace {

constexpr double fullTurn = 360.0;

// A ring around a pole does not close after unwrapping: it ends a full turn away from
// where it started. Such a ring is closed along the pole it surrounds.
void closeAroundPole(Ring& ring) {
    if (ring.size() < 2 || std::abs(ring.back().x() - ring.front().x()) < fullTurn / 2) {
        return;
    }
    double latitudeSum = 0.0;
    for (const QPointF& point : ring) {
        latitudeSum += point.y();
    }
    const double pole = latitudeSum < 0.0 ? -90.0 : 90.0;
    const QPointF first = ring.front();
    const QPointF last = ring.back();
    ring.emplace_back(last.x(), pole);
    ring.emplace_back(first.x(), pole);
    ring.push_back(first);
}

QPainterPath landPath(const Polygon& polygon) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const Ring& ring : placedRings(polygon)) {
        path.addPolygon(QPolygonF(ring.begin(), ring.end()));
        path.closeSubpath();
    }
    return path;
}

} // namespace

bool liesWhollySouthOf(const Polygon& polygon, double latitude) {
    if (polygon.empty()) {
        return false;
    }
    const Ring& outer = polygon.front();
    return std::all_of(outer.begin(), outer.end(),
                       [latitude](const QPointF& point) { return point.y() < latitude; });
}

Ring unwrapLongitudes(const Ring& ring) {
    Ring result;
    result.reserve(ring.size());
    double shift = 0.0;
    for (const QPointF& point : ring) {
        if (!result.empty()) {
            const double step = point.x() + shift - result.back().x();
            shift -= fullTurn * std::round(step / fullTurn);
        }
        result.emplace_back(point.x() + shift, point.y());
    }
    return result;
}

std::vector<Ring> placedRings(const Polygon& polygon) {
    std::vector<Ring> placed;
    placed.reserve(polygon.size() * 3);
    for (const Ring& source : polygon) {
        Ring ring = unwrapLongitudes(source);
        closeAroundPole(ring);
        // Unwrapped rings start within ±180 and span less than a full turn, so copies one
        // turn to either side cover every part that can fall onto the map.
        for (const double shift : {-fullTurn, 0.0, fullTurn}) {
            Ring copy;
            copy.reserve(ring.size());
            for (const QPointF& point : ring) {
                copy.emplace_back(point.x() + shift, point.y());
            }
            placed.push_back(std::move(copy));
        }
    }
    return placed;
}

QImage renderWorldMap(const std::vector<Polygon>& land, QSize size,
                      const WorldMapColours& colours) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colours.sea);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.land);
    // Longitude/latitude in degrees to pixels, the same scale both ways for a 2:1 picture.
    QTransform projection;
    projection.scale(size.width() / fullTurn, size.height() / (fullTurn / 2));
    projection.translate(fullTurn / 2, fullTurn / 4);
    projection.scale(1.0, -1.0);
    painter.setTransform(projection);
    for (const Polygon& polygon : land) {
        painter.drawPath(landPath(polygon));
    }
    painter.end();
    return image;
}

} // namespace tracemap::tools
