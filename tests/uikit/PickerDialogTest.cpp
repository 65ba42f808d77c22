/*
 * Checks two picker dialogs: a colour chooser that keeps its custom colours in the registry, and a
 * folder browser with a shortened status line. CScopedDialogAnswer plays the user: while the
 * dialog is open its callback reads and changes it, then returns the button that closes it. The
 * fixture points the registry at a temporary folder, so stored colours come from the test itself.
 */
#include "CBrowseFolderDialog.h"
#include "CDlgPymColor.h"
#include "CFolderBrowser.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "LogFont.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class PickerDialogTest : public ::testing::Test {
protected:
    void SetUp() override { CRegistry::SetConfigFolder(dir.path().c_str()); }
    void TearDown() override { CRegistry::SetConfigFolder(""); }
    TempDir dir;
};

TEST_F(PickerDialogTest, CustomColoursComeFromTheRegistryAndGoBackOnOk)
{
    EXPECT_EQ(CDlgPymColor::CustomColorName(0), "CustomColorA");
    // The names leave the alphabet here: 12 is N and 13 is M. Putting them in order would swap
    // these two colours in settings already stored.
    EXPECT_EQ(CDlgPymColor::CustomColorName(12), "CustomColorN");
    EXPECT_EQ(CDlgPymColor::CustomColorName(13), "CustomColorM");
    EXPECT_EQ(CDlgPymColor::CustomColorName(15), "CustomColorP");
    CRegistry::Write("Color", "CustomColorB", static_cast<unsigned long>(RGB(10, 20, 30)));
    CRegistry::Write("Color", "CustomColorN", static_cast<unsigned long>(RGB(200, 0, 100)));

    CDlgPymColor dlg(RGB(1, 2, 3));
    dlg.m_strTitle = "前景色";
    EXPECT_EQ(dlg.m_cc.Flags & (CC_RGBINIT | CC_SHOWHELP), CC_RGBINIT | CC_SHOWHELP);
    CScopedDialogAnswer answer([](CDialog& d) {
        // The cast to a reference throws if another kind of dialog was opened.
        auto& color = dynamic_cast<CColorDialog&>(d);
        CString caption;
        d.GetWindowText(caption);
        EXPECT_STREQ(caption, "前景色");
        EXPECT_EQ(color.GetCurrentColor(), RGB(1, 2, 3));
        // Slot 0 has no stored entry and starts white.
        EXPECT_EQ(color.GetCustomColor(0), RGB(255, 255, 255));
        EXPECT_EQ(color.GetCustomColor(1), RGB(10, 20, 30));
        EXPECT_EQ(color.GetCustomColor(12), RGB(200, 0, 100));
        color.SetCurrentColor(RGB(250, 128, 7));
        color.SetCustomColor(15, RGB(0, 64, 0));
        return IDOK;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetColor(), RGB(250, 128, 7));
    unsigned long stored = 0;
    CRegistry::Read("Color", "CustomColorP", 0ul, &stored);
    EXPECT_EQ(stored, RGB(0, 64, 0));
    // OK writes back untouched slots too: B keeps its colour, and A, absent before, now holds the
    // white it was shown with.
    CRegistry::Read("Color", "CustomColorB", 0ul, &stored);
    EXPECT_EQ(stored, RGB(10, 20, 30));
    CRegistry::Read("Color", "CustomColorA", 0ul, &stored);
    EXPECT_EQ(stored, 0xFFFFFFu);
}

TEST_F(PickerDialogTest, CancelledColourChoiceStoresNothing)
{
    CDlgPymColor dlg(RGB(1, 2, 3));
    CScopedDialogAnswer answer([](CDialog& d) {
        auto& color = dynamic_cast<CColorDialog&>(d);
        color.SetCurrentColor(RGB(9, 9, 9));
        color.SetCustomColor(0, RGB(9, 9, 9));
        return IDCANCEL;
    });
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.GetColor(), RGB(1, 2, 3));
    unsigned long stored = 7;
    // A return of 0 says that the key does not exist; stored was 7 already and could not show it.
    EXPECT_EQ(CRegistry::Read("Color", "CustomColorA", 7ul, &stored), 0);
}

// The part dropped is the share that is too wide plus 3 for the dots, counted in characters, not
// UTF-8 bytes. For "/ab" that is 3 x 99 / 100 = 2, plus 3, more than the path has, so the dots
// stand alone.
TEST(FolderBrowserTest, LongPathsLoseTheirFrontInTheStatusLine)
{
    const struct {
        const char* path;
        int area;
        int text;
        const char* shown;
    } cases[] = {
        {"/data/images", 100, 100, "/data/images"},
        {"/data/images", 100, 60, "/data/images"},
        // 12 characters, 20 % too wide: 12 x 20 / 120 = 2, so 5 dropped.
        {"/data/images", 100, 120, ".../images"},
        {"/データ/画像/m31", 50, 100, "...m31"},  // 11 characters, 5 + 3 dropped
        {"/ab", 1, 100, "..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CFolderBrowser::ShortenPath(c.path, c.area, c.text).str(), c.shown) << c.path;
    }
}

TEST_F(PickerDialogTest, FolderBrowserStartsAtTheInitialFolderAndReturnsTheChoice)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "obs" / "2024");
    fs::create_directories(dir.path() / "dark");
    const std::string root = dir.path().string();
    const std::string initial = (dir.path() / "obs").string();
    const std::string chosen = (dir.path() / "obs" / "2024").string();
    CString caption;
    CString title;
    CString selected;
    CString status;
    CScopedDialogAnswer answer([&](CDialog& d) {
        auto& browser = dynamic_cast<CBrowseFolderDialog&>(d);
        d.GetWindowText(caption);
        selected = browser.GetSelectedFolder();
        EXPECT_FALSE(browser.SelectFolder("/")) << "outside the root";
        EXPECT_TRUE(browser.SelectFolder(chosen.c_str()));
        status = browser.GetStatusText();
        return IDOK;
    });
    const CString result = CFolderBrowser::BrowseForFolder(nullptr, initial.c_str(), root.c_str(), "保存先", 0);
    EXPECT_STREQ(caption, "ﾌｫﾙﾀﾞの選択");
    EXPECT_EQ(selected.str(), initial);
    EXPECT_EQ(result.str(), chosen);
    // The status line may be shortened to fit, so both forms pass; the result must be the full
    // path in either case.
    EXPECT_TRUE(status.str() == chosen || status.str().rfind("...", 0) == 0) << status.str();

    // answer is still in scope, and the newer object is the one that replies.
    CScopedDialogAnswer cancel(IDCANCEL);
    EXPECT_TRUE(CFolderBrowser::BrowseForFolder(nullptr, initial.c_str(), root.c_str(), "", 0).IsEmpty());
}

}  // namespace
