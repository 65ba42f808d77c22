// Menu and toolbar resources: a program describes each menu by a function
// that fills a CMenu (menu bar or popup) and each toolbar by its list of
// command ids (0 for a separator), registered under the resource id, as
// the framework finds a menu or toolbar resource. Later registrations of an
// id replace earlier ones.
#pragma once

#include "Win32Types.h"

#include <functional>
#include <vector>

class CMenu;

using MenuBuilder = std::function<void(CMenu*)>;

void RegisterMenuResource(UINT id, MenuBuilder builder);
BOOL MenuResourceExists(UINT id);
// The ids of every registered menu and toolbar resource, ascending.
std::vector<UINT> MenuResourceIds();
std::vector<UINT> ToolBarResourceIds();
// Makes the menu as a menu bar (CreateMenu) and fills it; FALSE when no
// builder is registered or the menu cannot be made.
BOOL LoadMenuResource(UINT id, CMenu* menu);

void RegisterToolBarResource(UINT id, std::vector<UINT> buttons);
// The buttons of a toolbar resource; empty when none is registered.
std::vector<UINT> FindToolBarResource(UINT id);
