// The second search's save through the real program: the main window opens
// a project searched to its second search, 2次探索 is chosen from the search
// menu and its dialog is answered with the mouse in its own loop, as a user
// does (ScreenUser).
//
// - On a real disk (a tmpfs) that is full, or read-only, when 実行 is
//   clicked: the run tells once what could not be written, naming the file
//   and why, reports no success, and the project stays the earlier one
//   (seen once the user has freed room and closed the dialog). The same
//   through the search wizard run for its second search alone: the chain
//   stops there with its reason.
// - A second copy of the program started on a project the first has open:
//   told once as it starts; its run and its close are refused, one message
//   each, and the project does not change.
// - A rename of the run's save failing after its journal is written, once
//   or from then on: told once only where it lasts, and the project ends
//   as the run made it once the disk works again.
// - Killed at the steps of the run's save and of the close's save (a hook
//   of the save stands in for the kill, in a second copy of this program):
//   once the project is opened again every object has its own cut-out, and
//   nothing of the two runs is mixed.
#include "CDlgWizardDoProcess.h"
#include "CDlgZelSecondSearch.h"
#include "CListBox.h"
#include "CMainFrame.h"
#include "CRegistry.h"
#include "CVrkappApp.h"
#include "VrkappStart.h"
#include "CSecondSearch.h"
#include "CZelFile.h"
#include "AtomicGroup.h"
#include "ChildProcess.h"
#include "FileCalls.h"
#include "DbtResource.h"
#include "OrbitResource.h"
#include "FileioMsgBox.h"
#include "MenuChoice.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "Resource.h"
#include "ScreenUser.h"
#include "SearchChainRunner.h"
#include "SearchFieldGenerator.h"
#include "SecondSearchFiles.h"
#include "SmallDisk.h"
#include "TempDir.h"
#include "UserInput.h"
#include "WizResource.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// The second search's files of a project folder: the project file, the
// result files, the cut-outs; hidden files (temporaries, journals) by name.
Files StepFiles(const fs::path& folder)
{
    Files files;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name[0] == '.') {
            files["hidden " + name] = "";
        } else if (e.path().extension() == ".qpx" || name == "result.txt" || name == "result_pos.txt") {
            files[name] = TempDir::ReadBytes(e.path().string());
        }
    }
    for (const auto& e : fs::directory_iterator(folder / "Temp")) {
        const std::string name = e.path().filename().string();
        if (name[0] == '.') {
            files["hidden Temp/" + name] = "";
        } else if (name != "mask.fts" && name != "median.fts" && name != "skyflat.fts") {
            files["Temp/" + name] = TempDir::ReadBytes(e.path().string());
        }
    }
    return files;
}

void Click(CWnd& dialog, int id)
{
    CWnd* item = dialog.GetDlgItem(id);
    QWidget* w = item ? item->GetWidget() : nullptr;
    ASSERT_NE(w, nullptr) << "control " << id;
    ASSERT_TRUE(w->isEnabled()) << "control " << id << " is greyed";
    QTest::mouseClick(w, Qt::LeftButton);
}

// A project of the synthetic field searched by the wizard's steps to the
// second search (whole pixels) under root, and the settings folder.
class SaveRoadTest : public ::testing::Test {
protected:
    void SetUp() override { CRegistry::SetConfigFolder(config_.file("config").c_str()); }
    void TearDown() override
    {
        CloseProgram();
        CRegistry::SetConfigFolder("");
    }

    void MakeProject(const fs::path& root)
    {
        CScopedMessageBoxAnswer boxes(IDOK);
        fixtures::SearchFieldOptions options;
        ASSERT_TRUE(fixtures::MakeSearchFieldKind("standard", 1, &options));
        fixtures::SearchChain chain(fixtures::MakeSearchField(options), root.string(), "SAV");
        ASSERT_TRUE(chain.Ready());
        ASSERT_EQ(chain.RunToFirstSearch(), "");
        ASSERT_EQ(chain.RunSecondSearchAndReport(0, 0.0), "");
        project_ = chain.ProjectPath();
        folder_ = fs::path(project_).parent_path();
    }
    // The program as the README starts it: vrkapp /Q <project>.
    void StartProgram()
    {
        ASSERT_TRUE(StartVrkappOn(project_, &app_, &frame_));
    }
    void CloseProgram() { CloseVrkapp(&app_, &frame_); }
    // 2次探索 (or another step) from the menu: 実行, then, once the run has
    // ended, before closes 閉じる. The message boxes the user agreed to.
    std::vector<std::string> RunTheDialog(const std::function<void()>& beforeClose = nullptr,
                                          UINT dialog = IDD_ZEL_SECOND_SEARCH, UINT command = ID_SEARCH_SECOND)
    {
        ScreenUser user;
        user.Dialog(dialog, [](CDialog& d) { Click(d, IDOK); });
        user.Dialog(dialog, [&](CDialog& d) {
            if (beforeClose) {
                beforeClose();
            }
            Click(d, IDCANCEL);
        });
        EXPECT_TRUE(ChooseMenuItem(frame_, command));
        EXPECT_EQ(user.Faults(), std::vector<std::string>{});
        return user.AgreedMessages();
    }

    TempDir config_;
    std::string project_;
    fs::path folder_;
    std::unique_ptr<CVrkappApp> app_;
    CMainFrame* frame_ = nullptr;
};

// The titles of the dialogs shown on the screen.
std::vector<std::string> ShownDialogs()
{
    std::vector<std::string> shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && ScreenUser::DialogOf(w)) {
            shown.push_back(w->windowTitle().toStdString());
        }
    }
    return shown;
}

// The number of objects result.txt lists.
int ObjectsOf(const std::string& project)
{
    CScopedMessageBoxAnswer answer(IDOK);
    CZelFile p;
    if (!p.Open(CString(project.c_str()))) {
        return -1;
    }
    p.ReadResult();
    return p.m_SecondResult.GetSize();
}

// A second copy of this test program running one (disabled) test of it,
// with the environment and these variables.
ChildProcess SpawnThisProgram(const std::string& test, const std::vector<std::string>& variables)
{
    return ChildProcess::Run("/proc/self/exe",
                             {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=" + test},
                             ChildProcess::EnvironmentWith(variables));
}

// A second copy of this program that opens the project and holds it until
// the file release is made; back once it has made the file ready, or has
// ended without it (a generous bound on a loaded machine).
ChildProcess StartCopyHoldingTheProject(const std::string& project, const std::string& ready, const std::string& release)
{
    ChildProcess copy = SpawnThisProgram("SaveRoadTest.DISABLED_AnotherCopyOfTheProgramHasTheProjectOpen",
                                         {"VARKOLIN_SAVE_ROAD_PROJECT=" + project, "VARKOLIN_SAVE_ROAD_READY=" + ready,
                                          "VARKOLIN_SAVE_ROAD_RELEASE=" + release});
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(ready) || !copy.Running(); },
                                static_cast<int>(ChildProcess::kGenerous.count())))
        << "the copy neither had the project open nor ended";
    return copy;
}

// The boxes of a run that could not be saved: the confirmation, then one
// box that names a file of the project and says why; no report of success.
void ExpectOneSaveFailure(const std::vector<std::string>& boxes, const fs::path& folder, int error)
{
    ASSERT_EQ(boxes.size(), 2u) << (boxes.empty() ? "" : boxes.back());
    EXPECT_EQ(boxes[0].rfind("全ての探索結果を削除し", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[1].find(folder.string()), std::string::npos) << boxes[1];
    EXPECT_NE(boxes[1].find(FileioSystemErrorText(error)), std::string::npos) << boxes[1];
    EXPECT_EQ(boxes[1].find("2次探索の処理が終了しました"), std::string::npos) << boxes[1];
}

TEST_F(SaveRoadTest, OnAFullOrReadOnlyDiskTheDialogsRunTellsOnceAndKeepsTheEarlierProject)
{
    SmallDisk disk(96ull << 20);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Why();
    }
    MakeProject(disk.path());
    const Files before = StepFiles(folder_);
    const fs::path pristine = config_.path() / "pristine";
    fs::copy(folder_, pristine, fs::copy_options::recursive);
    // The room a run's save takes, from a run on free room.
    const std::uint64_t free = disk.Free();
    StartProgram();
    {
        const std::vector<std::string> boxes = RunTheDialog();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].rfind("2次探索の処理が終了しました。", 0), 0u) << boxes[1];
    }
    const std::uint64_t taken = free > disk.Free() ? free - disk.Free() : 0;
    CloseProgram();
    struct Case {
        std::string name;
        std::uint64_t left;  // the room left when 実行 is clicked
        bool readOnly;
        int error;
    };
    const std::vector<Case> cases = {{"full", 0, false, ENOSPC},
                                     {"a few pages left", 3 * 4096, false, ENOSPC},
                                     {"most of a run's room left", taken > 8192 ? taken - 8192 : 0, false, ENOSPC},
                                     {"read-only", 0, true, EROFS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::copy(pristine, folder_, fs::copy_options::recursive);
        StartProgram();
        // The project folder read-only (the program holds its log open, so
        // the whole disk cannot be made so), or the disk filled.
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (c.readOnly) {
            readOnly = std::make_unique<ReadOnlyFolder>(folder_.string());
            ASSERT_TRUE(readOnly->ReadOnly()) << readOnly->Why();
        } else {
            ASSERT_TRUE(disk.Fill(c.left));
        }
        // The user frees the room (or makes the folder writable) before
        // closing the dialog.
        const std::vector<std::string> boxes = RunTheDialog([&] {
            disk.Unfill();
            readOnly.reset();
        });
        ExpectOneSaveFailure(boxes, folder_, c.error);
        const std::string log = frame_->GetLogBar().GetPaneText(1).str();
        EXPECT_EQ(log.find("search done."), std::string::npos);
        CloseProgram();
        EXPECT_TRUE(StepFiles(folder_) == before) << "the earlier project did not stay whole";
    }
}

// 1次探索 run again on a full disk: a new first search clears the second
// search's results first, and a project that cannot be saved is not
// searched: one message naming the project file and why, nothing changed.
TEST_F(SaveRoadTest, OnAFullDiskTheFirstSearchDialogTellsOnceAndSearchesNothing)
{
    SmallDisk disk(96ull << 20);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Why();
    }
    MakeProject(disk.path());
    const Files before = StepFiles(folder_);
    StartProgram();
    ASSERT_TRUE(disk.Fill(0));
    const std::vector<std::string> boxes = RunTheDialog([&] { disk.Unfill(); }, IDD_ZEL_FIRST_SEARCH, ID_SEARCH_FIRST);
    ASSERT_EQ(boxes.size(), 2u) << boxes.back();
    EXPECT_EQ(boxes[0].rfind("全ての探索結果を削除し", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[1].find(folder_.string()), std::string::npos) << boxes[1];
    EXPECT_NE(boxes[1].find(FileioSystemErrorText(ENOSPC)), std::string::npos) << boxes[1];
    // Refused before a candidate was looked for (where the values to save
    // are those the file holds, the clearing of the later results refuses
    // it).
    const std::string log = frame_->GetLogBar().GetPaneText(1).str();
    EXPECT_EQ(log.find("detected object"), std::string::npos) << log;
    EXPECT_EQ(log.find("search done."), std::string::npos) << log;
    EXPECT_EQ(frame_->GetZelFile().m_SecondResult.GetSize(), ObjectsOf(project_));
    CloseProgram();
    EXPECT_TRUE(StepFiles(folder_) == before) << "the project did not stay whole";
}

// The search wizard with only 2次探索 ticked, on a full disk: one message
// naming what could not be written, the chain stopped at that step with its
// reason, the project the earlier one.
TEST_F(SaveRoadTest, OnAFullDiskTheWizardsSecondSearchStopsTheChainWithOneMessage)
{
    SmallDisk disk(96ull << 20);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Why();
    }
    MakeProject(disk.path());
    // The wizard is offered once the frames are calibrated.
    {
        CScopedMessageBoxAnswer boxes(IDOK);
        CZelFile p;
        ASSERT_EQ(p.Open(CString(project_.c_str())), 1);
        p.m_Param.m_bDarkFlat = 1;
        ASSERT_EQ(p.Update(1), 1);
    }
    const Files before = StepFiles(folder_);
    StartProgram();
    std::vector<std::string> marks;
    std::string reason;
    ScreenUser user(60000);
    user.Dialog(IDD_WIZARD_INTRO, [](CDialog& d) { Click(d, IDOK); });
    user.Dialog(IDD_WIZARD_SELPROC, [](CDialog& d) {
        // A click on the box of each step but the second search's.
        for (int step : {0, 1, 2, 3, 4, 6}) {
            if (d.IsDlgButtonChecked(IDC_WIZ_SEL_CHECK0 + step)) {
                QWidget* box = d.GetDlgItem(IDC_WIZ_SEL_CHECK0 + step)->GetWidget();
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            }
        }
        Click(d, IDOK);
    });
    user.Dialog(IDD_WIZARD_SECONDSEARCH, [](CDialog& d) { Click(d, IDOK); });
    user.Dialog(IDD_WIZARD_READY, [&](CDialog& d) {
        ASSERT_TRUE(disk.Fill(0));
        Click(d, IDOK);
    });
    user.Dialog(
        IDD_WIZARD_DOPROCESS,
        [&](CDialog& d) {
            auto& page = dynamic_cast<CDlgWizardDoProcess&>(d);
            for (int i = 0; i < 7; ++i) {
                marks.push_back(page.GetMark(i).str());
            }
            CString text;
            page.GetDlgItemText(IDC_WIZ_DO_REASON, text);
            reason = text.str();
            disk.Unfill();
            Click(d, IDOK);
        },
        [](CDialog& d) { return d.GetDlgItem(IDOK)->IsWindowEnabled() != FALSE; });
    EXPECT_TRUE(ChooseMenuItem(frame_, ID_SEARCH_WIZARD));
    EXPECT_EQ(user.Faults(), std::vector<std::string>{});
    const std::vector<std::string>& boxes = user.AgreedMessages();
    ASSERT_EQ(boxes.size(), 1u) << boxes.front();
    EXPECT_NE(boxes[0].find(folder_.string()), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(FileioSystemErrorText(ENOSPC)), std::string::npos) << boxes[0];
    EXPECT_EQ(reason, "2次探索に失敗しました。");
    EXPECT_EQ(marks, (std::vector<std::string>{"", "", "", "", "済", "", ""}));
    CloseProgram();
    EXPECT_TRUE(StepFiles(folder_) == before) << "the earlier project did not stay whole";
}

// Run by the test below as a second copy of this program: the program
// itself started on the project VARKOLIN_SAVE_ROAD_PROJECT, holding it open
// until the file VARKOLIN_SAVE_ROAD_RELEASE appears (or it is killed);
// VARKOLIN_SAVE_ROAD_READY is written once it has the project open.
TEST_F(SaveRoadTest, DISABLED_AnotherCopyOfTheProgramHasTheProjectOpen)
{
    const char* project = std::getenv("VARKOLIN_SAVE_ROAD_PROJECT");
    const char* ready = std::getenv("VARKOLIN_SAVE_ROAD_READY");
    const char* release = std::getenv("VARKOLIN_SAVE_ROAD_RELEASE");
    if (!project || !ready || !release) {
        GTEST_SKIP() << "run by ASecondCopyOnAnOpenProjectIsToldOnceAndSavesNothing";
    }
    project_ = project;
    CScopedMessageBoxAnswer boxes(IDOK);
    StartProgram();
    ASSERT_TRUE(frame_->IsSearchProjectWritable());
    EXPECT_EQ(boxes.Count(), 0);
    std::ofstream(ready) << "open";
    // The test that started this copy makes the file, or ends the copy.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(release); }, static_cast<int>(ChildProcess::kGenerous.count())));
}

// A second copy of the program started on a project that the first has
// open: told once, as it starts, that another program has it; its
// 2次探索 shows the project, but its run is refused with one message
// before anything is asked, its close (nothing was changed) says nothing,
// and nothing of the project changes, not even once the first copy is gone
// (killed) while the dialog is open. Opened again with no other copy, it is
// the program's to save as usual.
TEST_F(SaveRoadTest, ASecondCopyOnAnOpenProjectIsToldOnceAndSavesNothing)
{
    MakeProject(config_.path() / "root");
    const Files before = StepFiles(folder_);
    const std::string logFile = (folder_ / "SAV.log").string();
    const std::string logBefore = fs::exists(logFile) ? TempDir::ReadBytes(logFile) : "";
    const std::string ready = config_.file("ready");
    const std::string release = config_.file("release");
    ChildProcess first = StartCopyHoldingTheProject(project_, ready, release);
    ASSERT_TRUE(fs::exists(ready));
    std::vector<std::string> atStart;
    {
        ScreenUser user;
        StartProgram();
        atStart = user.AgreedMessages();
    }
    ASSERT_EQ(atStart.size(), 1u);
    EXPECT_NE(atStart[0].find("ほかのプログラムが開いています"), std::string::npos) << atStart[0];
    EXPECT_NE(atStart[0].find(project_), std::string::npos) << atStart[0];
    EXPECT_FALSE(frame_->IsSearchProjectWritable());
    EXPECT_TRUE(frame_->GetZelFile().IsOpened()) << "the project is shown";
    const std::vector<std::string> boxes = RunTheDialog([&] { EXPECT_TRUE(ChildProcess::Killed(first.Kill())); });
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find("ほかのプログラムが開いているか保存している"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(folder_.string()), std::string::npos) << boxes[0];
    const std::string log = frame_->GetLogBar().GetPaneText(1).str();
    EXPECT_EQ(log.find("search started."), std::string::npos);
    CloseProgram();
    EXPECT_TRUE(StepFiles(folder_) == before) << "the second copy changed the project";
    EXPECT_EQ(fs::exists(logFile) ? TempDir::ReadBytes(logFile) : "", logBefore);
    // The first copy is gone: opened again, the project is held and saved.
    {
        ScreenUser user;
        StartProgram();
        EXPECT_EQ(user.AgreedMessages(), std::vector<std::string>{});
    }
    EXPECT_TRUE(frame_->IsSearchProjectWritable());
    const std::vector<std::string> again = RunTheDialog();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].rfind("2次探索の処理が終了しました。", 0), 0u) << again[1];
}

// A second copy of the program on a project that the first has open: each
// command that would change the project (the steps from dark/flat to the
// first search, astrometry, the orbit step, the search wizard), chosen from
// the menu, is refused with one message before its dialog or page opens,
// so no run reports success and no file of the project changes. The second
// search's dialog, which shows the results, still opens.
TEST_F(SaveRoadTest, ASecondCopysStepsAndWizardAreRefusedOnceEachBeforeTheyOpen)
{
    MakeProject(config_.path() / "root");
    {
        // Every step is offered: the frames count as calibrated.
        CScopedMessageBoxAnswer boxes(IDOK);
        CZelFile p;
        ASSERT_EQ(p.Open(CString(project_.c_str())), 1);
        p.m_Param.m_bDarkFlat = 1;
        ASSERT_EQ(p.Update(1), 1);
    }
    const Files before = StepFiles(folder_);
    const std::string ready = config_.file("ready");
    const std::string release = config_.file("release");
    ChildProcess first = StartCopyHoldingTheProject(project_, ready, release);
    ASSERT_TRUE(fs::exists(ready));
    {
        ScreenUser user;
        StartProgram();
        ASSERT_EQ(user.AgreedMessages().size(), 1u);
    }
    ASSERT_FALSE(frame_->IsSearchProjectWritable());
    const struct {
        UINT command;
        const char* name;
    } commands[] = {
        {ID_SEARCH_DARKFLAT, "dark/flat"},
        {ID_SEARCH_MATCHING, "matching"},
        {ID_SEARCH_POSITIONADJUST, "position adjust"},
        {ID_SEARCH_SKYADJUST, "sky adjust"},
        {ID_SEARCH_MASKPATTERN, "mask"},
        {ID_SEARCH_FIRST, "first search"},
        {ID_SEARCH_ASTROMETRY, "astrometry"},
        {ID_SEARCH_ORBIT, "orbit"},
        {ID_SEARCH_WIZARD, "wizard"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        ScreenUser user(5000);
        EXPECT_TRUE(ChooseMenuItem(frame_, c.command));
        // A modal window would have opened inside the choice; what the
        // command posted runs now.
        user_input::LetTheLoopRun();
        EXPECT_EQ(user.Faults(), std::vector<std::string>{}) << "a window of the step opened";
        EXPECT_EQ(ShownDialogs(), std::vector<std::string>{}) << "a window of the step opened";
        const std::vector<std::string>& boxes = user.AgreedMessages();
        ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes.back());
        EXPECT_NE(boxes[0].find("ほかのプログラムが開いているか保存している"), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find(folder_.string()), std::string::npos) << boxes[0];
        EXPECT_EQ(frame_->GetStepDocument(), nullptr) << "a step image opened";
    }
    // What only shows the project still opens.
    {
        ScreenUser user(5000);
        user.Dialog(IDD_ZEL_SECOND_SEARCH, [](CDialog& d) { Click(d, IDCANCEL); });
        EXPECT_TRUE(ChooseMenuItem(frame_, ID_SEARCH_SECOND));
        EXPECT_EQ(user.Faults(), std::vector<std::string>{});
    }
    const std::string log = frame_->GetLogBar().GetPaneText(1).str();
    EXPECT_EQ(log.find("started"), std::string::npos) << log;
    CloseProgram();
    std::ofstream(release) << "done";
    EXPECT_TRUE(ChildProcess::Succeeded(first.Wait())) << "the first copy did not end as it should";
    EXPECT_TRUE(StepFiles(folder_) == before) << "the second copy changed the project";
}

// What a second copy of the program says about a project the first has
// open, command by command, as a user meets it: 2次探索 opened and closed
// with nothing changed says nothing; its 削除 and its 実行 are refused with
// one message each, before their questions, and the list stays as it was;
// 軌道決定/同定, which marks the open project, is refused with one message
// as it is chosen, before the question about a missing personal code. No
// file of the search root changes.
TEST_F(SaveRoadTest, ASecondCopySaysOnlyWhatIsTrueAndAsksNothingBeforeARefusal)
{
    MakeProject(config_.path() / "root");
    const fs::path root = folder_.parent_path().parent_path();
    ASSERT_TRUE(fs::exists(folder_ / "obs.txt")) << "the orbit dialog lists searches with observations";
    ChildProcess first = StartCopyHoldingTheProject(project_, config_.file("ready"), config_.file("release"));
    ASSERT_TRUE(fs::exists(config_.file("ready")));
    const auto before = TempDir::FolderBytes(root);
    {
        ScreenUser user;
        StartProgram();
        ASSERT_EQ(user.AgreedMessages().size(), 1u);
    }
    ASSERT_FALSE(frame_->IsSearchProjectWritable());
    frame_->GetZelInfo().m_PersonalCode = "";
    const int objects = ObjectsOf(project_);
    ASSERT_GT(objects, 0);
    struct Road {
        const char* name;
        UINT command;
        UINT dialog;
        std::vector<std::function<void(CDialog&)>> acts;
        std::size_t refusals;
        const char* refusal;  // the text each refusal holds
    };
    const auto select = [](CDialog& d) {
        auto* list = static_cast<CListBox*>(d.GetDlgItem(IDC_SS_LIST));
        list->SetSel(0, TRUE);
        const LPARAM handle = reinterpret_cast<LPARAM>(list->GetSafeHwnd());
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SS_LIST, LBN_SELCHANGE), handle);
    };
    const std::vector<Road> roads = {
        {"2次探索 opened and closed", ID_SEARCH_SECOND, IDD_ZEL_SECOND_SEARCH, {[](CDialog& d) { Click(d, IDCANCEL); }},
         0, ""},
        {"2次探索 削除",
         ID_SEARCH_SECOND,
         IDD_ZEL_SECOND_SEARCH,
         {[&](CDialog& d) {
              select(d);
              Click(d, IDC_SS_DELETE);
          },
          [&](CDialog& d) {
              EXPECT_EQ(static_cast<CListBox*>(d.GetDlgItem(IDC_SS_LIST))->GetCount(), objects);
              Click(d, IDCANCEL);
          }},
         1, "ほかのプログラムが開いているか保存している"},
        {"2次探索 実行", ID_SEARCH_SECOND, IDD_ZEL_SECOND_SEARCH,
         {[](CDialog& d) { Click(d, IDOK); }, [](CDialog& d) { Click(d, IDCANCEL); }}, 1,
         "ほかのプログラムが開いているか保存している"},
        {"軌道決定/同定", ID_SEARCH_ORBIT, IDD_ZEL_ORBIT, {}, 1, "ほかのプログラムが開いているか保存している"},
    };
    // The questions each road could ask before a refusal.
    const std::vector<std::string> questions = {"全ての探索結果を削除し", "選択した探索結果を削除します",
                                                "夜の観測から同定を行ないます"};
    int road = 0;
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        ScreenUser user(20000);
        for (const auto& act : r.acts) {
            user.Dialog(r.dialog, act);
        }
        EXPECT_TRUE(ChooseMenuItem(frame_, r.command));
        EXPECT_EQ(user.Faults(), std::vector<std::string>{});
        const std::vector<std::string>& boxes = user.AgreedMessages();
        int asked = 0;
        for (const std::string& box : boxes) {
            for (const std::string& q : questions) {
                asked += box.find(q) != std::string::npos ? 1 : 0;
            }
        }
        const std::string n = std::to_string(road++);
        RecordProperty("boxes_" + n, static_cast<int>(boxes.size()));
        RecordProperty("questions_" + n, asked);
        EXPECT_EQ(asked, 0) << ::testing::PrintToString(boxes);
        EXPECT_EQ(boxes.size(), r.refusals) << ::testing::PrintToString(boxes);
        for (const std::string& box : boxes) {
            EXPECT_NE(box.find(r.refusal), std::string::npos) << box;
            EXPECT_NE(box.find(fs::path(project_).parent_path().filename().string()), std::string::npos) << box;
        }
    }
    CloseProgram();
    const auto after = TempDir::FolderBytes(root);
    int changed = 0;
    for (const auto& [name, bytes] : after) {
        const auto was = before.find(name);
        changed += was == before.end() || was->second != bytes ? 1 : 0;
    }
    for (const auto& [name, bytes] : before) {
        changed += after.count(name) ? 0 : 1;
    }
    RecordProperty("files_changed", changed);
    EXPECT_EQ(changed, 0) << "the second copy changed a file";
}

// The kill's moments: the hook's calls counted over the run's save and the
// close's save; VARKOLIN_SAVE_ROAD_STEPS receives how many there were.
int g_hookCalls = 0;

// Run by the test below as a second copy of this program: the dialog's run
// and close on the project VARKOLIN_SAVE_ROAD_PROJECT, the process killed
// at the VARKOLIN_SAVE_ROAD_KILL_AT-th step of their saves by the save's
// hook (standing in for a kill at that moment).
TEST_F(SaveRoadTest, DISABLED_HookStandsInForAKillAtAStepOfTheDialogsSaves)
{
    const char* project = std::getenv("VARKOLIN_SAVE_ROAD_PROJECT");
    const char* killAt = std::getenv("VARKOLIN_SAVE_ROAD_KILL_AT");
    const char* steps = std::getenv("VARKOLIN_SAVE_ROAD_STEPS");
    if (!project || !killAt || !steps) {
        GTEST_SKIP() << "run by KilledAtTheStepsOfTheDialogsSavesEveryObjectKeepsItsOwnCutOut";
    }
    project_ = project;
    const int k = std::atoi(killAt);
    CAtomicGroup::SetStepHook([k](int) {
        if (g_hookCalls++ == k) {
            ::raise(SIGKILL);
        }
    });
    StartProgram();
    const std::vector<std::string> boxes = RunTheDialog();
    std::ofstream(steps) << g_hookCalls;
    EXPECT_EQ(boxes.size(), 2u);
}

// Each object of result.txt with its cut-out's bytes, by its shift and
// position; empty bytes for a missing cut-out.
std::map<std::string, std::string> ObjectsAndCutOuts(const std::string& project)
{
    std::map<std::string, std::string> objects;
    CScopedMessageBoxAnswer answer(IDOK);
    CZelFile back;
    if (!back.Open(CString(project.c_str()))) {
        return {{"cannot open", ""}};
    }
    back.ReadResult();
    for (int i = 0; i < back.m_SecondResult.GetSize(); ++i) {
        const CZelSearchResultItem& r = back.m_SecondResult[i];
        const std::string key = std::to_string(r.m_Shift.fcx) + "," + std::to_string(r.m_Shift.fcy) + " " +
                                std::to_string(r.m_Pos.fx) + "," + std::to_string(r.m_Pos.fy);
        const std::string path = second_search_files::CutOutPath(back, r.m_Number, false).str();
        objects[key] = fs::exists(path) ? TempDir::ReadBytes(path) : "";
    }
    return objects;
}

TEST_F(SaveRoadTest, KilledAtTheStepsOfTheDialogsSavesEveryObjectKeepsItsOwnCutOut)
{
    MakeProject(config_.path() / "root");
    // The run searches again with sub-pixel precision, so its objects and
    // cut-outs differ from the earlier run's.
    {
        CScopedMessageBoxAnswer boxes(IDOK);
        CZelFile p;
        ASSERT_EQ(p.Open(CString(project_.c_str())), 1);
        p.m_Param.m_SecondSearch.m_bHighPrec = 1;
        ASSERT_EQ(p.Update(1), 1);
    }
    const fs::path pristine = config_.path() / "pristine";
    fs::copy(folder_, pristine, fs::copy_options::recursive);
    const std::string stepsFile = config_.file("steps");
    // The program's second copy on the project, killed at step k (none:
    // -1); whether it was killed.
    auto run = [&](int k) {
        fs::remove_all(folder_);
        fs::copy(pristine, folder_, fs::copy_options::recursive);
        ChildProcess child = SpawnThisProgram("SaveRoadTest.DISABLED_HookStandsInForAKillAtAStepOfTheDialogsSaves",
                                              {"VARKOLIN_SAVE_ROAD_PROJECT=" + project_,
                                               "VARKOLIN_SAVE_ROAD_KILL_AT=" + std::to_string(k),
                                               "VARKOLIN_SAVE_ROAD_STEPS=" + stepsFile});
        const std::optional<int> status = child.Wait();
        EXPECT_TRUE(ChildProcess::Killed(status) || ChildProcess::Succeeded(status)) << "the road failed";
        return ChildProcess::Killed(status) && WTERMSIG(*status) == SIGKILL;
    };
    const std::map<std::string, std::string> earlier = ObjectsAndCutOuts(project_);
    ASSERT_FALSE(run(-1));
    const int steps = std::atoi(TempDir::ReadBytes(stepsFile).c_str());
    ASSERT_GE(steps, 6);
    const std::map<std::string, std::string> later = ObjectsAndCutOuts(project_);
    ASSERT_NE(later, earlier);
    // Every step of both saves; then the project opened again.
    int mixed = 0;
    for (int k = 0; k < steps; ++k) {
        SCOPED_TRACE("killed at step " + std::to_string(k));
        ASSERT_TRUE(run(k));
        const std::map<std::string, std::string> now = ObjectsAndCutOuts(project_);
        const bool whole = now == earlier || now == later;
        mixed += whole ? 0 : 1;
        EXPECT_TRUE(whole) << "an object without its own cut-out";
        int hidden = 0;
        for (const auto& [name, bytes] : StepFiles(folder_)) {
            hidden += name.rfind("hidden ", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(hidden, 0) << "a journal or temporaries left";
    }
    RecordProperty("mixed_after_kills", mixed);
}

// A rename of the run's save failing once its journal is written (as a
// failing disk fails it), once and from then on: failing once, the run
// reports success as usual and nothing else is told; failing on, one
// message says that the save could not be completed, naming the project
// folder and why, and no success is reported. Either way, once the disk
// works again and the dialog is closed, every object has its own cut-out
// as after a run on a sound disk, and no journal is left.
TEST_F(SaveRoadTest, AFaultAfterTheRunsJournalIsToldOnceAndOnlyWhileItLasts)
{
    MakeProject(config_.path() / "root");
    const fs::path pristine = config_.path() / "pristine";
    fs::copy(folder_, pristine, fs::copy_options::recursive);
    StartProgram();
    {
        const std::vector<std::string> boxes = RunTheDialog();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].rfind("2次探索の処理が終了しました。", 0), 0u) << boxes[1];
    }
    CloseProgram();
    const auto sound = ObjectsAndCutOuts(project_);
    ASSERT_FALSE(sound.empty());
    for (const bool lasting : {false, true}) {
        SCOPED_TRACE(lasting ? "failing on" : "failing once");
        fs::remove_all(folder_);
        fs::copy(pristine, folder_, fs::copy_options::recursive);
        StartProgram();
        // Armed at the first step after the journal is written.
        bool armed = false;
        CAtomicGroup::SetStepHook([&](int step) {
            if (step == 1 && !armed) {
                armed = true;
                int renames = 0;
                file_calls::SetFault([lasting, renames](file_calls::Call call) mutable {
                    return call == file_calls::Call::kRename && (lasting || renames++ == 0) ? EIO : 0;
                });
            }
        });
        const std::vector<std::string> boxes = RunTheDialog([] {
            file_calls::SetFault(nullptr);
            CAtomicGroup::SetStepHook(nullptr);
        });
        file_calls::SetFault(nullptr);
        CAtomicGroup::SetStepHook(nullptr);
        EXPECT_TRUE(armed);
        const std::string log = frame_->GetLogBar().GetPaneText(1).str();
        if (lasting) {
            ASSERT_EQ(boxes.size(), 2u) << boxes.back();
            EXPECT_NE(boxes[1].find("保存を完了できませんでした"), std::string::npos) << boxes[1];
            EXPECT_NE(boxes[1].find(folder_.string()), std::string::npos) << boxes[1];
            EXPECT_NE(boxes[1].find(FileioSystemErrorText(EIO)), std::string::npos) << boxes[1];
            EXPECT_EQ(log.find("search done."), std::string::npos) << log;
        } else {
            ASSERT_EQ(boxes.size(), 2u) << boxes.back();
            EXPECT_EQ(boxes[1].rfind("2次探索の処理が終了しました。", 0), 0u) << boxes[1];
        }
        CloseProgram();
        EXPECT_FALSE(fs::exists(folder_ / ".replace-journal"));
        EXPECT_TRUE(ObjectsAndCutOuts(project_) == sound) << "the objects and their cut-outs are not the run's";
    }
}

}  // namespace
