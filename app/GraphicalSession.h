// Tracemap is a window: it needs a graphical session (X11 or Wayland). Started without one
// (over SSH, say) it says so plainly and ends with status 1, where the toolkit would advise
// reinstalling and abort.
#pragma once

#include <string>

// What the user reads when the window cannot open: `problem` says what was found, the rest
// how to get a session.
std::string NoGraphicalSessionText(const std::string& problem);

// The problem when the environment names no display (none of QT_QPA_PLATFORM, DISPLAY,
// WAYLAND_DISPLAY set); empty when it names one.
std::string MissingDisplay();

// Called before the application object is created: without a display named, writes the
// text to standard error and ends with status 1. Otherwise it watches the toolkit's start,
// so that a named display that cannot be opened ends the same way, after the toolkit's own
// account of what failed.
void RequireGraphicalSession();

// Called once the application object exists: the toolkit's messages go their usual way again.
void GraphicalSessionOpened();
