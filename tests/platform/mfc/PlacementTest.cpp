#include "CDialog.h"
#include "CRegistry.h"
#include "DialogTemplate.h"
#include "QtTestApp.h"
#include "TempDir.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

constexpr UINT IDD_PLACED = 60011;

const DialogItemTemplate kItems[] = {
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | BS_DEFPUSHBUTTON, 10, 10, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_PLACED, WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 120, 60, "placed", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

constexpr const char* kKey = "Dialog\\Placed";

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir.path().c_str());
        ASSERT_TRUE(dlg.Create(IDD_PLACED));
    }
    void TearDown() override { CRegistry::SetConfigFolder(""); }

    static CRect Screen()
    {
        const QRect s = QGuiApplication::primaryScreen()->geometry();
        return CRect(s.x(), s.y(), s.x() + s.width(), s.y() + s.height());
    }
    CRect WindowRect()
    {
        CRect r;
        dlg.GetWindowRect(&r);
        return r;
    }

    TempDir dir;
    CDialog dlg;
};

TEST_F(PlacementTest, PlacementComesBackWhereItWasWritten)
{
    dlg.MoveWindow(120, 90, 200, 110);
    const CRect written = WindowRect();
    EXPECT_EQ(CRegistry::Write(kKey, "Position", &dlg), 1);

    CDialog other;
    ASSERT_TRUE(other.Create(IDD_PLACED));
    EXPECT_EQ(CRegistry::Read(kKey, "Position", &other), 1);
    CRect r;
    other.GetWindowRect(&r);
    EXPECT_EQ(r, written);
}

TEST_F(PlacementTest, NothingStoredOrNothingUsableLeavesTheDialogAlone)
{
    dlg.MoveWindow(40, 30, 200, 110);
    const CRect before = WindowRect();
    EXPECT_EQ(CRegistry::Read(kKey, "Position", &dlg), 0);
    EXPECT_EQ(WindowRect(), before);

    CRegistry::Placement empty;
    empty.left = 50;
    empty.top = 50;
    empty.right = 50;
    empty.bottom = 90;
    ASSERT_TRUE(CRegistry::WritePlacement(kKey, "Position", empty));
    EXPECT_EQ(CRegistry::Read(kKey, "Position", &dlg), 0);
    EXPECT_EQ(WindowRect(), before);
}

TEST_F(PlacementTest, PlacementOffEveryScreenIsBroughtBackWithItsSize)
{
    const CRect screen = Screen();
    struct Case {
        CRect stored;
        bool asStored;
    };
    const Case cases[] = {
        {CRect(screen.right + 4000, 5000, screen.right + 4200, 5100), false},
        {CRect(-3000, -2000, -2800, -1900), false},
        {CRect(screen.right, 10, screen.right + 200, 110), false},  // touches the edge only
        {CRect(-50, -20, 150, 80), true},                           // partly on the screen
        {CRect(screen.right - 20, screen.bottom - 10, screen.right + 180, screen.bottom + 90), true},
    };
    for (const Case& c : cases) {
        CRegistry::Placement p;
        p.left = c.stored.left;
        p.top = c.stored.top;
        p.right = c.stored.right;
        p.bottom = c.stored.bottom;
        p.showCmd = SW_SHOWNORMAL;
        ASSERT_TRUE(CRegistry::WritePlacement(kKey, "Position", p));
        EXPECT_EQ(CRegistry::Read(kKey, "Position", &dlg), 1);
        const CRect r = WindowRect();
        EXPECT_EQ(r.Size(), c.stored.Size());
        if (c.asStored) {
            EXPECT_EQ(r, c.stored);
        } else {
            CRect common;
            EXPECT_TRUE(common.IntersectRect(r, screen)) << r.left << "," << r.top;
            EXPECT_EQ(common, r);
        }
    }
}

}  // namespace
