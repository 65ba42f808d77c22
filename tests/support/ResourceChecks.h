// Checks over the resources of a whole program as it is loaded (its own and
// every library's): string ids that show one text in place of another,
// dialog templates that hide each other, a command id that names two
// commands, and access keys that a dialog or a menu level uses twice (the
// key then reaches only the first control or item).
#pragma once

#include "CMenu.h"
#include "DialogTemplate.h"
#include "MenuResource.h"
#include "StringTable.h"

#include <QAction>
#include <QMenu>
#include <QString>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace resource_checks {

// The access key of a text ("&X" marks X; "&&" is a plain "&"), upper case;
// 0 for none.
inline char AccessKey(const std::string& text)
{
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') {
            continue;
        }
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

// A menu or control text without its access key, its shortcut and a
// trailing "...": what names the command.
inline std::string CommandName(const std::string& text)
{
    std::string s = text.substr(0, text.find('\t'));
    const std::size_t open = s.find("(&");
    if (open != std::string::npos && s.find(')', open) != std::string::npos) {
        s.erase(open, s.find(')', open) - open + 1);
    }
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size() && s[i + 1] != '&') {
            continue;
        }
        out += s[i];
    }
    while (out.size() >= 3 && out.compare(out.size() - 3, 3, "...") == 0) {
        out.resize(out.size() - 3);
    }
    return out;
}

// "template <id> (<caption>): &K in "a" and "b"" for each access key that
// two controls of one dialog template use.
inline std::vector<std::string> DialogAccessKeyClashes()
{
    std::vector<std::string> clashes;
    std::set<UINT> seen;
    for (const DialogTemplate* t : AllDialogTemplates()) {
        if (!seen.insert(t->id).second) {
            continue;  // hidden by a later one of the same id
        }
        std::map<char, std::string> keys;
        for (const DialogItemTemplate& item : t->items) {
            const std::string text = item.text ? item.text : "";
            const char key = AccessKey(text);
            if (!key || item.kind == DialogItemKind::Edit || item.kind == DialogItemKind::ListBox) {
                continue;
            }
            const auto [it, fresh] = keys.emplace(key, text);
            if (!fresh) {
                clashes.push_back("template " + std::to_string(t->id) + " (" + (t->caption ? t->caption : "") +
                                  "): &" + key + " in \"" + it->second + "\" and \"" + text + "\"");
            }
        }
    }
    return clashes;
}

// Template ids that two loaded libraries both register.
inline std::vector<UINT> DialogTemplateIdClashes()
{
    std::vector<UINT> clashes;
    std::set<UINT> seen;
    for (const DialogTemplate* t : AllDialogTemplates()) {
        if (!seen.insert(t->id).second) {
            clashes.push_back(t->id);
        }
    }
    return clashes;
}

inline std::string TextOf(const QAction* a)
{
    const QString text = a->menu() ? a->menu()->title() : a->text();
    return text.toUtf8().toStdString();
}

// Access keys used twice on one level of a menu (the bar's titles, or the
// items of one popup), each popup below too; "where" names the level.
inline void MenuAccessKeyClashes(const CMenu* menu, const std::string& where, std::vector<std::string>* clashes)
{
    QWidget* widget = menu ? menu->GetWidget() : nullptr;
    if (!widget) {
        return;
    }
    std::map<char, std::string> keys;
    for (const QAction* a : widget->actions()) {
        if (a->isSeparator()) {
            continue;
        }
        const std::string text = TextOf(a);
        if (const char key = AccessKey(text)) {
            const auto [it, fresh] = keys.emplace(key, text);
            if (!fresh) {
                clashes->push_back(where + ": &" + key + " in \"" + it->second + "\" and \"" + text + "\"");
            }
        }
    }
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        if (const CMenu* sub = menu->GetSubMenu(i)) {
            CString title;
            menu->GetMenuString(static_cast<UINT>(i), title, MF_BYPOSITION);
            MenuAccessKeyClashes(sub, where + " > " + title.GetString(), clashes);
        }
    }
}

// The command ids of a menu with the texts they carry, its popups included.
inline void CollectCommands(const CMenu* menu, std::map<UINT, std::set<std::string>>* names)
{
    QWidget* widget = menu ? menu->GetWidget() : nullptr;
    if (!widget) {
        return;
    }
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        if (const CMenu* sub = menu->GetSubMenu(i)) {
            CollectCommands(sub, names);
            continue;
        }
        const UINT id = menu->GetMenuItemID(i);
        if (id == 0 || id == 0xFFFFFFFFu) {
            continue;
        }
        CString text;
        menu->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
        (*names)[id].insert(CommandName(text.GetString()));
    }
}

// The command ids of every menu resource of the program with the texts
// they carry; a menu that does not load is told in problems.
inline std::map<UINT, std::set<std::string>> MenuResourceCommands(std::vector<std::string>* problems)
{
    std::map<UINT, std::set<std::string>> names;
    for (UINT id : MenuResourceIds()) {
        CMenu menu;
        if (!LoadMenuResource(id, &menu)) {
            problems->push_back("menu " + std::to_string(id) + " does not load");
            continue;
        }
        CollectCommands(&menu, &names);
    }
    return names;
}

// "command <id> is "a" "b"" for each command id that carries two names.
inline std::vector<std::string> CommandIdClashes(const std::map<UINT, std::set<std::string>>& names)
{
    std::vector<std::string> clashes;
    for (const auto& [id, texts] : names) {
        if (texts.size() > 1) {
            std::string all;
            for (const std::string& t : texts) {
                all += " \"" + t + "\"";
            }
            clashes.push_back("command " + std::to_string(id) + " is" + all);
        }
    }
    return clashes;
}

// The ids of the menus' commands (names) and of every tool bar's buttons.
inline std::set<UINT> MenuAndToolBarCommandIds(const std::map<UINT, std::set<std::string>>& names)
{
    std::set<UINT> commands;
    for (const auto& [id, texts] : names) {
        commands.insert(id);
    }
    for (UINT bar : ToolBarResourceIds()) {
        for (UINT id : FindToolBarResource(bar)) {
            commands.insert(id);
        }
    }
    return commands;
}

// Access keys used twice on one level of any menu resource of the
// program; a menu that does not load is told too.
inline void MenuResourceAccessKeyClashes(std::vector<std::string>* clashes)
{
    for (UINT id : MenuResourceIds()) {
        CMenu menu;
        if (!LoadMenuResource(id, &menu)) {
            clashes->push_back("menu " + std::to_string(id) + " does not load");
            continue;
        }
        MenuAccessKeyClashes(&menu, "menu " + std::to_string(id), clashes);
    }
}

}  // namespace resource_checks
