// Rectangles, windows, dialog items, the caption bar and the system menu of
// ombcom.
#include "OmbCom.h"

#include "CDC.h"
#include "CDialog.h"
#include "CMenu.h"
#include "CWnd.h"
#include "DialogTemplate.h"
#include "Resources.h"

#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

constexpr UINT IDD_OMBCOM_TEST = 38100;
constexpr int IDC_FIELD = 1001;
constexpr int IDC_BLANK = 1002;

const DialogItemTemplate kItems[] = {
    {IDC_FIELD, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP, 7, 7, 100, 12},
    {IDC_BLANK, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP, 7, 22, 100, 12},
};
const DialogTemplate kTemplates[] = {
    {IDD_OMBCOM_TEST, WS_POPUP | WS_CAPTION, 0, 0, 150, 60, "test", kItems},
};
const CDialogTemplateRegistration kRegistration(kTemplates);

bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT Screen()
{
    RECT r;
    GetScreenRect(&r);
    return r;
}

TEST(RectTest, MakeNormalizeAndContain)
{
    RECT r;
    MakeRect(&r, 10, 20, 5, 2);
    EXPECT_TRUE(r == (RECT{5, 2, 10, 20}));
    RECT n{9, 8, 1, 12};
    NormalizeRect(&n);
    EXPECT_TRUE(n == (RECT{1, 8, 9, 12}));
    const RECT outer{0, 0, 10, 10};
    EXPECT_EQ(RectInRect(&outer, &outer), 0);
    const RECT inner{2, 2, 9, 9};
    EXPECT_EQ(RectInRect(&outer, &inner), 1);
    const RECT across{-1, 2, 5, 5};
    EXPECT_EQ(RectInRect(&outer, &across), 0);
}

TEST(RectTest, MakePointTakesSignedWords)
{
    const POINT p = MAKEPOINT(0xFFFE0003u);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, -2);
    const POINT q = MAKEPOINT(0x0010FFFFu);
    EXPECT_EQ(q.x, -1);
    EXPECT_EQ(q.y, 16);
}

class PositionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = Screen();
        ASSERT_GT(screen.right, 0);
        ASSERT_TRUE(parent.Create(nullptr, "p", WS_POPUP | WS_CAPTION, CRect(100, 100, 500, 400), nullptr, 0));
    }
    CRect RectOf(CWnd& w)
    {
        CRect r;
        w.GetWindowRect(&r);
        return r;
    }
    RECT screen{};
    CWnd parent;
};

TEST_F(PositionTest, CenterOnScreenPutsTheLeftEdgeOnAMultipleOfEight)
{
    ASSERT_EQ(CenterOnScreen(parent.GetSafeHwnd()), 1);
    const CRect r = RectOf(parent);
    EXPECT_EQ(r.left, ((screen.right - 400) / 2 + 4) / 8 * 8);
    EXPECT_EQ(r.top, (screen.bottom - 300) / 2);
    EXPECT_EQ(r.Size(), CSize(400, 300));
    EXPECT_EQ(CenterOnScreen(nullptr), 0);
}

TEST_F(PositionTest, CenterOnParentKeepsTheWindowOnTheScreen)
{
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, "c", WS_POPUP | WS_CAPTION, CRect(0, 0, 100, 50), &parent, 0));
    ASSERT_EQ(CenterOnParentWindow(child.GetSafeHwnd()), 1);
    EXPECT_EQ(RectOf(child), CRect(250, 225, 350, 275));

    // Wider than the screen: x = 0.
    CWnd wide;
    ASSERT_TRUE(wide.Create(nullptr, "w", WS_POPUP | WS_CAPTION, CRect(0, 0, screen.right + 200, 50), &parent, 0));
    ASSERT_EQ(CenterOnParentWindow(wide.GetSafeHwnd()), 1);
    EXPECT_EQ(RectOf(wide).left, 0);

    // A parent near the far corner pushes the window back inside.
    parent.MoveWindow(screen.right - 50, screen.bottom - 40, 400, 300);
    ASSERT_EQ(CenterOnParentWindow(child.GetSafeHwnd()), 1);
    EXPECT_EQ(RectOf(child).TopLeft(), CPoint(screen.right - 100, screen.bottom - 50));
    EXPECT_EQ(CenterOnParentWindow(parent.GetSafeHwnd()), 0);
}

TEST_F(PositionTest, CascadeMovesByFrameAndCaption)
{
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, "c", WS_POPUP | WS_CAPTION, CRect(0, 0, 100, 50), &parent, 0));
    ASSERT_EQ(CascadeOnParentWindow(child.GetSafeHwnd()), 1);
    const int step = GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
    EXPECT_EQ(RectOf(child).TopLeft(), CPoint(100 + step, 100 + step));
    EXPECT_EQ(CascadeOnParentWindow(parent.GetSafeHwnd()), 0);
}

TEST_F(PositionTest, MoveWindowNearFlipsAtTheScreenEdges)
{
    ASSERT_EQ(MoveWindowNear(parent.GetSafeHwnd(), POINT{10, 20}, 5), 1);
    EXPECT_EQ(RectOf(parent).TopLeft(), CPoint(10, 25));
    ASSERT_EQ(MoveWindowNear(parent.GetSafeHwnd(), POINT{screen.right - 10, screen.bottom - 10}, 5), 1);
    EXPECT_EQ(RectOf(parent).TopLeft(), CPoint(screen.right - 400, screen.bottom - 10 - 300 - 5));
}

TEST_F(PositionTest, RectanglesBetweenClientAndScreen)
{
    RECT r{1, 2, 11, 12};
    ClientToScreenRect(parent.GetSafeHwnd(), &r);
    EXPECT_TRUE(r == (RECT{101, 102, 111, 112}));
    ScreenToClientRect(parent.GetSafeHwnd(), &r);
    EXPECT_TRUE(r == (RECT{1, 2, 11, 12}));
}

TEST(DialogItemTest, SelectHideAndBlankFields)
{
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_OMBCOM_TEST));
    dlg.SetDlgItemText(IDC_FIELD, "select me");
    dlg.SetDlgItemText(IDC_BLANK, "    ");
    HWND h = dlg.GetSafeHwnd();
    EXPECT_EQ(SelectText(h, IDC_FIELD), 1);
    auto* edit = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_FIELD)->GetWidget());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->selectedText(), QString("select me"));
    EXPECT_EQ(SelectText(h, 4242), 0);

    EXPECT_EQ(IsBlankField(h, IDC_BLANK), 1);
    EXPECT_EQ(IsBlankField(h, IDC_FIELD), 0);

    EXPECT_EQ(HideDlgItem(h, IDC_FIELD), 1);
    EXPECT_FALSE(dlg.GetDlgItem(IDC_FIELD)->IsWindowEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_FIELD)->IsWindowVisible());
    EXPECT_EQ(HideDlgItem(h, 4242), 0);
    dlg.DestroyWindow();
}

TEST(CaptionBarTest, DrawsTheHalfHeightStrip)
{
    CWnd w;
    ASSERT_TRUE(w.Create(nullptr, "c", WS_POPUP, CRect(0, 0, 60, 30), nullptr, 0));
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(60, 30, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    ASSERT_EQ(DrawHalfCaptionBar(w.GetSafeHwnd(), dc), 1);
    const QImage& img = *GdiSurface(dc);
    const int h = GetSystemMetrics(SM_CYCAPTION) / 2;  // 10
    const auto rgb = [&img](int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; };
    const QRgb caption = GetSysColor(COLOR_INACTIVECAPTION);
    const QRgb captionRgb = ((caption & 0xFF) << 16) | (caption & 0xFF00) | ((caption >> 16) & 0xFF);
    EXPECT_EQ(rgb(h + 5, 2), captionRgb);
    EXPECT_EQ(rgb(1, 1), 0xC0C0C0u);
    const int x0 = (h + 2) / 4;
    const int y = GetSystemMetrics(SM_CYCAPTION) / 4;
    EXPECT_EQ(rgb(x0, y), 0xFFFFFFu);
    EXPECT_EQ(rgb(3 * x0, y + 1), 0x000000u);
    EXPECT_EQ(rgb(h, 3), 0x000000u);
    EXPECT_EQ(rgb(40, h - 1), 0x000000u);
    EXPECT_EQ(rgb(40, h), 0x000000u);  // below the strip: untouched (black bitmap)
    EXPECT_EQ(rgb(40, h + 5), 0x000000u);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EXPECT_EQ(DrawHalfCaptionBar(w.GetSafeHwnd(), nullptr), 0);
}

TEST(SystemMenuTest, HoldsMoveAndClose)
{
    CWnd w;
    ASSERT_TRUE(w.Create(nullptr, "c", WS_POPUP, CRect(0, 0, 60, 30), nullptr, 0));
    HMENU menu = CreateSystemMenu(w.GetSafeHwnd());
    CMenu* m = MenuFromHandle(menu);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->GetMenuItemCount(), 2);
    EXPECT_EQ(m->GetMenuItemID(0), 100u);
    EXPECT_EQ(m->GetMenuItemID(1), 101u);
    CString text;
    m->GetMenuString(101, text, MF_BYCOMMAND);
    EXPECT_EQ(text, CString("閉じる(&C)"));
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_EQ(MenuFromHandle(menu), nullptr);
    EXPECT_EQ(CreateSystemMenu(nullptr), nullptr);
}

TEST(MetafileTest, ResourcesTooShortAreRefusedAfterTheErase)
{
    static const unsigned char kMeta[] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0};
    static const ResourceEntry kResources[] = {{"METAFILE", 7, kMeta, sizeof kMeta}};
    CResourceRegistration registration(kResources, 1);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(20, 20, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(DrawMetaResource(nullptr, dc, 2, 2, 5, 5, 7, 1), 0);
    EXPECT_EQ(DrawMetaResource(nullptr, dc, 2, 2, 5, 5, 8, 0), 0);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    EXPECT_EQ(GetPixel(dc, 2, 2), window);
    EXPECT_EQ(GetPixel(dc, 5, 5), window);
    EXPECT_EQ(GetPixel(dc, 6, 6), 0u);
    // The enumeration callback passes escapes over and plays every other
    // record: here a line from the current position (0, 0) to (15, 0).
    METARECORD escape{3, META_ESCAPE, {0}};
    alignas(METARECORD) WORD line[] = {5, 0, 0x0213, 0, 15};  // size in words, function, y, x
    SetPixel(dc, 10, 0, RGB(255, 255, 255));
    EXPECT_EQ(EnumMetaFileProc(dc, nullptr, &escape, 0, 0), 1);
    EXPECT_EQ(GetPixel(dc, 10, 0), RGB(255, 255, 255));
    EXPECT_EQ(EnumMetaFileProc(dc, nullptr, reinterpret_cast<METARECORD*>(line), 0, 0), 1);
    EXPECT_EQ(GetPixel(dc, 10, 0), RGB(0, 0, 0));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

}  // namespace
