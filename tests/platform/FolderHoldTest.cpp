// A folder held by the program that has it open (CFolderHold): another
// program's hold, which a second process takes here, makes this one show
// the folder only, and then every kind of change of its files is refused
// at once and changes nothing, even after the other program has let it
// go; this program's hold keeps the changes of another process out and
// goes when that process ends, however it ends; a file system without
// locks is held within the program and says so.
#include "AtomicFile.h"
#include "AtomicGroup.h"
#include "FailingCall.h"
#include "FolderHold.h"
#include "IniFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using HoldClock = std::chrono::steady_clock;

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
// it lets go when told (Release) or when killed.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& folder)
    {
        int ready[2];
        int go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            CFolderHold hold(folder);
            const char state = hold.GetState() == CFolderHold::State::kHeld ? 'h' : 'n';
            (void)!::write(ready[1], &state, 1);
            char c = 0;
            (void)!::read(go[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        char state = 0;
        held_ = ::read(ready[0], &state, 1) == 1 && state == 'h';
        ::close(ready[0]);
        go_ = go[1];
    }
    ~OtherProgram() { Release(); }
    bool Held() const { return held_; }
    void Release()
    {
        if (go_ >= 0) {
            ::close(go_);
            go_ = -1;
            ::waitpid(pid_, nullptr, 0);
        }
    }
    void Kill()
    {
        ::kill(pid_, SIGKILL);
        Release();
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool held_ = false;
};

// Runs one disabled test of this program in a process of its own (a fork
// would share this process's locks), with the folder in FOLDER_HOLD_TEST;
// whether it passed.
bool InAnotherProgram(const std::string& test, const std::string& folder)
{
    std::string filter = "--gtest_filter=FolderHoldTest." + test;
    std::string also = "--gtest_also_run_disabled_tests";
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), also.data(), filter.data(), nullptr};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        env.emplace_back(*e);
    }
    env.push_back("FOLDER_HOLD_TEST=" + folder);
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        return false;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* FolderOfTheTest()
{
    return std::getenv("FOLDER_HOLD_TEST");
}

class FolderHoldTest : public ::testing::Test {
protected:
    FolderHoldTest()
    {
        project = (dir.path() / "project").string();
        fs::create_directories(dir.path() / "project" / "Temp");
        for (const char* name : {"a.txt", "b.txt", "Temp/c.txt"}) {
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
                const auto start = HoldClock::now();
                EXPECT_FALSE(kind.change(project));
                EXPECT_LT(HoldClock::now() - start, std::chrono::milliseconds(CAtomicGroup::kLockWaitMs / 3))
                    << "refused only after waiting";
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
    }
    EXPECT_EQ(TempDir::ReadBytes(project + "/a.txt"), "new");
}

TEST_F(FolderHoldTest, ThisProgramsHoldKeepsAnotherProcessOutUntilItEndsHoweverItEnds)
{
    CFolderHold hold(project);
    ASSERT_EQ(hold.GetState(), CFolderHold::State::kHeld);
    // Its own changes go at once.
    {
        const auto start = HoldClock::now();
        CAtomicGroup group(HeldFiles(project));
        EXPECT_FALSE(group.InUse());
        EXPECT_TRUE(CAtomicFile::Replace((project + "/a.txt").c_str(), "mine"));
        EXPECT_TRUE(group.Commit());
        EXPECT_LT(HoldClock::now() - start, std::chrono::milliseconds(CAtomicGroup::kLockWaitMs / 3));
    }
    const auto before = Files();
    // Another process: its hold shows the folder only; without one, its
    // replacement and its group wait for this program and give up.
    EXPECT_TRUE(InAnotherProgram("DISABLED_AnotherProgramFindsTheFolderHeld", project));
    EXPECT_EQ(Files(), before);
}

// Run by the test above in a process of its own.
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
    const auto start = HoldClock::now();
    int error = 0;
    EXPECT_FALSE(CAtomicFile::Replace((f + "/a.txt").c_str(), "theirs", &error));
    EXPECT_EQ(error, EWOULDBLOCK);
    EXPECT_FALSE(CAtomicGroup::RemoveFile(f + "/Temp/c.txt"));
    CAtomicGroup group(HeldFiles(f));
    EXPECT_TRUE(group.InUse());
    EXPECT_FALSE(group.Commit());
    EXPECT_GE(HoldClock::now() - start, std::chrono::milliseconds(CAtomicGroup::kLockWaitMs));
    EXPECT_EQ(CAtomicGroup::Recover(HeldFiles(f)), CAtomicGroup::Recovery::kBusy);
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

// Whether this program may change a folder, asked before a command does
// anything: never after a wait, and the asking leaves no hold behind, so
// another program can take the folder right after.
TEST_F(FolderHoldTest, MayChangeTellsWhoMayChangeAFolderAtOnceAndKeepsNoHold)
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
        {"no folder there", false, false, project + "/none", ENOENT},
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
        const auto start = HoldClock::now();
        EXPECT_EQ(CFolderHold::MayChange(c.folder), c.expected);
        EXPECT_LT(HoldClock::now() - start, std::chrono::milliseconds(CAtomicGroup::kLockWaitMs / 3));
        hold.reset();
        other.reset();
        // Nothing kept: another program takes the folder at once.
        OtherProgram next(project);
        EXPECT_TRUE(next.Held());
    }
}
