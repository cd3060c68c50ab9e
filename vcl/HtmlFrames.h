// Finds the frames that an HTML page names.
#pragma once

#include <string>
#include <vector>

// The src attribute of every <frame> and <iframe> element of the page, in document order,
// character references decoded and surrounding blanks and control characters dropped; an element without src
// gives an empty text. Tag and attribute names match in any letter case; comments, the
// contents of raw-text elements (script, style, iframe, noframes …) and unfinished tags
// name no frames.
std::vector<std::string> FrameSources(const std::string& html);
