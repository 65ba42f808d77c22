// vrkmap's resources as the running program has them, its own and those of
// the libraries it loads (the updater among them): each string id shows one
// text, each dialog template id is one dialog, each command id one command,
// and no dialog or menu level gives one access key to two controls or
// items.
#include "ChartResource.h"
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
    std::vector<std::string> problems;
    const std::map<UINT, std::set<std::string>> names = MenuResourceCommands(&problems);
    EXPECT_FALSE(names.empty());
    for (const std::string& c : CommandIdClashes(names)) {
        problems.push_back(c);
    }
    for (const std::string& p : problems) {
        ADD_FAILURE() << p;
    }
    // A control of the information bar that the bar does not handle would
    // reach the frame as a command: none may carry a command's id.
    const std::set<UINT> commands = MenuAndToolBarCommandIds(names);
    const DialogTemplate* infoBar = FindDialogTemplate(IDD_INFOBAR);
    ASSERT_NE(infoBar, nullptr);
    for (const DialogItemTemplate& item : infoBar->items) {
        EXPECT_EQ(commands.count(item.id), 0u) << "control " << item.id << " of the information bar";
    }
}

TEST(ChartResourcesTest, NoDialogOrMenuLevelHasAnAccessKeyTwice)
{
    std::vector<std::string> clashes = DialogAccessKeyClashes();
    MenuResourceAccessKeyClashes(&clashes);
    for (const std::string& c : clashes) {
        ADD_FAILURE() << c;
    }
}

}  // namespace
