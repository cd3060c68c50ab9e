// One drawing pass over 50 located hops through GEOPAINT, called directly on the shown
// window as the reply reader calls it (each line and marker lands on the screen image at
// once), against the same 49 lines and 50 ellipses drawn as bare QPainter calls on a
// 620 x 310 image. Prints both and their ratio.
// Usage: route_map_bench [Google Benchmark options]

#include "app/Tracemap.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int hops = 50;
constexpr double s = 1.7222222222222223;

struct Hop {
    double latitude;
    double longitude;
};

// Positions spread over the world, the same every run, none at 0,0.
std::vector<Hop> Route() {
    std::vector<Hop> route;
    for (int i = 0; i < hops; ++i)
        route.push_back({-60.0 + (i * 37 % 1200) / 10.0, -170.0 + (i * 73 % 3400) / 10.0 + 0.25});
    return route;
}

std::string Text(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value); // as the NetGeo service writes it
    return buffer;
}

void GeopaintPass(benchmark::State& state) {
    TTracemap* form = nullptr;
    Application->CreateForm(form);
    form->Show();
    const std::vector<Hop> route = Route();
    form->SG->SetRowCount(hops + 2);
    for (int i = 0; i < hops; ++i) {
        form->SG->SetCells(4, i + 2, Text(route[i].latitude));
        form->SG->SetCells(5, i + 2, Text(route[i].longitude));
    }
    form->GeoRow = hops + 1;
    form->GEOPAINT(nullptr); // the first marker's repaint, out of the way
    QApplication::processEvents();
    for (auto _ : state)
        form->GEOPAINT(nullptr);
    delete form;
}
BENCHMARK(GeopaintPass)->Unit(benchmark::kMicrosecond);

void BareQPainter(benchmark::State& state) {
    QImage image(620, 310, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    std::vector<QPoint> points;
    for (const Hop& hop : Route())
        points.emplace_back(static_cast<int>(std::trunc((hop.longitude + 180) * s)),
                            static_cast<int>(std::trunc((90 - hop.latitude) * s)));
    const QPen line(Qt::red, 1);
    const QPen rim(Qt::white, 1);
    for (auto _ : state) {
        QPainter painter(&image);
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i > 0) {
                painter.setPen(line);
                painter.drawLine(points[i - 1], points[i]);
            }
            painter.setPen(rim);
            painter.setBrush(Qt::red);
            painter.drawEllipse(QRectF(points[i].x() - 1.5, points[i].y() - 1.5, 3, 3));
        }
    }
    benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BareQPainter)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration for the ratio.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication application(argc, argv);
    application.Initialize();
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto pass = reporter.seconds.find("GeopaintPass");
    const auto bare = reporter.seconds.find("BareQPainter");
    if (pass != reporter.seconds.end() && bare != reporter.seconds.end())
        std::printf("GEOPAINT pass / bare QPainter: %.2f (goal: at most 2)\n",
                    pass->second / bare->second);
    benchmark::Shutdown();
    return 0;
}
