// worldmap-generator: draws the program's world map picture from Natural Earth land
// polygons (TopoJSON of the world-atlas package) and writes it as a baseline JPEG: 620 x 310
// pixels, or SCALE times as many each way for screens with more device pixels per pixel.
// With --vectors it writes the vector copy of the same map for zoomed views instead
// (WorldMapVectors.h): the land in the picture's colours and projection, and the land
// borders between the countries of a world-atlas countries topology.
//
//   worldmap-generator LAND_TOPOJSON OUTPUT_JPEG [SCALE]
//   worldmap-generator --vectors LAND_TOPOJSON COUNTRIES_TOPOJSON OUTPUT_BIN

#include "JpegWriter.h"
#include "TopoJson.h"
#include "WorldMapRaster.h"
#include "WorldMapVectors.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using namespace tracemap::tools;

constexpr QSize mapSize(620, 310);
constexpr int jpegQuality = 90;
// Everything wholly south of this is Antarctica: the continent, its ice shelves and islands.
constexpr double antarcticLimit = -60.0;

const WorldMapColours colours{QColor(14, 38, 82), QColor(74, 138, 62)};
// Country borders: a thin darker green on the land, shown once the map is zoomed in.
const QColor borderColour(38, 84, 32);
constexpr float borderLeastZoom = 4.0F;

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

std::optional<QByteArray> readFile(const char* path) {
    QFile input(QString::fromLocal8Bit(path));
    if (!input.open(QIODevice::ReadOnly)) {
        err() << "cannot read " << input.fileName() << ": " << input.errorString() << "\n";
        return std::nullopt;
    }
    return input.readAll();
}

bool writeFile(const char* path, const QByteArray& data) {
    QSaveFile output(QString::fromLocal8Bit(path));
    if (!output.open(QIODevice::WriteOnly) || output.write(data) != data.size() ||
        !output.commit()) {
        err() << "cannot write " << output.fileName() << ": " << output.errorString() << "\n";
        return false;
    }
    return true;
}

// The land polygons the map shows: all but Antarctica's.
std::optional<std::vector<Polygon>> readLand(const char* path) {
    const auto json = readFile(path);
    if (!json) {
        return std::nullopt;
    }
    std::vector<Polygon> land;
    try {
        land = decodeTopoJsonPolygons(*json, QStringLiteral("land"));
    } catch (const TopoJsonError& error) {
        err() << QString::fromLocal8Bit(path) << ": " << error.what() << "\n";
        return std::nullopt;
    }
    err() << "read " << land.size() << " land polygons\n";
    return withoutAntarctica(std::move(land));
}

std::optional<std::vector<Line>> readBorders(const char* path) {
    const auto json = readFile(path);
    if (!json) {
        return std::nullopt;
    }
    try {
        std::vector<Line> borders = decodeTopoJsonInteriorMesh(*json, QStringLiteral("countries"));
        err() << "read " << borders.size() << " arcs shared by two countries\n";
        return borders;
    } catch (const TopoJsonError& error) {
        err() << QString::fromLocal8Bit(path) << ": " << error.what() << "\n";
        return std::nullopt;
    }
}

void reportLayer(const char* name, const VectorLayer& layer) {
    std::size_t runs = 0;
    std::size_t points = 0;
    for (const VectorShape& shape : layer.shapes) {
        runs += shape.size();
        for (const VectorRun& run : shape) {
            points += run.size();
        }
    }
    err() << name << ": " << layer.shapes.size() << " shapes, " << runs << " runs, " << points
          << " points\n";
}

int writePicture(const char* landPath, const char* outputPath, int scale) {
    const auto land = readLand(landPath);
    if (!land) {
        return 1;
    }
    const QImage map = renderWorldMap(*land, mapSize * scale, colours);
    err() << "land share " << QString::number(landShare(map) * 100.0, 'f', 1) << " %\n";

    QString error;
    const auto jpeg = encodeBaselineJpeg(map, jpegQuality, &error);
    if (!jpeg) {
        err() << "JPEG encoding failed: " << error << "\n";
        return 1;
    }
    return writeFile(outputPath, *jpeg) ? 0 : 1;
}

int writeVectors(const char* landPath, const char* countriesPath, const char* outputPath) {
    const auto land = readLand(landPath);
    const auto borders = land ? readBorders(countriesPath) : std::nullopt;
    if (!land || !borders) {
        return 1;
    }
    const QSizeF size(mapSize);
    VectorMap map{size, colours.sea, {}};
    map.layers.push_back(landAreas(*land, size, colours.land, 1.0F));
    map.layers.push_back(lineLayer(*borders, size, borderColour, borderLeastZoom));
    reportLayer("land", map.layers[0]);
    reportLayer("borders", map.layers[1]);
    const QByteArray bytes = encodeVectorMap(map);
    err() << "wrote " << bytes.size() << " bytes\n";
    return writeFile(outputPath, bytes) ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc >= 2 && std::strcmp(argv[1], "--vectors") == 0) {
        if (argc != 5) {
            err() << "usage: worldmap-generator --vectors LAND_TOPOJSON COUNTRIES_TOPOJSON "
                     "OUTPUT_BIN\n";
            return 2;
        }
        return writeVectors(argv[2], argv[3], argv[4]);
    }
    if (argc != 3 && argc != 4) {
        err() << "usage: worldmap-generator LAND_TOPOJSON OUTPUT_JPEG [SCALE]\n"
                 "       worldmap-generator --vectors LAND_TOPOJSON COUNTRIES_TOPOJSON "
                 "OUTPUT_BIN\n";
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
    return writePicture(argv[1], argv[2], scale);
}
