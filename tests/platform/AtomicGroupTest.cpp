// Several files replaced as one (CAtomicGroup): held back until the group
// is committed, nothing changed when it is dropped; a journal a kill left is
// carried out however its folder is reached later; a journal that names
// anything the group could not have done, or something that is no file at
// its name, is set aside and changes nothing; leftover temporaries go. Every
// system call of a save or a recovery that fails is said, and leaves the
// old files or the new; another process's group is neither joined nor
// swept.
#include "AtomicFile.h"
#include "AtomicGroup.h"
#include "ChildProcess.h"
#include "FailingCall.h"
#include "FileCalls.h"
#include "IniFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every name below the folder (hidden ones included) with its bytes; a
// link as "-> target", a folder as "/", a file of over 1 MiB by its size.
std::map<std::string, std::string> Tree(const fs::path& folder)
{
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), folder).string();
        if (it->is_symlink()) {
            tree[name] = "-> " + fs::read_symlink(it->path()).string();
            it.disable_recursion_pending();
        } else if (it->is_directory()) {
            tree[name] = "/";
        } else if (it->is_regular_file()) {
            // A large file (a planted journal) by its size.
            tree[name] = it->file_size() > (1 << 20) ? "size " + std::to_string(it->file_size())
                                                     : TempDir::ReadBytes(it->path().string());
        } else {
            tree[name] = "?";
        }
    }
    return tree;
}

// The group's files: a.txt, b.txt (never removed), Temp/c.txt, Temp/d.txt;
// the work names Temp/~*.
bool Owns(std::string_view name, bool remove)
{
    if (name == "a.txt" || name == "b.txt") {
        return !remove;
    }
    return name == "Temp/c.txt" || name == "Temp/d.txt" ||
           (name.rfind("Temp/~", 0) == 0 && name.find('/', 5) == std::string_view::npos);
}

CAtomicGroup::Files FilesIn(const std::string& folder)
{
    return CAtomicGroup::Files{folder, ".journal", Owns, {"", "Temp"}};
}

std::string Journal(std::initializer_list<std::string> fields)
{
    std::string bytes = "VRK-REPLACE-GROUP 2\n";
    for (const std::string& f : fields) {
        bytes += f;
        bytes += '\0';
    }
    return bytes;
}

class AtomicGroupTest : public ::testing::Test {
protected:
    AtomicGroupTest()
    {
        project = dir.path() / "project";
        fs::create_directories(project / "Temp");
        for (const char* name : {"a.txt", "b.txt", "Temp/c.txt", "Temp/d.txt", "other.txt"}) {
            TempDir::WriteBytes((project / name).string(), std::string("old ") + name);
        }
        fs::create_directories(dir.path() / "outside");
        TempDir::WriteBytes((dir.path() / "outside" / "victim").string(), "outside");
    }
    std::string File(const std::string& name) const { return (project / name).string(); }
    std::string Read(const std::string& name) const { return TempDir::ReadBytes(File(name)); }

    // A group's whole change: a.txt and b.txt (through the INI writer)
    // replaced, Temp/c.txt removed, Temp/~w written and renamed over
    // Temp/d.txt. *failed, *error: what the group said stopped it.
    bool Change(const std::string& folder, std::string* failed = nullptr, int* error = nullptr)
    {
        CAtomicGroup group(FilesIn(folder));
        const std::string f = folder + "/";
        CAtomicFile::Replace((f + "a.txt").c_str(), "new a");
        inifile::Write(f + "b.txt", "S", "k", "v");
        CAtomicGroup::RemoveFile(f + "Temp/c.txt");
        CAtomicFile::Replace((f + "Temp/~w").c_str(), "new d");
        CAtomicGroup::RenameFile(f + "Temp/~w", f + "Temp/d.txt");
        const bool ok = group.Commit();
        if (failed) {
            *failed = group.Failed();
        }
        if (error) {
            *error = group.Error();
        }
        return ok;
    }
    // The project folder as it stands, once anything a save left there has
    // been finished, as the next open finishes it.
    std::map<std::string, std::string> Reopened()
    {
        CAtomicGroup::Recover(FilesIn(project.string()));
        return Tree(project);
    }
    void Restore(const fs::path& from)
    {
        fs::remove_all(project);
        fs::copy(from, project, fs::copy_options::recursive);
    }

    TempDir dir;
    fs::path project;
};

TEST_F(AtomicGroupTest, SavesRemovalsAndRenamesAreCarriedOutTogetherAtCommit)
{
    const auto before = Tree(project);
    CAtomicGroup group(FilesIn(project.string()));
    EXPECT_TRUE(CAtomicFile::Replace(File("a.txt").c_str(), "new a"));
    EXPECT_TRUE(inifile::Write(File("b.txt"), "S", "k", "v"));
    EXPECT_TRUE(CAtomicFile::Replace(File("Temp/~work").c_str(), "new d"));
    EXPECT_TRUE(CAtomicGroup::RemoveFile(File("Temp/c.txt")));
    EXPECT_TRUE(CAtomicGroup::RenameFile(File("Temp/~work"), File("Temp/d.txt")));
    // Refused inside the group: removing a file it never removes, renaming
    // between its files and others.
    EXPECT_FALSE(CAtomicGroup::RemoveFile(File("a.txt")));
    EXPECT_FALSE(CAtomicGroup::RenameFile(File("other.txt"), File("Temp/c.txt")));
    // Not the group's: at once.
    EXPECT_TRUE(CAtomicFile::Replace(File("other.txt").c_str(), "new other"));
    EXPECT_EQ(Read("other.txt"), "new other");
    // The group's files are the old ones until the commit.
    EXPECT_EQ(Read("a.txt"), "old a.txt");
    EXPECT_EQ(Read("Temp/d.txt"), "old Temp/d.txt");
    EXPECT_FALSE(inifile::Read(File("b.txt"), "S", "k").has_value());
    // A held file is no leftover for another replacement's clean-up, nor
    // for a recovery in the same process by another path.
    CAtomicFile::RemoveStaleTemporaries(File("a.txt").c_str());
    EXPECT_EQ(CAtomicGroup::Recover(FilesIn((dir.path() / "." / "project").string())), CAtomicGroup::Recovery::kNone);
    ASSERT_TRUE(group.Commit());
    EXPECT_EQ(Read("a.txt"), "new a");
    EXPECT_EQ(inifile::Read(File("b.txt"), "S", "k").value_or(""), "v");
    EXPECT_FALSE(fs::exists(File("Temp/c.txt")));
    EXPECT_EQ(Read("Temp/d.txt"), "new d");
    // No temporary file, work name or journal left.
    auto expected = before;
    expected.erase("Temp/c.txt");
    expected["a.txt"] = "new a";
    expected["b.txt"] = Read("b.txt");
    expected["Temp/d.txt"] = "new d";
    expected["other.txt"] = "new other";
    EXPECT_EQ(Tree(project), expected);
}

TEST_F(AtomicGroupTest, DroppedGroupChangesNothing)
{
    const auto before = Tree(project);
    {
        CAtomicGroup group(FilesIn(project.string()));
        EXPECT_TRUE(CAtomicFile::Replace(File("a.txt").c_str(), "new a"));
        EXPECT_TRUE(CAtomicGroup::RemoveFile(File("Temp/c.txt")));
    }
    EXPECT_EQ(Tree(project), before);
    // Without a group, at once.
    EXPECT_TRUE(CAtomicGroup::RemoveFile(File("Temp/c.txt")));
    EXPECT_FALSE(fs::exists(File("Temp/c.txt")));
}

// A kill at each step of the commit, then the folder reached another way:
// the files are all old or all new once it is recovered there.
TEST_F(AtomicGroupTest, KilledCommitIsCompletedHoweverTheFolderIsReachedLater)
{
    const fs::path pristine = dir.path() / "pristine";
    fs::copy(project, pristine, fs::copy_options::recursive);
    ASSERT_TRUE(Change(project.string()));
    const auto after = Tree(project);
    fs::remove_all(project);
    fs::copy(pristine, project, fs::copy_options::recursive);
    const auto before = Tree(project);

    // How the folder is reached at the recovery; the folder it then is.
    struct Way {
        const char* name;
        std::function<std::string(const fs::path& folder)> reach;
    };
    const fs::path cwd = fs::current_path();
    const std::vector<Way> ways = {
        {"same path", [](const fs::path& f) { return f.string(); }},
        {"relative from another working folder",
         [&](const fs::path& f) {
             fs::current_path(f.parent_path().parent_path());
             return (f.parent_path().filename() / f.filename()).string();
         }},
        {"linked parent",
         [&](const fs::path& f) {
             fs::create_directory_symlink(f.parent_path(), dir.path() / "link");
             return (dir.path() / "link" / f.filename()).string();
         }},
        {"moved",
         [&](const fs::path& f) {
             fs::rename(f, dir.path() / "moved");
             return (dir.path() / "moved").string();
         }},
        {"copied",
         [&](const fs::path& f) {
             fs::copy(f, dir.path() / "copy", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
             fs::remove_all(f);
             return (dir.path() / "copy").string();
         }},
    };
    // Killed once at each step; what it left is then reached each way.
    const fs::path killed = dir.path() / "killed";
    for (int k = 0;; ++k) {
        ChildProcess child = ChildProcess::Fork([&] {
            CAtomicGroup::SetStepHook([k](int step) {
                if (step == k) {
                    ::_exit(3);
                }
            });
            // Relative to the working folder, as a project opened so.
            fs::current_path(project.parent_path());
            return Change(project.filename().string()) ? 0 : 1;
        });
        ASSERT_TRUE(child.Started());
        const std::optional<int> status = child.Wait();
        ASSERT_TRUE(status && WIFEXITED(*status));
        if (WEXITSTATUS(*status) == 0) {
            EXPECT_GE(k, 5);  // journal, four entries, its removal
            break;
        }
        ASSERT_EQ(WEXITSTATUS(*status), 3);
        fs::remove_all(killed);
        fs::copy(project, killed, fs::copy_options::recursive);
        for (const Way& way : ways) {
            fs::remove_all(project);
            fs::copy(killed, project, fs::copy_options::recursive);
            const std::string reached = way.reach(project);
            const CAtomicGroup::Recovery r = CAtomicGroup::Recover(FilesIn(reached));
            EXPECT_EQ(r, k == 0 ? CAtomicGroup::Recovery::kNone : CAtomicGroup::Recovery::kCarried) << way.name << k;
            const fs::path now = fs::canonical(fs::absolute(reached));
            fs::current_path(cwd);
            EXPECT_EQ(Tree(now), (k == 0 ? before : after)) << way.name << ", killed at step " << k;
            fs::remove_all(dir.path() / "link");
            fs::remove_all(now);
        }
        fs::copy(pristine, project, fs::copy_options::recursive);
    }
}

// Journals planted in a folder that came from elsewhere: none is carried
// out, none changes anything outside the folder or any of its files; each
// is set aside once.
TEST_F(AtomicGroupTest, PlantedJournalIsSetAsideAndChangesNothing)
{
    const fs::path outside = dir.path() / "outside";
    const std::string victim = (outside / "victim").string();
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const std::string journal = File(".journal");
    auto write = [&](const std::string& bytes) { TempDir::WriteBytes(journal, bytes); };
    const std::vector<Case> cases = {
        {"removal through ../", [&] { write(Journal({"D", "../outside/victim", "E"})); }},
        {"removal by absolute path", [&] { write(Journal({"D", victim, "E"})); }},
        {"rename from outside", [&] { write(Journal({"R", "../outside/.victim.tmp-AAAAAA", "a.txt", "E"})); }},
        {"rename of a file of the group out",
         [&] { write(Journal({"R", "Temp/.~x.tmp-AAAAAA", "../outside/victim", "E"})); }},
        {"removal of a file never removed", [&] { write(Journal({"D", "a.txt", "E"})); }},
        {"rename of a file that is no temporary", [&] { write(Journal({"R", "b.txt", "a.txt", "E"})); }},
        {"temporary of another folder", [&] { write(Journal({"R", ".a.txt.tmp-BBBBBB", "Temp/c.txt", "E"})); }},
        {"another file of the folder", [&] { write(Journal({"D", "other.txt", "E"})); }},
        {"./ and empty components", [&] { write(Journal({"D", "./Temp/c.txt", "D", "Temp//d.txt", "E"})); }},
        {"torn journal", [&] { write(Journal({"D", "Temp/c.txt"})); }},
        {"version 1 journal", [&] { write(std::string("VRK-REPLACE-GROUP 1\nD\0") + File("Temp/c.txt") + '\0' + "E" + '\0'); }},
        {"subfolder linked outside",
         [&] {
             fs::rename(project / "Temp", dir.path() / "realtemp");
             fs::create_directory_symlink(outside, project / "Temp");
             TempDir::WriteBytes((outside / "c.txt").string(), "outside c");
             TempDir::WriteBytes((outside / ".~x.tmp-CCCCCC").string(), "outside x");
             write(Journal({"D", "Temp/c.txt", "R", "Temp/.~x.tmp-CCCCCC", "Temp/d.txt", "E"}));
         }},
        {"journal longer than the bound",
         [&] {
             write(Journal({"D", "Temp/c.txt", "E"}));
             ASSERT_EQ(::truncate(journal.c_str(), 100 << 20), 0);
         }},
        {"folder at the name", [&] { fs::create_directory(journal); }},
        {"FIFO at the name", [&] { ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); }},
        {"link at the name to a journal outside",
         [&] {
             TempDir::WriteBytes((outside / "j").string(), Journal({"D", "Temp/c.txt", "E"}));
             fs::create_symlink(outside / "j", journal);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Temporaries of the group's files, planted beside them: as
        // leftovers, they go.
        TempDir::WriteBytes(File("Temp/.~x.tmp-AAAAAA"), "planted");
        TempDir::WriteBytes(File(".a.txt.tmp-BBBBBB"), "planted");
        const auto outsideBefore = Tree(outside);
        c.plant();
        const auto outsidePlanted = Tree(outside);
        auto before = Tree(project);
        before.erase(".journal");
        before.erase(".journal.refused");
        before.erase(".a.txt.tmp-BBBBBB");
        before.erase("Temp/.~x.tmp-AAAAAA");
        EXPECT_EQ(CAtomicGroup::Recover(FilesIn(project.string())), CAtomicGroup::Recovery::kSetAside);
        EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));
        EXPECT_TRUE(fs::exists(fs::symlink_status(File(".journal.refused"))));
        auto left = Tree(project);
        left.erase(".journal.refused");
        EXPECT_EQ(left, before);
        EXPECT_EQ(Tree(outside), outsidePlanted);
        EXPECT_EQ(TempDir::ReadBytes(victim), "outside");
        // Once: the next recovery finds nothing.
        EXPECT_EQ(CAtomicGroup::Recover(FilesIn(project.string())), CAtomicGroup::Recovery::kNone);
        // Undo the planting.
        if (fs::is_symlink(project / "Temp")) {
            fs::remove(project / "Temp");
            fs::rename(dir.path() / "realtemp", project / "Temp");
        }
        for (const auto& [name, bytes] : Tree(outside)) {
            if (outsideBefore.count(name) == 0) {
                fs::remove_all(outside / name);
            }
        }
    }
    // The same entries for the group's own files are carried out.
    TempDir::WriteBytes(File("Temp/.~x.tmp-AAAAAA"), "planted");
    write(Journal({"D", "Temp/c.txt", "R", "Temp/.~x.tmp-AAAAAA", "Temp/d.txt", "E"}));
    EXPECT_EQ(CAtomicGroup::Recover(FilesIn(project.string())), CAtomicGroup::Recovery::kCarried);
    EXPECT_FALSE(fs::exists(File("Temp/c.txt")));
    EXPECT_EQ(Read("Temp/d.txt"), "planted");
    EXPECT_FALSE(fs::exists(journal));
}

// Leftover temporaries of the group's files go with the next recovery or
// commit; a locked one (a live writer's), one an open group holds, and the
// temporaries of other files stay.
TEST_F(AtomicGroupTest, LeftoverTemporariesAreSweptByTheNextOpenOrSave)
{
    const std::vector<std::string> leftovers = {".a.txt.tmp-AAAAAA", "Temp/.~w.tmp-BBBBBB", "Temp/.c.txt.tmp-CCCCCC",
                                                "..journal.tmp-DDDDDD"};
    const std::vector<std::string> kept = {".other.txt.tmp-EEEEEE", "Temp/.other.tmp-FFFFFF", "Temp/.~w.tmp-short"};
    for (const bool bySave : {false, true}) {
        SCOPED_TRACE(bySave ? "save" : "open");
        for (const std::string& name : leftovers) {
            TempDir::WriteBytes(File(name), "left");
        }
        for (const std::string& name : kept) {
            TempDir::WriteBytes(File(name), "kept");
        }
        TempDir::WriteBytes(File("Temp/.d.txt.tmp-LLLLLL"), "writing");
        const int locked = ::open(File("Temp/.d.txt.tmp-LLLLLL").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(locked, LOCK_EX), 0);
        if (bySave) {
            // A folder planted at the journal's name does not stop the save.
            fs::create_directory(File(".journal"));
            ASSERT_TRUE(Change(project.string()));
            EXPECT_FALSE(fs::exists(File(".journal")));
            EXPECT_TRUE(fs::is_directory(File(".journal.refused")));
        } else {
            CAtomicGroup group(FilesIn(project.string()));
            ASSERT_TRUE(CAtomicFile::Replace(File("a.txt").c_str(), "held"));
            EXPECT_EQ(CAtomicGroup::Recover(FilesIn(project.string())), CAtomicGroup::Recovery::kNone);
            // The held temporary is the only one of a.txt left.
            int held = 0;
            for (const auto& e : fs::directory_iterator(project)) {
                held += e.path().filename().string().rfind(".a.txt.tmp-", 0) == 0 ? 1 : 0;
            }
            EXPECT_EQ(held, 1);
        }
        ::close(locked);
        for (const std::string& name : leftovers) {
            EXPECT_FALSE(fs::exists(File(name))) << name;
        }
        for (const std::string& name : kept) {
            EXPECT_TRUE(fs::exists(File(name))) << name;
        }
        EXPECT_TRUE(fs::exists(File("Temp/.d.txt.tmp-LLLLLL")));
        fs::remove(File("Temp/.d.txt.tmp-LLLLLL"));
    }
}

// Each system call of a save failing in turn (every call of every kind, as
// a failing disk would fail it): the save says false and names the file and
// the error, and the folder holds the old files or the new ones once it is
// opened again, never a mix, and no temporary.
TEST_F(AtomicGroupTest, EveryFailingCallOfASaveIsSaidAndLeavesTheOldFilesOrTheNew)
{
    const fs::path pristine = dir.path() / "pristine";
    fs::copy(project, pristine, fs::copy_options::recursive);
    const auto before = Tree(project);
    ASSERT_TRUE(Change(project.string()));
    const auto after = Tree(project);
    int failures = 0;
    for (const FailingCall::Call kind : FailingCall::kAll) {
        for (int k = 0;; ++k) {
            SCOPED_TRACE(FailingCall::Name(kind) + " " + std::to_string(k));
            Restore(pristine);
            std::string failed;
            int error = 0;
            bool ok = false;
            bool fired = false;
            {
                const FailingCall failing(kind, k);
                ok = Change(project.string(), &failed, &error);
                fired = failing.Fired();
            }
            if (!fired) {
                EXPECT_TRUE(ok);
                EXPECT_GT(k, 0) << "a save makes such calls";
                break;
            }
            if (ok) {
                // A fault that did not stop the save: a cleanup's, or one
                // after the journal, which was carried out at once.
                EXPECT_EQ(Reopened(), after);
                continue;
            }
            ++failures;
            EXPECT_EQ(failed.rfind(project.string(), 0), 0u) << failed;
            EXPECT_EQ(error, EIO);
            const auto left = Reopened();
            EXPECT_TRUE(left == before || left == after) << "mixed after " << failed;
        }
    }
    EXPECT_GT(failures, 15);
}

// A journal a kill left, carried out with each of its calls failing in
// turn: the recovery says kFailed, naming the file and the error, the
// journal stays, a save meanwhile fails naming it, and the next recovery
// finishes it.
TEST_F(AtomicGroupTest, EveryFailingCallOfARecoveryIsSaidAndTheNextOneFinishesIt)
{
    const fs::path pristine = dir.path() / "pristine";
    fs::copy(project, pristine, fs::copy_options::recursive);
    ASSERT_TRUE(Change(project.string()));
    const auto after = Tree(project);
    Restore(pristine);
    // Killed once the journal is written, before any of it is carried out.
    ChildProcess child = ChildProcess::Fork([&] {
        CAtomicGroup::SetStepHook([](int step) {
            if (step == 1) {
                ::_exit(3);
            }
        });
        return Change(project.string()) ? 0 : 1;
    });
    ASSERT_TRUE(child.Started());
    const std::optional<int> status = child.Wait();
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 3);
    const fs::path killed = dir.path() / "killed";
    fs::copy(project, killed, fs::copy_options::recursive);
    int failures = 0;
    for (const FailingCall::Call kind : FailingCall::kAll) {
        for (int k = 0;; ++k) {
            SCOPED_TRACE(FailingCall::Name(kind) + " " + std::to_string(k));
            Restore(killed);
            CAtomicGroup::Outcome outcome;
            CAtomicGroup::Recovery r;
            bool fired = false;
            {
                const FailingCall failing(kind, k);
                r = CAtomicGroup::Recover(FilesIn(project.string()), &outcome);
                fired = failing.Fired();
            }
            if (!fired) {
                EXPECT_EQ(r, CAtomicGroup::Recovery::kCarried);
                break;
            }
            if (r == CAtomicGroup::Recovery::kCarried) {
                // Only the sweep after it failed (a folder it could not
                // look into): what the journal named is done.
                EXPECT_EQ(Tree(project), after);
                continue;
            }
            ++failures;
            ASSERT_EQ(r, CAtomicGroup::Recovery::kFailed);
            EXPECT_EQ(outcome.failed.rfind(project.string(), 0), 0u) << outcome.failed;
            EXPECT_EQ(outcome.error, EIO);
            if (!fs::exists(project / ".journal")) {
                // The last sync, after the journal's removal, failed.
                EXPECT_EQ(Tree(project), after);
                continue;
            }
            // A save cannot go on over a journal it cannot finish: it says
            // so and changes nothing more (the first such call of what is
            // left fails as well).
            const FailingCall failing(kind, 0);
            std::string failed;
            EXPECT_FALSE(Change(project.string(), &failed));
            EXPECT_FALSE(failed.empty());
            file_calls::SetFault(nullptr);
            EXPECT_EQ(CAtomicGroup::Recover(FilesIn(project.string())), CAtomicGroup::Recovery::kCarried);
            EXPECT_EQ(Tree(project), after);
        }
    }
    EXPECT_GT(failures, 5);
}

// Two groups of one thread that end out of the order they were opened in
// (the outer first): the inner one still takes its files, and once both
// are gone a write is made at once, held by neither.
TEST_F(AtomicGroupTest, TwoGroupsOfOneThreadEndInEitherOrder)
{
    fs::create_directories(dir.path() / "second" / "Temp");
    const std::string second = (dir.path() / "second").string();
    for (const bool outerFirst : {true, false}) {
        SCOPED_TRACE(outerFirst ? "outer first" : "inner first");
        auto outer = std::make_unique<CAtomicGroup>(FilesIn(project.string()));
        auto inner = std::make_unique<CAtomicGroup>(FilesIn(second));
        (outerFirst ? outer : inner).reset();
        // The one still open holds back what it owns.
        const std::string open = outerFirst ? second : project.string();
        ASSERT_TRUE(CAtomicFile::Replace((open + "/a.txt").c_str(), "held"));
        EXPECT_NE(TempDir::ReadBytes(open + "/a.txt"), "held");
        (outerFirst ? inner : outer).reset();
        EXPECT_NE(TempDir::ReadBytes(open + "/a.txt"), "held") << "a dropped group changes nothing";
        // Neither is open: written at once, in both folders.
        for (const std::string& folder : {project.string(), second}) {
            ASSERT_TRUE(CAtomicFile::Replace((folder + "/a.txt").c_str(), "at once"));
            EXPECT_EQ(TempDir::ReadBytes(folder + "/a.txt"), "at once");
        }
    }
}

// A folder that cannot be opened (no descriptor left) is nothing only when
// no journal stands in it.
TEST_F(AtomicGroupTest, AFolderThatCannotBeOpenedIsSaidWhenAJournalMayWaitThere)
{
    ChildProcess child = ChildProcess::Fork([&] {
        const bool journal = CAtomicGroup::Recover(FilesIn(project.string())) == CAtomicGroup::Recovery::kNone;
        TempDir::WriteBytes(File(".journal"), Journal({"E"}));
        rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 16;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        while (::open("/dev/null", O_RDONLY) >= 0) {
        }
        CAtomicGroup::Outcome outcome;
        const bool failed = CAtomicGroup::Recover(FilesIn(project.string()), &outcome) ==
                                CAtomicGroup::Recovery::kFailed &&
                            outcome.error == EMFILE;
        CAtomicGroup group(FilesIn(project.string()));
        return journal && failed && group.HasFailed() && !group.InUse() ? 0 : 1;
    });
    ASSERT_TRUE(child.Started());
    EXPECT_TRUE(ChildProcess::Succeeded(child.Wait()));
}

// A group of another process holds the folder from its opening to its end:
// a recovery here only looks (its temporaries stay), a group here says the
// folder is in use, and a replacement of a file of the folder here waits
// for it: refused when the group does not end in time, else made after the
// group's change, so that the group never undoes it. Once it commits, its
// change is whole. Killed, it lets the folder go, and what it left is
// swept.
TEST_F(AtomicGroupTest, AGroupOfAnotherProcessIsNeitherSweptNorJoinedNorWrittenUnder)
{
    const fs::path pristine = dir.path() / "pristine";
    fs::copy(project, pristine, fs::copy_options::recursive);
    ASSERT_TRUE(Change(project.string()));
    auto after = Tree(project);
    after["a.txt"] = "written here";
    for (const bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed" : "committed");
        Restore(pristine);
        // The child says "r" on ready once its group holds the folder, and
        // commits when go is written (or closed).
        Pipe ready;
        Pipe go;
        ASSERT_TRUE(ready.Made() && go.Made());
        ChildProcess child = ChildProcess::Fork([&] {
            ready.CloseReadEnd();
            go.CloseWriteEnd();
            CAtomicGroup group(FilesIn(project.string()));
            const std::string f = project.string() + "/";
            CAtomicFile::Replace((f + "a.txt").c_str(), "new a");
            inifile::Write(f + "b.txt", "S", "k", "v");
            CAtomicGroup::RemoveFile(f + "Temp/c.txt");
            CAtomicFile::Replace((f + "Temp/~w").c_str(), "new d");
            CAtomicGroup::RenameFile(f + "Temp/~w", f + "Temp/d.txt");
            char c = 'r';
            (void)!::write(ready.WriteEnd(), &c, 1);
            (void)!::read(go.ReadEnd(), &c, 1);
            return group.Commit() ? 0 : 1;
        });
        ASSERT_TRUE(child.Started());
        ready.CloseWriteEnd();
        go.CloseReadEnd();
        char c = 0;
        ASSERT_TRUE(ready.ReadByte(c)) << "the child ended or hung before its group held the folder";
        int held = 0;
        for (const auto& [name, bytes] : Tree(project)) {
            held += fs::path(name).filename().string()[0] == '.' ? 1 : 0;
        }
        EXPECT_EQ(held, 3);  // a.txt's, b.txt's and Temp/~w's temporaries
        EXPECT_EQ(CAtomicGroup::Recover(FilesIn(project.string())), CAtomicGroup::Recovery::kBusy);
        int error = 0;
        EXPECT_FALSE(CAtomicFile::Replace(File("other.txt").c_str(), "here", &error));
        EXPECT_EQ(error, EWOULDBLOCK);
        EXPECT_EQ(Read("other.txt"), "old other.txt");
        int still = 0;
        for (const auto& [name, bytes] : Tree(project)) {
            still += fs::path(name).filename().string()[0] == '.' ? 1 : 0;
        }
        EXPECT_EQ(still, held) << "temporaries of the other process's group were swept";
        const auto waiting = std::chrono::steady_clock::now();
        {
            CAtomicGroup mine(FilesIn(project.string()));
            EXPECT_TRUE(mine.InUse());
            EXPECT_TRUE(mine.HasFailed());
            EXPECT_TRUE(CAtomicFile::Replace(File("b.txt").c_str(), "held back"));
            EXPECT_FALSE(mine.Commit());
        }
        EXPECT_GE(std::chrono::steady_clock::now() - waiting, std::chrono::milliseconds(CAtomicGroup::kLockWaitMs));
        EXPECT_NE(Read("b.txt"), "held back");
        // Begun while the group holds the folder, ended once it lets go:
        // once the writer has asked for the folder's lock a second time it
        // is waiting, and has written nothing.
        std::atomic<int> locks{0};
        file_calls::SetFault([&](file_calls::Call call) {
            locks += call == file_calls::Call::kLock ? 1 : 0;
            return 0;
        });
        std::thread writer([&] { EXPECT_TRUE(CAtomicFile::Replace(File("a.txt").c_str(), "written here")); });
        for (int i = 0; i < 6000 && locks < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GE(locks, 3) << "the writer did not wait for the folder";
        EXPECT_NE(Read("a.txt"), "written here");
        std::optional<int> status;
        if (kill) {
            status = child.Kill();
        } else {
            EXPECT_TRUE(go.WriteByte(c));
            status = child.Wait();
        }
        writer.join();
        file_calls::SetFault(nullptr);
        if (kill) {
            EXPECT_TRUE(ChildProcess::Killed(status));
            EXPECT_EQ(CAtomicGroup::Recover(FilesIn(project.string())), CAtomicGroup::Recovery::kNone);
            auto expected = Tree(pristine);
            expected["a.txt"] = "written here";
            EXPECT_EQ(Tree(project), expected) << "what the killed group held is swept";
        } else {
            EXPECT_TRUE(ChildProcess::Succeeded(status));
            EXPECT_EQ(Tree(project), after);
        }
    }
}

// A journal a failed commit left waiting (its renames failing from then on)
// is carried out before any later change of a file in its folder is made
// outside a group: reopened afterwards, the later change stands, never
// undone by the older files the journal names. Where the journal still
// cannot be carried out, the later change is refused, said by its caller,
// and changes nothing.
TEST_F(AtomicGroupTest, AJournalLeftWaitingIsCarriedOutBeforeAnyLaterChangeOfAFile)
{
    const fs::path pristine = dir.path() / "pristine";
    fs::copy(project, pristine, fs::copy_options::recursive);
    struct Later {
        std::string name;
        std::function<bool()> change;
        // What the change leaves: name -> bytes the file holds ("" for
        // gone).
        std::map<std::string, std::string> leaves;
    };
    const std::vector<Later> cases = {
        {"a file replaced", [&] { return CAtomicFile::Replace(File("a.txt").c_str(), "later a"); }, {{"a.txt", "later a"}}},
        {"a settings file written", [&] { return inifile::Write(File("b.txt"), "S", "k", "later"); },
         {{"b.txt", "k=later"}}},
        {"a file removed", [&] { return CAtomicGroup::RemoveFile(File("Temp/d.txt")); }, {{"Temp/d.txt", ""}}},
        {"a file renamed over one", [&] { return CAtomicGroup::RenameFile(File("other.txt"), File("a.txt")); },
         {{"a.txt", "old other.txt"}, {"other.txt", ""}}},
    };
    for (const bool stillFailing : {false, true}) {
        for (const Later& later : cases) {
            SCOPED_TRACE(later.name + (stillFailing ? ", the disk still failing" : ""));
            Restore(pristine);
            std::map<std::string, std::string> group;
            {
                // The journal's own rename goes; every later one fails.
                FailingCall failing(FailingCall::Call::kRename, 1, ENOSPC, true);
                CAtomicGroup g(FilesIn(project.string()));
                CAtomicFile::Replace(File("a.txt").c_str(), "new a");
                inifile::Write(File("b.txt"), "S", "k", "v");
                CAtomicGroup::RemoveFile(File("Temp/c.txt"));
                CAtomicFile::Replace(File("Temp/~w").c_str(), "new d");
                CAtomicGroup::RenameFile(File("Temp/~w"), File("Temp/d.txt"));
                ASSERT_FALSE(g.Commit());
                ASSERT_NE(g.LeftJournal(), nullptr);
                if (stillFailing) {
                    const auto before = Tree(project);
                    EXPECT_FALSE(later.change()) << "done while its journal could not be carried out";
                    EXPECT_EQ(Tree(project), before);
                }
            }
            if (!stillFailing) {
                EXPECT_TRUE(later.change());
            }
            const auto reopened = Reopened();
            EXPECT_EQ(reopened.count(".journal"), 0u);
            if (stillFailing) {
                // The group's own files, as its commit made them.
                EXPECT_EQ(reopened.at("a.txt"), "new a");
                EXPECT_EQ(reopened.at("Temp/d.txt"), "new d");
                continue;
            }
            for (const auto& [name, bytes] : later.leaves) {
                if (bytes.empty()) {
                    EXPECT_EQ(reopened.count(name), 0u) << name << " came back";
                } else {
                    const std::string now = reopened.count(name) ? reopened.at(name) : "(gone)";
                    EXPECT_NE(now.find(bytes), std::string::npos) << name << ": " << now;
                }
            }
        }
    }
}

// A journal that waits in a folder above the files it names (a group of
// several projects' files kept in their root, as an identification's save
// is): a later change of one of its files, made through the folder of that
// file alone, is never undone when the journal is carried out afterwards;
// the journal's other files still come in. Replacements and removals
// alike, a later save that replaced its file twice, a file deleted later.
TEST_F(AtomicGroupTest, AJournalCarriedOutAfterALaterChangeOfItsFileLeavesThatChange)
{
    const fs::path root = dir.path() / "root";
    auto owns = [](std::string_view name, bool remove) {
        if (name == "Search/DEMO/c.txt") {
            return true;
        }
        return !remove && (name == "Search/DEMO/a.txt" || name == "Object/X/obs.txt");
    };
    const CAtomicGroup::Files files{root.string(), ".gj", owns, {"Search/DEMO", "Object/X"}};
    auto file = [&](const std::string& name) { return (root / name).string(); };
    struct Later {
        std::string name;
        std::function<bool()> change;
        std::map<std::string, std::string> leaves;  // "" for gone
    };
    const std::vector<Later> cases = {
        {"a file the journal replaces saved later",
         [&] { return CAtomicFile::Replace(file("Search/DEMO/a.txt").c_str(), "later a"); },
         {{"Search/DEMO/a.txt", "later a"}, {"Object/X/obs.txt", "new obs"}, {"Search/DEMO/c.txt", ""}}},
        {"saved later twice",
         [&] {
             return CAtomicFile::Replace(file("Search/DEMO/a.txt").c_str(), "later a") &&
                    CAtomicFile::Replace(file("Search/DEMO/a.txt").c_str(), "latest a");
         },
         {{"Search/DEMO/a.txt", "latest a"}, {"Object/X/obs.txt", "new obs"}, {"Search/DEMO/c.txt", ""}}},
        {"another file renamed over a file the journal replaces",
         [&] {
             TempDir::WriteBytes(file("Search/DEMO/other.txt"), "later other");
             return CAtomicGroup::RenameFile(file("Search/DEMO/other.txt"), file("Search/DEMO/a.txt"));
         },
         {{"Search/DEMO/a.txt", "later other"}, {"Object/X/obs.txt", "new obs"}, {"Search/DEMO/c.txt", ""}}},
        {"a file the journal replaces deleted later",
         [&] { return CAtomicGroup::RemoveFile(file("Object/X/obs.txt")); },
         {{"Search/DEMO/a.txt", "new a"}, {"Object/X/obs.txt", ""}, {"Search/DEMO/c.txt", ""}}},
        {"a file the journal removes written again later",
         [&] { return CAtomicFile::Replace(file("Search/DEMO/c.txt").c_str(), "later c"); },
         {{"Search/DEMO/a.txt", "new a"}, {"Object/X/obs.txt", "new obs"}, {"Search/DEMO/c.txt", "later c"}}},
        {"nothing saved later",
         [] { return true; },
         {{"Search/DEMO/a.txt", "new a"}, {"Object/X/obs.txt", "new obs"}, {"Search/DEMO/c.txt", ""}}},
    };
    for (const Later& later : cases) {
        SCOPED_TRACE(later.name);
        fs::remove_all(root);
        fs::create_directories(root / "Search" / "DEMO");
        fs::create_directories(root / "Object" / "X");
        for (const char* name : {"Search/DEMO/a.txt", "Search/DEMO/c.txt", "Object/X/obs.txt"}) {
            TempDir::WriteBytes(file(name), std::string("old ") + name);
        }
        {
            // The journal's own rename goes; every later one fails.
            FailingCall failing(FailingCall::Call::kRename, 1, ENOSPC, true);
            CAtomicGroup g(files);
            CAtomicFile::Replace(file("Search/DEMO/a.txt").c_str(), "new a");
            CAtomicFile::Replace(file("Object/X/obs.txt").c_str(), "new obs");
            CAtomicGroup::RemoveFile(file("Search/DEMO/c.txt"));
            ASSERT_FALSE(g.Commit());
            ASSERT_NE(g.LeftJournal(), nullptr);
        }
        ASSERT_TRUE(later.change());
        EXPECT_EQ(CAtomicGroup::Recover(files), CAtomicGroup::Recovery::kCarried);
        const auto tree = Tree(root);
        EXPECT_EQ(tree.count(".gj"), 0u);
        for (const auto& [name, bytes] : later.leaves) {
            if (bytes.empty()) {
                EXPECT_EQ(tree.count(name), 0u) << name << " came back";
            } else {
                EXPECT_EQ(tree.count(name) ? tree.at(name) : "(gone)", bytes) << name;
            }
        }
        // Nothing of the group is left behind.
        for (const auto& [name, bytes] : tree) {
            EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
        }
    }
}

// What cannot be set aside under the usual name (a folder that is not
// empty stands there) goes beside it under a name of its own, and saves go
// on; the recovery says where it went.
TEST_F(AtomicGroupTest, AJournalThatCannotBeSetAsideAsUsualGoesBesideItAndSavesGoOn)
{
    fs::create_directories(project / ".journal.refused" / "kept");
    TempDir::WriteBytes(File(".journal"), Journal({"D", "a.txt", "E"}));
    CAtomicGroup::Outcome outcome;
    EXPECT_EQ(CAtomicGroup::Recover(FilesIn(project.string()), &outcome), CAtomicGroup::Recovery::kSetAside);
    EXPECT_EQ(outcome.setAsideAs, File(".journal.refused-1"));
    EXPECT_EQ(TempDir::ReadBytes(File(".journal.refused-1")), Journal({"D", "a.txt", "E"}));
    EXPECT_TRUE(fs::exists(project / ".journal.refused" / "kept"));
    fs::create_directory(project / ".journal");
    EXPECT_TRUE(Change(project.string()));
    EXPECT_EQ(Read("a.txt"), "new a");
    EXPECT_TRUE(fs::is_directory(project / ".journal.refused-2"));
}

// The longest journal of removals of files that are not there: carried out
// without a system call for any of them (one reading of the folder), so an
// open stays short however many there are.
TEST_F(AtomicGroupTest, AJournalOfRemovalsOfNothingCallsTheSystemForNoneOfThem)
{
    std::string bytes = "VRK-REPLACE-GROUP 2\n";
    int entries = 0;
    while (bytes.size() < CAtomicGroup::kMaxJournalBytes - 64) {
        const std::string name = "Temp/~" + std::to_string(entries++);
        bytes += "D";
        bytes += '\0';
        bytes += name;
        bytes += '\0';
    }
    bytes += "E";
    bytes += '\0';
    ASSERT_GT(entries, 600000);
    TempDir::WriteBytes(File(".journal"), bytes);
    const FailingCall counting(FailingCall::Call::kRemove, -1);
    EXPECT_EQ(CAtomicGroup::Recover(FilesIn(project.string())), CAtomicGroup::Recovery::kCarried);
    EXPECT_EQ(counting.Count(FailingCall::Call::kRemove), 1);  // the journal itself
    EXPECT_EQ(counting.Count(FailingCall::Call::kRename), 0);
    EXPECT_FALSE(fs::exists(project / ".journal"));
}

TEST(AtomicFileTest, TemporaryNamesAreKnown)
{
    const struct {
        const char* name;
        bool temporary;
        const char* target;
    } cases[] = {
        {".a.txt.tmp-AbC123", true, "a.txt"},
        {"..journal.tmp-000000", true, ".journal"},
        {".~DEMO-4262.fts.tmp-zzzzzz", true, "~DEMO-4262.fts"},
        {".a.txt.tmp-AbC12", false, ""},
        {".a.txt.tmp-AbC1234", false, ""},
        {".a.txt.tmp-AbC1.3", false, ""},
        {"a.txt.tmp-AbC123", false, ""},
        {"..tmp-AbC123", false, ""},
        {".a.txt.tmq-AbC123", false, ""},
    };
    for (const auto& c : cases) {
        std::string target;
        EXPECT_EQ(CAtomicFile::IsTemporaryName(c.name, &target), c.temporary) << c.name;
        if (c.temporary) {
            EXPECT_EQ(target, c.target) << c.name;
        }
    }
}

}  // namespace
