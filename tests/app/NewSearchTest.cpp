// The main program's "New search" command: the new-project dialog, then
// the project made and opened in the main window.
#include "CDlgZelNew.h"
#include "CMainFrame.h"
#include "CRecentFileList.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CVrkappApp.h"
#include "CZelFile.h"
#include "D01Resource.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "Resource.h"
#include "StringTable.h"
#include "TempDir.h"
#include "VrkappStart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// Starts the whole program on a fresh temporary folder and drives it through the frame's command,
// as the menu would. SetUp only names "root" as the project folder and does not create it, so the
// Cancel test can take its absence as proof that nothing was made.
class NewSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartVrkapp(dir.path().string(), &app, &frame));
        frame->GetZelInfo().m_ProjectDir = dir.file("root").c_str();
    }
    void TearDown() override
    {
        // The handle saved by NewSearch is looked up first, so a window that is already gone is
        // not destroyed a second time.
        if (frame && CWnd::FromHandle(hwnd)) {
            frame->DestroyWindow();
        }
        app.reset();
        CRegistry::SetConfigFolder("");
    }

    // The command with the dialog answered: the ID typed and OK, or Cancel.
    void NewSearch(const char* id, int button)
    {
        hwnd = frame->GetSafeHwnd();
        // The answer must be in place before the command is sent, because SendMessage returns only
        // after the command has been handled.
        CScopedDialogAnswer answer([&](CDialog& d) {
            if (d.GetTemplateId() == IDD_ZEL_NEW && button == IDOK) {
                d.SetDlgItemText(IDC_NEW_ID, id);
                d.SetDlgItemText(IDC_NEW_NOTE, "first night");
            }
            return button;
        });
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_SEARCH_NEW, 0), 0);
    }

    TempDir dir;
    std::unique_ptr<CVrkappApp> app;
    CMainFrame* frame = nullptr;
    HWND hwnd = nullptr;
};

TEST_F(NewSearchTest, TheNewProjectIsMadeOpenedAndAnnounced)
{
    // A Yes/No box has no OK button, so the answer depends on the type of box.
    CScopedMessageBoxAnswer boxes([](const MessageBoxRequest& r) {
        return (r.type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    });
    NewSearch("NGC7331", IDOK);
    const std::string path = dir.file("root") + "/Search/NGC7331/NGC7331.qpx";
    CZelFile& project = frame->GetZelFile();
    ASSERT_EQ(std::string(project.GetOpenFileName()), path);
    EXPECT_EQ(std::string(project.m_Param.m_ID), "NGC7331");
    EXPECT_EQ(std::string(project.m_Param.m_Note), "first night");
    // A second object reads the file back, so the check covers what reached the disk and not only
    // the frame's memory.
    CZelFile saved;
    ASSERT_EQ(saved.Open(path.c_str()), 1);
    EXPECT_TRUE(saved.m_Param.IsValidFile());
    EXPECT_TRUE(fs::is_directory(dir.file("root") + "/Search/NGC7331/Image"));
    // The last message says what was made.
    ASSERT_GE(boxes.Count(), 2);
    std::string created = FindString(IDS_SEARCH_CREATED);
    // Compares only the fixed words before the first '('; with no '(' in the text, find gives npos
    // and the whole text is compared.
    created = created.substr(0, created.find('('));
    EXPECT_EQ(boxes.Last().text.compare(0, created.size(), created), 0);
    EXPECT_NE(boxes.Last().text.find(path), std::string::npos);
    EXPECT_EQ(boxes.Last().type & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_EQ(std::string(frame->GetZelInfo().m_ProjectDir), dir.file("root"));
}

TEST_F(NewSearchTest, CancelMakesNothing)
{
    CScopedMessageBoxAnswer boxes(IDOK);
    NewSearch("", IDCANCEL);
    EXPECT_TRUE(frame->GetZelFile().GetOpenFileName().IsEmpty());
    EXPECT_FALSE(fs::exists(dir.file("root")));
    EXPECT_EQ(boxes.Count(), 0);
}

}  // namespace
