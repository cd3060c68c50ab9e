// Runs the tests of a suite that needs the widget toolkit: on the offscreen platform (unless
// another is chosen), inside one application object.
#pragma once

class TApplication;

// `prepare`, when given, sets the application up before the first test.
int RunQtTests(int argc, char** argv, void (*prepare)(TApplication&) = nullptr);
