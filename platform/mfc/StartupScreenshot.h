// A picture of a program's main window taken while it runs, for the
// documentation (docs/screenshots.md): with <PREFIX>_SCREENSHOT set to a PNG
// path the program saves its main window after <PREFIX>_SCREENSHOT_DELAY
// milliseconds (or the given default) and ends.
#pragma once

void ArrangeStartupScreenshot(const char* envPrefix, int defaultDelayMs);
