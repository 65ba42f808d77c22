// Two real copies of the program on one search root. The first copy (a
// second process of this test program, started as `vrkapp /Q <project>`)
// has the project DEMO open; the second, this process, is driven as a user
// drives it: a right click in its project tree, the command chosen from the
// context menu, its windows answered in their own loops (ScreenUser).
//
// Every command of the tree that would change a file or folder of the held
// project (delete the folder, delete or rename a file in it or in its Temp,
// copy a file there, rename the search) is refused with one message, before
// any question or dialog, and nothing of the project changes; in a copy
// that shows the project only, the rename of the search is refused at once
// and the copy keeps its project open. A file system on which every lock
// fails opens the project with one message and keeps its log.
#include "CMainFrame.h"
#include "CMenu.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CProjectTree.h"
#include "CRegistry.h"
#include "CVrkappApp.h"
#include "CZelFile.h"
#include "ChildProcess.h"
#include "D01Resource.h"
#include "FailingCall.h"
#include "MenuChoice.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "Resource.h"
#include "ScreenUser.h"
#include "TempDir.h"
#include "VrkappStart.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Tree = std::map<std::string, std::string>;

// Everything below a folder: files with their bytes, folders as "/".
Tree Contents(const fs::path& folder)
{
    Tree tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = fs::relative(it->path(), folder).string();
        tree[name] = it->is_directory() ? "/" : TempDir::ReadBytes(it->path().string());
    }
    return tree;
}

// Waits for a condition, a minute at most.
bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 6000 && !condition(); ++i) {
        ::usleep(10000);
    }
    return condition();
}

// The first copy of the program: a second process of this test program
// that runs DISABLED_ACopyThatHasTheProjectOpen on the project and holds
// it until the file release is made. Killed and reaped when this object
// goes, whatever the test did meanwhile.
class FirstCopy {
public:
    FirstCopy(const std::string& project, const std::string& ready, const std::string& release)
        : child_(ChildProcess::Run("/proc/self/exe",
                                   {"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                    "--gtest_filter=TwoCopiesTest.DISABLED_ACopyThatHasTheProjectOpen"},
                                   ChildProcess::EnvironmentWith({"VARKOLIN_COPY_PROJECT=" + project,
                                                                  "VARKOLIN_COPY_READY=" + ready,
                                                                  "VARKOLIN_COPY_RELEASE=" + release})))
    {
        ready_ = child_.Started() && WaitFor([&] { return fs::exists(ready) || !child_.Running(); }) &&
                 fs::exists(ready);
    }
    // Whether it has the project open.
    bool Ready() const { return ready_; }

private:
    ChildProcess child_;
    bool ready_ = false;
};

class TwoCopiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = dir_.path() / "root";
        folder_ = root_ / "Search" / "DEMO";
        fs::create_directories(folder_ / "Temp");
        fs::create_directories(root_ / "Object");
        project_ = (folder_ / "DEMO.qpx").string();
        CZelFile project;
        ASSERT_TRUE(project.New(CString(project_.c_str()), CString("DEMO"), CString("")));
        for (const char* name : {"result.txt", "note.txt", "Temp/x.txt"}) {
            TempDir::WriteBytes((folder_ / name).string(), std::string("kept ") + name);
        }
        fs::create_directories(folder_ / "Image");
        COmbImage image(-32, 8, 6, 1, 1.0, 0.0, 1, nullptr, nullptr);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                image.SetPixelGrayRaw(x, y, static_cast<float>(x + 10 * y), 0);
            }
        }
        ASSERT_EQ(COmbImageIO::WriteImageFile(&image, (folder_ / "Image" / "f.fts").c_str(), 0), 1);
    }
    void TearDown() override
    {
        CloseVrkapp(&app_, &frame_);
        CRegistry::SetConfigFolder("");
    }
    // This copy, with the search root in its tree (and project, when
    // given, opened as the user opens it on the command line).
    void StartThisCopy(const std::string& project = std::string())
    {
        CRegistry::SetConfigFolder(dir_.file("config").c_str());
        if (project.empty()) {
            ASSERT_TRUE(StartVrkapp(dir_.file("config"), &app_, &frame_, ImageTemplate::kWith));
        } else {
            ASSERT_TRUE(StartVrkappOn(project, &app_, &frame_));
        }
        frame_->ShowWindow(SW_SHOW);
        frame_->GetProjectBar().SetRoot(root_.string().c_str());
    }
    CProjectTree& TreeCtrl() { return frame_->GetProjectBar().GetTree(); }
    // The item of a path, its folders listed first as a user opens them.
    HTREEITEM Listed(const fs::path& path)
    {
        if (HTREEITEM item = TreeCtrl().FindItemByPath(path.string().c_str())) {
            return item;
        }
        if (path == root_ || !path.has_parent_path()) {
            return nullptr;
        }
        if (HTREEITEM parent = Listed(path.parent_path())) {
            TreeCtrl().Expand(parent, TVE_EXPAND);
        }
        return TreeCtrl().FindItemByPath(path.string().c_str());
    }
    // A right click on the item and the command chosen from its menu.
    void Choose(HTREEITEM item, UINT command)
    {
        RECT rect {};
        TreeCtrl().EnsureVisible(item);
        ASSERT_TRUE(TreeCtrl().GetItemRect(item, &rect, TRUE));
        CScopedPopupMenuAnswer answer([command](CMenu& menu) {
            return (menu.GetMenuState(command, MF_BYCOMMAND) & MF_GRAYED) ? 0u : command;
        });
        TreeCtrl().ClickRight(CPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
        ASSERT_EQ(answer.Count(), 1);
    }

    TempDir dir_;
    fs::path root_;
    fs::path folder_;
    std::string project_;
    std::unique_ptr<CVrkappApp> app_;
    CMainFrame* frame_ = nullptr;
};

// What one command of the tree showed: the message boxes (agreed to, as a
// user who agrees would), and the windows that asked something more.
struct Shown {
    std::vector<std::string> boxes;
    std::vector<std::string> windows;
};

bool IsRefusal(const std::string& box)
{
    return box.find("ほかのプログラムが開いているか保存している") != std::string::npos;
}

}  // namespace

// Run by the tests below as the first copy: the program started on the
// project VARKOLIN_COPY_PROJECT, holding it until VARKOLIN_COPY_RELEASE
// appears (or it is killed); VARKOLIN_COPY_READY is made once it has the
// project open.
TEST_F(TwoCopiesTest, DISABLED_ACopyThatHasTheProjectOpen)
{
    const char* project = std::getenv("VARKOLIN_COPY_PROJECT");
    const char* ready = std::getenv("VARKOLIN_COPY_READY");
    const char* release = std::getenv("VARKOLIN_COPY_RELEASE");
    if (!project || !ready || !release) {
        GTEST_SKIP() << "run by the tests of two copies";
    }
    CScopedMessageBoxAnswer boxes(IDOK);
    CRegistry::SetConfigFolder(dir_.file("config").c_str());
    ASSERT_TRUE(StartVrkappOn(project, &app_, &frame_));
    ASSERT_TRUE(frame_->IsSearchProjectWritable());
    std::ofstream(ready) << "open";
    WaitFor([&] { return fs::exists(release); });
}

// Every command of the tree in a copy without the project, on the project
// another copy has open: one message, the refusal naming the project's
// folder; no question or dialog before it; nothing of the project changed.
TEST_F(TwoCopiesTest, EachTreeCommandOnAProjectAnotherCopyHasIsRefusedOnceBeforeAnyQuestion)
{
    const fs::path pristine = dir_.path() / "pristine";
    fs::copy(root_, pristine, fs::copy_options::recursive);
    auto first = std::make_unique<FirstCopy>(project_, dir_.file("ready"), dir_.file("release"));
    ASSERT_TRUE(first->Ready());
    StartThisCopy();
    const Tree before = Contents(root_);
    const struct {
        const char* name;
        fs::path item;
        UINT command;
    } commands[] = {
        {"削除 of the project's folder", folder_, ID_TREE_DELETE},
        {"削除 of a file in it", folder_ / "note.txt", ID_TREE_DELETE},
        {"削除 of a file in its Temp", folder_ / "Temp" / "x.txt", ID_TREE_DELETE},
        {"名前の変更 of a file in it", folder_ / "result.txt", ID_TREE_RENAME},
        {"名前の変更 of the search", folder_, ID_TREE_RENAME},
        {"複製 of a file in it", folder_ / "note.txt", ID_TREE_DUPLICATE},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        const HTREEITEM item = Listed(c.item);
        ASSERT_NE(item, nullptr);
        Shown shown;
        {
            ScreenUser user(5000);
            Choose(item, c.command);
            shown.boxes = user.AgreedMessages();
            shown.windows = user.Faults();
        }
        const bool changed = Contents(root_) != before;
        std::printf("two copies | %s | boxes %zu | refusals %d | other windows %zu | project changed %s\n", c.name,
                    shown.boxes.size(),
                    static_cast<int>(std::count_if(shown.boxes.begin(), shown.boxes.end(), IsRefusal)),
                    shown.windows.size(), changed ? "yes" : "no");
        EXPECT_EQ(shown.windows, std::vector<std::string>{}) << "a dialog asked before the refusal";
        EXPECT_EQ(shown.boxes.size(), 1u);
        if (!shown.boxes.empty()) {
            EXPECT_TRUE(IsRefusal(shown.boxes.front())) << shown.boxes.front();
            EXPECT_NE(shown.boxes.front().find(folder_.string()), std::string::npos) << shown.boxes.front();
        }
        EXPECT_FALSE(changed) << "the held project changed";
        if (changed) {
            // The next command meets the project as it was, held again.
            first.reset();
            fs::remove_all(root_);
            fs::copy(pristine, root_, fs::copy_options::recursive);
            fs::remove(dir_.file("ready"));
            first = std::make_unique<FirstCopy>(project_, dir_.file("ready"), dir_.file("release"));
            ASSERT_TRUE(first->Ready());
            TreeCtrl().Refresh(nullptr);
        }
    }
}

// An image of the held project's Image folder, opened in the other copy
// from its tree, mirrored and saved from the file menu: one message, the
// refusal naming the project's folder, before the format's question; the
// image on the disk as it was.
TEST_F(TwoCopiesTest, AnImageOfTheHeldProjectSavedInTheOtherCopyIsRefusedOnce)
{
    FirstCopy first(project_, dir_.file("ready"), dir_.file("release"));
    ASSERT_TRUE(first.Ready());
    StartThisCopy();
    const Tree before = Contents(root_);
    const HTREEITEM item = Listed(folder_ / "Image" / "f.fts");
    ASSERT_NE(item, nullptr);
    {
        ScreenUser user(5000);
        Choose(item, ID_TREE_OPEN);
        ASSERT_EQ(user.AgreedMessages(), std::vector<std::string>{});
    }
    ASSERT_TRUE(ChooseMenuItem(frame_, ID_IMAGE_MIRROR));
    ScreenUser user(5000);
    EXPECT_TRUE(ChooseMenuItem(frame_, ID_FILE_SAVE));
    EXPECT_EQ(user.Faults(), std::vector<std::string>{}) << "a dialog asked before the refusal";
    const std::vector<std::string>& boxes = user.AgreedMessages();
    ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes.front());
    EXPECT_TRUE(IsRefusal(boxes[0])) << boxes[0];
    EXPECT_NE(boxes[0].find(folder_.string()), std::string::npos) << boxes[0];
    std::printf("two copies | image saved from the file menu | boxes %zu | project changed %s\n", boxes.size(),
                Contents(root_) == before ? "no" : "yes");
    EXPECT_TRUE(Contents(root_) == before) << "the held project changed";
}

// The tree's 探索ﾌｫﾙﾀﾞの新規作成 in the other copy, given the ID of the held
// project: one message, the refusal, before the question whether the
// project is to be made anew; the dialog stays for another ID, and the
// held project is as it was.
TEST_F(TwoCopiesTest, ANewSearchWithTheIdOfTheHeldProjectIsRefusedOnceBeforeItsQuestion)
{
    FirstCopy first(project_, dir_.file("ready"), dir_.file("release"));
    ASSERT_TRUE(first.Ready());
    StartThisCopy();
    frame_->GetZelInfo().m_ProjectDir = CString(root_.string().c_str());
    const Tree before = Contents(root_);
    const HTREEITEM search = Listed(root_ / "Search");
    ASSERT_NE(search, nullptr);
    ScreenUser user(10000);
    user.Dialog(IDD_ZEL_NEW, [](CDialog& d) {
        QTest::keyClicks(d.GetDlgItem(IDC_NEW_ID)->GetWidget(), "DEMO");
        QTest::mouseClick(d.GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton);
    });
    user.Dialog(IDD_ZEL_NEW, [](CDialog& d) { QTest::mouseClick(d.GetDlgItem(IDCANCEL)->GetWidget(), Qt::LeftButton); });
    Choose(search, ID_TREE_NEW_SEARCH);
    EXPECT_EQ(user.Faults(), std::vector<std::string>{});
    const std::vector<std::string>& boxes = user.AgreedMessages();
    std::printf("two copies | 探索ﾌｫﾙﾀﾞの新規作成 with the held ID | boxes %zu | project changed %s\n", boxes.size(),
                Contents(root_) == before ? "no" : "yes");
    ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes.front());
    EXPECT_TRUE(IsRefusal(boxes[0])) << boxes[0];
    EXPECT_TRUE(Contents(root_) == before) << "the held project changed";
}

// A copy that shows the project only (it opened it while the first copy
// had it): the rename of the search from its tree is refused with one
// message at once, before the question about the identification file, and
// the copy still has its project open, as the user left it.
TEST_F(TwoCopiesTest, ARenameOfTheSearchInACopyThatShowsItOnlyIsRefusedOnceAndKeepsItsProject)
{
    TempDir::WriteBytes((folder_ / "identify.txt").string(), "kept");
    FirstCopy first(project_, dir_.file("ready"), dir_.file("release"));
    ASSERT_TRUE(first.Ready());
    {
        ScreenUser user(5000);
        StartThisCopy(project_);
        ASSERT_EQ(user.AgreedMessages().size(), 1u) << "told once as it opens the project";
    }
    ASSERT_FALSE(frame_->IsSearchProjectWritable());
    const Tree before = Contents(root_);
    const HTREEITEM item = Listed(folder_);
    ASSERT_NE(item, nullptr);
    ScreenUser user(5000);
    Choose(item, ID_TREE_RENAME);
    EXPECT_EQ(user.Faults(), std::vector<std::string>{}) << "a dialog asked before the refusal";
    const std::vector<std::string>& boxes = user.AgreedMessages();
    ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes.front());
    EXPECT_TRUE(IsRefusal(boxes[0])) << boxes[0];
    EXPECT_EQ(std::string(frame_->GetZelFile().GetOpenFileName()), project_) << "the copy closed its project";
    EXPECT_TRUE(Contents(root_) == before) << "the held project changed";
}

// Where every flock fails otherwise than "held by another" (no locks on
// the file system, a failing disk), the program cannot keep another out:
// it says so once as it opens the project, and keeps its log there all the
// same (the log's own lock failing the same way is no second message).
TEST_F(TwoCopiesTest, WithoutLocksTheProjectOpensWithOneMessageAndItsLogIsKept)
{
    for (const int error : {ENOLCK, EIO, EINVAL}) {
        SCOPED_TRACE(error);
        FailingCall noLocks(FailingCall::Call::kLock, FailingCall::kEvery, error);
        {
            ScreenUser user(5000);
            StartThisCopy(project_);
            const std::vector<std::string>& boxes = user.AgreedMessages();
            ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes.back());
            EXPECT_NE(boxes[0].find("ロックできません"), std::string::npos) << boxes[0];
        }
        EXPECT_TRUE(frame_->IsSearchProjectWritable());
        ASSERT_TRUE(frame_->GetLogBar().IsLogFileOpen());
        const std::string line = "kept without its lock " + std::to_string(error);
        frame_->GetLogBar().AddLogLine(1, line.c_str());
        EXPECT_NE(TempDir::ReadBytes((folder_ / "DEMO.log").string()).find(line), std::string::npos);
        CloseVrkapp(&app_, &frame_);
        EXPECT_TRUE(noLocks.Fired());
    }
}
