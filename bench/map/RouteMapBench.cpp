// One drawing pass over 50 located hops through GEOPAINT against the same 49 lines and 50
// ellipses drawn as bare QPainter calls on a 620 x 310 image. The pass runs two ways: as
// the paint box's paint handler, rendered onto a 620 x 310 image, and called directly on
// the shown window as the reply reader calls it, where every line and marker lands on the
// window's screen image at once. Prints each against the bare calls. All of it runs at a
// device pixel ratio of 1, then again in a second process at 2 (QT_SCALE_FACTOR=2), where the
// images have twice as many pixels each way; QT_SCALE_FACTOR set by the caller runs that
// ratio alone.
// Usage: route_map_bench [Google Benchmark options]

#include "LeastCpuReporter.h"

#include "app/Tracemap.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int hops = 50;
constexpr double s = 1.7222222222222223;

// The device pixel ratio of this run.
double ratio = 1;

// A 620 x 310 image at this run's ratio.
QImage MapImage() {
    QImage image(static_cast<int>(620 * ratio), static_cast<int>(310 * ratio),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::darkBlue);
    return image;
}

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

// The main window, shown, with 50 located hops in rows 2 to 51 and GeoRow at the last.
TTracemap* WindowWithRoute() {
    TTracemap* form = nullptr;
    Application->CreateForm(form);
    form->Show();
    const std::vector<Hop> route = Route();
    form->SG->SetRowCount(hops + 2);
    for (int i = 0; i < hops; ++i) {
        form->SG->SetCells(TTracemap::ColLatitude, i + 2, Text(route[i].latitude));
        form->SG->SetCells(TTracemap::ColLongitude, i + 2, Text(route[i].longitude));
    }
    form->GeoRow = hops + 1;
    form->GEOPAINT(nullptr); // the first marker's repaint, out of the way
    QApplication::processEvents();
    return form;
}

void GeopaintInPaint(benchmark::State& state) {
    TTracemap* form = WindowWithRoute();
    QImage image = MapImage();
    for (auto _ : state)
        form->PAINT->Widget()->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    delete form;
}
BENCHMARK(GeopaintInPaint)->Unit(benchmark::kMicrosecond);

void GeopaintDirect(benchmark::State& state) {
    TTracemap* form = WindowWithRoute();
    for (auto _ : state)
        form->GEOPAINT(nullptr);
    delete form;
}
BENCHMARK(GeopaintDirect)->Unit(benchmark::kMicrosecond);

void BareQPainter(benchmark::State& state) {
    QImage image = MapImage();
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

} // namespace

// Runs this benchmark again at a device pixel ratio of 2, with the same options.
int RunAtRatioTwo(char** argv) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        setenv("QT_SCALE_FACTOR", "2", 1);
        execv("/proc/self/exe", argv);
        std::perror("route_map_bench: exec");
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const bool ratioGiven = std::getenv("QT_SCALE_FACTOR") != nullptr;
    std::vector<char*> arguments(argv, argv + argc + 1); // before Qt and the benchmark take theirs
    TApplication application(argc, argv);
    application.Initialize();
    ratio = qApp->devicePixelRatio();
    std::printf("Device pixel ratio %g\n", ratio);
    benchmark::Initialize(&argc, argv);
    LeastCpuReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto bare = reporter.seconds.find("BareQPainter");
    for (const char* pass : {"GeopaintInPaint", "GeopaintDirect"}) {
        const auto found = reporter.seconds.find(pass);
        if (found != reporter.seconds.end() && bare != reporter.seconds.end())
            std::printf("%s / BareQPainter (CPU time) at ratio %g: %.2f (goal: at most 2)\n", pass,
                        ratio, found->second / bare->second);
    }
    benchmark::Shutdown();
    return ratioGiven ? 0 : RunAtRatioTwo(arguments.data());
}
