// The second search's save when writing fails or another program holds the
// project: every failing system call of the save (each in turn, once or
// from then on, as a full, read-only or failing disk fails it) is told
// once and truly, naming the file and what went wrong, or the save is done
// where the fault did not last; the project opens afterwards as the earlier
// run left it or as the new one made it, never a mix; a new first search that cannot
// clear the later results does not run; another program's save is told
// before anything changes, and its opens only read; a journal that cannot
// be carried out is told once; a rename finishes a save a kill left first;
// a project file whose name holds a control character is replaced with the
// rest; a run without objects leaves no earlier positions.
#include "AtomicGroup.h"
#include "ChildProcess.h"
#include "CFirstSearch.h"
#include "CSecondSearch.h"
#include "CZelFile.h"
#include "FailingCall.h"
#include "FileioMsgBox.h"
#include "MessageBox.h"
#include "SecondSearchFiles.h"
#include "SmallDisk.h"
#include "ZelTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
namespace ssf = second_search_files;

namespace {

using Files = std::map<std::string, std::string>;

class SecondSearchSaveTest : public ZelTest {
protected:
    void SetUp() override
    {
        ZelTest::SetUp();
        Make(dir.path());
    }
    // The project DEMO under root, with three images of a series (their
    // files are not needed) and an earlier run of objects 1 and 2.
    void Make(const fs::path& root)
    {
        folder = root / "Search" / "DEMO";
        fs::create_directories(folder / "Temp");
        ASSERT_EQ(project.New(CString((folder / "DEMO.qpx").string()), "DEMO", ""), 1);
        for (int i = 0; i < 3; ++i) {
            CZelImageItem item;
            item.m_FileName.Format("image%d.fts", i + 1);
            item.m_Jd = 2451545.0 + 0.01 * i;
            item.m_Position = CfPoint(100.0 + i, 80.0 - i);
            project.m_Image.Add(item);
        }
        project.Update(1);
        project.m_FirstResult.Add(ResultItem(1, 5, 5, 10, 10, 100));
        ASSERT_EQ(Save({1, 2}), 1);
        before = StepFiles();
    }
    std::string Temp(const std::string& name) const { return (folder / "Temp" / name).string(); }

    // A run's save in the order the wizard makes it: the earlier cut-outs
    // go, each object's cut-out is written (the image file writer), the
    // cut-outs are numbered, then result_pos.txt, the project file and
    // result.txt; with readBack, a save that fails is followed as the wizard
    // follows it (the project read back). The save's result, -1 when it
    // could not begin.
    int Save(const std::vector<int>& candidates, bool readBack = false)
    {
        const std::unique_ptr<CAtomicGroup> group = CSecondSearch::BeginSave(project);
        if (!group) {
            return -1;
        }
        ssf::DeleteCutOuts(project);
        project.m_SecondResult.RemoveAll();
        for (const int n : candidates) {
            COmbImage cutOut(-32, 16, 16, 1, 1.0, 0.0, 1, nullptr, nullptr);
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    cutOut.SetPixelGrayRaw(x, y, static_cast<float>(n * 1000 + x + 16 * y), 0);
                }
            }
            if (COmbImageIO::WriteImageFile(&cutOut, ssf::CutOutPath(project, n, true), 0)) {
                project.m_SecondResult.Add(ResultItem(n, n, -n, 20.0 + n, 30.0, 100 + n));
            }
        }
        CSecondSearch::NumberCutOuts(project);
        project.WriteResultPos();
        project.m_Param.m_bSecondSearch = 1;
        project.Update(1);
        project.WriteResult();
        const int saved = CSecondSearch::EndSave(*group);
        if (!saved && readBack) {
            ssf::ReadBack(project, *group);
        }
        return saved;
    }

    // The second search's files as they stand: the project file, the
    // result files, the cut-outs; hidden files by their names.
    Files StepFiles() const
    {
        Files files;
        for (const char* name : {"DEMO.qpx", "result.txt", "result_pos.txt"}) {
            if (fs::exists(folder / name)) {
                files[name] = TempDir::ReadBytes((folder / name).string());
            }
        }
        for (const fs::path& f : {folder, folder / "Temp"}) {
            for (const auto& e : fs::directory_iterator(f)) {
                const std::string name = e.path().filename().string();
                if (name[0] == '.') {
                    files["hidden " + name] = "";
                } else if (f != folder && e.is_regular_file()) {
                    files["Temp/" + name] = TempDir::ReadBytes(e.path().string());
                }
            }
        }
        return files;
    }
    // The files once the project is opened again (a journal left finished).
    Files Reopened()
    {
        CScopedMessageBoxAnswer answer(IDOK);
        CZelFile back;
        EXPECT_EQ(back.Open(CString((folder / "DEMO.qpx").string())), 1);
        return StepFiles();
    }
    void Restore(const fs::path& from)
    {
        fs::remove_all(folder);
        fs::copy(from, folder, fs::copy_options::recursive);
        CScopedMessageBoxAnswer answer(IDOK);
        project.Open(CString((folder / "DEMO.qpx").string()));
        project.ReadResult();
    }

    fs::path folder;
    CZelFile project;
    Files before;
};

// Whether a message names a file of the project folder and says why.
bool NamesAFileAndWhy(const std::string& text, const fs::path& folder, int error)
{
    return text.find(folder.string()) != std::string::npos &&
           text.find(FileioSystemErrorText(error)) != std::string::npos;
}

// Every system call of the save failing once, and failing from then on (a
// disk that keeps failing, also while the project is read back), with the
// save followed as the wizard and the dialog follow it (a failed save reads
// the project back): exactly one message unless the save is done, and it
// says what the disk holds. Done: the new files, no journal, no message.
// Not done with the old files standing: the save's failure, naming the
// file and why. A journal left for the next open: that the save could not
// be completed, naming the file and why. Once the disk works again the
// project opens as the earlier run left it or as the new one made it.
TEST_F(SecondSearchSaveTest, EveryFailingCallOfTheSaveAndItsReadingBackIsToldOnceAndTruly)
{
    const fs::path pristine = dir.path() / "pristine";
    fs::copy(folder, pristine, fs::copy_options::recursive);
    ASSERT_EQ(Save({3, 7, 9}), 1);
    const Files after = StepFiles();
    const auto visible = [](Files files) {
        std::erase_if(files, [](const auto& f) { return f.first.rfind("hidden ", 0) == 0; });
        return files;
    };
    const std::string notFinished = "保存を完了できませんでした";
    int positions = 0;
    int true_ = 0;
    std::map<std::string, int> byKind;
    for (const bool onward : {false, true}) {
        for (const FailingCall::Call kind : FailingCall::kAll) {
            for (int k = 0;; ++k) {
                SCOPED_TRACE(FailingCall::Name(kind) + " " + std::to_string(k) + (onward ? " onward" : " once"));
                Restore(pristine);
                const int error = k % 2 ? ENOSPC : EIO;
                CScopedMessageBoxAnswer answer(IDOK);
                int saved = 0;
                bool fired = false;
                Files left;
                {
                    const FailingCall failing(kind, k, error, onward);
                    saved = Save({3, 7, 9}, true);
                    fired = failing.Fired();
                    left = StepFiles();
                }
                if (!fired) {
                    EXPECT_EQ(saved, 1);
                    EXPECT_EQ(answer.Count(), 0);
                    break;
                }
                ++positions;
                const bool journal = left.count("hidden .replace-journal") != 0;
                bool told = false;
                if (saved == 1) {
                    EXPECT_TRUE(left == after) << "said saved, but the new files are not all there";
                    told = left == after && answer.Count() == 0;
                } else if (journal) {
                    told = answer.Count() == 1 && answer.Last().text.find(notFinished) != std::string::npos &&
                           NamesAFileAndWhy(answer.Last().text, folder, error);
                } else {
                    EXPECT_TRUE(visible(left) == visible(before)) << "said not saved, but the files changed";
                    told = visible(left) == visible(before) && answer.Count() == 1 &&
                           answer.Last().text.find(notFinished) == std::string::npos &&
                           NamesAFileAndWhy(answer.Last().text, folder, error);
                }
                // The project in memory, which the program shows and its
                // next save writes: the new run's objects where they are
                // saved or a journal will finish them, else the earlier's.
                EXPECT_EQ(project.m_SecondResult.GetSize(), saved == 1 || journal ? 3 : 2);
                EXPECT_TRUE(told) << "saved " << saved << ", journal " << journal << ", " << answer.Count()
                                  << " messages" << (answer.Count() ? ": " + answer.Last().text : "");
                true_ += told ? 1 : 0;
                ++byKind[FailingCall::Name(kind)];
                const Files reopened = Reopened();
                EXPECT_TRUE(reopened == before || reopened == after) << "the project is left mixed";
            }
        }
    }
    std::printf("%d of %d failing positions told once and truly;", true_, positions);
    for (const auto& [name, n] : byKind) {
        std::printf(" %s %d", name.c_str(), n);
    }
    std::printf("\n");
    EXPECT_GT(positions, 40);
}

// On a real disk of a few hundred kilobytes, filled to each level in turn,
// and made read-only: the save is done, or it is told once and the project
// stays the earlier one (or the new one, finished by the next open).
TEST_F(SecondSearchSaveTest, OnARealDiskFullAtEveryLevelOrReadOnlyTheSaveIsToldOnceAndNothingIsMixed)
{
    SmallDisk disk(1 << 20);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Why();
    }
    Make(disk.path());
    const fs::path pristine = dir.path() / "pristine";
    fs::copy(folder, pristine, fs::copy_options::recursive);
    const std::vector<int> candidates = {3, 7, 9, 12, 15, 18, 21, 24, 27, 30};
    ASSERT_EQ(Save(candidates), 1);
    const Files after = StepFiles();
    Restore(pristine);
    const std::uint64_t free = disk.Free();
    ASSERT_EQ(Save(candidates), 1);
    const std::uint64_t needs = free - disk.Free() + 4 * 4096;
    int failed = 0;
    for (std::uint64_t left = 0; left <= needs; left += 4096) {
        SCOPED_TRACE("free " + std::to_string(left));
        disk.Unfill();
        Restore(pristine);
        ASSERT_TRUE(disk.Fill(left));
        CScopedMessageBoxAnswer answer(IDOK);
        const int saved = Save(candidates);
        EXPECT_EQ(answer.Count(), saved == 1 ? 0 : 1);
        if (saved != 1) {
            ++failed;
            EXPECT_TRUE(NamesAFileAndWhy(answer.Last().text, folder, ENOSPC)) << answer.Last().text;
        }
        disk.Unfill();
        const Files now = Reopened();
        EXPECT_TRUE(now == (saved == 1 ? after : before) || (saved != 1 && now == after)) << "mixed";
    }
    EXPECT_GT(failed, 2);
    // Read-only.
    Restore(pristine);
    ASSERT_TRUE(disk.ReadOnly(true));
    CScopedMessageBoxAnswer answer(IDOK);
    EXPECT_EQ(Save(candidates), 0);
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_TRUE(NamesAFileAndWhy(answer.Last().text, folder, EROFS)) << answer.Last().text;
    EXPECT_EQ(Reopened(), before);
    ASSERT_TRUE(disk.ReadOnly(false));
}

// A new first search whose clearing of the later results cannot be saved
// does not run: told once, the project in memory and on disk as it was.
TEST_F(SecondSearchSaveTest, ANewFirstSearchThatCannotClearTheLaterResultsDoesNotRun)
{
    CZelParam& p = project.m_Param;
    p.m_FirstSearch.m_bUseMotion = 0;
    p.m_FirstSearch.m_Min = CSize(0, 0);
    p.m_FirstSearch.m_Max = CSize(10, 10);
    p.m_FirstSearch.m_Step = 5;
    p.m_bAstrometry = 1;
    project.Update(1);
    project.WriteResult();
    const Files was = StepFiles();
    const CZelResult first = project.m_FirstResult;
    const CZelResult second = project.m_SecondResult;
    CScopedMessageBoxAnswer answer(IDOK);
    {
        const FailingCall failing(FailingCall::Call::kRename, 0, ENOSPC);
        EXPECT_EQ(CFirstSearch(project).Do(nullptr, nullptr, 0), 0);
    }
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_TRUE(NamesAFileAndWhy(answer.Last().text, folder, ENOSPC)) << answer.Last().text;
    EXPECT_EQ(project.m_FirstResult.GetSize(), first.GetSize());
    EXPECT_EQ(project.m_SecondResult.GetSize(), second.GetSize());
    EXPECT_EQ(project.m_Param.m_bSecondSearch, 1);
    EXPECT_EQ(project.m_Param.m_bAstrometry, 1);
    EXPECT_EQ(Reopened(), was);
}

// Another program saving the project (a child process holds its save open):
// a save here is told at once that the project is in use, before anything
// changes; a first search does not run; a rename is refused; an open here
// only reads, and leaves the other program's work alone, which is whole
// once it ends.
TEST_F(SecondSearchSaveTest, AnotherProgramsSaveIsToldBeforeAnythingChanges)
{
    // The child says "r" on ready once it holds its save open, and ends
    // its save when go is written (or closed).
    Pipe ready;
    Pipe go;
    ASSERT_TRUE(ready.Made() && go.Made());
    ChildProcess child = ChildProcess::Fork([&] {
        ready.CloseReadEnd();
        go.CloseWriteEnd();
        const std::unique_ptr<CAtomicGroup> group = CSecondSearch::BeginSave(project);
        project.m_SecondResult.RemoveAll();
        ssf::DeleteCutOuts(project);
        project.m_Param.m_bSecondSearch = 0;
        project.Update(1);
        project.WriteResult();
        project.WriteResultPos();
        char c = 'r';
        (void)!::write(ready.WriteEnd(), &c, 1);
        (void)!::read(go.ReadEnd(), &c, 1);
        return group && CSecondSearch::EndSave(*group) == 1 ? 0 : 1;
    });
    ASSERT_TRUE(child.Started());
    ready.CloseWriteEnd();
    go.CloseReadEnd();
    char c = 0;
    ASSERT_TRUE(ready.ReadByte(c)) << "the child ended before its save was open";
    const Files held = StepFiles();
    {
        CScopedMessageBoxAnswer answer(IDOK);
        EXPECT_EQ(Save({4}), -1);
        ASSERT_EQ(answer.Count(), 1);
        EXPECT_NE(answer.Last().text.find("ほかのプログラムが開いているか保存している"), std::string::npos) << answer.Last().text;
        EXPECT_NE(answer.Last().text.find(folder.string()), std::string::npos) << answer.Last().text;
    }
    {
        CScopedMessageBoxAnswer answer(IDOK);
        const int objects = project.m_SecondResult.GetSize();
        EXPECT_EQ(ssf::ClearLaterResults(project), 0);
        EXPECT_EQ(project.m_SecondResult.GetSize(), objects);
        EXPECT_EQ(answer.Count(), 1);
        EXPECT_EQ(CZelFile::RenameSearch(CString(folder.string()), CString((folder.parent_path() / "OTHER").string())),
                  0);
        EXPECT_EQ(answer.Count(), 2);
        EXPECT_TRUE(fs::exists(folder));
    }
    EXPECT_EQ(Reopened(), held) << "an open while another program saves changed something";
    ASSERT_TRUE(go.WriteByte(c));
    EXPECT_TRUE(ChildProcess::Succeeded(child.Wait()));
    const Files done = Reopened();
    EXPECT_EQ(done.count("result_pos.txt"), 0u);
    EXPECT_EQ(done.count("Temp/DEMO-001.fts"), 0u);
}

// Runs a save in a child that is killed at step k of its commit; whether
// it was killed.
bool KilledSave(int k, const std::function<int()>& save)
{
    ChildProcess child = ChildProcess::Fork([&] {
        CAtomicGroup::SetStepHook([k](int step) {
            if (step == k) {
                ::raise(SIGKILL);
            }
        });
        CScopedMessageBoxAnswer answer(IDOK);
        return save() == 1 ? 0 : 1;
    });
    const std::optional<int> status = child.Wait();
    EXPECT_TRUE(status.has_value()) << "the save did not end";
    return ChildProcess::Killed(status);
}

// A journal that cannot be carried out when the project opens (a rename
// fails, as on a failing disk): told once however often the project is
// opened, naming the file and why; carried out once it can be.
TEST_F(SecondSearchSaveTest, AJournalThatCannotBeCarriedOutIsToldOnceAtTheOpens)
{
    const fs::path pristine = dir.path() / "pristine";
    fs::copy(folder, pristine, fs::copy_options::recursive);
    ASSERT_EQ(Save({3, 7, 9}), 1);
    const Files after = StepFiles();
    Restore(pristine);
    ASSERT_TRUE(KilledSave(1, [this] { return Save({3, 7, 9}); }));
    ASSERT_TRUE(fs::exists(folder / ".replace-journal"));
    CScopedMessageBoxAnswer answer(IDOK);
    {
        const FailingCall failing(FailingCall::Call::kRename, FailingCall::kEvery, EIO);
        for (int i = 0; i < 3; ++i) {
            CZelFile opened;
            EXPECT_EQ(opened.Open(CString((folder / "DEMO.qpx").string())), 1);
        }
    }
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_TRUE(NamesAFileAndWhy(answer.Last().text, folder, EIO)) << answer.Last().text;
    EXPECT_EQ(Reopened(), after);
    EXPECT_EQ(answer.Count(), 1);
}

// A save a kill left at each step of its commit, then the search renamed:
// the save is finished (or, killed before its journal, left undone) before
// the files take the new ID, so every object has its own cut-out under the
// new name and nothing of the old ID is left. A journal that cannot be
// finished stops the rename, told once.
TEST_F(SecondSearchSaveTest, RenamingASearchFinishesTheSaveAKillLeftFirst)
{
    const fs::path pristine = dir.path() / "pristine";
    fs::copy(folder, pristine, fs::copy_options::recursive);
    const fs::path renamed = folder.parent_path() / "NEWID";
    // Every regular file of the renamed folder and Temp, hidden ones too.
    auto collect = [&] {
        Files files;
        for (const fs::path& f : {renamed, renamed / "Temp"}) {
            for (const auto& e : fs::directory_iterator(f)) {
                if (e.is_regular_file()) {
                    files[fs::relative(e.path(), renamed).string()] = TempDir::ReadBytes(e.path().string());
                }
            }
        }
        return files;
    };
    // The files of a state under the new ID: its cut-outs renamed, its
    // project file, result.txt and result_pos.txt as a rename leaves them.
    auto renamedFiles = [&](const Files& of) {
        fs::remove_all(renamed);
        fs::remove_all(folder);
        fs::create_directories(folder / "Temp");
        for (const auto& [name, bytes] : of) {
            if (name.rfind("hidden ", 0) != 0) {
                TempDir::WriteBytes((folder / name).string(), bytes);
            }
        }
        EXPECT_EQ(CZelFile::RenameSearch(CString(folder.string()), CString(renamed.string())), 1);
        return collect();
    };
    const Files beforeRenamed = renamedFiles(before);
    Restore(pristine);
    ASSERT_EQ(Save({3, 7, 9}), 1);
    const Files afterRenamed = renamedFiles(StepFiles());
    int kills = 0;
    for (int k = 0;; ++k) {
        SCOPED_TRACE("killed at step " + std::to_string(k));
        fs::remove_all(renamed);
        Restore(pristine);
        if (!KilledSave(k, [this] { return Save({3, 7, 9}); })) {
            break;
        }
        ++kills;
        CScopedMessageBoxAnswer answer(IDOK);
        ASSERT_EQ(CZelFile::RenameSearch(CString(folder.string()), CString(renamed.string())), 1);
        EXPECT_EQ(answer.Count(), 0);
        EXPECT_TRUE(collect() == (k == 0 ? beforeRenamed : afterRenamed)) << "mixed or leftovers after the rename";
    }
    EXPECT_GT(kills, 5);
    // A journal that cannot be carried out: the rename is refused.
    fs::remove_all(renamed);
    Restore(pristine);
    ASSERT_TRUE(KilledSave(1, [this] { return Save({3, 7, 9}); }));
    CScopedMessageBoxAnswer answer(IDOK);
    {
        const FailingCall failing(FailingCall::Call::kRename, FailingCall::kEvery, EIO);
        EXPECT_EQ(CZelFile::RenameSearch(CString(folder.string()), CString(renamed.string())), 0);
    }
    EXPECT_EQ(answer.Count(), 1);
    EXPECT_TRUE(fs::exists(folder / ".replace-journal"));
    EXPECT_FALSE(fs::exists(renamed));
}

// A project folder and file whose names hold a tab: the project file is
// held back with the other files until the save's end.
TEST_F(SecondSearchSaveTest, AProjectFileNamedWithAControlCharacterIsReplacedWithTheRest)
{
    const fs::path tabbed = dir.path() / "Search" / "DEMO\t";
    fs::create_directories(tabbed / "Temp");
    const fs::path file = tabbed / "DEMO\t.qpx";
    TempDir::WriteBytes(file.string(), TempDir::ReadBytes((folder / "DEMO.qpx").string()));
    CZelFile tab;
    tab.m_Path = CString(file.string());
    tab.Update(0);
    const std::string old = TempDir::ReadBytes(file.string());
    {
        const std::unique_ptr<CAtomicGroup> group = CSecondSearch::BeginSave(tab);
        ASSERT_TRUE(group);
        tab.m_Param.m_Note = "changed";
        EXPECT_EQ(tab.Update(1), 1);
        EXPECT_TRUE(group->Staged(file.string()));
        EXPECT_EQ(TempDir::ReadBytes(file.string()), old);
        EXPECT_EQ(CSecondSearch::EndSave(*group), 1);
    }
    EXPECT_NE(TempDir::ReadBytes(file.string()).find("Note=changed"), std::string::npos);
}

// A run that finds nothing: result_pos.txt of the earlier run goes with its
// objects.
TEST_F(SecondSearchSaveTest, ARunWithoutObjectsLeavesNoEarlierPositions)
{
    ASSERT_TRUE(fs::exists(folder / "result_pos.txt"));
    ASSERT_EQ(Save({}), 1);
    const Files now = StepFiles();
    EXPECT_EQ(now.count("result_pos.txt"), 0u);
    EXPECT_EQ(now.count("Temp/DEMO-001.fts"), 0u);
}

}  // namespace
