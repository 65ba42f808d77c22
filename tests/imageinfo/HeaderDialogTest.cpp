/*
 * Drives the header editor and the image information dialog through whole modal runs, with
 * callbacks in place of the user. While DoModal runs, the installed answer is called for a dialog,
 * looks at its controls and returns the id of the button to press. Script chains such steps, so a
 * dialog that stays open or comes back takes the next one. Results are then compared with the
 * header, the clipboard and the messages that a recording main window received.
 */
#include "CDlgEditHeader.h"
#include "CDlgImageInfo.h"
#include "CImageInfoText.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "D02Resource.h"
#include "Kernel.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "Messages.h"
#include "QtTestApp.h"
#include "StringTable.h"
#include "TempDir.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

CFitsHeader MakeHeader(int n)
{
    CFitsHeader header;
    for (int i = 1; i <= n; ++i) {
        header.Add(("CARD" + std::to_string(i) + " = " + std::to_string(i)).c_str());
    }
    return header;
}

std::vector<std::string> Keys(const CFitsHeader& header)
{
    std::vector<std::string> keys;
    for (int i = 0; i < header.GetCount(); ++i) {
        // Five characters tell the cards apart only while their numbers have one digit: CARD10
        // would read as CARD1.
        keys.push_back(header.GetAt(i).Left(5).str());
    }
    return keys;
}

QListWidget* List(CDialog& d, int id)
{
    // The cast gives null if the control is not a list widget, and the callers use the result
    // without a check, so the id must be that of a list.
    return qobject_cast<QListWidget*>(d.GetDlgItem(id)->GetWidget());
}

// The user selects entries of the card list (0-based), as with the mouse.
void SelectEntries(CDialog& d, std::initializer_list<int> rows)
{
    QListWidget* list = List(d, IDC_EDIT_HEADER_LIST);
    // The old selection is cleared first, so that exactly the given rows are selected afterwards.
    list->clearSelection();
    for (int r : rows) {
        list->item(r)->setSelected(true);
    }
}

// Answers each dialog of a run with the next step; a step returns the
// button to press.
class Script {
public:
    using Step = std::function<int(CDialog&)>;
    explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) {}
    int operator()(CDialog& d)
    {
        // One dialog more than expected fails the test and gets IDCANCEL, instead of reading past
        // the end of the steps.
        if (next_ >= steps_.size()) {
            ADD_FAILURE() << "no step left for dialog " << d.GetTemplateId();
            return IDCANCEL;
        }
        // The index moves on before the step runs, so a dialog opened from within a step would get
        // the following step and not the same one again.
        return steps_[next_++](d);
    }
    // Worth checking after each run: if the dialogs close too early, the expectations in the
    // remaining steps are never reached and would go unnoticed.
    bool Done() const { return next_ == steps_.size(); }

private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
};

class HeaderDialogTest : public ::testing::Test {
protected:
    void SetUp() override { CRegistry::SetConfigFolder(dir.path().c_str()); }
    void TearDown() override
    {
        // The key source is not part of the fixture object and would outlast the test: the one
        // that reports Shift as held would go on doing so in later tests. TearDown runs before dir
        // is destroyed, so the configuration folder is also changed while the temporary one still
        // exists.
        SetKeyStateSource(nullptr);
        CRegistry::SetConfigFolder("");
    }
    TempDir dir;
};

TEST_F(HeaderDialogTest, DeleteMoveAndButtonsThroughTheList)
{
    CDlgEditHeader dlg;
    dlg.m_header = MakeHeader(6);
    dlg.m_strTitle = "m31.fts";
    Script script({
        [](CDialog& d) {
            CString caption;
            d.GetWindowText(caption);
            EXPECT_STREQ(caption, "FITSﾍｯﾀﾞ [ m31.fts ]");
            EXPECT_EQ(List(d, IDC_EDIT_HEADER_LIST)->count(), 6);
            EXPECT_FALSE(d.GetDlgItem(IDC_EDIT_HEADER_EDIT)->IsWindowEnabled());
            EXPECT_FALSE(d.GetDlgItem(IDC_EDIT_HEADER_DELETE)->IsWindowEnabled());
            // Rows 1 and 3 are CARD2 and CARD4. Two cards can be deleted but not edited, and they
            // can go up because the first card is not among them.
            SelectEntries(d, {1, 3});
            EXPECT_FALSE(d.GetDlgItem(IDC_EDIT_HEADER_EDIT)->IsWindowEnabled());
            EXPECT_TRUE(d.GetDlgItem(IDC_EDIT_HEADER_DELETE)->IsWindowEnabled());
            EXPECT_TRUE(d.GetDlgItem(IDC_EDIT_HEADER_UP)->IsWindowEnabled());
            return IDC_EDIT_HEADER_DELETE;
        },
        [](CDialog& d) {
            QListWidget* list = List(d, IDC_EDIT_HEADER_LIST);
            EXPECT_EQ(list->count(), 4);
            EXPECT_TRUE(list->selectedItems().isEmpty());
            EXPECT_EQ(list->item(1)->text().left(5), "CARD3");
            SelectEntries(d, {1, 2});  // CARD3 and CARD5
            return IDC_EDIT_HEADER_UP;
        },
        [](CDialog& d) {
            // The list was CARD1, CARD3, CARD5, CARD6. CARD3 and CARD5 have both passed CARD1, and
            // the selection went with them to rows 0 and 1.
            QListWidget* list = List(d, IDC_EDIT_HEADER_LIST);
            EXPECT_TRUE(list->item(0)->isSelected());
            EXPECT_TRUE(list->item(1)->isSelected());
            EXPECT_FALSE(d.GetDlgItem(IDC_EDIT_HEADER_UP)->IsWindowEnabled()) << "the first card is selected";
            // Sent as a message and not returned as the button, so the copy is made within this
            // step, which can then still close the dialog with IDOK.
            d.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_EDIT_HEADER_COPY), BN_CLICKED), 0);
            return IDOK;
        },
    });
    // Passed by reference, because a copy would count its own steps and script.Done() would stay
    // false.
    CScopedDialogAnswer answer(std::ref(script));
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(Keys(dlg.m_header), (std::vector<std::string>{"CARD3", "CARD5", "CARD1", "CARD6"}));
    std::string copied;
    for (int i = 0; i < dlg.m_header.GetCount(); ++i) {
        copied += dlg.m_header.GetAt(i).str() + "\r\n";
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), copied);
}

TEST_F(HeaderDialogTest, CardEditorEditsAddsAndRefusesNonAscii)
{
    CDlgEditHeader dlg;
    dlg.m_header = MakeHeader(3);
    // Answers the message box about the refused text, and keeps its text for the check at the end.
    CScopedMessageBoxAnswer boxes(IDOK);
    Script script({
        [](CDialog& d) {
            SelectEntries(d, {1});
            return IDC_EDIT_HEADER_EDIT;
        },
        [](CDialog& d) {
            EXPECT_EQ(d.GetTemplateId(), IDD_EDIT_HEADER_EDIT);
            CString caption;
            CString text;
            d.GetWindowText(caption);
            d.GetDlgItemText(IDC_EDIT_HEADER_CARD, text);
            EXPECT_STREQ(caption, "ﾍｯﾀﾞ編集");
            EXPECT_STREQ(text, "CARD2 = 2");
            d.SetDlgItemText(IDC_EDIT_HEADER_CARD, "END");
            return IDOK;
        },
        [](CDialog& d) {
            EXPECT_EQ(d.GetTemplateId(), IDD_EDIT_HEADER);
            // Row 2 is CARD3, so the new card has to be inserted between the edited card and
            // CARD3.
            SelectEntries(d, {2});
            return IDC_EDIT_HEADER_NEW;
        },
        [](CDialog& d) {
            CString caption;
            d.GetWindowText(caption);
            EXPECT_STREQ(caption, "ﾍｯﾀﾞ追加");
            // The three escaped bytes are the UTF-8 form of a star, which lies outside ASCII.
            d.SetDlgItemText(IDC_EDIT_HEADER_CARD, "OBJECT  = 'M31 \xE2\x98\x85'");
            return IDOK;
        },
        [](CDialog& d) {
            EXPECT_EQ(d.GetTemplateId(), IDD_EDIT_HEADER_EDIT) << "refused: the card editor stays open";
            d.SetDlgItemText(IDC_EDIT_HEADER_CARD, "OBJECT  = 'M31'");
            return IDOK;
        },
        [](CDialog& d) {
            QListWidget* list = List(d, IDC_EDIT_HEADER_LIST);
            EXPECT_EQ(list->count(), 4);
            // The new card has taken row 2 and is selected alone, although CARD3 was the one
            // selected before.
            EXPECT_EQ(list->selectedItems().size(), 1);
            EXPECT_TRUE(list->item(2)->isSelected());
            return IDOK;
        },
    });
    CScopedDialogAnswer answer(std::ref(script));
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(script.Done());
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().text, FindString(IDS_HEADER_ASCII_ONLY));
    ASSERT_EQ(dlg.m_header.GetCount(), 4);
    EXPECT_EQ(dlg.m_header.GetAt(1).str(), "END" + std::string(77, ' '));
    EXPECT_EQ(dlg.m_header.GetAt(2).str(), CHeaderCards::MakeCard("OBJECT  = 'M31'").str());
    EXPECT_EQ(dlg.m_header.GetAt(3).Left(5).str(), "CARD3");
}

COmbImage MakeImage()
{
    // A float image of 4 x 2 pixels with the values 0 to 7 in a single plane.
    COmbImage img(-32, 4, 2, 1, 1.0, 0.0, 1, nullptr, nullptr);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            img.SetPixelGrayRaw(x, y, static_cast<float>(x + 4 * y), 0);
        }
    }
    img.SetLevel(0, 0.0, 256.0);
    // Assigns to the image's own header through the reference that GetFitsHeader returns.
    img.GetFitsHeader() = MakeHeader(3);
    return img;
}

TEST_F(HeaderDialogTest, ImageInformationShowsTheLinesAndCopiesThem)
{
    // The dialog gets only a pointer to the image and the handle of the main window, so both are
    // declared before it and outlive it.
    COmbImage img = MakeImage();
    CRecordingWindow main;
    CDlgImageInfo dlg;
    dlg.m_pImage = &img;
    dlg.m_strTitle = "flat";
    dlg.m_hMainWnd = main.GetSafeHwnd();
    std::vector<std::string> shown;
    CString caption;
    // Caption and entries are gathered here, while the dialog is running, and compared after
    // DoModal has returned.
    CScopedDialogAnswer answer([&](CDialog& d) {
        d.GetWindowText(caption);
        QListWidget* list = List(d, IDC_IMAGE_INFO_LIST);
        for (int i = 0; i < list->count(); ++i) {
            shown.push_back(list->item(i)->text().toStdString());
        }
        d.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_IMAGE_INFO_COPY), BN_CLICKED), 0);
        return IDOK;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_STREQ(caption, "画像情報 [ flat ]");
    std::vector<std::string> expected;
    std::string copied;
    // Built without a progress window, so the progress messages counted below come from the dialog
    // alone.
    for (const CString& line : CImageInfoText::BuildLines(img, nullptr, true, nullptr)) {
        expected.push_back(line.str());
        copied += line.str() + "\r\n";
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), copied);
    EXPECT_GT(main.Count(UM_MAIN_PROGRESS), 0);
}

TEST_F(HeaderDialogTest, ShiftHeldLeavesOutTheStatisticsAndTheirProgress)
{
    // Reports Shift, and no other key, as held without touching the real keyboard state.
    SetKeyStateSource([](int key) { return key == VK_SHIFT; });
    COmbImage img = MakeImage();
    CRecordingWindow main;
    CDlgImageInfo dlg;
    dlg.m_pImage = &img;
    dlg.m_hMainWnd = main.GetSafeHwnd();
    bool statistics = false;
    CScopedDialogAnswer answer([&](CDialog& d) {
        QListWidget* list = List(d, IDC_IMAGE_INFO_LIST);
        for (int i = 0; i < list->count(); ++i) {
            // Stays true once an entry has the label that opens the pixel statistics lines.
            statistics = statistics || list->item(i)->text().startsWith(QString::fromUtf8("ﾋﾟｸｾﾙ"));
        }
        return IDOK;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(statistics);
    EXPECT_EQ(main.Count(UM_MAIN_PROGRESS), 0);
}

TEST_F(HeaderDialogTest, HeaderEditedFromTheInformationIsKeptOnlyAfterOk)
{
    COmbImage img = MakeImage();
    CDlgImageInfo dlg;
    dlg.m_pImage = &img;
    // Makes an editor step that deletes the first card and leaves with the given button. It
    // expects 2 cards left both times, which holds in the second run only if the cancelled first
    // one left all 3 in the image.
    auto deleteFirst = [](int button) {
        return [button](CDialog& d) {
            EXPECT_EQ(d.GetTemplateId(), IDD_EDIT_HEADER);
            SelectEntries(d, {0});
            d.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_EDIT_HEADER_DELETE), BN_CLICKED), 0);
            EXPECT_EQ(List(d, IDC_EDIT_HEADER_LIST)->count(), 2);
            return button;
        };
    };
    Script script({
        [](CDialog&) { return IDC_IMAGE_INFO_HEADER; },
        deleteFirst(IDCANCEL),
        [&img](CDialog&) {
            EXPECT_EQ(img.GetFitsHeader().GetCount(), 3) << "Cancel leaves the image's header";
            return IDC_IMAGE_INFO_HEADER;
        },
        deleteFirst(IDOK),
        [](CDialog&) { return IDOK; },
    });
    CScopedDialogAnswer answer(std::ref(script));
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(script.Done());
    // CARD1 is gone and CARD2 is still there, so just one of the two deletions has reached the
    // image.
    EXPECT_EQ(Keys(img.GetFitsHeader()), (std::vector<std::string>{"CARD2", "CARD3"}));
}

}  // namespace
