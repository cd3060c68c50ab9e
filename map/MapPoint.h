// Where a hop's position lands on the world map.
#pragma once

#include <string>

// The map point of a hop's latitude and longitude cells, as the route drawing puts it (the
// whole map shows it at the pixel it lies in); false for a row that is not drawn: no
// position (empty cells or "0,0") or text that is no number.
bool HopMapPoint(std::string latitudeText, std::string longitudeText, double& x, double& y);
