#include "MenuResource.h"

#include "CMenu.h"

#include <map>

namespace {

std::map<UINT, MenuBuilder>& Menus()
{
    static std::map<UINT, MenuBuilder> menus;
    return menus;
}

std::map<UINT, std::vector<UINT>>& ToolBars()
{
    static std::map<UINT, std::vector<UINT>> bars;
    return bars;
}

}  // namespace

void RegisterMenuResource(UINT id, MenuBuilder builder)
{
    Menus()[id] = std::move(builder);
}

BOOL MenuResourceExists(UINT id)
{
    return Menus().count(id) ? TRUE : FALSE;
}

std::vector<UINT> MenuResourceIds()
{
    std::vector<UINT> ids;
    for (const auto& [id, builder] : Menus()) {
        ids.push_back(id);
    }
    return ids;
}

std::vector<UINT> ToolBarResourceIds()
{
    std::vector<UINT> ids;
    for (const auto& [id, buttons] : ToolBars()) {
        ids.push_back(id);
    }
    return ids;
}

BOOL LoadMenuResource(UINT id, CMenu* menu)
{
    const auto it = Menus().find(id);
    if (it == Menus().end() || !menu || !menu->CreateMenu()) {
        return FALSE;
    }
    it->second(menu);
    return TRUE;
}

void RegisterToolBarResource(UINT id, std::vector<UINT> buttons)
{
    ToolBars()[id] = std::move(buttons);
}

std::vector<UINT> FindToolBarResource(UINT id)
{
    const auto it = ToolBars().find(id);
    return it == ToolBars().end() ? std::vector<UINT>() : it->second;
}
