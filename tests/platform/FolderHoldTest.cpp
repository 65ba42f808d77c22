// A project folder held by the program that has it open (CFolderHold):
// another program's hold, which a second process takes here, makes this
// one show the folder only, and then every kind of change of its files, at
// any depth below it, is refused before any lock is asked and changes
// nothing, even after the other program has let it go; this program's hold
// keeps the changes of another process out, at any depth, and goes when
// that process ends, however it ends; its own saves go while another
// program waits for the folder, and no lock of its own keeps it out; a file
// system without locks is held within the program and says so.
#include "AtomicFile.h"
#include "AtomicGroup.h"
#include "ChildProcess.h"
#include "FailingCall.h"
#include "FileCalls.h"
#include "FileGate.h"
#include "FolderPath.h"
#include "FolderHold.h"
#include "OtherProgramHold.h"
#include "IniFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool HoldOwns(std::string_view name, bool remove)
{
    if (name == "a.txt" || name == "b.txt") {
        return !remove;
    }
    return name == "Temp/c.txt" || name == "Temp/e.txt";
}

CAtomicGroup::Files HeldFiles(const std::string& folder)
{
    return CAtomicGroup::Files{folder, ".journal", HoldOwns, {"", "Temp"}};
}

// One kind of change of the folder's files; true when it says done.
struct ChangeKind {
    std::string name;
    std::function<bool(const std::string& folder)> change;
};

std::vector<ChangeKind> ChangeKinds()
{
    return {
        {"a file of the folder replaced", [](const std::string& f) { return CAtomicFile::Replace((f + "/a.txt").c_str(), "new"); }},
        {"a file of a folder below replaced",
         [](const std::string& f) { return CAtomicFile::Replace((f + "/Temp/c.txt").c_str(), "new"); }},
        {"a file two folders below replaced",
         [](const std::string& f) { return CAtomicFile::Replace((f + "/Temp/sub/x.txt").c_str(), "new"); }},
        {"a file two folders below removed",
         [](const std::string& f) { return CAtomicGroup::RemoveFile(f + "/Temp/sub/x.txt"); }},
        {"a file renamed into a folder below",
         [](const std::string& f) { return CAtomicGroup::RenameFile(f + "/Temp/c.txt", f + "/Temp/sub/c.txt"); }},
        {"a new file made", [](const std::string& f) { return CAtomicFile::Replace((f + "/new.txt").c_str(), "new"); }},
        {"a settings file written", [](const std::string& f) { return inifile::Write(f + "/b.txt", "S", "k", "v"); }},
        {"a group of files",
         [](const std::string& f) {
             CAtomicGroup group(HeldFiles(f));
             CAtomicFile::Replace((f + "/a.txt").c_str(), "new");
             CAtomicGroup::RemoveFile(f + "/Temp/c.txt");
             return group.Commit();
         }},
        {"a file removed", [](const std::string& f) { return CAtomicGroup::RemoveFile(f + "/Temp/c.txt"); }},
        {"a file renamed", [](const std::string& f) { return CAtomicGroup::RenameFile(f + "/Temp/c.txt", f + "/Temp/e.txt"); }},
        {"a left journal finished",
         [](const std::string& f) {
             return CAtomicGroup::Recover(HeldFiles(f)) != CAtomicGroup::Recovery::kBusy;
         }},
    };
}

// A second process holding the folder as a program that has it open does;
// it lets go when told (Release, or the object's end) or when killed. Every
// wait for it has a bound, and a child that outlives the test's own thread
// is killed by the kernel.
class OtherProgram : public OtherProgramHold {
public:
    explicit OtherProgram(const std::string& folder)
        : OtherProgramHold([&folder](const std::function<void(char)>& ready) {
              CFolderHold hold(folder);
              ready(hold.GetState() == CFolderHold::State::kHeld ? 'h' : 'n');
          })
    {
    }
};

// Runs one disabled test of this program in a process of its own (a fork
// would share this process's locks), with the folder in FOLDER_HOLD_TEST;
// killed and reaped when the object goes, whatever the test does
// meanwhile.
class SpawnedTest {
public:
    SpawnedTest(const std::string& test, const std::string& folder)
        : child_(ChildProcess::Run("/proc/self/exe",
                                   {"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                    "--gtest_filter=FolderHoldTest." + test},
                                   ChildProcess::EnvironmentWith({"FOLDER_HOLD_TEST=" + folder})))
    {
    }
    bool Started() const { return child_.Started(); }
    // Whether it ended with its test passed (waits for it, with a bound).
    bool Passed() { return ChildProcess::Succeeded(child_.Wait()); }

private:
    ChildProcess child_;
};

// Runs one disabled test of this program in a process of its own; whether
// it passed.
bool InAnotherProgram(const std::string& test, const std::string& folder)
{
    SpawnedTest other(test, folder);
    return other.Started() && other.Passed();
}

const char* FolderOfTheTest()
{
    return std::getenv("FOLDER_HOLD_TEST");
}

class FolderHoldTest : public ::testing::Test {
protected:
    // A project as the program keeps one: root/Search/DEMO, with Temp and
    // a folder of the user's below it.
    FolderHoldTest()
    {
        project = (dir.path() / "root" / "Search" / "DEMO").string();
        fs::create_directories(fs::path(project) / "Temp" / "sub");
        for (const char* name : {"a.txt", "b.txt", "Temp/c.txt", "Temp/sub/x.txt"}) {
            TempDir::WriteBytes(project + "/" + name, std::string("old ") + name);
        }
    }
    std::map<std::string, std::string> Files() const { return TempDir::FolderBytes(project); }

    TempDir dir;
    std::string project;
};

}  // namespace

TEST_F(FolderHoldTest, AFolderAnotherProgramHoldsIsShownOnlyAndNoChangeOfItsFilesIsMade)
{
    const auto before = Files();
    OtherProgram other(project);
    ASSERT_TRUE(other.Held());
    {
        CFolderHold hold(project);
        EXPECT_EQ(hold.GetState(), CFolderHold::State::kShown);
        EXPECT_FALSE(hold.Writes());
        for (const bool otherLetGo : {false, true}) {
            if (otherLetGo) {
                // What this program shows may be older than the files: it
                // stays refused for as long as it is shown.
                other.Kill();
            }
            for (const ChangeKind& kind : ChangeKinds()) {
                SCOPED_TRACE(kind.name + (otherLetGo ? ", the other program gone" : ""));
                EXPECT_FALSE(kind.change(project));
                EXPECT_EQ(Files(), before);
            }
        }
        // Refused before any lock is asked: where every flock fails as on a
        // file system without locks (which a lock would take for "held
        // here"), nothing is written all the same.
        {
            FailingCall noLocks(FailingCall::Call::kLock, FailingCall::kEvery, ENOLCK);
            for (const ChangeKind& kind : ChangeKinds()) {
                SCOPED_TRACE(kind.name + ", no locks");
                EXPECT_FALSE(kind.change(project));
                EXPECT_EQ(Files(), before);
            }
        }
        int error = 0;
        EXPECT_FALSE(CAtomicFile::Replace((project + "/a.txt").c_str(), "new", &error));
        EXPECT_EQ(error, EWOULDBLOCK);
        // Other folders are written as usual.
        EXPECT_TRUE(CAtomicFile::Replace(dir.file("elsewhere.txt").c_str(), "here"));
    }
    // Closed and opened again, with no other program: held and written.
    CFolderHold hold(project);
    EXPECT_EQ(hold.GetState(), CFolderHold::State::kHeld);
    for (const ChangeKind& kind : ChangeKinds()) {
        SCOPED_TRACE(kind.name);
        EXPECT_TRUE(kind.change(project));
        TempDir::WriteBytes(project + "/Temp/c.txt", "old Temp/c.txt");
        TempDir::WriteBytes(project + "/Temp/sub/x.txt", "old Temp/sub/x.txt");
    }
    EXPECT_EQ(TempDir::ReadBytes(project + "/a.txt"), "new");
}

TEST_F(FolderHoldTest, ThisProgramsHoldKeepsAnotherProcessOutUntilItEndsHoweverItEnds)
{
    CFolderHold hold(project);
    ASSERT_EQ(hold.GetState(), CFolderHold::State::kHeld);
    {
        CAtomicGroup group(HeldFiles(project));
        EXPECT_FALSE(group.InUse());
        EXPECT_TRUE(CAtomicFile::Replace((project + "/a.txt").c_str(), "mine"));
        EXPECT_TRUE(group.Commit());
    }
    const auto before = Files();
    // Another process: its hold shows the folder only; without one, its
    // replacement and its group wait for this program and give up.
    EXPECT_TRUE(InAnotherProgram("DISABLED_AnotherProgramFindsTheFolderHeld", project));
    EXPECT_EQ(Files(), before);
}

// Run by the test above in a process of its own: every kind of change,
// each on a thread of its own so that their waits for the lock run
// together, is refused.
TEST_F(FolderHoldTest, DISABLED_AnotherProgramFindsTheFolderHeld)
{
    const char* folder = FolderOfTheTest();
    if (!folder) {
        GTEST_SKIP() << "run by ThisProgramsHoldKeepsAnotherProcessOutUntilItEndsHoweverItEnds";
    }
    const std::string f = folder;
    {
        CFolderHold hold(f);
        EXPECT_EQ(hold.GetState(), CFolderHold::State::kShown);
    }
    int error = 0;
    std::thread replace([&] { EXPECT_FALSE(CAtomicFile::Replace((f + "/a.txt").c_str(), "theirs", &error)); });
    const std::vector<ChangeKind> kinds = ChangeKinds();
    std::vector<char> done(kinds.size(), 0);
    std::vector<std::thread> changes;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        changes.emplace_back([&, i] { done[i] = kinds[i].change(f) ? 1 : 0; });
    }
    for (std::thread& t : changes) {
        t.join();
    }
    replace.join();
    EXPECT_EQ(error, EWOULDBLOCK);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(done[i], 0) << kinds[i].name;
    }
}

// Waits for a condition, a minute at most.
bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 6000; ++i) {
        if (condition()) {
            return true;
        }
        ::usleep(10000);
    }
    return condition();
}

// While another program waits for the project's lock to change a file in
// Temp, the holder's own saves there and in the folder go on and are done
// before the other program's wait has ended: no lock of a folder inside the
// project keeps the holder waiting. The other program is then refused.
TEST_F(FolderHoldTest, TheHoldersSavesGoWhileAnotherProgramWaitsForTheFolder)
{
    CFolderHold hold(project);
    ASSERT_EQ(hold.GetState(), CFolderHold::State::kHeld);
    const std::string asking = dir.file("asking");
    const std::string ended = dir.file("ended");
    SpawnedTest other("DISABLED_AnotherProgramWaitsToWriteInTemp", project + "|" + dir.path().string());
    ASSERT_TRUE(other.Started());
    ASSERT_TRUE(WaitFor([&] { return fs::exists(asking); })) << "the other program never asked for the lock again";
    const std::vector<std::pair<std::string, std::function<bool()>>> saves = {
        {"Temp/y.txt replaced", [&] { return CAtomicFile::Replace((project + "/Temp/y.txt").c_str(), "mine"); }},
        {"Temp/c.txt written as settings", [&] { return inifile::Write(project + "/Temp/c.txt", "S", "k", "v"); }},
        {"Temp/y.txt renamed", [&] { return CAtomicGroup::RenameFile(project + "/Temp/y.txt", project + "/Temp/z.txt"); }},
        {"Temp/sub/x.txt removed", [&] { return CAtomicGroup::RemoveFile(project + "/Temp/sub/x.txt"); }},
        {"a.txt replaced", [&] { return CAtomicFile::Replace((project + "/a.txt").c_str(), "mine"); }},
    };
    for (const auto& [name, save] : saves) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(save());
    }
    EXPECT_FALSE(fs::exists(ended)) << "a save of the holder waited for the other program's wait to end";
    EXPECT_TRUE(other.Passed()) << "the other program was not refused";
    EXPECT_FALSE(fs::exists(project + "/Temp/theirs.txt"));
    EXPECT_EQ(TempDir::ReadBytes(project + "/Temp/z.txt"), "mine");
}

// Run by the test above in a process of its own: a change of Temp/theirs.txt
// while the other program holds the project. The file "asking" beside the
// project's root is made once the change has asked the system for a lock
// the third time (the temporary's own, then the folder's twice: it waits);
// "ended" once the change is over.
TEST_F(FolderHoldTest, DISABLED_AnotherProgramWaitsToWriteInTemp)
{
    const char* given = FolderOfTheTest();
    if (!given) {
        GTEST_SKIP() << "run by TheHoldersSavesGoWhileAnotherProgramWaitsForTheFolder";
    }
    const std::string both = given;
    const std::size_t cut = both.find('|');
    ASSERT_NE(cut, std::string::npos);
    const std::string f = both.substr(0, cut);
    const std::string marks = both.substr(cut + 1);
    const std::string asking = marks + "/asking";
    std::atomic<int> locks{0};
    file_calls::SetFault([&](file_calls::Call call) {
        if (call == file_calls::Call::kLock && ++locks == 3) {
            ::close(::open(asking.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        }
        return 0;
    });
    int error = 0;
    const bool written = CAtomicFile::Replace((f + "/Temp/theirs.txt").c_str(), "theirs", &error);
    file_calls::SetFault(nullptr);
    ::close(::open((marks + "/ended").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    EXPECT_FALSE(written);
    EXPECT_EQ(error, EWOULDBLOCK);
}

// No process is kept out by its own locks: while this process removes
// leftover temporaries beside a file it replaced (which looks at the
// folders' locks), its own hold of the project is taken as held, never as
// shown, and its recovery of the project is never found busy.
TEST_F(FolderHoldTest, NoProcessIsKeptOutByItsOwnLocks)
{
    std::atomic<bool> stop{false};
    std::thread sweeper([&] {
        for (int i = 0; i < 3000 && !stop; ++i) {
            TempDir::WriteBytes(project + "/Temp/.c.txt.tmp-" + std::to_string(100000 + i % 10), "left");
            CAtomicFile::RemoveStaleTemporaries((project + "/Temp/c.txt").c_str());
            CAtomicFile::RemoveStaleTemporaries((project + "/a.txt").c_str());
        }
        stop = true;
    });
    int shown = 0;
    int busy = 0;
    int rounds = 0;
    while (!stop && shown == 0 && busy == 0) {
        {
            CFolderHold hold(project);
            shown += hold.GetState() == CFolderHold::State::kShown ? 1 : 0;
        }
        busy += CAtomicGroup::Recover(HeldFiles(project)) == CAtomicGroup::Recovery::kBusy ? 1 : 0;
        ++rounds;
    }
    stop = true;
    sweeper.join();
    EXPECT_EQ(shown, 0) << "after " << rounds << " rounds";
    EXPECT_EQ(busy, 0) << "after " << rounds << " rounds";
    EXPECT_GT(rounds, 0);
}

TEST_F(FolderHoldTest, AHoldGoesWithItsProcessWhetherItEndsOrIsKilled)
{
    for (const bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed" : "ended");
        OtherProgram other(project);
        ASSERT_TRUE(other.Held());
        if (kill) {
            other.Kill();
        } else {
            other.Release();
        }
        CFolderHold hold(project);
        EXPECT_EQ(hold.GetState(), CFolderHold::State::kHeld);
    }
}

// flock failing otherwise than EWOULDBLOCK (ENOLCK of a network file
// system, EIO): no other program can be kept out. The hold says so and
// this program goes on writing; nothing is taken for another program's.
TEST_F(FolderHoldTest, AFileSystemWithoutLocksIsHeldWithinTheProgramAndSaidSo)
{
    for (const int error : {ENOLCK, EIO, EINVAL}) {
        SCOPED_TRACE(error);
        FailingCall noLocks(FailingCall::Call::kLock, FailingCall::kEvery, error);
        {
            CFolderHold hold(project);
            EXPECT_EQ(hold.GetState(), CFolderHold::State::kUnlocked);
            EXPECT_EQ(hold.Error(), error);
            EXPECT_TRUE(hold.Writes());
            CAtomicGroup group(HeldFiles(project));
            EXPECT_FALSE(group.InUse());
            EXPECT_TRUE(CAtomicFile::Replace((project + "/a.txt").c_str(), "written"));
            EXPECT_TRUE(group.Commit());
        }
        EXPECT_EQ(TempDir::ReadBytes(project + "/a.txt"), "written");
        EXPECT_TRUE(noLocks.Fired());
    }
    // Locks work again: the folder is held as usual.
    CFolderHold hold(project);
    EXPECT_EQ(hold.GetState(), CFolderHold::State::kHeld);
    EXPECT_EQ(hold.Error(), 0);
}

// The project a path falls in, told from its names: a folder directly
// inside a folder named Search in any letter case, however deep the path
// goes below it, relative paths taken from the working folder.
TEST(ProjectFoldersTest, AProjectIsAFolderDirectlyInsideSearchAtAnyDepthBelowIt)
{
    const std::string here = fs::current_path().string();
    const struct {
        std::string path;
        std::vector<std::string> projects;
    } cases[] = {
        {"/r/Search/DEMO/DEMO.qpx", {"/r/Search/DEMO"}},
        {"/r/Search/DEMO", {"/r/Search/DEMO"}},
        {"/r/Search/DEMO/", {"/r/Search/DEMO"}},
        {"/r/search/DEMO/Temp/sub/x.fts", {"/r/search/DEMO"}},
        {"/r/SEARCH/DEMO/Mask/m.fts", {"/r/SEARCH/DEMO"}},
        {"/r/Search/DEMO/./Temp/../result.txt", {"/r/Search/DEMO"}},
        {"/r/Search", {}},
        {"/r/Search/", {}},
        {"/r/Object/T0001/obs.txt", {}},
        {"/r/Searches/DEMO/x", {}},
        {"/r/Search/DEMO/Search/INNER/x", {"/r/Search/DEMO", "/r/Search/DEMO/Search/INNER"}},
        {"Search/DEMO/result.txt", {here + "/Search/DEMO"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(folder_path::ProjectFoldersOf(c.path), c.projects);
    }
}

// The folder changes of the gate (a folder made, removed or renamed, the
// project's own folder too) in a project this program shows only: each
// refused before anything changes. Held by this program: each made.
TEST_F(FolderHoldTest, TheGatesFolderChangesAreRefusedInAProjectShownOnlyAndMadeWhenHeld)
{
    const std::string moved = (dir.path() / "root" / "Search" / "MOVED").string();
    const struct {
        std::string name;
        std::function<bool()> change;
        std::function<bool()> made;
    } kinds[] = {
        {"a folder made below", [&] { return file_gate::MakeFolder(project + "/Temp/sub/new"); },
         [&] { return fs::is_directory(project + "/Temp/sub/new"); }},
        {"a folder below removed", [&] { return file_gate::RemoveFolder(project + "/Temp/sub"); },
         [&] { return !fs::exists(project + "/Temp/sub"); }},
        {"a folder below renamed", [&] { return file_gate::MoveNoReplace(project + "/Temp/sub", project + "/Temp/s2"); },
         [&] { return fs::is_directory(project + "/Temp/s2"); }},
        {"the project's folder renamed", [&] { return file_gate::MoveNoReplace(project, moved); },
         [&] { return fs::is_directory(moved) && !fs::exists(project); }},
        {"the project's folder removed", [&] { return file_gate::RemoveFolder(project); },
         [&] { return !fs::exists(project); }},
    };
    const fs::path pristine = dir.path() / "pristine";
    fs::copy(project, pristine, fs::copy_options::recursive);
    auto everything = [&] {
        std::map<std::string, std::string> tree;
        for (const auto& e : fs::recursive_directory_iterator(dir.path() / "root")) {
            tree[e.path().string()] = e.is_directory() ? "/" : TempDir::ReadBytes(e.path().string());
        }
        return tree;
    };
    {
        OtherProgram other(project);
        ASSERT_TRUE(other.Held());
        CFolderHold hold(project);
        ASSERT_EQ(hold.GetState(), CFolderHold::State::kShown);
        const auto before = everything();
        for (const auto& kind : kinds) {
            SCOPED_TRACE(kind.name);
            errno = 0;
            EXPECT_FALSE(kind.change());
            EXPECT_EQ(errno, EWOULDBLOCK);
            EXPECT_EQ(everything(), before);
        }
    }
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name + ", held here");
        fs::remove_all(moved);
        fs::remove_all(project);
        fs::copy(pristine, project, fs::copy_options::recursive);
        CFolderHold hold(project);
        ASSERT_EQ(hold.GetState(), CFolderHold::State::kHeld);
        EXPECT_TRUE(kind.change());
        EXPECT_TRUE(kind.made());
    }
}

// A hold that cannot be taken says why, whatever an earlier call left in
// errno.
TEST_F(FolderHoldTest, AHoldThatCannotBeTakenSaysItsOwnReason)
{
    const struct {
        std::string name;
        std::string path;
        int error;
    } cases[] = {
        {"a file", project + "/a.txt", ENOTDIR},
        {"nothing there", project + "/missing", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errno = EXDEV;
        CFolderHold hold(c.path);
        EXPECT_EQ(hold.GetState(), CFolderHold::State::kFailed);
        EXPECT_EQ(hold.Error(), c.error);
    }
}

// Whether this program may change a project's files, asked before a command
// does anything without waiting: the program that holds the project is
// never refused, and the asking leaves no lock behind, so another program
// can take the folder right after.
TEST_F(FolderHoldTest, MayChangeTellsWhoMayChangeAProjectAndKeepsNoLock)
{
    struct Case {
        std::string label;
        bool otherHolds;
        bool thisHolds;  // opened here as a program opens a project
        std::string folder;
        int expected;
    };
    const std::vector<Case> cases = {
        {"no program holds it", false, false, project, 0},
        {"this program holds it", false, true, project, 0},
        {"another program holds it", true, false, project, EWOULDBLOCK},
        {"shown only here, another program holds it", true, true, project, EWOULDBLOCK},
        {"a name not there yet in a project no program holds", false, false, project + "/none", 0},
        {"a name not there yet in a project another program holds", true, false, project + "/Temp/none",
         EWOULDBLOCK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<OtherProgram> other;
        if (c.otherHolds) {
            other = std::make_unique<OtherProgram>(project);
            ASSERT_TRUE(other->Held());
        }
        std::unique_ptr<CFolderHold> hold;
        if (c.thisHolds) {
            hold = std::make_unique<CFolderHold>(project);
        }
        EXPECT_EQ(file_gate::MayChange(c.folder, nullptr, 0), c.expected);
        hold.reset();
        other.reset();
        // Nothing kept: another program takes the folder at once.
        OtherProgram next(project);
        EXPECT_TRUE(next.Held());
    }
}
