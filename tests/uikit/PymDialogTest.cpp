#include "CDocument.h"
#include "COmbImage.h"
#include "CPymDialog.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "DcmResource.h"
#include "DialogTemplate.h"
#include "MessageBox.h"
#include "Messages.h"
#include "NumericExchange.h"
#include "QtTestApp.h"
#include "StringTable.h"
#include "TempDir.h"
#include "ViewMessages.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr UINT IDD_PYM_TEST = 29002;
constexpr int IDC_AMOUNT = 1000;
constexpr const char* kKey = "Dialog\\PymTest";

const DialogItemTemplate kItems[] = {
    {IDC_AMOUNT, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP, 7, 7, 60, 12},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | BS_DEFPUSHBUTTON, 7, 25, 40, 14},
    {IDCANCEL, DialogItemKind::Button, "Cancel", WS_VISIBLE | BS_PUSHBUTTON, 50, 25, 40, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_PYM_TEST, WS_POPUP | WS_CAPTION, 0, 0, 100, 45, "Add", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

// Adds its amount to every pixel of the area, reading the unprocessed
// pixels from the undo image as the system's operations do.
class AddDialog : public CPymDialog {
public:
    AddDialog() : CPymDialog(IDD_PYM_TEST) {}
    ~AddDialog() override { DestroyWindow(); }

    int amount = 1;
    int checkResult = 1;
    int procResult = 1;
    struct Call {
        bool hasArea;
        CRect area;
        int final;
    };
    std::vector<Call> calls;

    int CheckValue() override
    {
        CPymDialog::CheckValue();
        return checkResult;
    }
    void UpdateRegistry(int save, const char*) override
    {
        CPymDialog::UpdateRegistry(save, kKey);
        UpdateReg(kKey, "Amount", 1, amount, DATATYPE_INTEGER, save);
    }
    int ImageProc(CRect* area, int final) override
    {
        calls.push_back({area != nullptr, area ? *area : CRect(), final});
        const CRect r = area ? *area : CRect(0, 0, m_pImage->GetWidth(), m_pImage->GetHeight());
        const COmbImage* source = m_pUndoImage->IsEmpty() ? m_pImage : m_pUndoImage;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                // A failing run leaves half its work behind.
                const float v = procResult ? source->GetPixelGrayRaw(x, y, 0) + static_cast<float>(amount) : -1.0f;
                m_pImage->SetPixelGrayRaw(x, y, v, 0);
            }
        }
        return procResult;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Int(pDX, IDC_AMOUNT, amount, TRUE, 5); }
};

COmbImage MakeRamp(int width, int height)
{
    COmbImage img(-32, width, height, 1, 1.0, 0.0, 1, nullptr, nullptr);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            img.SetPixelGrayRaw(x, y, static_cast<float>(10 * y + x), 0);
        }
    }
    return img;
}

class PymDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir.path().c_str());
        view.SetHandler([this](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == UM_VIEW_GET_SELECTION) {
                *reinterpret_cast<RECT*>(wParam) = selection;
            }
            return 0;
        });
        doc.SetTitle("m31.fts");
        doc.AddView(view.GetSafeHwnd());
    }
    void TearDown() override { CRegistry::SetConfigFolder(""); }

    // Runs the dialog on the document and presses the button.
    int Run(AddDialog& dlg, int button)
    {
        dlg.Set(&doc, &image, &undo);
        CScopedDialogAnswer answer(button);
        return dlg.DoModal();
    }
    float Pixel(const COmbImage& img, int x, int y) const { return img.GetPixelGrayRaw(x, y, 0); }

    TempDir dir;
    CRecordingWindow mainWindow;
    CScopedMainWindow scopedMain{mainWindow.GetSafeHwnd()};
    CRecordingWindow view;
    CDocument doc;
    RECT selection{0, 0, 4, 3};
    COmbImage image = MakeRamp(4, 3);
    COmbImage undo;
};

TEST_F(PymDialogTest, OkProcessesTheSelectionWithTheUndoImagePreparedOnce)
{
    AddDialog first;
    first.amount = 100;
    CString caption;
    CScopedDialogAnswer answer([&](CDialog& d) {
        d.GetWindowText(caption);
        d.SetDlgItemText(IDC_AMOUNT, "100");
        return IDOK;
    });
    first.Set(&doc, &image, &undo);
    ASSERT_EQ(first.DoModal(), IDOK);
    EXPECT_STREQ(caption, "Add [ m31.fts ]");
    EXPECT_EQ(view.Count(UM_VIEW_GET_SELECTION), 1);
    ASSERT_EQ(first.calls.size(), 1u);
    EXPECT_TRUE(first.calls[0].hasArea);
    EXPECT_EQ(first.calls[0].area, CRect(0, 0, 4, 3));
    EXPECT_EQ(first.calls[0].final, 1);
    EXPECT_EQ(first.IsFailed(), 0);
    ASSERT_FALSE(undo.IsEmpty());
    EXPECT_EQ(Pixel(undo, 3, 2), 23.0f);
    EXPECT_EQ(Pixel(image, 3, 2), 123.0f);

    // A second run finds the undo image filled and leaves it alone.
    AddDialog second;
    {
        CScopedDialogAnswer again([](CDialog& d) {
            d.SetDlgItemText(IDC_AMOUNT, "5");
            return IDOK;
        });
        second.Set(&doc, &image, &undo);
        ASSERT_EQ(second.DoModal(), IDOK);
    }
    EXPECT_EQ(Pixel(undo, 3, 2), 23.0f);
    EXPECT_EQ(Pixel(image, 3, 2), 28.0f);
}

TEST_F(PymDialogTest, APartialSelectionKeepsTheRestUnprocessed)
{
    selection = RECT{1, 1, 3, 2};
    AddDialog dlg;
    ASSERT_EQ(Run(dlg, IDOK), IDOK);
    ASSERT_EQ(dlg.calls.size(), 1u);
    EXPECT_EQ(dlg.calls[0].area, CRect(1, 1, 3, 2));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool inside = x >= 1 && x < 3 && y == 1;
            EXPECT_EQ(Pixel(image, x, y), static_cast<float>(10 * y + x + (inside ? 1 : 0))) << x << "," << y;
        }
    }
}

TEST_F(PymDialogTest, WithoutAViewTheWholeImageIsProcessed)
{
    doc.RemoveView(view.GetSafeHwnd());
    AddDialog dlg;
    ASSERT_EQ(Run(dlg, IDOK), IDOK);
    ASSERT_EQ(dlg.calls.size(), 1u);
    EXPECT_FALSE(dlg.calls[0].hasArea);
    EXPECT_EQ(Pixel(image, 0, 0), 1.0f);
    EXPECT_EQ(Pixel(image, 3, 2), 24.0f);
}

TEST_F(PymDialogTest, AFailedRunShowsTheUnprocessedImageAgain)
{
    CScopedMessageBoxAnswer boxes(IDOK);
    AddDialog dlg;
    dlg.procResult = 0;
    ASSERT_EQ(Run(dlg, IDOK), IDOK);
    EXPECT_EQ(dlg.IsFailed(), 1);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().text, FindString(IDS_PYM_NO_MEMORY));
    EXPECT_TRUE(undo.IsEmpty());
    ASSERT_FALSE(image.IsEmpty());
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(Pixel(image, x, y), static_cast<float>(10 * y + x));
        }
    }
    EXPECT_EQ(view.Count(UM_VIEW_UPDATE_RECT), 1);

    // The next run succeeds and clears the flag.
    AddDialog next;
    ASSERT_EQ(Run(next, IDOK), IDOK);
    EXPECT_EQ(next.IsFailed(), 0);
    EXPECT_EQ(Pixel(image, 2, 1), 13.0f);

    // A run that fails with the undo image filled before leaves the image
    // as that undo image, which it worked from.
    selection = RECT{0, 0, 2, 1};
    AddDialog last;
    last.procResult = 0;
    ASSERT_EQ(Run(last, IDOK), IDOK);
    EXPECT_EQ(last.IsFailed(), 1);
    ASSERT_FALSE(undo.IsEmpty());
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(Pixel(image, x, y), static_cast<float>(10 * y + x));
            EXPECT_EQ(Pixel(undo, x, y), static_cast<float>(10 * y + x));
        }
    }
    EXPECT_EQ(view.Count(UM_VIEW_UPDATE_RECT), 2);
}

TEST_F(PymDialogTest, RefusedValuesKeepTheDialogOpen)
{
    AddDialog dlg;
    dlg.checkResult = 0;
    int asked = 0;
    CScopedDialogAnswer answer([&](CDialog&) { return ++asked == 1 ? IDOK : IDCANCEL; });
    dlg.Set(&doc, &image, &undo);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(dlg.calls.empty());
    EXPECT_TRUE(undo.IsEmpty());
    EXPECT_EQ(view.Count(UM_VIEW_GET_SELECTION), 0);
}

TEST_F(PymDialogTest, SettingsAreWrittenOnCloseAfterOkAndAfterCancel)
{
    {
        AddDialog dlg;
        CScopedDialogAnswer answer([](CDialog& d) {
            d.SetDlgItemText(IDC_AMOUNT, "7");
            return IDOK;
        });
        dlg.Set(&doc, &image, &undo);
        ASSERT_EQ(dlg.DoModal(), IDOK);
    }
    int stored = 0;
    CRegistry::Read(kKey, "Amount", 0, &stored);
    EXPECT_EQ(stored, 7);
    CRegistry::Placement placement;
    EXPECT_TRUE(CRegistry::ReadPlacement(kKey, "Position", &placement));

    // Cancel: the value read when the dialog opened is shown, and what the
    // dialog holds at its end is written.
    AddDialog dlg;
    CString shown;
    CScopedDialogAnswer answer([&](CDialog& d) {
        d.GetDlgItemText(IDC_AMOUNT, shown);
        static_cast<AddDialog&>(d).amount = 9;
        return IDCANCEL;
    });
    dlg.Set(&doc, &image, &undo);
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_STREQ(shown, "7");
    CRegistry::Read(kKey, "Amount", 0, &stored);
    EXPECT_EQ(stored, 9);
    EXPECT_TRUE(dlg.calls.empty());
}

TEST_F(PymDialogTest, UntitledDocumentAddsNoSuffixAndUndoCanBeSwitchedOff)
{
    doc.SetTitle("");
    AddDialog dlg;
    dlg.EnableUndo(0);
    CString caption;
    CScopedDialogAnswer answer([&](CDialog& d) {
        d.GetWindowText(caption);
        return IDOK;
    });
    dlg.Set(&doc, &image, &undo);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_STREQ(caption, "Add");
    // The empty undo image is not copied over the image: it is processed
    // in place.
    EXPECT_TRUE(undo.IsEmpty());
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(Pixel(image, 3, 2), 24.0f);
}

TEST(PymDialogViewTest, MessagesGoToEveryViewAndTheLastAnswers)
{
    CRecordingWindow a;
    CRecordingWindow b;
    a.SetHandler([](UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
    b.SetHandler([](UINT, WPARAM, LPARAM) -> LRESULT { return 2; });
    CDocument doc;
    AddDialog dlg;
    dlg.Set(&doc, nullptr, nullptr);
    EXPECT_EQ(dlg.SendMessageToView(UM_VIEW_UPDATE_RECT), 0);
    doc.AddView(a.GetSafeHwnd());
    doc.AddView(b.GetSafeHwnd());
    doc.AddView(a.GetSafeHwnd());
    EXPECT_EQ(dlg.SendMessageToView(UM_VIEW_UPDATE_RECT), 2);
    EXPECT_EQ(a.Count(UM_VIEW_UPDATE_RECT), 1);
    EXPECT_EQ(b.Count(UM_VIEW_UPDATE_RECT), 1);
}

class ParamFileTest : public ::testing::Test {
protected:
    void SetUp() override { dlg.SetParameterFile(dir.file("param.ini").c_str()); }
    TempDir dir;
    AddDialog dlg;
};

TEST_F(ParamFileTest, ValuesRoundTripAndMissingOnesGiveTheDefaults)
{
    int i = -42;
    double d = 2.5;
    CString s = "abc";
    int flag = 1;
    dlg.UpdateParam("Sec", "I", 0, i, 1);
    dlg.UpdateParam("Sec", "D", 0.0, d, 1);
    dlg.UpdateParam("Sec", "S", "", s, 1);
    dlg.UpdateParamBOOL("Sec", "F", 0, flag, 1);
    const std::string text = TempDir::ReadBytes(dir.file("param.ini"));
    EXPECT_NE(text.find("D=2.500000"), std::string::npos);
    EXPECT_NE(text.find("F=yes"), std::string::npos);

    i = 0;
    d = 0;
    s = "";
    flag = 0;
    dlg.UpdateParam("Sec", "I", 0, i, 0);
    dlg.UpdateParam("Sec", "D", 0.0, d, 0);
    dlg.UpdateParam("Sec", "S", "", s, 0);
    dlg.UpdateParamBOOL("Sec", "F", 0, flag, 0);
    EXPECT_EQ(i, -42);
    EXPECT_EQ(d, 2.5);
    EXPECT_STREQ(s, "abc");
    EXPECT_EQ(flag, 1);

    dlg.RemoveParamSection("Sec");
    dlg.UpdateParam("Sec", "I", 7, i, 0);
    dlg.UpdateParam("Sec", "D", 1.25, d, 0);
    dlg.UpdateParam("Sec", "S", "def", s, 0);
    dlg.UpdateParamBOOL("Sec", "F", 0, flag, 0);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(d, 1.25);
    EXPECT_STREQ(s, "def");
    EXPECT_EQ(flag, 0);
}

TEST_F(ParamFileTest, FlagsReadYesOrTrueInAnyCase)
{
    const std::pair<const char*, int> cases[] = {
        {"yes", 1}, {"Yes", 1}, {"TRUE", 1}, {"true", 1}, {"no", 0}, {"1", 0}, {"on", 0},
    };
    for (const auto& [text, expected] : cases) {
        CString value = text;
        dlg.UpdateParam("Flags", "F", "", value, 1);
        int flag = -1;
        dlg.UpdateParamBOOL("Flags", "F", 1, flag, 0);
        EXPECT_EQ(flag, expected) << text;
    }
}

TEST_F(ParamFileTest, FilePropertiesAreWrittenUnderGeneral)
{
    dlg.SetParamFileProperty("MatchParam", "1.2");
    CString id;
    CString version;
    CString owner;
    dlg.GetParamFileProperty(id, version, owner);
    EXPECT_STREQ(id, "MatchParam");
    EXPECT_STREQ(version, "1.2");
    EXPECT_STREQ(owner, "OmbrelImage");
    EXPECT_NE(TempDir::ReadBytes(dir.file("param.ini")).find("[General]"), std::string::npos);
}

TEST(PymDialogUnitsTest, DialogUnitsAndPixelsConvertByTheBaseUnits)
{
    AddDialog dlg;
    EXPECT_EQ(dlg.DLUToPixel(100, 0), 150);
    EXPECT_EQ(dlg.DLUToPixel(80, 1), 130);
    EXPECT_EQ(dlg.PixelToDLU(150, 0), 100);
    EXPECT_EQ(dlg.PixelToDLU(130, 1), 80);
}

}  // namespace
