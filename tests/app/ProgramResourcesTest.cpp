// vrkapp's resources as the running program has them, its own and those of
// every library it loads: each string id shows one text, each dialog
// template id is one dialog, each command id one command, and no dialog or
// menu level gives one access key to two controls or items.
#include "CLevelBar.h"
#include "CMainFrame.h"
#include "CProjectTree.h"
#include "CRegistry.h"
#include "CVrkappApp.h"
#include "QtTestApp.h"
#include "Resource.h"
#include "ResourceChecks.h"
#include "StringTable.h"
#include "TempDir.h"
#include "VrkappStart.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace resource_checks;

TEST(ProgramResourcesTest, EveryStringIdOfTheProgramAndItsLibrariesShowsOneText)
{
    // One text of each library's table: every table is in the chain.
    const struct {
        const char* library;
        UINT id;
    } loaded[] = {{"qpximg", 6101},  {"qpxios", 3115},  {"qpxios dialogs", 3100}, {"qpxdcm", 7188},
                  {"qpxdcm documents", 7105}, {"qpxd02", 9104}, {"qpxiom", 13001}, {"qpxidt", 12011},
                  {"qpxdbt", 11124}, {"qpxd01", 8124},  {"qpxwiz", 24000},        {"vrkapp", 57344},
                  {"framework", 0xFE10}};
    for (const auto& l : loaded) {
        EXPECT_NE(FindString(l.id), nullptr) << l.library << "'s table is not loaded";
    }
    for (const StringIdCollision& c : FindStringIdCollisions()) {
        ADD_FAILURE() << "string id " << c.id << " shows \"" << c.shown << "\" and hides \"" << c.hidden << "\"";
    }
    // The question before orbit determination and the rename question of
    // the project tree are two texts.
    EXPECT_NE(std::string(FindString(IDS_NO_PERSONAL_CODE)).find("パーソナルコード"), std::string::npos);
}

TEST(ProgramResourcesTest, EveryDialogTemplateIdIsOneDialog)
{
    for (UINT id : DialogTemplateIdClashes()) {
        ADD_FAILURE() << "dialog template " << id << " is registered twice";
    }
}

class ProgramMenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartVrkapp(dir_.path().string(), &app_, &frame_));
    }
    void TearDown() override
    {
        if (frame_->GetSafeHwnd()) {
            frame_->DestroyWindow();
        }
        app_.reset();
        CRegistry::SetConfigFolder("");
    }
    TempDir dir_;
    std::unique_ptr<CVrkappApp> app_;
    CMainFrame* frame_ = nullptr;
};

TEST_F(ProgramMenusTest, EveryCommandIdNamesOneCommand)
{
    std::vector<std::string> problems;
    const std::map<UINT, std::set<std::string>> names = MenuResourceCommands(&problems);
    for (const std::string& c : CommandIdClashes(names)) {
        problems.push_back(c);
    }
    for (const std::string& p : problems) {
        ADD_FAILURE() << p;
    }
    // A button of a dialog bar that its bar does not handle reaches the
    // frame as a command: none may carry a command's id.
    const std::set<UINT> commands = MenuAndToolBarCommandIds(names);
    for (UINT templateId : {IDD_PROJECTBAR, IDD_LOGBAR}) {
        const DialogTemplate* t = FindDialogTemplate(templateId);
        ASSERT_NE(t, nullptr);
        for (const DialogItemTemplate& item : t->items) {
            EXPECT_EQ(commands.count(item.id), 0u) << "control " << item.id << " of bar " << templateId;
        }
    }
}

TEST_F(ProgramMenusTest, NoDialogOrMenuLevelHasAnAccessKeyTwice)
{
    std::vector<std::string> clashes = DialogAccessKeyClashes();
    MenuResourceAccessKeyClashes(&clashes);
    // The project tree's context menu.
    MenuAccessKeyClashes(frame_->GetProjectBar().GetTree().PrepareContextMenu(nullptr), "project tree menu",
                         &clashes);
    for (const std::string& c : clashes) {
        ADD_FAILURE() << c;
    }
}

TEST_F(ProgramMenusTest, TheLevelBarSliderHasItsPromptAndTip)
{
    const char* text = FindString(ID_IMAGE_LEVEL_SLIDER);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "ハンドルでレベルを調整します\nｽﾗｲﾀﾞｰ");
    QWidget* slider = frame_->GetLevelBar().GetSlider().GetWidget();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->toolTip().toStdString(), "ｽﾗｲﾀﾞｰ");
}

}  // namespace
