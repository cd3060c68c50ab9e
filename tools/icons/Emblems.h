// The program icon and the browser emblem of the hop menu, drawn with QPainter paths only.
#pragma once

#include <QImage>

namespace tracemap::tools {

// side × side (32 by default): a grey-green disc with a lighter globe grid, transparent
// around the disc; resources/tracemap.svg is the same drawing.
QImage drawProgramIcon(int side = 32);

// 16 × 16: a blue lowercase "e" circled by a tilted ring, on a transparent background.
QImage drawBrowserEmblem();

} // namespace tracemap::tools
