// Decoding of hand-made TopoJSON topologies.

#include "TopoJson.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tracemap::tools::decodeTopoJsonInteriorMesh;
using tracemap::tools::decodeTopoJsonPolygons;
using tracemap::tools::Line;
using tracemap::tools::Polygon;
using tracemap::tools::Ring;
using tracemap::tools::TopoJsonError;

// Quantized: x = qx * 0.5 - 10, y = qy * 0.25 + 20; each arc's positions are deltas from
// (0, 0). Arcs 0 and 1 together make the square (-10..-8) × (20..21); arc 2 is a hole in
// it; arc 3 a closed triangle. The second polygon walks the square backwards (~1, ~0).
constexpr const char* quantizedTopology = R"({
  "type": "Topology",
  "transform": {"scale": [0.5, 0.25], "translate": [-10, 20]},
  "arcs": [
    [[0, 0], [4, 0], [0, 4]],
    [[4, 4], [-4, 0], [0, -4]],
    [[1, 1], [2, 0], [0, 2], [-2, 0], [0, -2]],
    [[8, 0], [2, 0], [0, 2], [-2, -2]]
  ],
  "objects": {
    "land": {"type": "GeometryCollection", "geometries": [
      {"type": "Polygon", "arcs": [[0, 1], [2]]},
      {"type": "LineString", "arcs": [0]},
      {"type": null},
      {"type": "GeometryCollection", "geometries": [
        {"type": "MultiPolygon", "arcs": [[[-2, -1]], [[3]]]}
      ]}
    ]},
    "other": {"type": "Polygon", "arcs": [[3]]}
  }
})";

// Compares point by point with EXPECT_DOUBLE_EQ. The size check is an ASSERT, so a length mismatch
// leaves the function before any out-of-range indexing.
void expectRing(const Ring& actual, const std::vector<QPointF>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(actual[i].x(), expected[i].x()) << "point " << i;
        EXPECT_DOUBLE_EQ(actual[i].y(), expected[i].y()) << "point " << i;
    }
}

// Arcs are delta-decoded and then scaled. Arc 0's positions accumulate to (0,0), (4,0), (4,4),
// which become (-10,20), (-8,20), (-8,21).
TEST(TopoJsonDecode, QuantizedArcsBecomeRingsInDegrees) {
    const std::vector<Polygon> polygons =
        decodeTopoJsonPolygons(QByteArray(quantizedTopology), QStringLiteral("land"));
    // The LineString and the null-typed geometry yield nothing. The nested MultiPolygon yields two
    // polygons, so there are three in all.
    ASSERT_EQ(polygons.size(), 3U);

    ASSERT_EQ(polygons[0].size(), 2U);
    // Arc 1 starts where arc 0 ends, so the shared point appears once and the joined ring has five
    // points.
    expectRing(polygons[0][0], {{-10, 20}, {-8, 20}, {-8, 21}, {-10, 21}, {-10, 20}});
    // The hole is arc 2: (1,1), (3,1), (3,3), (1,3), (1,1), scaled to quarter and half degrees.
    expectRing(polygons[0][1],
               {{-9.5, 20.25}, {-8.5, 20.25}, {-8.5, 20.75}, {-9.5, 20.75}, {-9.5, 20.25}});

    ASSERT_EQ(polygons[1].size(), 1U);
    // ~1 walks arc 1 backwards, from (-10,20) up to (-8,21), and ~0 then walks arc 0 back to
    // (-10,20).
    expectRing(polygons[1][0], {{-10, 20}, {-10, 21}, {-8, 21}, {-8, 20}, {-10, 20}});

    ASSERT_EQ(polygons[2].size(), 1U);
    // Arc 3 accumulates to (8,0), (10,0), (10,2), (8,0), which gives (-6,20), (-5,20), (-5,20.5),
    // (-6,20).
    expectRing(polygons[2][0], {{-6, 20}, {-5, 20}, {-5, 20.5}, {-6, 20}});
}

// Only the object named "other" is decoded, and it holds just arc 3.
TEST(TopoJsonDecode, SelectsTheNamedObject) {
    const std::vector<Polygon> polygons =
        decodeTopoJsonPolygons(QByteArray(quantizedTopology), QStringLiteral("other"));
    ASSERT_EQ(polygons.size(), 1U);
    expectRing(polygons[0][0], {{-6, 20}, {-5, 20}, {-5, 20.5}, {-6, 20}});
}

// Without a transform, positions are absolute, not deltas. Arc 1 starts at arc 0's last point, so
// the joined ring has four points.
TEST(TopoJsonDecode, UnquantizedArcsAreAbsolutePositions) {
    const QByteArray topology = R"({
      "type": "Topology",
      "arcs": [[[170.5, -10], [179, -10], [179, -5]], [[179, -5], [170.5, -10]]],
      "objects": {"land": {"type": "Polygon", "arcs": [[0, 1]]}}
    })";
    const std::vector<Polygon> polygons = decodeTopoJsonPolygons(topology, QStringLiteral("land"));
    ASSERT_EQ(polygons.size(), 1U);
    expectRing(polygons[0][0], {{170.5, -10}, {179, -10}, {179, -5}, {170.5, -10}});
}

TEST(TopoJsonDecode, MalformedInputIsRejected) {
    // Builds a topology with the given arcs and the given geometry as object "land".
    const auto withLand = [](const char* arcs, const char* land) {
        return QByteArray(R"({"type": "Topology", "arcs": )") + arcs + R"(, "objects": {"land": )" +
               land + "}}";
    };
    // A closed square of four positions, which is the smallest ring the decoder accepts.
    const char* square = "[[[0, 0], [1, 0], [1, 1], [0, 0]]]";
    const struct {
        const char* name;
        QByteArray json;
    } cases[] = {
        {"not JSON", "{\"type\": \"Topology\","},
        {"not a topology", R"({"type": "FeatureCollection", "features": []})"},
        {"object missing",
         withLand(square, R"({"type": "Polygon", "arcs": [[0]]})").replace("\"land\"", "\"sea\"")},
        {"arc index past the end", withLand(square, R"({"type": "Polygon", "arcs": [[1]]})")},
        {"reversed index past the end", withLand(square, R"({"type": "Polygon", "arcs": [[-2]]})")},
        {"ring of three positions",
         withLand("[[[0, 0], [1, 0], [0, 0]]]", R"({"type": "Polygon", "arcs": [[0]]})")},
        {"position not numeric", withLand(R"([[[0, 0], ["a", 0], [1, 1], [0, 0]]])",
                                          R"({"type": "Polygon", "arcs": [[0]]})")},
    };
    // Each case must throw TopoJsonError, not return an empty result. For example, -2 means ~1, an
    // arc that does not exist when there is only one.
    for (const auto& c : cases) {
        EXPECT_THROW(decodeTopoJsonPolygons(c.json, QStringLiteral("land")), TopoJsonError)
            << c.name;
    }
}

// Two countries, west (0..2) × (0..2) and east (2..4) × (0..2) in quantized units of half a
// degree from (10, 20), sharing the edge of arc 0 at x = 2; the east one also owns a lone
// island (arc 3). A third geometry walks its own coast twice, which shares nothing.
constexpr const char* countriesTopology = R"({
  "type": "Topology",
  "transform": {"scale": [0.5, 0.5], "translate": [10, 20]},
  "arcs": [
    [[2, 0], [0, 1], [0, 1]],
    [[2, 2], [-2, 0], [0, -2], [2, 0]],
    [[2, 0], [2, 0], [0, 2], [-2, 0]],
    [[8, 8], [1, 0], [0, 1], [-1, -1]],
    [[20, 20], [1, 0], [0, 1], [-1, -1]]
  ],
  "objects": {
    "countries": {"type": "GeometryCollection", "geometries": [
      {"type": "Polygon", "arcs": [[0, 1]], "properties": {"name": "West"}},
      {"type": "GeometryCollection", "geometries": [
        {"type": "MultiPolygon", "arcs": [[[2, -1]], [[3]]], "properties": {"name": "East"}}
      ]},
      {"type": "MultiPolygon", "arcs": [[[4]], [[-5]]], "properties": {"name": "Twice"}}
    ]}
  }
})";

// West uses arcs 0 and 1, and East uses arc 2 and ~0, so only arc 0 belongs to two different
// geometries. Twice uses arc 4 forwards and backwards, but within one geometry.
TEST(TopoJsonInteriorMesh, OnlyArcsOfTwoDifferentGeometries) {
    const std::vector<Line> mesh =
        decodeTopoJsonInteriorMesh(QByteArray(countriesTopology), QStringLiteral("countries"));
    ASSERT_EQ(mesh.size(), 1U) << "coasts, the island or a geometry's own repeated arc came out";
    // The shared arc comes out in its stored direction: x = 10 + 2 × 0.5 = 11, and y runs 20,
    // 20.5, 21.
    expectRing(mesh[0], {{11, 20}, {11, 20.5}, {11, 21}});

    // The ring refers to arc 3 when only arc 0 exists.
    const QByteArray outOfRange = R"({"type": "Topology", "arcs": [[[0, 0], [1, 1]]],
      "objects": {"countries": {"type": "Polygon", "arcs": [[0, 3]]}}})";
    EXPECT_THROW(decodeTopoJsonInteriorMesh(outOfRange, QStringLiteral("countries")),
                 TopoJsonError);
}

} // namespace
