// The pictures of the commands on the toolbars. Commands that every desktop
// knows (open, save, undo, zoom, the side bar) take the desktop icon
// theme's standard icon, falling back to the Adwaita theme that the
// project's scripts install; the program's own commands (levels, the
// search steps, the chart) have small SVG pictures of their own, built into
// the program from app/icons/. A command that has none gets its mnemonic
// letter in a frame, so a new button is never blank.
#pragma once

#include "Win32Types.h"

#include <QIcon>

// The picture of a command (never null).
QIcon CommandIcon(UINT id);
// Whether the command has a picture of its own or of the theme, rather
// than the letter in a frame.
bool HasCommandPicture(UINT id);
