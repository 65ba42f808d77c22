#include "CDlgTextBox.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "D02Resource.h"
#include "TempDir.h"

#include <QCheckBox>
#include <QFontDialog>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class TextBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir.path().c_str());
        font.lfHeight = -20;
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = 128;
        std::strcpy(font.lfFaceName, "DejaVu Sans");  // a face the test machines have, with bold and oblique
    }
    void TearDown() override { CRegistry::SetConfigFolder(""); }
    TempDir dir;
    LOGFONT font;
};

TEST_F(TextBoxTest, OkReturnsTextAntiAliasingAndFont)
{
    CDlgTextBox dlg(&font);
    dlg.m_strText = "M31";
    dlg.m_bAntiAlias = 1;
    CScopedDialogAnswer answer([](CDialog& d) {
        CString text;
        d.GetDlgItemText(IDC_TEXT_BOX_TEXT, text);
        EXPECT_STREQ(text, "M31");
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_TEXT_BOX_ANTIALIAS), BST_CHECKED);
        auto& chooser = dynamic_cast<CFontDialog&>(d);
        LOGFONT shown;
        chooser.GetCurrentFont(&shown);
        EXPECT_EQ(shown.lfHeight, -20) << "the chooser starts from the record";
        LOGFONT bold = shown;
        bold.lfHeight = -31;
        bold.lfWeight = FW_BOLD;
        bold.lfItalic = 1;
        chooser.SetCurrentFont(bold);
        d.SetDlgItemText(IDC_TEXT_BOX_TEXT, "NGC 7000 北アメリカ星雲");
        d.CheckDlgButton(IDC_TEXT_BOX_ANTIALIAS, BST_UNCHECKED);
        return IDOK;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strText, "NGC 7000 北アメリカ星雲");
    EXPECT_EQ(dlg.m_bAntiAlias, 0);
    EXPECT_EQ(font.lfHeight, -31);
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    EXPECT_EQ(font.lfItalic, 1);
    EXPECT_STREQ(font.lfFaceName, "DejaVu Sans");
    EXPECT_EQ(font.lfCharSet, 128) << "fields the chooser does not set are kept";
    EXPECT_EQ(dlg.m_lf.lfHeight, -31);
}

TEST_F(TextBoxTest, CancelLeavesEverythingAsItWas)
{
    CDlgTextBox dlg(&font);
    dlg.m_strText = "M31";
    dlg.m_bAntiAlias = 1;
    CScopedDialogAnswer answer([](CDialog& d) {
        d.SetDlgItemText(IDC_TEXT_BOX_TEXT, "other");
        d.CheckDlgButton(IDC_TEXT_BOX_ANTIALIAS, BST_UNCHECKED);
        LOGFONT big{};
        big.lfHeight = -40;
        dynamic_cast<CFontDialog&>(d).SetCurrentFont(big);
        return IDCANCEL;
    });
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_strText, "M31");
    EXPECT_EQ(dlg.m_bAntiAlias, 1);
    EXPECT_EQ(font.lfHeight, -20);
}

TEST_F(TextBoxTest, NoEffectsWhateverTheFlags)
{
    for (DWORD flags : {DWORD{0}, DWORD{0x101}, DWORD{0x301}, DWORD{0xFFFF}}) {
        SCOPED_TRACE(flags);
        font.lfUnderline = 0;
        CDlgTextBox dlg(&font, flags);
        EXPECT_EQ(dlg.m_cf.Flags & (CF_EFFECTS | CF_APPLY), 0u);
        EXPECT_EQ(dlg.m_cf.Flags & 0x54u, 0x54u);
        int visibleBoxes = -1;
        CScopedDialogAnswer answer([&](CDialog& d) {
            auto* chooser = d.GetWidget()->findChild<QFontDialog*>();
            EXPECT_NE(chooser, nullptr);
            visibleBoxes = 0;
            for (QCheckBox* box : chooser->findChildren<QCheckBox*>()) {
                visibleBoxes += box->isVisibleTo(d.GetWidget()) ? 1 : 0;
            }
            LOGFONT underlined;
            dynamic_cast<CFontDialog&>(d).GetCurrentFont(&underlined);
            underlined.lfUnderline = 1;
            underlined.lfStrikeOut = 1;
            dynamic_cast<CFontDialog&>(d).SetCurrentFont(underlined);
            return IDOK;
        });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(visibleBoxes, 0);
        EXPECT_EQ(font.lfUnderline, 0);
        EXPECT_EQ(font.lfStrikeOut, 0);
    }
}

}  // namespace
