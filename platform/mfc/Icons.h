// Icon resources. A program registers the picture of an icon under a
// resource id, as its icon resources are found by id in any loaded library.
// A frame loaded from a resource (CFrameWnd::LoadFrame) shows the icon of
// that id in its title bar, and an MDI child frame the icon of its document
// template's resource, as the framework's frames take their icons; a frame
// whose id has no icon keeps the desktop's default.
#pragma once

#include "Win32Types.h"

#include <QIcon>

#include <functional>

void RegisterIconResource(UINT id, std::function<QIcon()> make);
// The icon of a registered resource; a null icon when no library registered
// one.
QIcon LoadIconResource(UINT id);
