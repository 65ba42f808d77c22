// The small dialogs of the main program: the save question with "No to
// all", the file-name entry, the new ID of a project folder, and the
// environment settings.
#include "CComboBox.h"
#include "CDlgEditFileName.h"
#include "CDlgEnvironment.h"
#include "CDlgRenameSearch.h"
#include "CDlgYesNoAll.h"
#include "CEdit.h"
#include "CMainFrame.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CSpinButtonCtrl.h"
#include "CVrkappApp.h"
#include "DiskSpace.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "Resource.h"
#include "StringTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// BreakLines takes the function that measures a character, so the first half works with made-up
// widths and exact results; the second half opens the real dialog, where the font decides.
TEST(YesNoAllTest, LongMessagesBreakAt600Pixels)
{
    // 90 characters of 10 pixels: one line of 900 pixels becomes two.
    int oneLine = 0;
    // The last argument receives the width of the text before any break: 90 times 10 gives 900.
    const CString text =
        CDlgYesNoAll::BreakLines(CString(std::string(90, 'x')), [](const char*) { return 10; }, &oneLine);
    EXPECT_EQ(oneLine, 900);
    const std::string s = text.str();
    ASSERT_EQ(std::count(s.begin(), s.end(), '\n'), 1);
    // A line of exactly 600 still fits: 60 characters of 10 fill it, so the break stands at index
    // 60.
    EXPECT_EQ(s.find('\n'), 60u);  // the 61st character would pass 600
    // Japanese characters are whole characters, never cut.
    const CString jp = CDlgYesNoAll::BreakLines(CString("保存しますか"), [](const char* c) {
        // Each of these characters is three bytes in UTF-8. At 250 pixels two make 500 and a third
        // would make 750, so six characters give three lines. Measured byte by byte, the 18 bytes
        // would come to 180 and no break would appear.
        return static_cast<int>(std::strlen(c)) == 3 ? 250 : 10;
    }, &oneLine);
    EXPECT_EQ(std::string(jp), "保存\nしま\nすか");

    // In the dialog: a field of 600 pixels, twice as high, two lines.
    CDlgYesNoAll dialog(nullptr, std::string(300, 'W').c_str());
    int lines = 0;
    int width = 0;
    int height = 0;
    int plainHeight = 0;
    {
        // A message of one line gives the height to compare with. The block ends this answer
        // before the one for the long message is set up.
        CDlgYesNoAll plain(nullptr, "short");
        CScopedDialogAnswer answer([&](CDialog& d) {
            CRect rc;
            d.GetDlgItem(IDC_YESNOALL_MESSAGE)->GetWindowRect(&rc);
            plainHeight = rc.Height();
            return IDCANCEL;
        });
        plain.DoModal();
    }
    CScopedDialogAnswer answer([&](CDialog& d) {
        CRect rc;
        d.GetDlgItem(IDC_YESNOALL_MESSAGE)->GetWindowRect(&rc);
        width = rc.Width();
        height = rc.Height();
        CString shown;
        d.GetDlgItem(IDC_YESNOALL_MESSAGE)->GetWindowText(shown);
        // Breaks stand between lines, so there is one line more than there are breaks.
        lines = static_cast<int>(std::count(shown.str().begin(), shown.str().end(), '\n')) + 1;
        return IDCANCEL;
    });
    dialog.DoModal();
    EXPECT_EQ(width, CDlgYesNoAll::kMaxLineWidth);
    EXPECT_EQ(height, 2 * plainHeight);
    // The number of lines depends on the width of a W in the dialog's font, so only a lower bound
    // is checked; the field's height is twice the plain one however many lines there are.
    EXPECT_GE(lines, 2);
}

TEST(YesNoAllTest, EachButtonGivesItsAnswerAndNoToAllCanBeDisabled)
{
    // DoModal returns IDOK for Yes alone and IDCANCEL for the other three, so a caller has to read
    // m_nResult to tell No, "No to all" and Cancel apart.
    struct Case {
        int button;
        int result;
        int modal;
    };
    const Case cases[] = {{IDYES, IDYES, IDOK},
                          {IDNO, IDNO, IDCANCEL},
                          {IDC_NO_TO_ALL, IDC_NO_TO_ALL, IDCANCEL},
                          {IDCANCEL, IDCANCEL, IDCANCEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        CDlgYesNoAll dialog(nullptr, "保存しますか?");
        CScopedDialogAnswer answer(c.button);
        EXPECT_EQ(dialog.DoModal(), c.modal);
        EXPECT_EQ(dialog.m_nResult, c.result);
    }
    CDlgYesNoAll dialog(nullptr, "?");
    dialog.m_bEnableNoAll = 0;
    // Starts as true, so the check below also fails if the handler never runs.
    bool enabled = true;
    CScopedDialogAnswer answer([&](CDialog& d) {
        enabled = d.GetDlgItem(IDC_NO_TO_ALL)->IsWindowEnabled() != FALSE;
        return IDC_NO_TO_ALL;  // a disabled button cannot be pressed
    });
    dialog.DoModal();
    EXPECT_FALSE(enabled);
    EXPECT_NE(dialog.m_nResult, IDC_NO_TO_ALL);
}

TEST(EditFileNameTest, NamesAreTrimmedAndForbiddenCharactersNamed)
{
    // The character reported is not the first one in the name: here '|' stands before ':', and in
    // the next line '?' stands before '*', yet the later one is returned. Zero means that the name
    // holds none.
    EXPECT_EQ(CDlgEditFileName::ForbiddenCharacter("a|b:c"), ':');
    EXPECT_EQ(CDlgEditFileName::ForbiddenCharacter("a?b*"), '*');
    EXPECT_EQ(CDlgEditFileName::ForbiddenCharacter("良い名前.txt"), 0);

    CDlgEditFileName dialog("名前の変更", 0, nullptr);
    dialog.m_strName = "old.txt";
    // One entry for each round of the same DoModal: a forbidden character, blanks only, then a
    // good name with blanks around it. The first two keep the dialog open, so the handler is
    // called again.
    std::vector<std::string> typed = {"a|b:c.txt", "   ", "  new name.txt  "};
    std::size_t next = 0;
    std::string caption;
    CScopedMessageBoxAnswer boxes(IDOK);
    CScopedDialogAnswer answer([&](CDialog& d) {
        if (next == 0) {
            CString c;
            d.GetWindowText(c);
            caption = c.GetString();
        }
        // A fourth round would mean that the good name was refused; the guard keeps the index
        // inside the list.
        if (next >= typed.size()) {
            return 0;
        }
        d.SetDlgItemText(IDC_EDIT_FILE_NAME, typed[next++].c_str());
        return IDOK;
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(std::string(dialog.m_strName), "new name.txt");
    EXPECT_EQ(next, 3u);
    ASSERT_EQ(boxes.Count(), 1);  // the empty name says nothing
    CString expected;
    // The text is a format that takes the offending character. For "a|b:c.txt" that is ':', the
    // same choice ForbiddenCharacter makes.
    expected.Format(FindString(1842), ':');
    EXPECT_EQ(boxes.Last().text, expected.str());
    EXPECT_EQ(caption, "名前の変更");

    // With 1 instead of 0 as the second argument the label asks for a folder name.
    CDlgEditFileName folder("x", 1, nullptr);
    CString folderLabel;
    CScopedDialogAnswer cancel([&](CDialog& d) {
        d.GetDlgItemText(IDC_EDIT_FILE_NAME_LABEL, folderLabel);
        return IDCANCEL;
    });
    folder.DoModal();
    EXPECT_EQ(std::string(folderLabel), "ﾌｫﾙﾀﾞ名(&N)：");
}

TEST(RenameSearchTest, OnlyLettersAndDigitsUpToEight)
{
    struct Case {
        const char* id;
        bool valid;
    };
    // Eight characters pass and nine do not. Full-width letters are refused although they look
    // like letters, and so is an empty ID.
    const Case cases[] = {{"ABC123", true}, {"abc", true}, {"A-B", false}, {"", false},
                          {"ABCDEFGH", true}, {"ABCDEFGHI", false}, {"ＡＢＣ", false}, {"A B", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(CDlgRenameSearch::IsValidId(c.id) != FALSE, c.valid) << c.id;
    }
    CDlgRenameSearch dialog(nullptr);
    dialog.m_strCurrentID = "OLD";
    // Unlike the file-name dialog, this one also reports an empty entry, hence two messages. The
    // last entry has nine characters with its blanks, but seven once trimmed, so it passes the
    // limit of eight.
    std::vector<std::string> typed = {"A-1", "", " NGC7331 "};
    std::size_t next = 0;
    CString shownId;
    UINT limit = 0;
    CScopedMessageBoxAnswer boxes(IDOK);
    CScopedDialogAnswer answer([&](CDialog& d) {
        d.GetDlgItemText(IDC_RENAME_CURRENT_ID, shownId);
        limit = dynamic_cast<CEdit*>(d.GetDlgItem(IDC_RENAME_NEW_ID))->GetLimitText();
        d.SetDlgItemText(IDC_RENAME_NEW_ID, typed[next++].c_str());
        return IDOK;
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(std::string(dialog.m_strNewID), "NGC7331");
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_EQ(std::string(shownId), "OLD");
    EXPECT_EQ(limit, 8u);
}

// The configuration folder and the source of the free disk space are shared by the whole process.
// Each test gets its own folder, and TearDown puts both settings back while the temporary folder
// still exists, so that nothing leaks into later tests.
class EnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override { CRegistry::SetConfigFolder(dir_.path().string().c_str()); }
    void TearDown() override
    {
        SetDiskFreeSpaceSource(nullptr);
        CRegistry::SetConfigFolder("");
    }
    TempDir dir_;
};

TEST_F(EnvironmentTest, TheDiskSizeMustFitTheFolderVolume)
{
    // 500 MB free on the folder's volume.
    SetDiskFreeSpaceSource([](const std::string&, ULONGLONG* free) {
        *free = 500ULL * 1048576ULL;
        return true;
    });
    CDlgEnvironment dialog(nullptr);
    std::strcpy(dialog.m_VmStatus.szDrive, dir_.path().string().c_str());
    // More than the 500 MB that are free, so the dialog opens with 500 in the field.
    dialog.m_VmStatus.dwMaxDiskSize = 2000;
    // OK writes the shown 256 back over the 300, whereas the reserve below, which matches no
    // entry, keeps its 10.
    dialog.m_VmStatus.dwBlockSize = 300;    // shows 256
    dialog.m_VmStatus.dwReserveMemory = 10;  // below the list: no choice
    dialog.m_VmStatus.dwMemoryRatio = 90;
    dialog.m_bAutoZoom = 1;
    dialog.m_bAutoLevel = 0;
    CString shownSize;
    int step = 0;
    CScopedMessageBoxAnswer boxes(IDOK);
    CScopedDialogAnswer answer([&](CDialog& d) {
        switch (step++) {
        case 0: {
            d.GetDlgItemText(IDC_ENV_MAX_DISK, shownSize);
            EXPECT_EQ(dynamic_cast<CComboBox*>(d.GetDlgItem(IDC_ENV_BLOCK_SIZE))->GetCurSel(), 1);
            EXPECT_EQ(dynamic_cast<CComboBox*>(d.GetDlgItem(IDC_ENV_RESERVE))->GetCurSel(), CB_ERR);
            EXPECT_EQ(dynamic_cast<CComboBox*>(d.GetDlgItem(IDC_ENV_RATIO))->GetCurSel(), 4);
            // One megabyte over the limit, to test the boundary itself.
            d.SetDlgItemText(IDC_ENV_MAX_DISK, "501");
            return IDOK;  // refused: more than is free
        }
        case 1:
            // One step down turns the refused 501 into 500, which equals the free space and is
            // accepted.
            dynamic_cast<CSpinButtonCtrl*>(d.GetDlgItem(IDC_ENV_MAX_DISK_SPIN))->ClickArrow(-1);
            return IDOK;
        default: return 0;
        }
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(std::string(shownSize), "500");  // what the volume can hold
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().type & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_EQ(dialog.m_VmStatus.dwMaxDiskSize, 500u);
    EXPECT_EQ(dialog.m_VmStatus.dwBlockSize, 256u);
    EXPECT_EQ(dialog.m_VmStatus.dwReserveMemory, 10u);  // untouched without a choice
    EXPECT_EQ(dialog.m_VmStatus.dwMemoryRatio, 90u);
    EXPECT_EQ(std::string(dialog.m_VmStatus.szDrive), dir_.path().string());
    EXPECT_EQ(dialog.m_bAutoZoom, 1);
    EXPECT_EQ(dialog.m_bAutoLevel, 0);
}

TEST_F(EnvironmentTest, DefaultsKeepTheCheckBoxesAndFreeSpaceIsInMegabytes)
{
    SetDiskFreeSpaceSource([](const std::string& folder, ULONGLONG* free) {
        if (folder.find("missing") != std::string::npos) {
            return false;
        }
        *free = 0x1FFFFFFFFULL * 1048576ULL;
        return true;
    });
    // 0x1FFFFFFFF megabytes do not fit into 32 bits; the result is the largest 32-bit value.
    EXPECT_EQ(CDlgEnvironment::FreeSpaceMB("/x"), 0xFFFFFFFFu);
    EXPECT_EQ(CDlgEnvironment::FreeSpaceMB("/missing"), 0u);
    // The source above would report plenty of space for an empty name, so this zero is
    // FreeSpaceMB's own answer.
    EXPECT_EQ(CDlgEnvironment::FreeSpaceMB(""), 0u);

    CDlgEnvironment dialog(nullptr);
    dialog.m_VmStatus.dwBlockSize = 1024;
    dialog.m_VmStatus.dwMaxDiskSize = 7;
    dialog.m_bAutoZoom = 1;
    CScopedDialogAnswer answer([](CDialog& d) {
        // Sends what a click on the defaults button sends. OK follows in the same round, so the
        // values read below are those the button put in.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ENV_DEFAULTS, BN_CLICKED), 0);
        return IDOK;
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    VMSTATUS defaults;
    // The expected values are fetched instead of written out, so the test keeps holding when the
    // defaults change.
    CVmManager::GetVmStatusDefault(&defaults);
    EXPECT_EQ(dialog.m_VmStatus.dwBlockSize, defaults.dwBlockSize);
    EXPECT_EQ(dialog.m_VmStatus.dwMaxDiskSize, defaults.dwMaxDiskSize);
    EXPECT_EQ(std::string(dialog.m_VmStatus.szDrive), std::string(defaults.szDrive));
    EXPECT_EQ(dialog.m_bAutoZoom, 1);
}

TEST_F(EnvironmentTest, TheMainWindowKeepsWhatTheDialogSays)
{
    SetDiskFreeSpaceSource([](const std::string&, ULONGLONG* free) {
        *free = 4096ULL * 1048576ULL;
        return true;
    });
    auto app = std::make_unique<CVrkappApp>();
    // The test never deletes this pointer: DestroyWindow ends the frame, and nothing reads it
    // afterwards.
    auto* frame = new CMainFrame;
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    app->SetMainWnd(frame);
    {
        CScopedDialogAnswer answer([](CDialog& d) {
            d.CheckDlgButton(IDC_ENV_AUTO_LEVEL, 0);
            d.CheckDlgButton(IDC_ENV_AUTO_ZOOM, 1);
            d.SetDlgItemText(IDC_ENV_MAX_DISK, "1234");
            return IDOK;
        });
        // SendMessage returns only after the command is handled, so the dialog has been answered
        // and closed before the count is checked.
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_ENV_SETTING, 0), 0);
        EXPECT_EQ(answer.Count(), 1);
    }
    EXPECT_EQ(frame->m_bAutoLevelOnOpen, 0);
    // The new choice goes into the Edit field, while m_bAutoWindowSize keeps the value this
    // session runs with.
    EXPECT_EQ(frame->m_bAutoWindowSizeEdit, 1);
    EXPECT_EQ(frame->m_bAutoWindowSize, 0);  // from the next start
    EXPECT_EQ(frame->m_VmStatus.dwMaxDiskSize, 1234u);
    frame->DestroyWindow();
    VMSTATUS stored;
    // Read after the frame is gone, so the value must have been stored and not just kept in the
    // frame's own m_VmStatus.
    CVmManager::GetVmStatus(&stored);
    EXPECT_EQ(stored.dwMaxDiskSize, 1234u);
}

}  // namespace
