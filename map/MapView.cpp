// The map's view: the keys that zoom it, and the double-click that frames the route.
#include "app/Tracemap.h"

#include <algorithm>
#include <cmath>

namespace {

// How far the map zooms in: far beyond 64 times, where the routers of one city stand apart.
constexpr double ZoomLimit = 128;
// A key zooms as far as a notch of the wheel does.
const double KeyZoomStep = std::sqrt(2.0);
// The route's frame: its hops with a margin of a tenth of its size on every side, and at
// least 12 × 6 map pixels (about seven degrees of longitude), so that a route within one city
// shows the land around it.
constexpr double FrameMargin = 0.1;
constexpr double LeastFrameWidth = 12;
constexpr double LeastFrameHeight = LeastFrameWidth / 2;

} // namespace

void TTracemap::BindMapView() {
    PAINT->SetZoomLimit(ZoomLimit);
    PAINT->OnDblClick = Bind(this, &TTracemap::PAINTDblClick);
    AddShortCut(skZoomIn, [this](TObject*) { ZoomMap(KeyZoomStep); });
    AddShortCut(skZoomOut, [this](TObject*) { ZoomMap(1 / KeyZoomStep); });
    AddShortCut(skZoomReset, [this](TObject*) { PAINT->ShowWhole(); });
}

void TTracemap::ZoomMap(double factor) {
    PAINT->ZoomAbout(factor, PAINT->Width() / 2.0, PAINT->Height() / 2.0);
}

void TTracemap::PAINTDblClick(TObject* /*Sender*/) {
    if (PAINT->Zoom() > 1) {
        PAINT->ShowWhole();
        return;
    }
    const std::vector<MapHop> hops = DrawnHops();
    if (hops.empty())
        return;
    double left = hops.front().X;
    double top = hops.front().Y;
    double right = left;
    double bottom = top;
    for (const MapHop& hop : hops) {
        left = std::min(left, hop.X);
        right = std::max(right, hop.X);
        top = std::min(top, hop.Y);
        bottom = std::max(bottom, hop.Y);
    }
    const double width = std::max((right - left) * (1 + 2 * FrameMargin), LeastFrameWidth);
    const double height = std::max((bottom - top) * (1 + 2 * FrameMargin), LeastFrameHeight);
    const double centreX = (left + right) / 2;
    const double centreY = (top + bottom) / 2;
    PAINT->ShowArea(centreX - width / 2, centreY - height / 2, centreX + width / 2,
                    centreY + height / 2);
}
