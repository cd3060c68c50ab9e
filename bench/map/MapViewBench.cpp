// A step of the map's view, zoomed in 64 times on a screen of device pixel ratio 2: the
// paint box repaints its view (the land's outlines, the borders, then GEOPAINT's route)
// after each pan of a few pixels, against bare QPainter calls that draw the same polygons
// and the same route through the same view onto the same 1240 x 620 image, measured in the
// same run. Two bare peers: one that draws every polygon and lets QPainter clip, and one
// that first leaves out the polygons whose bounds miss the view. (The paint box leaves
// those out too, and cuts the rest to the view before QPainter sees them.)
// A second pass zooms from the whole world to 64 times and back, notch by notch, and prints
// the slowest frame.
// Usage: map_view_bench [Google Benchmark options]

#include "LeastCpuReporter.h"
#include "VectorFile.h"

#include "app/Tracemap.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double s = 1.7222222222222223; // map pixels per degree
constexpr double zoom = 64;

struct Hop {
    double latitude;
    double longitude;
};

// A route through Europe's densest borders, most of its hops in or near the view.
const std::vector<Hop> route = {{50.11, 8.68}, {50.04, 8.56},  {50.94, 6.96}, {51.23, 6.78},
                                {51.45, 7.01}, {52.37, 4.90},  {52.09, 5.12}, {51.92, 4.48},
                                {50.85, 4.35}, {51.51, -0.13}, {48.86, 2.35}, {49.61, 6.13},
                                {47.37, 8.54}, {48.14, 11.58}, {50.08, 14.44}};

QImage MapImage() {
    QImage image(1240, 620, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    return image;
}

TTracemap* WindowWithRoute() {
    TTracemap* form = nullptr;
    Application->CreateForm(form);
    form->Show();
    form->SG->SetRowCount(static_cast<int>(route.size()) + 2);
    for (std::size_t i = 0; i < route.size(); ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", route[i].latitude);
        form->SG->SetCells(TTracemap::ColLatitude, static_cast<int>(i) + 2, text);
        std::snprintf(text, sizeof text, "%.2f", route[i].longitude);
        form->SG->SetCells(TTracemap::ColLongitude, static_cast<int>(i) + 2, text);
    }
    form->GeoRow = static_cast<int>(route.size()) + 1;
    QApplication::processEvents();
    // Frankfurt at the centre, 64 times.
    form->PAINT->ShowWhole();
    const double x = (8.68 + 180) * s;
    const double y = (90 - 50.11) * s;
    form->PAINT->ShowArea(x - 310 / zoom, y - 155 / zoom, x + 310 / zoom, y + 155 / zoom);
    return form;
}

// The pans of a step: a few pixels one way, then back.
double PanOf(std::int64_t step) {
    return step % 2 == 0 ? 7 : -7;
}

void PaintBoxStep(benchmark::State& state) {
    TTracemap* form = WindowWithRoute();
    QImage image = MapImage();
    std::int64_t step = 0;
    for (auto _ : state) {
        form->PAINT->PanBy(PanOf(step), PanOf(step) / 2);
        ++step;
        form->PAINT->Widget()->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    benchmark::DoNotOptimize(image.constBits());
    delete form;
}
BENCHMARK(PaintBoxStep)->Unit(benchmark::kMicrosecond);

// The polygons of the program's vector map, read from its resource by the tests' own reader,
// one ready path for each shape.
struct Layer {
    bool lines = false;
    QColor colour;
    double leastZoom = 1;
    std::vector<QPainterPath> paths;
    std::vector<QRectF> bounds;
};

QColor sea;

std::vector<Layer> ReadLayers() {
    QFile file(":/tracemap/worldmap-vectors.bin");
    file.open(QIODevice::ReadOnly);
    std::string error;
    const std::optional<tracemap::tests::VectorFile> map =
        tracemap::tests::readVectorFile(file.readAll(), &error);
    if (!map) {
        std::fprintf(stderr, "map_view_bench: the vector map cannot be read: %s\n", error.c_str());
        std::exit(1);
    }
    sea = QColor::fromRgb(map->background);
    std::vector<Layer> layers;
    for (const tracemap::tests::VectorFileLayer& read : map->layers) {
        Layer& layer = layers.emplace_back();
        layer.lines = read.kind == 1;
        layer.colour = read.colour;
        layer.leastZoom = read.leastZoom;
        for (const std::vector<QPolygonF>& shape : read.shapes) {
            QPainterPath path;
            path.setFillRule(Qt::OddEvenFill);
            for (const QPolygonF& run : shape) {
                path.addPolygon(run);
                if (!layer.lines)
                    path.closeSubpath();
            }
            layer.bounds.push_back(path.boundingRect().adjusted(-0.01, -0.01, 0.01, 0.01));
            layer.paths.push_back(path);
        }
    }
    return layers;
}

// The view's pan steps, as the paint box takes them, and the bare drawing of each.
void Bare(benchmark::State& state, bool culled) {
    TTracemap* form = WindowWithRoute(); // for the same views only
    const std::vector<Layer> layers = ReadLayers();
    std::vector<QPointF> hops;
    for (const Hop& hop : route)
        hops.emplace_back((hop.longitude + 180) * s, (90 - hop.latitude) * s);
    QImage image = MapImage();
    const QPen line(Qt::red, 1);
    const QPen rim(Qt::white, 1);
    std::int64_t step = 0;
    for (auto _ : state) {
        form->PAINT->PanBy(PanOf(step), PanOf(step) / 2);
        ++step;
        const TView view = form->PAINT->View();
        QPainter painter(&image);
        painter.fillRect(QRect(0, 0, 620, 310), sea);
        const QTransform transform(view.Scale, 0, 0, view.Scale, -view.OriginX * view.Scale,
                                   -view.OriginY * view.Scale);
        const QRectF shown = transform.inverted().mapRect(QRectF(-1, -1, 622, 312));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setTransform(transform);
        for (const Layer& layer : layers) {
            if (view.Scale < layer.leastZoom)
                continue;
            if (layer.lines) {
                QPen pen(layer.colour, 1);
                pen.setCosmetic(true);
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
            } else {
                painter.setPen(Qt::NoPen);
                painter.setBrush(layer.colour);
            }
            for (std::size_t i = 0; i < layer.paths.size(); ++i)
                if (!culled || layer.bounds[i].intersects(shown))
                    painter.drawPath(layer.paths[i]);
        }
        painter.resetTransform();
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (std::size_t i = 0; i < hops.size(); ++i) {
            const QPointF at = transform.map(hops[i]);
            if (i > 0) {
                painter.setPen(line);
                painter.drawLine(transform.map(hops[i - 1]), at);
            }
            painter.setPen(rim);
            painter.setBrush(Qt::red);
            painter.drawEllipse(QRectF(at.x() - 1.5, at.y() - 1.5, 3, 3));
        }
    }
    benchmark::DoNotOptimize(image.constBits());
    delete form;
}

void BareQPainter(benchmark::State& state) {
    Bare(state, false);
}
BENCHMARK(BareQPainter)->Unit(benchmark::kMicrosecond);

void BareQPainterCulled(benchmark::State& state) {
    Bare(state, true);
}
BENCHMARK(BareQPainterCulled)->Unit(benchmark::kMicrosecond);

// Every notch from the whole world to the zoom limit and back about Frankfurt, each frame
// timed on its own (wall clock); the slowest frame, and the zoom it was at.
void ZoomThroughTheRange() {
    TTracemap* form = WindowWithRoute();
    form->PAINT->ShowWhole();
    QImage image = MapImage();
    const double x = (8.68 + 180) * s;
    const double y = (90 - 50.11) * s;
    double slowest = 0;
    double slowestZoom = 1;
    double total = 0;
    int frames = 0;
    for (int round = 0; round < 3; ++round)
        for (int notch = -14; notch < 14; ++notch) {
            const auto start = std::chrono::steady_clock::now();
            const double factor = notch < 0 ? std::sqrt(2.0) : 1 / std::sqrt(2.0);
            form->PAINT->ZoomAbout(factor, x, y);
            form->PAINT->Widget()->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            total += ms;
            ++frames;
            if (ms > slowest) {
                slowest = ms;
                slowestZoom = form->PAINT->Zoom();
            }
        }
    std::printf("Zooming notch by notch from 1 to %g times and back (%d frames): mean %.2f ms, "
                "slowest %.2f ms at %.1f times\n",
                form->PAINT->ZoomLimit(), frames, total / frames, slowest, slowestZoom);
    delete form;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_SCALE_FACTOR", "2", 1);
    TApplication application(argc, argv);
    application.Initialize();
    std::printf("Device pixel ratio %g, zoom %g\n", qApp->devicePixelRatio(), zoom);
    benchmark::Initialize(&argc, argv);
    LeastCpuReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.seconds.find("PaintBoxStep");
    for (const char* peer : {"BareQPainter", "BareQPainterCulled"}) {
        const auto found = reporter.seconds.find(peer);
        if (found != reporter.seconds.end() && ours != reporter.seconds.end())
            std::printf("PaintBoxStep / %s (CPU time): %.2f (goal: at most 1.5); frame %.2f ms "
                        "against %.2f ms\n",
                        peer, ours->second / found->second, ours->second * 1e3,
                        found->second * 1e3);
    }
    benchmark::Shutdown();
    ZoomThroughTheRange();
    return 0;
}
