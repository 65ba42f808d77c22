// Measures the second search's save as one group on a synthetic field, run
// as the wizard runs it (the chain runner):
//
//   kills      killed at every step of the save's commit, the project then
//              opened by the same path, a relative path from another
//              working folder, a linked search root, after the folder was
//              moved and after it was copied: projects left mixed (neither
//              the earlier run's files nor the new run's), objects without
//              their cut-out, temporaries left; then one complete run after
//              kills spread over the step, and the temporaries it leaves;
//   many       first searches of 1,000+ and 10,000+ candidates (low
//              thresholds), then the second search: objects without their
//              cut-out;
//   planted    journals planted in a project folder (a linked folder
//              inside, ../, an absolute path, another project's files, the
//              project file renamed away or removed, 100 MB, a folder, FIFO
//              or link at the name): files changed outside the folder,
//              whether the project still opens, whether a save still
//              works, how long Open takes; Open with a journal of 30,000
//              entries and a Temp of 30,000 files.
//
//   repeat     the second search run again on the same 9,999 candidates:
//              in the first search's process, in fresh processes, and after
//              a run killed at each step of its save and an open; runs that
//              found other objects.
//
//   pairs      100 pairs of programs saving one project at the same moment,
//              and 20 saves of the real second search beside a program
//              that opens the project without a pause: projects mixed,
//              saves said done whose results are not there, saves refused;
//   full       the second search (the wizard's calls) on a real disk (a
//              tmpfs) filled to each level from full up (a page at a time,
//              or in --levels steps over what its save holds) until it is
//              done, and read-only, for about 10 (full10), 1,000+
//              (full1000) and 9,999 (full9999) candidates: runs said done
//              with work missing, failures told by other than one message,
//              projects mixed once opened again;
//   open       the project opened with the longest journal of removals:
//              time, processor time, memory.
//
//   measure_save_group [kills] [many | many1000 | many10000] [planted] [repeat] [pairs]
//                      [full | full10 | full1000 | full9999] [open] [--timeout S] [--levels N]
//
// A tool, not a test: it takes minutes. It builds against the save of
// either form (a journal naming files relative to the project folder, or
// the earlier one naming them by path) and plants journals of that form.
#include "AtomicGroup.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CReadParam.h"
#include "CRegistry.h"
#include "CSecondSearch.h"
#include "CZelFile.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "KilledStep.h"
#include "ProjectFileBytes.h"
#include "SearchChainRunner.h"
#include "SearchFieldGenerator.h"
#include "SmallDisk.h"
#include "TempDir.h"

#if __has_include("SecondSearchFiles.h")
#include "SecondSearchFiles.h"
#define RELATIVE_JOURNAL 1
#else
#define RELATIVE_JOURNAL 0
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

int g_timeout = 120;
// The fill levels of the full disk, spread over what the save needs.
int g_levels = 40;
// The message boxes this process showed (each is answered as a user who
// agrees).
int g_messages = 0;

using Files = std::map<std::string, std::string>;

std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The second search's files: project file, result.txt, result_pos.txt and
// Temp's visible files but mask.fts.
Files StepFiles(const fs::path& projectFile)
{
    return ProjectFileBytes(projectFile, {"mask.fts"});
}

// Objects result.txt lists whose cut-out Temp lacks.
int MissingCutOuts(const fs::path& projectFile, const std::string& id)
{
    CZelFile p;
    if (!p.Open(CString(projectFile.string()))) {
        return -1;
    }
    p.ReadResult();
    int missing = 0;
    for (int i = 0; i < p.m_SecondResult.GetSize(); ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%03d.fts", id.c_str(), p.m_SecondResult[i].m_Number);
        missing += fs::exists(projectFile.parent_path() / "Temp" / name) ? 0 : 1;
    }
    return missing;
}

// Hidden files of the project folder and Temp (temporaries, journals).
int Hidden(const fs::path& folder)
{
    int n = 0;
    std::error_code ec;
    for (const fs::path& f : {folder, folder / "Temp"}) {
        for (const fs::directory_entry& e : fs::directory_iterator(f, ec)) {
            n += e.path().filename().string()[0] == '.' ? 1 : 0;
        }
    }
    return n;
}

// Every file below folder with its size and first bytes (links not
// followed).
Files Tree(const fs::path& folder)
{
    Files tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = fs::relative(it->path(), folder).string();
        if (it->is_symlink()) {
            tree[name] = "link";
            it.disable_recursion_pending();
        } else if (it->is_regular_file()) {
            tree[name] = std::to_string(it->file_size()) + ":" + Bytes(it->path()).substr(0, 64);
        } else {
            tree[name] = "other";
        }
    }
    return tree;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs f in a child under a watchdog; its exit status, or -1 when it ran
// out of time (killed).
int InChild(const std::function<int()>& f, int seconds)
{
    ChildProcess child = ChildProcess::Fork([&] {
        ::alarm(static_cast<unsigned>(seconds));
        return f();
    });
    const std::optional<int> status = child.Wait(std::chrono::seconds(seconds + 10));
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

struct Chain {
    explicit Chain(const fs::path& root, const std::string& id)
    {
        fixtures::SearchFieldOptions options;
        fixtures::MakeSearchFieldKind("standard", 1, &options);
        chain = std::make_unique<fixtures::SearchChain>(fixtures::MakeSearchField(options), root.string(), id);
    }
    // The chain run to its report (the second search in whole pixels);
    // false, after saying so, when a step failed.
    bool Searched(const char* mode)
    {
        if (chain->RunToFirstSearch() != "" || chain->RunSecondSearchAndReport(0, 0.0) != "") {
            std::printf("%s: the chain failed\n", mode);
            return false;
        }
        return true;
    }
    std::unique_ptr<fixtures::SearchChain> chain;
};

// A chain whose project is the one of projectFile as its files hold it
// (the chain's own goes under scratch); null when it does not open.
std::unique_ptr<fixtures::SearchChain> ChainOn(const fs::path& scratch, const fs::path& projectFile,
                                               const std::string& id)
{
    fixtures::SearchFieldOptions options;
    fixtures::MakeSearchFieldKind("standard", 1, &options);
    auto chain = std::make_unique<fixtures::SearchChain>(fixtures::MakeSearchField(options), scratch.string(), id);
    chain->project.Close();
    if (!chain->project.Open(CString(projectFile.string())) || !chain->project.ReadResult()) {
        return nullptr;
    }
    return chain;
}

// Replaces a folder by a copy of another.
void CopyOver(const fs::path& from, const fs::path& folder)
{
    fs::remove_all(folder);
    fs::copy(from, folder, fs::copy_options::recursive);
}

// --- kills ------------------------------------------------------------------------------

void MeasureKills(const fs::path& base)
{
    const std::string id = "KIL";
    Chain c(base / "root", id);
    fixtures::SearchChain& chain = *c.chain;
    if (!c.Searched("kills")) {
        return;
    }
    const fs::path projectFile = chain.ProjectPath();
    const fs::path folder = projectFile.parent_path();
    const Files before = StepFiles(projectFile);
    const fs::path pristine = base / "pristine";
    fs::copy(folder, pristine, fs::copy_options::recursive);
    auto restore = [&] { CopyOver(pristine, folder); };
    // The new run: sub-pixel, from the first half of the candidates.
    chain.SecondSearchPage(1);
    const int keep = std::max(1, chain.project.m_FirstResult.GetSize() / 2);
    while (chain.project.m_FirstResult.GetSize() > keep) {
        chain.project.m_FirstResult.RemoveAt(chain.project.m_FirstResult.GetSize() - 1);
    }
    auto run = [&](int killAt, std::chrono::microseconds delay) {
        return fixtures::RunKilledSecondSearch(chain, killAt, delay);
    };
    const auto started = std::chrono::steady_clock::now();
    run(-1, std::chrono::microseconds(0));
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const Files after = StepFiles(projectFile);

    const fs::path cwd = fs::current_path();
    const std::string file = projectFile.filename().string();
    struct Way {
        const char* name;
        std::function<std::string()> reach;
    };
    const std::vector<Way> ways = {
        {"same path", [&] { return projectFile.string(); }},
        {"relative path from another folder",
         [&] {
             fs::current_path(base);
             return fs::relative(projectFile, base).string();
         }},
        {"linked search root",
         [&] {
             fs::create_directory_symlink(base / "root", base / "linked");
             return (base / "linked" / fs::relative(projectFile, base / "root")).string();
         }},
        {"moved folder",
         [&] {
             fs::rename(folder, base / "moved");
             return (base / "moved" / file).string();
         }},
        {"copied folder",
         [&] {
             fs::copy(folder, base / "copied", fs::copy_options::recursive);
             fs::remove_all(folder);
             return (base / "copied" / file).string();
         }},
    };
    std::map<std::string, std::array<int, 4>> tally;  // cases, mixed, missing cut-outs, temporaries left
    const fs::path killed = base / "killed";
    int steps = 0;
    for (int k = 0;; ++k) {
        restore();
        const int status = run(k, std::chrono::microseconds(0));
        if (WIFEXITED(status)) {
            steps = k;
            break;
        }
        CopyOver(folder, killed);
        for (const Way& way : ways) {
            CopyOver(killed, folder);
            const std::string path = way.reach();
            {
                CScopedMessageBoxAnswer answer(IDOK);
                CZelFile back;
                back.Open(CString(path));
            }
            const fs::path now = fs::canonical(fs::absolute(path));
            fs::current_path(cwd);
            const Files left = StepFiles(now);
            std::array<int, 4>& t = tally[way.name];
            t[0] += 1;
            t[1] += left == before || left == after ? 0 : 1;
            t[2] += MissingCutOuts(now, id) != 0 ? 1 : 0;
            t[3] += Hidden(now.parent_path());
            fs::remove_all(base / "linked");
            if (now.parent_path() != folder) {
                fs::remove_all(now.parent_path());
            }
        }
    }
    std::printf("kills: %d commit steps (kills at 0..%d)\n", steps, steps - 1);
    for (const Way& way : ways) {
        const std::array<int, 4>& t = tally[way.name];
        std::printf("kills: %-34s %2d cases, %d mixed, %d with objects missing cut-outs, %d temporaries left\n",
                    way.name, t[0], t[1], t[2], t[3]);
    }
    // Kills spread over the step, then a complete run in the same folder.
    restore();
    int killedRuns = 0;
    for (int i = 0; i < 3; ++i) {
        killedRuns += WIFSIGNALED(run(-1, std::chrono::microseconds(took.count() * (2 * i + 3) / 8))) ? 1 : 0;
    }
    // And twice just before the journal is written, all files staged.
    for (int i = 0; i < 2; ++i) {
        killedRuns += WIFSIGNALED(run(0, std::chrono::microseconds(0))) ? 1 : 0;
    }
    const int hiddenAfterKills = Hidden(folder);
    const int status = run(-1, std::chrono::microseconds(0));
    std::printf("kills: %d runs killed within the step left %d hidden files; a complete run (%s) after them left %d\n",
                killedRuns, hiddenAfterKills, WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "ok" : "failed",
                Hidden(folder));
}

// --- many candidates ----------------------------------------------------------------------

void MeasureMany(const fs::path& base, const std::vector<int>& runs)
{
    for (const int threshold : runs) {
        const fs::path root = base / ("many" + std::to_string(threshold));
        const int code = InChild(
            [&] {
                const std::string id = "MNY";
                Chain c(root, id);
                fixtures::SearchChain& chain = *c.chain;
                if (chain.RunToFirstSearch() != "") {
                    return 2;
                }
                CZelFirstSearch& fs = chain.project.m_Param.m_FirstSearch;
                fs.m_RejectScope = threshold == 0 ? 1 : 3;
                fs.m_Threshold = threshold == 0 ? 1 : static_cast<int>(fs.m_Threshold * 0.38);
                chain.DoFirstSearchStep();
                const int candidates = chain.project.m_FirstResult.GetSize();
                chain.SecondSearchPage(0);
                const auto started = std::chrono::steady_clock::now();
                chain.DoSecondSearchStep();
                const int objects = chain.project.m_SecondResult.GetSize();
                const int missing = MissingCutOuts(chain.ProjectPath(), id);
                std::printf("many: threshold %d: %d candidates, second search %.0f s, %d objects, %d without their "
                            "cut-out, %d hidden files left\n",
                            fs.m_Threshold, candidates, Seconds(started), objects, missing,
                            Hidden(fs::path(chain.ProjectPath()).parent_path()));
                std::fflush(stdout);
                return 0;
            },
            3600);
        if (code != 0) {
            std::printf("many: run %d ended with %d\n", threshold, code);
        }
        fs::remove_all(root);
    }
}

// --- the same candidates searched again -----------------------------------------------------

// The objects result.txt lists, one line each (number, shift, position,
// peak, extent, condensation, count as written).
std::string ObjectLines(const fs::path& projectFile)
{
    CZelFile p;
    if (!p.Open(CString(projectFile.string()))) {
        return "cannot open";
    }
    p.ReadResult();
    std::string lines;
    for (int i = 0; i < p.m_SecondResult.GetSize(); ++i) {
        const CZelSearchResultItem& r = p.m_SecondResult[i];
        char line[160];
        std::snprintf(line, sizeof line, "%d: shift (%.1f, %.1f) pos (%.1f, %.1f) peak %d extent %.2f count %d\n",
                      r.m_Number, r.m_Shift.fcx, r.m_Shift.fcy, r.m_Pos.fx, r.m_Pos.fy, r.m_Peak, r.m_Extent,
                      r.m_Count);
        lines += line;
    }
    return lines;
}

// The second search run again on the same 9,999 candidates: right after
// the first search in its process, in a fresh process, and in a fresh
// process after a run killed at each step of its save and the project
// opened again. The objects must be the same each time.
void MeasureRepeat(const fs::path& base)
{
    const fs::path root = base / "repeat";
    const std::string id = "REP";
    const fs::path projectFile = root / "Search" / id / (id + ".qpx");
    const fs::path folder = projectFile.parent_path();
    const fs::path pristine = base / "repeat-pristine";
    const fs::path objectsFile = base / "repeat-objects";
    auto save = [&](const std::string& text) {
        std::ofstream(objectsFile, std::ios::binary) << text;
    };
    auto restore = [&] { CopyOver(pristine, folder); };
    // The second search as the wizard runs it on the project as the files
    // hold it, in this (fresh) process.
    auto again = [&](int killAt) {
        return InChild(
            [&] {
                const std::unique_ptr<fixtures::SearchChain> chain = ChainOn(base / "scratch", projectFile, id);
                if (!chain) {
                    return 2;
                }
                if (killAt >= 0) {
                    std::exit(WIFEXITED(fixtures::RunKilledSecondSearch(*chain, killAt, std::chrono::microseconds(0)))
                                  ? 3
                                  : 4);
                }
                chain->DoSecondSearchStep();
                save(ObjectLines(projectFile));
                return 0;
            },
            g_timeout * 30);
    };
    std::string first;
    const auto started = std::chrono::steady_clock::now();
    const int code = InChild(
        [&] {
            Chain c(root, id);
            fixtures::SearchChain& chain = *c.chain;
            if (chain.RunToFirstSearch() != "") {
                return 2;
            }
            CZelFirstSearch& fs = chain.project.m_Param.m_FirstSearch;
            fs.m_RejectScope = 1;
            fs.m_Threshold = 1;
            chain.DoFirstSearchStep();
            std::printf("repeat: %d candidates\n", chain.project.m_FirstResult.GetSize());
            std::fflush(stdout);
            // The page's values are the project's before any run.
            chain.SecondSearchPage(0);
            chain.project.Update(1);
            fs::copy(folder, pristine, fs::copy_options::recursive);
            chain.DoSecondSearchStep();
            save(ObjectLines(projectFile));
            return 0;
        },
        g_timeout * 60);
    if (code != 0) {
        std::printf("repeat: the chain ended with %d\n", code);
        return;
    }
    first = Bytes(objectsFile);
    const auto count = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    // The first line where two runs' objects part.
    const auto parting = [](const std::string& a, const std::string& b) {
        std::size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at]) {
            ++at;
        }
        const std::size_t from = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
        return a.substr(from, a.find('\n', from) - from) + " | " + b.substr(from, b.find('\n', from) - from);
    };
    std::printf("repeat: after the first search, in its process (%.0f s): %ld objects\n", Seconds(started),
                static_cast<long>(count(first)));
    int differ = 0;
    int runs = 0;
    for (int i = 0; i < 2; ++i) {
        restore();
        if (again(-1) != 0) {
            std::printf("repeat: a fresh run failed\n");
            continue;
        }
        const std::string text = Bytes(objectsFile);
        ++runs;
        differ += text == first ? 0 : 1;
        if (text != first) {
            std::printf("repeat: a fresh process found %ld objects, from: %s\n", static_cast<long>(count(text)),
                        parting(first, text).c_str());
        }
    }
    // Killed before the journal, at its first entries and further on.
    for (const int k : {0, 1, 2, 3, 10, 100, 1000}) {
        restore();
        const int killed = again(k);
        if (killed != 4) {
            break;
        }
        if (again(-1) != 0) {
            std::printf("repeat: the run after a kill at step %d failed\n", k);
            continue;
        }
        const std::string text = Bytes(objectsFile);
        ++runs;
        differ += text == first ? 0 : 1;
        if (text != first) {
            std::printf("repeat: after a kill at step %d of the save and an open, %ld objects, from: %s\n", k,
                        static_cast<long>(count(text)), parting(first, text).c_str());
        }
    }
    std::printf("repeat: %d runs again on the same candidates, %d with other objects\n", runs, differ);
    fs::remove_all(root);
}

#if RELATIVE_JOURNAL
// --- two programs on one project -------------------------------------------------------------

double MonotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A save of the second search's files made as the step makes it, marked
// with tag: the earlier cut-outs go, n cut-outs whose first value is
// tag * 1000 + their number are written (the image writer) and numbered,
// then result_pos.txt, the project file (its note "tag N") and result.txt
// (the objects' peaks tag * 1000 + number). 0 when the save said done, 1
// when it said it was not (refused or failed), 3 when the project did not
// open. *begun (when given) is when the save took the project: saves that
// take it one after another commit in that order.
int TaggedSave(const fs::path& projectFile, int tag, int n, double* begun = nullptr)
{
    CZelFile p;
    if (!p.Open(CString(projectFile.string()))) {
        return 3;
    }
    p.ReadResult();
    const std::unique_ptr<CAtomicGroup> group = CSecondSearch::BeginSave(p);
    if (!group) {
        return 1;
    }
    if (begun) {
        *begun = MonotonicSeconds();
    }
    const std::string id = p.m_Param.m_ID.str();
    second_search_files::DeleteCutOuts(p);
    p.m_SecondResult.RemoveAll();
    for (int i = 1; i <= n; ++i) {
        COmbImage cut(-32, 16, 16, 1, 1.0, 0.0, 1, nullptr, nullptr);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                cut.SetPixelGrayRaw(x, y, static_cast<float>(tag * 1000 + i), 0);
            }
        }
        const CString path = ZelJoinPath(p.GetTempPathName(), CString(second_search_files::CutOutName(id, 10 * i, true)));
        if (COmbImageIO::WriteImageFile(&cut, path, 0)) {
            CZelSearchResultItem item;
            item.m_Number = 10 * i;
            item.m_Shift = CfSize(3.0 + i, -2.0);
            item.m_Pos = CfPoint(20.0 + i, 30.0);
            item.m_Peak = tag * 1000 + i;
            p.m_SecondResult.Add(item);
        }
    }
    CSecondSearch::NumberCutOuts(p);
    p.WriteResultPos();
    p.m_Param.m_Note.Format("tag %d", tag);
    p.Update(1);
    p.WriteResult();
    return CSecondSearch::EndSave(*group) ? 0 : 1;
}

// Whose the project's files are once it is opened again: the tag every
// one names; -1 when they name different saves or an object lacks its own
// cut-out (mixed), -2 when temporaries or a journal are left.
int Owner(const fs::path& projectFile)
{
    CZelFile p;
    if (!p.Open(CString(projectFile.string()))) {
        return -1;
    }
    p.ReadResult();
    if (Hidden(projectFile.parent_path()) != 0) {
        return -2;
    }
    const int tag = std::atoi(p.m_Param.m_Note.str().c_str() + 4);
    bool whole = p.m_Param.m_Note.str().rfind("tag ", 0) == 0;
    const std::string id = p.m_Param.m_ID.str();
    for (int i = 0; i < p.m_SecondResult.GetSize(); ++i) {
        const CZelSearchResultItem& r = p.m_SecondResult[i];
        whole = whole && r.m_Peak / 1000 == tag;
        const CString path = ZelJoinPath(p.GetTempPathName(), CString(second_search_files::CutOutName(id, r.m_Number, false)));
        COmbImage cut;
        CReadParam param;
        param.SetFileTypeDefaulted(path);
        int level = 0;
        whole = whole && fs::exists(path.str()) && COmbImageIO::ReadFile(&cut, path, &param, -32, &level) &&
                static_cast<int>(cut.GetPixelGrayRaw(0, 0, 0)) == r.m_Peak;
    }
    // One section of result_pos.txt per object.
    const std::string pos = fs::exists(projectFile.parent_path() / "result_pos.txt")
                                ? Bytes(projectFile.parent_path() / "result_pos.txt")
                                : std::string();
    std::size_t sections = 0;
    for (std::size_t at = pos.find("[" + id + "-"); at != std::string::npos; at = pos.find("[" + id + "-", at + 1)) {
        ++sections;
    }
    whole = whole && sections == static_cast<std::size_t>(p.m_SecondResult.GetSize());
    return whole ? tag : -1;
}

// Pairs of programs saving one project at once, each started at the same
// moment, and saves of the real second search beside a program that opens
// the project over and over: projects left mixed, saves said done whose
// results are not there (and no save said done after them), saves said
// failed or refused.
void MeasurePairs(const fs::path& base, int pairs)
{
    const std::string id = "PAI";
    Chain c(base / "pairs", id);
    fixtures::SearchChain& chain = *c.chain;
    if (!c.Searched("pairs")) {
        return;
    }
    const fs::path projectFile = chain.ProjectPath();
    const fs::path folder = projectFile.parent_path();
    if (TaggedSave(projectFile, 0, 3) != 0 || Owner(projectFile) != 0) {
        std::printf("pairs: the first save failed\n");
        return;
    }
    const fs::path pristine = base / "pairs-pristine";
    fs::copy(folder, pristine, fs::copy_options::recursive);
    const fs::path times = base / "pairs-times";
    int mixed = 0;
    int notThere = 0;
    int refused = 0;
    int bothDone = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int k = 0; k < pairs; ++k) {
        CopyOver(pristine, folder);
        Pipe go;
        if (!go.Made()) {
            return;
        }
        std::vector<ChildProcess> children;
        for (int who = 0; who < 2; ++who) {
            children.push_back(ChildProcess::Fork([&] {
                go.CloseWriteEnd();
                char c = 0;
                (void)!::read(go.ReadEnd(), &c, 1);
                const int tag = 2 * k + 1 + who;
                // Differently many objects, so that a mix shows.
                double begun = 0.0;
                const int code = TaggedSave(projectFile, tag, who == 0 ? 4 : 7, &begun);
                std::ofstream(times.string() + std::to_string(who)) << std::to_string(begun);
                return code;
            }));
        }
        go.CloseReadEnd();
        go.CloseWriteEnd();  // both start now
        int code[2] = {-1, -1};
        for (int who = 0; who < 2; ++who) {
            const std::optional<int> status = children[static_cast<size_t>(who)].Wait();
            code[who] = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
        }
        const double begun[2] = {std::atof(Bytes(times.string() + "0").c_str()),
                                 std::atof(Bytes(times.string() + "1").c_str())};
        const int owner = Owner(projectFile);
        refused += (code[0] != 0) + (code[1] != 0);
        bothDone += code[0] == 0 && code[1] == 0 ? 1 : 0;
        if (owner < 0) {
            ++mixed;
            continue;
        }
        // The save that took the project last and said done must be what
        // it holds.
        int expected = 0;
        double last = -1.0;
        for (int who = 0; who < 2; ++who) {
            if (code[who] == 0 && begun[who] > last) {
                last = begun[who];
                expected = 2 * k + 1 + who;
            }
        }
        notThere += owner == expected ? 0 : 1;
    }
    std::printf("pairs: %d pairs of saves at once (%.0f s): %d projects mixed, %d saves said done whose results are "
                "not there, %d saves said failed or refused, %d pairs both done\n",
                pairs, Seconds(started), mixed, notThere, refused, bothDone);

    // The real second search saved again and again while another program
    // opens the project (as selecting it in a list does) without a pause.
    std::fprintf(stderr, "pairs: saves beside opens\n");
    const fs::path stop = base / "pairs-stop";
    ChildProcess opener = ChildProcess::Fork([&] {
        long opens = 0;
        while (!fs::exists(stop)) {
            CZelFile p;
            p.Open(CString(projectFile.string()));
            p.ReadResult();
            ++opens;
        }
        std::ofstream(stop) << opens;
        return 0;
    });
    int runs = 0;
    int runMixed = 0;
    int runNotThere = 0;
    int runFailed = 0;
    for (int i = 0; i < 20; ++i) {
        chain.SecondSearchPage(i % 2);
        std::fprintf(stderr, "pairs: the page's values of run %d\n", i);
        chain.project.Update(1);
        std::fprintf(stderr, "pairs: run %d\n", i);
        const int status = fixtures::RunKilledSecondSearch(chain, -1, std::chrono::microseconds(0));
        const bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ++runs;
        runFailed += done ? 0 : 1;
        // Whole: every object of result.txt with its cut-out and its
        // section; done: the run's precision is the project's.
        CZelFile p;
        p.Open(CString(projectFile.string()));
        p.ReadResult();
        const bool whole = MissingCutOuts(projectFile, id) == 0 && Hidden(folder) == 0;
        runMixed += whole ? 0 : 1;
        runNotThere += done && p.m_Param.m_SecondSearch.m_bHighPrec != i % 2 ? 1 : 0;
        chain.project.Close();
        chain.project.Open(CString(projectFile.string()));
        chain.project.ReadResult();
    }
    std::ofstream(stop) << "";
    opener.Wait();
    std::printf("pairs: %d second searches saved beside %s opens of the project: %d left it mixed, %d said done "
                "whose results are not there, %d said failed\n",
                runs, Bytes(stop).c_str(), runMixed, runNotThere, runFailed);
}

// --- full and read-only disks ---------------------------------------------------------------------

// The second search of the chain (the wizard's calls) on a real disk filled
// to every level from full up (a page at a time, or in --levels steps over
// what its save holds) until it is done, and on the disk read-only,
// for first searches of about 10, 1,000+ and 9,999 candidates: runs said
// done with work missing, runs said failed with other than one message,
// projects mixed once opened again.
void MeasureFull(const fs::path& base, const std::vector<int>& kinds, int levels)
{
    for (const int kind : kinds) {
        SmallDisk disk(kind == 2 ? (512ull << 20) : (160ull << 20));
        if (!disk.Mounted()) {
            std::printf("full: %s\n", disk.Why().c_str());
            return;
        }
        const std::string id = "FUL";
        const fs::path root = disk.path() / "root";
        const fs::path projectFile = root / "Search" / id / (id + ".qpx");
        const fs::path folder = projectFile.parent_path();
        const fs::path pristine = base / "full-pristine";
        fs::remove_all(pristine);
        int candidates = 0;
        const int made = InChild(
            [&] {
                Chain c(root, id);
                fixtures::SearchChain& chain = *c.chain;
                if (chain.RunToFirstSearch() != "" || chain.RunSecondSearchAndReport(0, 0.0) != "") {
                    return 2;
                }
                if (kind > 0) {
                    CZelFirstSearch& fs = chain.project.m_Param.m_FirstSearch;
                    fs.m_RejectScope = kind == 2 ? 1 : 3;
                    fs.m_Threshold = kind == 2 ? 1 : static_cast<int>(fs.m_Threshold * 0.38);
                    chain.DoFirstSearchStep();
                    chain.DoSecondSearchStep();
                }
                chain.SecondSearchPage(1);  // the run measured: sub-pixel
                chain.project.Update(1);
                std::ofstream((base / "full-candidates").string()) << chain.project.m_FirstResult.GetSize();
                return 0;
            },
            g_timeout * 60);
        if (made != 0) {
            std::printf("full: the chain failed (%d)\n", made);
            continue;
        }
        candidates = std::atoi(Bytes(base / "full-candidates").c_str());
        fs::copy(folder, pristine, fs::copy_options::recursive);
        const Files before = StepFiles(projectFile);
        auto restore = [&] { CopyOver(pristine, folder); };
        // One run of the step in a child; its messages and whether it said
        // done.
        const fs::path messages = base / "full-messages";
        auto run = [&](bool* done) {
            const int code = InChild(
                [&] {
                    const std::unique_ptr<fixtures::SearchChain> chain = ChainOn(base / "scratch", projectFile, id);
                    if (!chain) {
                        return 3;
                    }
                    g_messages = 0;
                    const int ok = chain->DoSecondSearchStep();
                    std::ofstream(messages) << g_messages;
                    return ok ? 0 : 1;
                },
                g_timeout * 30);
            *done = code == 0;
            return std::atoi(Bytes(messages).c_str());
        };
        bool done = false;
        const auto started = std::chrono::steady_clock::now();
        run(&done);
        const double took = Seconds(started);
        const Files after = StepFiles(projectFile);
        // What the save holds at once: its new files beside the old ones
        // (whole pages each), and the journal.
        std::uint64_t needs = 16384;
        for (const auto& [name, bytes] : after) {
            needs += (bytes.size() + 4095) / 4096 * 4096;
        }
        int saidDoneMissing = 0;
        int notOneMessage = 0;
        int mixed = 0;
        int failed = 0;
        int tried = 0;
        // From a full disk up, a page at a time or in --levels steps over
        // what the save holds, until two runs in a row are done.
        const std::uint64_t step = std::max<std::uint64_t>(4096, needs / static_cast<std::uint64_t>(levels) / 4096 * 4096);
        int doneInARow = 0;
        for (std::uint64_t left = 0; left <= needs && doneInARow < 2; left += step) {
            restore();
            disk.Unfill();
            disk.Fill(left);
            const int shown = run(&done);
            disk.Unfill();
            ++tried;
            const Files now = StepFiles(projectFile);
            {
                CZelFile reopened;
                reopened.Open(CString(projectFile.string()));
            }
            const Files reopened = StepFiles(projectFile);
            doneInARow = done ? doneInARow + 1 : 0;
            if (done) {
                saidDoneMissing += now == after && MissingCutOuts(projectFile, id) == 0 ? 0 : 1;
            } else {
                ++failed;
                notOneMessage += shown == 1 ? 0 : 1;
            }
            mixed += reopened == before || reopened == after ? 0 : 1;
        }
        // Read-only.
        restore();
        disk.ReadOnly(true);
        const int shown = run(&done);
        disk.ReadOnly(false);
        const Files reopened = StepFiles(projectFile);
        std::printf("full: %d candidates (a run %.0f s, its save %.0f KiB): %d fill levels, %d said failed, %d said "
                    "done with work missing, %d failures with other than one message, %d projects mixed; "
                    "read-only: %s, %d messages, project %s\n",
                    candidates, took, needs / 1024.0, tried, failed, saidDoneMissing, notOneMessage, mixed,
                    done ? "said done" : "said failed", shown, reopened == before ? "the earlier one" : "changed");
        std::fflush(stdout);
        fs::remove_all(root);
    }
}

#endif  // RELATIVE_JOURNAL

// --- opening with the longest journal ----------------------------------------------------------------

// A journal of the most removals the bound takes (16 MiB of cut-outs that
// are not there), carried out by the project's open: its time, processor
// time and the memory it took, three times.
void MeasureOpen(const fs::path& base)
{
    const fs::path folder = base / "open" / "Search" / "OPN";
    fs::create_directories(folder / "Temp");
    const std::string projectFile = (folder / "OPN.qpx").string();
    {
        CZelFile p;
        p.New(CString(projectFile), "OPN", "");
    }
    std::string bytes = "VRK-REPLACE-GROUP 2\n";
    int entries = 0;
    while (bytes.size() < (std::size_t(16) << 20) - 64) {
        bytes += "D";
        bytes += '\0';
        bytes += "Temp/OPN-" + std::to_string(1000 + entries++) + ".fts";
        bytes += '\0';
    }
    bytes += "E";
    bytes += '\0';
    for (int i = 0; i < 3; ++i) {
        std::ofstream(folder / ".replace-journal", std::ios::binary) << bytes;
        const fs::path out = base / "open-figures";
        InChild(
            [&] {
                rusage before {};
                ::getrusage(RUSAGE_SELF, &before);
                const auto started = std::chrono::steady_clock::now();
                CZelFile p;
                const int opened = p.Open(CString(projectFile));
                const double wall = Seconds(started);
                rusage after {};
                ::getrusage(RUSAGE_SELF, &after);
                const double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                                   (after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                                   1e-6 * ((after.ru_utime.tv_usec - before.ru_utime.tv_usec) +
                                           (after.ru_stime.tv_usec - before.ru_stime.tv_usec));
                double load = 0.0;
                std::ifstream("/proc/loadavg") >> load;
                std::printf("open: a journal of %d removals (%zu bytes): opened %d in %.3f s, processor %.3f s, peak "
                            "memory %ld MB more than before it, journal %s; load %.1f\n",
                            entries, bytes.size(), opened, wall, cpu, (after.ru_maxrss - before.ru_maxrss) / 1024,
                            fs::exists(folder / ".replace-journal") ? "left" : "carried out", load);
                std::fflush(stdout);
                return 0;
            },
            g_timeout);
    }
}

// --- planted journals ---------------------------------------------------------------------

struct Entry {
    char kind;  // 'R' or 'D'
    std::string temp;
    std::string target;  // relative to the project folder, or absolute
};

// A journal of the form this build reads.
std::string JournalBytes(const fs::path& folder, const std::vector<Entry>& entries)
{
    std::string bytes = RELATIVE_JOURNAL ? "VRK-REPLACE-GROUP 2\n" : "VRK-REPLACE-GROUP 1\n";
    auto name = [&](const std::string& n) {
        if (RELATIVE_JOURNAL || n.empty() || n[0] == '/') {
            return n;
        }
        return (folder / n).string();
    };
    for (const Entry& e : entries) {
        bytes += e.kind;
        bytes += '\0';
        if (e.kind == 'R') {
            bytes += name(e.temp);
            bytes += '\0';
        }
        bytes += name(e.target);
        bytes += '\0';
    }
    bytes += "E";
    bytes += '\0';
    return bytes;
}

void MeasurePlanted(const fs::path& base)
{
    const std::string id = "PLT";
    const fs::path root = base / "plant";
    const fs::path folder = root / "Search" / id;
    const fs::path file = folder / (id + ".qpx");
    const fs::path outside = base / "outside";
    const fs::path other = root / "Search" / "OTHER";
    auto reset = [&] {
        fs::remove_all(root);
        fs::remove_all(outside);
        fs::create_directories(folder / "Temp");
        fs::create_directories(other);
        fs::create_directories(outside);
        CZelFile p;
        p.New(CString(file.string()), CString(id), "");
        TempDir::WriteBytes((folder / "result.txt").string(), "[FirstSearch]\r\nCount=0\r\n");
        TempDir::WriteBytes((folder / "Temp" / (id + "-001.fts")).string(), "cut-out");
        TempDir::WriteBytes((other / "result.txt").string(), "other's");
        TempDir::WriteBytes((outside / "victim").string(), "outside");
        TempDir::WriteBytes((outside / (id + "-001.fts")).string(), "outside cut-out");
        TempDir::WriteBytes((outside / ("." + id + "-002.fts.tmp-AAAAAA")).string(), "outside temporary");
    };
    const std::string journal = (folder / ".replace-journal").string();
    auto write = [&](const std::vector<Entry>& entries) { TempDir::WriteBytes(journal, JournalBytes(folder, entries)); };
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const std::vector<Case> cases = {
        {"linked folder inside (Temp)",
         [&] {
             fs::remove_all(folder / "Temp");
             fs::create_directory_symlink(outside, folder / "Temp");
             write({{'D', "", "Temp/victim"},
                    {'R', "Temp/." + id + "-002.fts.tmp-AAAAAA", "Temp/" + id + "-002.fts"},
                    {'R', id + ".qpx", "Temp/moved.qpx"}});
         }},
        {"../", [&] { write({{'D', "", "../../../outside/victim"}}); }},
        {"absolute", [&] { write({{'D', "", (outside / "victim").string()}}); }},
        {"another project's files", [&] { write({{'D', "", "../OTHER/result.txt"}}); }},
        {"project file renamed away", [&] { write({{'R', id + ".qpx", "Temp/" + id + "-009.fts"}}); }},
        {"project file removed", [&] { write({{'D', "", id + ".qpx"}}); }},
        {"100 MB journal",
         [&] {
             std::vector<Entry> entries;
             const std::string one = JournalBytes(folder, {{'D', "", "result_pos.txt"}});
             const std::size_t count = (100u << 20) / (one.size() - 22) + 1;
             entries.reserve(count);
             for (std::size_t i = 0; i < count; ++i) {
                 entries.push_back({'D', "", "result_pos.txt"});
             }
             write(entries);
         }},
        {"folder at the name", [&] { fs::create_directory(journal); }},
        {"FIFO at the name", [&] { ::mkfifo(journal.c_str(), 0600); }},
        {"link at the name", [&] {
             TempDir::WriteBytes((outside / "journal").string(), JournalBytes(folder, {{'D', "", "Temp/" + id + "-001.fts"}}));
             fs::create_symlink(outside / "journal", journal);
         }},
    };
    for (const Case& c : cases) {
        reset();
        c.plant();
        const Files outsideBefore = Tree(outside);
        const Files otherBefore = Tree(other);
        // In a child: an Open that never ends, or one that takes all the
        // memory, must not end the measurement.
        const int code = InChild(
            [&] {
                CScopedMessageBoxAnswer answer(IDOK);
                const auto started = std::chrono::steady_clock::now();
                CZelFile p;
                const int opened = p.Open(CString(file.string()));
                const double took = Seconds(started);
                // A save of the group afterwards.
                int saved = 0;
                if (opened) {
                    const std::unique_ptr<CAtomicGroup> group = CSecondSearch::BeginSave(p);
                    p.m_Param.m_Note = "saved";
                    p.Update(1);
                    p.WriteResult();
                    saved = CSecondSearch::EndSave(*group);
                }
                std::printf("planted: %-30s Open %.3f s, opened %d (valid %d), %d message(s), save after it %s",
                            c.name, took, opened, opened ? p.m_Param.IsValidFile() : 0, answer.Count(),
                            saved ? "ok" : "FAILED");
                std::fflush(stdout);
                return 0;
            },
            g_timeout);
        if (code != 0) {
            std::printf("planted: %-30s Open did not end within %d s", c.name, g_timeout);
        }
        int changed = 0;
        const Files outsideAfter = Tree(outside);
        std::set<std::string> names;
        for (const auto& [n, v] : outsideBefore) {
            names.insert(n);
        }
        for (const auto& [n, v] : outsideAfter) {
            names.insert(n);
        }
        for (const std::string& n : names) {
            const auto a = outsideBefore.find(n);
            const auto b = outsideAfter.find(n);
            changed += a == outsideBefore.end() || b == outsideAfter.end() || a->second != b->second ? 1 : 0;
        }
        changed += Tree(other) != otherBefore ? 1 : 0;
        std::printf(", %d change(s) outside, project file %s\n", changed,
                    fs::is_regular_file(fs::symlink_status(file)) ? "there" : "GONE");
    }
    // Open's cost with a journal of 30,000 renames and a Temp of 30,000
    // files.
    reset();
    std::vector<Entry> entries;
    for (int i = 1; i <= 30000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "~%s-%03d.fts", id.c_str(), i);
        const std::string temp = "Temp/." + std::string(name) + ".tmp-AAAAAA";
        TempDir::WriteBytes((folder / temp).string(), "x");
        entries.push_back({'R', temp, "Temp/" + std::string(name)});
    }
    write(entries);
    const int code = InChild(
        [&] {
            CScopedMessageBoxAnswer answer(IDOK);
            const auto started = std::chrono::steady_clock::now();
            CZelFile p;
            p.Open(CString(file.string()));
            std::printf("planted: journal of 30,000 renames into a Temp of 30,000 files: Open %.2f s, %d message(s)",
                        Seconds(started), answer.Count());
            std::fflush(stdout);
            return 0;
        },
        g_timeout);
    if (code != 0) {
        std::printf("planted: journal of 30,000 renames into a Temp of 30,000 files: Open did not end within %d s",
                    g_timeout);
    }
    int renamed = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(folder / "Temp")) {
        renamed += e.path().filename().string()[0] == '~' ? 1 : 0;
    }
    std::printf(", %d carried out\n", renamed);
    // And once more, opened again with the Temp of 30,000 files and no
    // journal.
    const auto started = std::chrono::steady_clock::now();
    CZelFile p;
    p.Open(CString(file.string()));
    std::printf("planted: the next Open with 30,000 files in Temp: %.3f s\n", Seconds(started));
}

}  // namespace

int main(int argc, char** argv)
{
    std::set<std::string> what;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            g_timeout = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--levels") == 0 && i + 1 < argc) {
            g_levels = std::atoi(argv[++i]);
        } else {
            what.insert(argv[i]);
        }
    }
    if (what.empty()) {
        what = {"kills", "many", "planted"};
    }
    const TempDir dir;
    CRegistry::SetConfigFolder(dir.file("config").c_str());
    SetAppName("Varkolin");
    SetMessageBoxHandler([](const MessageBoxRequest& r) {
        ++g_messages;
        std::fprintf(stderr, "message: %s\n", r.text.c_str());
        return DefaultMessageBoxAnswer(r.type);
    });
    std::printf("journal form: %s\n", RELATIVE_JOURNAL ? "relative names" : "paths");
    if (what.count("kills")) {
        MeasureKills(dir.path());
    }
    if (what.count("many") || what.count("many1000") || what.count("many10000")) {
        std::vector<int> runs;
        if (what.count("many") || what.count("many10000")) {
            runs.push_back(0);
        }
        if (what.count("many") || what.count("many1000")) {
            runs.push_back(1);
        }
        MeasureMany(dir.path(), runs);
    }
    if (what.count("planted")) {
        MeasurePlanted(dir.path());
    }
    if (what.count("repeat")) {
        MeasureRepeat(dir.path());
    }
#if RELATIVE_JOURNAL
    if (what.count("pairs")) {
        MeasurePairs(dir.path(), 100);
    }
    if (what.count("full") || what.count("full10") || what.count("full1000") || what.count("full9999")) {
        std::vector<int> kinds;
        for (int k = 0; k < 3; ++k) {
            const char* names[] = {"full10", "full1000", "full9999"};
            if (what.count("full") || what.count(names[k])) {
                kinds.push_back(k);
            }
        }
        MeasureFull(dir.path(), kinds, g_levels);
    }
#endif
    if (what.count("open")) {
        MeasureOpen(dir.path());
    }
    return 0;
}
