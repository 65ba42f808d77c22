// vrkmap's resources as the running program has them, its own and those of
// the libraries it loads (the updater among them): each string id shows one
// text, each dialog template id is one dialog, each command id one command,
// and no dialog or menu level gives one access key to two controls or
// items.
#include "CMenu.h"
#include "ChartResource.h"
#include "MenuResource.h"
#include "QtTestApp.h"
#include "ResourceChecks.h"
#include "StringTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace resource_checks;

TEST(ChartResourcesTest, EveryStringIdOfTheProgramAndItsLibrariesShowsOneText)
{
    const struct {
        const char* library;
        UINT id;
    } loaded[] = {{"vrkmap", IDS_ORBIT_NO_OBJECT}, {"qcxupd", 17001}, {"framework", 0xFE10}};
    for (const auto& l : loaded) {
        EXPECT_NE(FindString(l.id), nullptr) << l.library << "'s table is not loaded";
    }
    for (const StringIdCollision& c : FindStringIdCollisions()) {
        ADD_FAILURE() << "string id " << c.id << " shows \"" << c.shown << "\" and hides \"" << c.hidden << "\"";
    }
}

TEST(ChartResourcesTest, EveryDialogTemplateIdIsOneDialog)
{
    for (UINT id : DialogTemplateIdClashes()) {
        ADD_FAILURE() << "dialog template " << id << " is registered twice";
    }
}

TEST(ChartResourcesTest, EveryCommandIdNamesOneCommand)
{
    std::map<UINT, std::set<std::string>> names;
    for (UINT id : MenuResourceIds()) {
        CMenu menu;
        ASSERT_TRUE(LoadMenuResource(id, &menu));
        CollectCommands(&menu, &names);
    }
    EXPECT_FALSE(names.empty());
    for (const auto& [id, texts] : names) {
        if (texts.size() > 1) {
            std::string all;
            for (const std::string& t : texts) {
                all += " \"" + t + "\"";
            }
            ADD_FAILURE() << "command " << id << " is" << all;
        }
    }
    // A control of the information bar that the bar does not handle would
    // reach the frame as a command: none may carry a command's id.
    std::set<UINT> commands;
    for (const auto& [id, texts] : names) {
        commands.insert(id);
    }
    for (UINT bar : ToolBarResourceIds()) {
        for (UINT id : FindToolBarResource(bar)) {
            commands.insert(id);
        }
    }
    const DialogTemplate* infoBar = FindDialogTemplate(IDD_INFOBAR);
    ASSERT_NE(infoBar, nullptr);
    for (const DialogItemTemplate& item : infoBar->items) {
        EXPECT_EQ(commands.count(item.id), 0u) << "control " << item.id << " of the information bar";
    }
}

TEST(ChartResourcesTest, NoDialogOrMenuLevelHasAnAccessKeyTwice)
{
    std::vector<std::string> clashes = DialogAccessKeyClashes();
    for (UINT id : MenuResourceIds()) {
        CMenu menu;
        ASSERT_TRUE(LoadMenuResource(id, &menu));
        MenuAccessKeyClashes(&menu, "menu " + std::to_string(id), &clashes);
    }
    for (const std::string& c : clashes) {
        ADD_FAILURE() << c;
    }
}

}  // namespace
