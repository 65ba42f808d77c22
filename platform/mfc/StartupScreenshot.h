// A picture of a program's main window taken while it runs, for the
// documentation (docs/screenshots.md): with <PREFIX>_SCREENSHOT set to a PNG
// path the program saves its main window after <PREFIX>_SCREENSHOT_DELAY
// milliseconds (or the given default) and ends. <PREFIX>_SCREENSHOT_COMMAND
// names a menu command (its number) given half-way; the picture is then of
// the whole screen, so the windows the command opens are in it.
#pragma once

void ArrangeStartupScreenshot(const char* envPrefix, int defaultDelayMs);
