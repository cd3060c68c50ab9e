// The route drawn over the world map.
#include "app/Tracemap.h"

void TTracemap::GEOPAINT(TObject* /*Sender*/) {}

void TTracemap::DrawHopMarker(int /*x*/, int /*y*/) {}

void TTracemap::SpeedButton1Click(TObject* /*Sender*/) {}
