// worldmap-generator: draws the program's world map picture from Natural Earth land
// polygons (TopoJSON of the world-atlas package) and writes it as a baseline JPEG: 620 x 310
// pixels, or SCALE times as many each way for screens with more device pixels per pixel.
//
//   worldmap-generator LAND_TOPOJSON OUTPUT_JPEG [SCALE]

#include "JpegWriter.h"
#include "TopoJson.h"
#include "WorldMapRaster.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace tracemap::tools;

constexpr QSize mapSize(620, 310);
constexpr int jpegQuality = 90;
// Everything wholly south of this is Antarctica: the continent, its ice shelves and islands.
constexpr double antarcticLimit = -60.0;

const WorldMapColours colours{QColor(14, 38, 82), QColor(74, 138, 62)};

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

std::vector<Polygon> withoutAntarctica(std::vector<Polygon> land) {
    const auto firstRemoved = std::stable_partition(land.begin(), land.end(), [](const Polygon& p) {
        return !liesWhollySouthOf(p, antarcticLimit);
    });
    double northernmost = -90.0;
    std::size_t points = 0;
    for (auto it = firstRemoved; it != land.end(); ++it) {
        for (const QPointF& point : it->front()) {
            northernmost = std::max(northernmost, point.y());
        }
        points += it->front().size();
    }
    err() << "left out " << (land.end() - firstRemoved) << " polygons (" << points
          << " outer-ring points) wholly south of " << antarcticLimit
          << "; the northernmost of them reaches " << northernmost << "\n";
    land.erase(firstRemoved, land.end());
    return land;
}

double landShare(const QImage& image) {
    qint64 landPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            landPixels += qGreen(pixel) > qBlue(pixel) ? 1 : 0;
        }
    }
    return static_cast<double>(landPixels) / (static_cast<double>(image.width()) * image.height());
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3 && argc != 4) {
        err() << "usage: worldmap-generator LAND_TOPOJSON OUTPUT_JPEG [SCALE]\n";
        return 2;
    }
    int scale = 1;
    if (argc == 4) {
        bool ok = false;
        scale = QString::fromLocal8Bit(argv[3]).toInt(&ok);
        if (!ok || scale < 1 || scale > 8) {
            err() << "SCALE must be a whole number from 1 to 8\n";
            return 2;
        }
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        err() << "cannot read " << input.fileName() << ": " << input.errorString() << "\n";
        return 1;
    }
    std::vector<Polygon> land;
    try {
        land = decodeTopoJsonPolygons(input.readAll(), QStringLiteral("land"));
    } catch (const TopoJsonError& error) {
        err() << input.fileName() << ": " << error.what() << "\n";
        return 1;
    }
    err() << "read " << land.size() << " land polygons\n";
    land = withoutAntarctica(std::move(land));

    const QImage map = renderWorldMap(land, mapSize * scale, colours);
    err() << "land share " << QString::number(landShare(map) * 100.0, 'f', 1) << " %\n";

    QString error;
    const auto jpeg = encodeBaselineJpeg(map, jpegQuality, &error);
    if (!jpeg) {
        err() << "JPEG encoding failed: " << error << "\n";
        return 1;
    }
    QSaveFile output(QString::fromLocal8Bit(argv[2]));
    if (!output.open(QIODevice::WriteOnly) || output.write(*jpeg) != jpeg->size() ||
        !output.commit()) {
        err() << "cannot write " << output.fileName() << ": " << output.errorString() << "\n";
        return 1;
    }
    return 0;
}
