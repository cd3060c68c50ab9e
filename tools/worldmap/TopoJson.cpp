#include "TopoJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cstddef>

namespace tracemap::tools {
namespace {

struct Transform {
    double scaleX = 1.0;
    double scaleY = 1.0;
    double translateX = 0.0;
    double translateY = 0.0;
    bool quantized = false;
};

[[noreturn]] void fail(const QString& message) {
    throw TopoJsonError(message.toStdString());
}

QPointF readPosition(const QJsonValue& value) {
    const QJsonArray position = value.toArray();
    if (position.size() < 2 || !position[0].isDouble() || !position[1].isDouble()) {
        fail(QStringLiteral("arc position is not a pair of numbers"));
    }
    return {position[0].toDouble(), position[1].toDouble()};
}

Transform readTransform(const QJsonObject& topology) {
    Transform transform;
    if (!topology.contains(QStringLiteral("transform"))) {
        return transform;
    }
    const QJsonObject object = topology.value(QStringLiteral("transform")).toObject();
    const QPointF scale = readPosition(object.value(QStringLiteral("scale")));
    const QPointF translate = readPosition(object.value(QStringLiteral("translate")));
    transform.scaleX = scale.x();
    transform.scaleY = scale.y();
    transform.translateX = translate.x();
    transform.translateY = translate.y();
    transform.quantized = true;
    return transform;
}

// Each arc of a quantized topology starts again from (0, 0); its positions are deltas.
std::vector<Ring> decodeArcs(const QJsonArray& arcs, const Transform& transform) {
    std::vector<Ring> decoded;
    decoded.reserve(static_cast<std::size_t>(arcs.size()));
    for (const QJsonValue& arcValue : arcs) {
        if (!arcValue.isArray()) {
            fail(QStringLiteral("arc is not an array"));
        }
        const QJsonArray arc = arcValue.toArray();
        Ring points;
        points.reserve(static_cast<std::size_t>(arc.size()));
        double x = 0.0;
        double y = 0.0;
        for (const QJsonValue& positionValue : arc) {
            const QPointF position = readPosition(positionValue);
            if (transform.quantized) {
                x += position.x();
                y += position.y();
                points.emplace_back(x * transform.scaleX + transform.translateX,
                                    y * transform.scaleY + transform.translateY);
            } else {
                points.push_back(position);
            }
        }
        decoded.push_back(std::move(points));
    }
    return decoded;
}

// Calls visit(geometry, type) for each geometry that is no collection: the geometry itself,
// or every member of a geometry collection, searched recursively.
template <class Visit> void forEachGeometry(const QJsonObject& geometry, const Visit& visit) {
    const QString type = geometry.value(QStringLiteral("type")).toString();
    if (type != QStringLiteral("GeometryCollection")) {
        visit(geometry, type);
        return;
    }
    for (const QJsonValue& member : geometry.value(QStringLiteral("geometries")).toArray()) {
        forEachGeometry(member.toObject(), visit);
    }
}

// The arc that an arc index names (~i, that is -i - 1, naming arc i backwards), checked
// against the number of arcs.
std::size_t arcOf(const QJsonValue& indexValue, std::size_t arcCount) {
    if (!indexValue.isDouble()) {
        fail(QStringLiteral("arc index is not a number"));
    }
    const int index = indexValue.toInt();
    const auto arc = static_cast<std::size_t>(index < 0 ? ~index : index);
    if (arc >= arcCount) {
        fail(QStringLiteral("arc index %1 out of range").arg(index));
    }
    return arc;
}

class PolygonCollector {
public:
    explicit PolygonCollector(const std::vector<Ring>& arcs) : arcs_(arcs) {}

    void collect(const QJsonObject& geometry) {
        forEachGeometry(geometry, [this](const QJsonObject& member, const QString& type) {
            const QJsonArray arcs = member.value(QStringLiteral("arcs")).toArray();
            if (type == QStringLiteral("Polygon")) {
                polygons_.push_back(polygon(arcs));
            } else if (type == QStringLiteral("MultiPolygon")) {
                for (const QJsonValue& rings : arcs) {
                    polygons_.push_back(polygon(rings.toArray()));
                }
            }
        });
    }

    std::vector<Polygon> take() { return std::move(polygons_); }

private:
    Polygon polygon(const QJsonArray& rings) const {
        if (rings.isEmpty()) {
            fail(QStringLiteral("polygon without rings"));
        }
        Polygon result;
        for (const QJsonValue& ringValue : rings) {
            result.push_back(ring(ringValue.toArray()));
        }
        return result;
    }

    // Joins the arcs of a ring; each arc after the first repeats the end of its predecessor.
    Ring ring(const QJsonArray& arcIndexes) const {
        Ring result;
        for (const QJsonValue& indexValue : arcIndexes) {
            Ring arc = arcs_[arcOf(indexValue, arcs_.size())];
            if (indexValue.toInt() < 0) {
                std::reverse(arc.begin(), arc.end());
            }
            const auto skip = result.empty() || arc.empty() ? 0 : 1;
            result.insert(result.end(), arc.begin() + skip, arc.end());
        }
        if (result.size() < 4) {
            fail(QStringLiteral("ring with fewer than four positions"));
        }
        return result;
    }

    const std::vector<Ring>& arcs_;
    std::vector<Polygon> polygons_;
};

// Records which geometries use each arc, in either direction.
class ArcUsers {
public:
    explicit ArcUsers(std::size_t arcCount) : users_(arcCount) {}

    void collect(const QJsonObject& geometry) {
        forEachGeometry(geometry, [this](const QJsonObject& member, const QString& type) {
            if (type == QStringLiteral("LineString") || type == QStringLiteral("MultiLineString") ||
                type == QStringLiteral("Polygon") || type == QStringLiteral("MultiPolygon")) {
                mark(member.value(QStringLiteral("arcs")), geometryCount_++);
            }
        });
    }

    bool isShared(std::size_t arc) const { return users_[arc].shared; }

private:
    struct Users {
        int first = -1;
        bool shared = false;
    };

    // Arc indexes nest one level per ring, polygon or line, depending on the type.
    void mark(const QJsonValue& arcs, int geometry) {
        if (arcs.isArray()) {
            for (const QJsonValue& member : arcs.toArray()) {
                mark(member, geometry);
            }
            return;
        }
        Users& users = users_[arcOf(arcs, users_.size())];
        if (users.first < 0) {
            users.first = geometry;
        } else if (users.first != geometry) {
            users.shared = true;
        }
    }

    std::vector<Users> users_;
    int geometryCount_ = 0;
};

struct Topology {
    std::vector<Ring> arcs;
    QJsonObject object; // the named one
};

Topology readTopology(const QByteArray& json, const QString& objectName) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        fail(QStringLiteral("JSON error at offset %1: %2")
                 .arg(error.offset)
                 .arg(error.errorString()));
    }
    const QJsonObject topology = document.object();
    if (topology.value(QStringLiteral("type")).toString() != QStringLiteral("Topology")) {
        fail(QStringLiteral("not a TopoJSON topology"));
    }
    const QJsonObject objects = topology.value(QStringLiteral("objects")).toObject();
    if (!objects.contains(objectName)) {
        fail(QStringLiteral("topology has no object \"%1\"").arg(objectName));
    }
    return {decodeArcs(topology.value(QStringLiteral("arcs")).toArray(), readTransform(topology)),
            objects.value(objectName).toObject()};
}

} // namespace

std::vector<Polygon> decodeTopoJsonPolygons(const QByteArray& json, const QString& objectName) {
    const Topology topology = readTopology(json, objectName);
    PolygonCollector collector(topology.arcs);
    collector.collect(topology.object);
    return collector.take();
}

std::vector<Line> decodeTopoJsonInteriorMesh(const QByteArray& json, const QString& objectName) {
    const Topology topology = readTopology(json, objectName);
    ArcUsers users(topology.arcs.size());
    users.collect(topology.object);
    std::vector<Line> mesh;
    for (std::size_t arc = 0; arc < topology.arcs.size(); ++arc) {
        if (users.isShared(arc)) {
            mesh.push_back(topology.arcs[arc]);
        }
    }
    return mesh;
}

} // namespace tracemap::tools
