#include "CDocument.h"
#include "COmbImage.h"
#include "CPymPreviewDialog.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "DialogTemplate.h"
#include "FrameDefs.h"
#include "Kernel.h"
#include "KeyMessages.h"
#include "Messages.h"
#include "QtTestApp.h"
#include "TempDir.h"
#include "ViewMessages.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

constexpr UINT IDD_PREVIEW_TEST = 29201;
constexpr const char* kKey = "Dialog\\PreviewTest";

const DialogItemTemplate kItems[] = {
    {IDC_PREVIEW, DialogItemKind::Button, "Preview", WS_VISIBLE | BS_AUTOCHECKBOX, 7, 7, 60, 12},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | BS_DEFPUSHBUTTON, 7, 25, 40, 14},
    {IDCANCEL, DialogItemKind::Button, "Cancel", WS_VISIBLE | BS_PUSHBUTTON, 50, 25, 40, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_PREVIEW_TEST, WS_POPUP | WS_CAPTION, 0, 0, 100, 45, "Preview", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

// Adds 100 to every pixel of the area, reading the unprocessed pixels from
// the undo image.
class AddPreview : public CPymPreviewDialog {
public:
    AddPreview() : CPymPreviewDialog(IDD_PREVIEW_TEST) {}
    ~AddPreview() override { DestroyWindow(); }

    struct Call {
        CRect area;
        int final;
    };
    std::vector<Call> calls;
    int Finals() const
    {
        int n = 0;
        for (const Call& c : calls) {
            n += c.final;
        }
        return n;
    }

    void UpdateRegistry(int save, const char*) override { CPymPreviewDialog::UpdateRegistry(save, kKey); }
    int ImageProc(CRect* area, int final) override
    {
        const CRect r = area ? *area : CRect(0, 0, m_pImage->GetWidth(), m_pImage->GetHeight());
        calls.push_back({r, final});
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                m_pImage->SetPixelGrayRaw(x, y, m_pUndoImage->GetPixelGrayRaw(x, y, 0) + 100.0f, 0);
            }
        }
        return 1;
    }
};

// A view of an 8 x 8 image that hands out four bands of two rows.
class FakeView {
public:
    FakeView()
    {
        window.SetHandler([this](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            switch (message) {
            case UM_VIEW_START_PREVIEW:
                next = 0;
                factors.push_back(static_cast<int>(wParam));
                return 0;
            case UM_VIEW_NEXT_PREVIEW_RECT: {
                *reinterpret_cast<RECT*>(wParam) = CRect(0, 2 * next, 8, 2 * next + 2);
                ++next;
                return next < 4 ? 1 : 0;
            }
            case UM_VIEW_GET_SELECTION:
                *reinterpret_cast<RECT*>(wParam) = selection;
                return 0;
            case UM_VIEW_UPDATE_RECT:
                updates.push_back(wParam ? CRect(*reinterpret_cast<RECT*>(wParam)) : CRect(-1, -1, -1, -1));
                return 0;
            default:
                return 0;
            }
        });
    }
    HWND Hwnd() const { return window.GetSafeHwnd(); }

    CRecordingWindow window;
    int next = 0;
    CRect selection{0, 0, 8, 8};
    std::vector<int> factors;
    std::vector<CRect> updates;
};

COmbImage MakeRamp()
{
    COmbImage img(-32, 8, 8, 1, 1.0, 0.0, 1, nullptr, nullptr);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            img.SetPixelGrayRaw(x, y, static_cast<float>(10 * y + x), 0);
        }
    }
    return img;
}

class PreviewDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir.path().c_str());
        doc.SetTitle("m42.fts");
        doc.AddView(view.Hwnd());
        dialog.Set(&doc, &image, &undo);
    }
    void TearDown() override
    {
        SetMessagePump(nullptr);
        SetKeyStateSource(nullptr);
        CRegistry::SetConfigFolder("");
    }
    void Open() { ASSERT_TRUE(dialog.Create(IDD_PREVIEW_TEST)); }
    // Delivers posted passes until none is left.
    void RunPasses()
    {
        for (int i = 0; i < 100 && DispatchPostedMessages() > 0; ++i) {
        }
    }
    float Pixel(const COmbImage& img, int x, int y) const { return img.GetPixelGrayRaw(x, y, 0); }
    void Click(int id) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0); }

    TempDir dir;
    CRecordingWindow mainWindow;
    CScopedMainWindow scopedMain{mainWindow.GetSafeHwnd()};
    FakeView view;
    CDocument doc;
    COmbImage image = MakeRamp();
    COmbImage undo;
    AddPreview dialog;
};

TEST_F(PreviewDialogTest, EveryBandIsProcessedAndRepaintedInTurn)
{
    std::vector<bool> busy;
    SetMessagePump([&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        busy.push_back(cursor && cursor->shape() == Qt::BusyCursor);
    });
    Open();
    dialog.StartPreView();
    RunPasses();
    // The busy cursor shows between the bands and goes after the last one.
    EXPECT_EQ(busy, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_EQ(view.factors, std::vector<int>{40});
    ASSERT_EQ(dialog.calls.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(dialog.calls[k].area, CRect(0, 2 * k, 8, 2 * k + 2)) << k;
        EXPECT_EQ(dialog.calls[k].final, 0);
        EXPECT_EQ(view.updates[k], dialog.calls[k].area);
    }
    // The first pass moved the unprocessed image into the undo image.
    EXPECT_EQ(Pixel(undo, 3, 5), 53.0f);
    EXPECT_EQ(Pixel(image, 3, 5), 153.0f);
    EXPECT_FALSE(dialog.IsBusy());
}

TEST_F(PreviewDialogTest, BandsOutsideTheSelectionAreSkipped)
{
    view.selection = CRect(2, 1, 6, 3);
    Open();
    dialog.StartPreView();
    RunPasses();
    ASSERT_EQ(dialog.calls.size(), 2u);
    EXPECT_EQ(dialog.calls[0].area, CRect(2, 1, 6, 2));
    EXPECT_EQ(dialog.calls[1].area, CRect(2, 2, 6, 3));
    EXPECT_EQ(view.updates.size(), 2u);
}

TEST_F(PreviewDialogTest, WithPreviewOffNoBandIsProcessedAndOkWorksAsTheBase)
{
    Open();
    dialog.CheckDlgButton(IDC_PREVIEW, BST_UNCHECKED);
    Click(IDC_PREVIEW);
    dialog.StartPreView();
    RunPasses();
    EXPECT_TRUE(dialog.calls.empty());
    EXPECT_TRUE(view.factors.empty());

    view.selection = CRect(0, 0, 4, 4);
    Click(IDOK);
    ASSERT_EQ(dialog.calls.size(), 1u);
    EXPECT_EQ(dialog.calls[0].final, 1);
    EXPECT_EQ(Pixel(image, 1, 1), 111.0f);
    EXPECT_EQ(Pixel(image, 5, 5), 55.0f);  // outside the selection: unprocessed
}

TEST_F(PreviewDialogTest, OkRestoresAnUnprocessedImageOfAnotherKindInTheImagesKind)
{
    // The undo image is grey, the image became colour meanwhile.
    undo = MakeRamp();
    image = COmbImage(-32, 8, 8, 3, 1.0, 0.0, 1, nullptr, nullptr);
    Open();
    dialog.CheckDlgButton(IDC_PREVIEW, BST_UNCHECKED);
    Click(IDC_PREVIEW);
    view.selection = CRect(0, 0, 4, 4);
    Click(IDOK);
    ASSERT_EQ(dialog.Finals(), 1);
    ASSERT_EQ(image.GetPlanes(), 3);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(image.GetPixelGrayRaw(6, 6, p), 66.0f) << p;
    }
    EXPECT_EQ(image.GetPixelGrayRaw(1, 1, 0), 111.0f);
    EXPECT_EQ(undo.GetPlanes(), 1);
}

TEST_F(PreviewDialogTest, OkInTheMiddleOfAPassEndsAfterTheBandWithOneFinalRun)
{
    int pumps = 0;
    SetMessagePump([&] {
        if (++pumps == 2) {
            Click(IDOK);
        }
    });
    CScopedDialogAnswer answer([&](CDialog&) {
        dialog.StartPreView();
        RunPasses();
        return IDCANCEL;  // not pressed: the dialog has ended by then
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(pumps, 2);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Two preview bands, then the final run once, and no band after it.
    ASSERT_EQ(dialog.calls.size(), 3u);
    EXPECT_EQ(dialog.calls[0].final, 0);
    EXPECT_EQ(dialog.calls[1].final, 0);
    EXPECT_EQ(dialog.calls[2].final, 1);
    EXPECT_EQ(dialog.calls[2].area, CRect(0, 0, 8, 8));
    EXPECT_EQ(Pixel(image, 7, 7), 177.0f);
}

TEST_F(PreviewDialogTest, CancelInTheMiddleOfAPassLeavesTheUnprocessedImageInTheUndoImage)
{
    SetMessagePump([&] { Click(IDCANCEL); });
    CScopedDialogAnswer answer([&](CDialog&) {
        dialog.StartPreView();
        RunPasses();
        return IDOK;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(dialog.calls.size(), 1u);
    EXPECT_EQ(Pixel(image, 0, 1), 110.0f);  // the first band's preview
    EXPECT_EQ(Pixel(image, 0, 2), 0.0f);    // the new buffer, never filled
    EXPECT_EQ(Pixel(undo, 0, 2), 20.0f);
}

TEST_F(PreviewDialogTest, UncheckingAfterAPassShowsTheUnprocessedImageAgain)
{
    Open();
    dialog.StartPreView();
    RunPasses();
    ASSERT_EQ(Pixel(image, 4, 4), 144.0f);
    view.updates.clear();
    dialog.CheckDlgButton(IDC_PREVIEW, BST_UNCHECKED);
    Click(IDC_PREVIEW);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(Pixel(image, x, y), static_cast<float>(10 * y + x));
        }
    }
    ASSERT_EQ(view.updates.size(), 1u);
    EXPECT_EQ(view.updates[0], CRect(-1, -1, -1, -1));  // the whole view
    EXPECT_FALSE(dialog.IsPreviewOn());
}

TEST_F(PreviewDialogTest, APreviewStartedDuringAPassWaitsForItsEnd)
{
    int pumps = 0;
    SetMessagePump([&] {
        if (++pumps == 1) {
            // A setting changed between bands: the views start again, the
            // posted pass waits for the busy one.
            dialog.StartPreView();
            dialog.SendMessage(UM_PREVIEW_STEP, 0, 0);
        }
    });
    Open();
    dialog.StartPreView();
    RunPasses();
    EXPECT_EQ(view.factors.size(), 2u);
    // One band before the restart, then all four bands once more.
    EXPECT_EQ(dialog.calls.size(), 5u);
}

TEST_F(PreviewDialogTest, ThePreviewFlagIsKeptUnderTheDialogsKey)
{
    Open();
    dialog.CheckDlgButton(IDC_PREVIEW, BST_UNCHECKED);
    Click(IDC_PREVIEW);
    dialog.DestroyWindow();
    int stored = -1;
    CRegistry::Read(kKey, "Preview", -1, &stored, DATATYPE_FLAG);
    EXPECT_EQ(stored, 0);

    AddPreview second;
    second.Set(&doc, &image, &undo);
    ASSERT_TRUE(second.Create(IDD_PREVIEW_TEST));
    EXPECT_FALSE(second.IsPreviewOn());
    EXPECT_EQ(second.IsDlgButtonChecked(IDC_PREVIEW), BST_UNCHECKED);
}

struct KeyCase {
    UINT message;
    int key;
    bool control;
    bool alt;
    int consumed;
    UINT viewMessage;  // 0: none
    WPARAM viewParam;
    bool restarts;
};

TEST_F(PreviewDialogTest, KeyMap)
{
    const KeyCase cases[] = {
        {WM_KEYDOWN, VK_LEFT, true, false, 1, UM_VIEW_SCROLL, 1, true},
        {WM_KEYDOWN, VK_RIGHT, true, false, 1, UM_VIEW_SCROLL, 2, true},
        {WM_KEYDOWN, VK_UP, true, false, 1, UM_VIEW_SCROLL, 4, true},
        {WM_KEYDOWN, VK_DOWN, true, false, 1, UM_VIEW_SCROLL, 8, true},
        {WM_KEYDOWN, VK_UP, true, true, 1, UM_VIEW_ZOOM, 1, false},
        {WM_KEYDOWN, VK_DOWN, true, true, 1, UM_VIEW_ZOOM, 2, true},
        {WM_KEYDOWN, 'A', true, false, 1, UM_VIEW_LEVEL, 2, false},
        {WM_KEYDOWN, 'S', true, false, 1, UM_VIEW_LEVEL, 1, false},
        {WM_KEYDOWN, 'X', true, false, 1, UM_VIEW_LEVEL, 4, false},
        {WM_KEYDOWN, 'Z', true, false, 1, UM_VIEW_LEVEL, 8, false},
        {WM_KEYDOWN, VK_ADD, true, false, 1, UM_VIEW_ZOOM, 1, false},
        {WM_KEYDOWN, VK_OEM_PLUS, true, false, 1, UM_VIEW_ZOOM, 1, false},
        {WM_KEYDOWN, VK_SUBTRACT, true, false, 1, UM_VIEW_ZOOM, 2, true},
        {WM_KEYDOWN, VK_OEM_MINUS, true, false, 1, UM_VIEW_ZOOM, 2, true},
        {WM_SYSKEYDOWN, VK_LEFT, true, false, 1, UM_VIEW_SCROLL, 1, true},
        // Releases of the same keys are taken without an action.
        {WM_KEYUP, VK_LEFT, true, false, 1, 0, 0, false},
        {WM_SYSKEYUP, 'Z', true, false, 1, 0, 0, false},
        // Without Ctrl, other keys, other messages: not the dialog's.
        {WM_KEYDOWN, VK_LEFT, false, false, 0, 0, 0, false},
        {WM_KEYDOWN, VK_ADD, false, true, 0, 0, 0, false},
        {WM_KEYDOWN, 'B', true, false, 0, 0, 0, false},
        {WM_KEYUP, 'B', true, false, 0, 0, 0, false},
        {WM_COMMAND, VK_LEFT, true, false, 0, 0, 0, false},
    };
    Open();
    const std::set<UINT> actions = {UM_VIEW_SCROLL, UM_VIEW_ZOOM, UM_VIEW_LEVEL, UM_VIEW_START_PREVIEW};
    for (const KeyCase& c : cases) {
        SetKeyStateSource([&c](int key) { return (key == VK_CONTROL && c.control) || (key == VK_MENU && c.alt); });
        view.window.Clear();
        MSG msg;
        msg.hwnd = dialog.GetSafeHwnd();
        msg.message = c.message;
        msg.wParam = static_cast<WPARAM>(c.key);
        EXPECT_EQ(dialog.PreviewTranslateMessage(&msg), c.consumed) << "key " << c.key << " message " << c.message;
        std::vector<CRecordingWindow::Message> sent;
        for (const auto& m : view.window.Messages()) {
            if (actions.count(m.message)) {
                sent.push_back(m);
            }
        }
        const size_t expected = (c.viewMessage ? 1u : 0u) + (c.restarts ? 1u : 0u);
        ASSERT_EQ(sent.size(), expected) << "key " << c.key;
        if (c.viewMessage) {
            EXPECT_EQ(sent[0].message, c.viewMessage) << "key " << c.key;
            EXPECT_EQ(sent[0].wParam, c.viewParam) << "key " << c.key;
        }
        if (c.restarts) {
            EXPECT_EQ(sent[1].message, UM_VIEW_START_PREVIEW) << "key " << c.key;
        }
        DispatchPostedMessages();
    }
}

TEST_F(PreviewDialogTest, KeysOfTheDialogReachTheKeyMapFirst)
{
    Open();
    SetKeyStateSource([](int key) { return key == VK_CONTROL; });
    QWidget* target = dialog.GetDlgItem(IDOK)->GetWidget();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier);
    QCoreApplication::sendEvent(target, &plain);
    ASSERT_EQ(view.window.Count(UM_VIEW_ZOOM), 2);
    EXPECT_EQ(view.window.Messages()[0].message, UM_VIEW_ZOOM);
    EXPECT_EQ(view.window.Messages()[0].wParam, 2u);
    EXPECT_TRUE(press.isAccepted());
    DispatchPostedMessages();
}

}  // namespace
