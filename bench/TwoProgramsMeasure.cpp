// Two programs on one project: program A opens the project and runs its
// second search again (sub-pixel precision, so its objects and cut-outs
// differ); program B opens the same project d seconds after A started and
// makes one kind of save:
//
//   step       a step's save of the project file (Update(1)), its note
//              changed;
//   close      the 2次探索 dialog's close after objects 1 and 2 were deleted
//              (project file, result.txt and result_pos.txt as one);
//   clear      a new first search's clearing of the later results
//              (ClearLaterResults);
//   results    result.txt written alone (WriteResult) after object 1 was
//              deleted.
//
// Each program opens the project as the program does: it holds it first
// where this code has holds (FolderHold.h), so that one of the two shows it
// only. Each process says whether its save was done.
//
// The project's files (project file, result.txt, result_pos.txt, cut-outs)
// afterwards are compared with those of the same saves made one after the
// other from the same start: none, A alone, B alone, A then B, B then A.
//   mixed       the files are none of those;
//   lost        a program said done, and the files are not of an order in
//               which its save came (A's: A alone, A then B, B then A;
//               B's: B alone, A then B, B then A).
//
//   measure_two_programs [--delays 0,0.5,...] [--repeat N] [--kinds step,close,...]
//
// A tool, not a test: it takes minutes. It builds against code with or
// without holds.
#include "AtomicGroup.h"
#include "CRegistry.h"
#include "CSecondSearch.h"
#include "CZelFile.h"
#include "MessageBox.h"
#include "SearchChainRunner.h"
#include "SearchFieldGenerator.h"
#include "SecondSearchFiles.h"
#include "ProjectFileBytes.h"
#include "TempDir.h"

#if __has_include("FolderHold.h")
#include "FolderHold.h"
#define HOLDS 1
#else
#define HOLDS 0
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// The project's files: project file, result files, Temp's cut-outs.
Files ProjectFiles(const fs::path& projectFile)
{
    return ProjectFileBytes(projectFile, {"mask.fts", "median.fts", "skyflat.fts"});
}

void CopyOver(const fs::path& from, const fs::path& to)
{
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

fixtures::SearchField Field()
{
    fixtures::SearchFieldOptions options;
    fixtures::MakeSearchFieldKind("standard", 1, &options);
    return fixtures::MakeSearchField(options);
}

// Program A: the second search again, in sub-pixel precision.
bool ProgramA(const fs::path& root, const std::string& id)
{
#if HOLDS
    const fs::path folder = fs::path(CZelFile::GetProjectFileName(root.c_str(), id.c_str()).str()).parent_path();
    CFolderHold hold(folder.string());
#endif
    fixtures::SearchChain chain(fixtures::SearchChain::Existing(), Field(), root.string(), id);
    if (!chain.Ready()) {
        return false;
    }
    chain.SecondSearchPage(1);
    return chain.DoSecondSearchStep() != 0;
}

// Program B: one kind of save.
bool ProgramB(const fs::path& projectFile, const std::string& kind)
{
#if HOLDS
    CFolderHold hold(projectFile.parent_path().string());
#endif
    CZelFile p;
    if (!p.Open(CString(projectFile.string()))) {
        return false;
    }
    p.ReadResult();
    if (kind == "step") {
        p.m_Param.m_Note = "B";
        return p.Update(1) == 1;
    }
    if (kind == "close") {
        for (int i = 0; i < 2 && p.m_SecondResult.GetSize() > 0; ++i) {
            p.m_SecondResult.RemoveAt(0);
        }
        const std::unique_ptr<CAtomicGroup> save = CSecondSearch::BeginSave(p);
        if (!save) {
            return false;
        }
        p.Update(1);
        p.WriteResult();
        p.WriteResultPos();
        return CSecondSearch::EndSave(*save) == 1;
    }
    if (kind == "clear") {
        return second_search_files::ClearLaterResults(p) == 1;
    }
    if (kind == "results") {
        if (p.m_SecondResult.GetSize() > 0) {
            p.m_SecondResult.RemoveAt(0);
        }
        return p.WriteResult() == 1;
    }
    return false;
}

// Runs fn in a child process after delay seconds; its pid.
template <typename Fn>
pid_t Start(double delay, Fn fn)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (delay > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        }
        ::_exit(fn() ? 0 : 1);
    }
    return child;
}

bool Done(pid_t child)
{
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        parts.push_back(part);
    }
    return parts;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<double> delays = {0.0, 0.5, 1.0, 1.5, 2.0, 2.5};
    std::vector<std::string> kinds = {"step", "close", "clear", "results"};
    int repeat = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--delays") == 0 && i + 1 < argc) {
            delays.clear();
            for (const std::string& d : Split(argv[++i])) {
                delays.push_back(std::atof(d.c_str()));
            }
        } else if (std::strcmp(argv[i], "--kinds") == 0 && i + 1 < argc) {
            kinds = Split(argv[++i]);
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
        }
    }
    TempDir scratch;
    CRegistry::SetConfigFolder((scratch.path() / "config").string().c_str());
    int messages = 0;
    SetMessageBoxHandler([&messages](const MessageBoxRequest&) {
        ++messages;
        return IDOK;
    });
    const fs::path root = scratch.path() / "root";
    const std::string id = "TWO";
    fs::path projectFile;
    {
        fixtures::SearchChain chain(Field(), root.string(), id);
        if (!chain.Ready() || chain.RunToFirstSearch() != "" || chain.RunSecondSearchAndReport(0, 0.0) != "") {
            std::printf("the chain failed\n");
            return 1;
        }
        projectFile = chain.ProjectPath();
    }
    const fs::path folder = projectFile.parent_path();
    const fs::path pristine = scratch.path() / "pristine";
    fs::copy(folder, pristine, fs::copy_options::recursive);
    const auto runA = [&] { return ProgramA(root, id); };
    std::printf("holds: %s\n", HOLDS ? "yes" : "no");
    int allMixed = 0;
    int allLost = 0;
    int allTrials = 0;
    for (const std::string& kind : kinds) {
        const auto runB = [&] { return ProgramB(projectFile, kind); };
        // The orders, one after the other, each from the same start.
        CopyOver(pristine, folder);
        std::map<std::string, Files> orders;
        orders["none"] = ProjectFiles(projectFile);
        const auto t0 = std::chrono::steady_clock::now();
        Done(Start(0, runA));
        const double aSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        orders["A"] = ProjectFiles(projectFile);
        Done(Start(0, runB));
        orders["AB"] = ProjectFiles(projectFile);
        CopyOver(pristine, folder);
        Done(Start(0, runB));
        orders["B"] = ProjectFiles(projectFile);
        Done(Start(0, runA));
        orders["BA"] = ProjectFiles(projectFile);
        int mixed = 0;
        int lost = 0;
        int aDone = 0;
        int bDone = 0;
        int trials = 0;
        std::map<std::string, int> ends;
        for (int r = 0; r < repeat; ++r) {
            for (const double d : delays) {
                CopyOver(pristine, folder);
                const pid_t a = Start(0, runA);
                const pid_t b = Start(d, runB);
                const bool doneA = Done(a);
                const bool doneB = Done(b);
                const Files now = ProjectFiles(projectFile);
                std::string end = "mixed";
                for (const auto& [name, files] : orders) {
                    if (files == now) {
                        end = name;
                        break;
                    }
                }
                ++ends[end];
                ++trials;
                aDone += doneA;
                bDone += doneB;
                const bool isMixed = end == "mixed";
                const bool lostA = doneA && end != "A" && end != "AB" && end != "BA";
                const bool lostB = doneB && end != "B" && end != "AB" && end != "BA";
                mixed += isMixed;
                lost += lostA + lostB;
                std::printf("  %-7s d=%.1f s: A %s, B %s, files: %s%s%s\n", kind.c_str(), d,
                            doneA ? "done" : "refused", doneB ? "done" : "refused", end.c_str(),
                            lostA ? ", A's change said done and lost" : "", lostB ? ", B's change said done and lost" : "");
            }
        }
        std::printf("%-7s (A alone %.1f s): %d trials, %d mixed, %d changes said done and lost; A done %d, B done %d;",
                    kind.c_str(), aSeconds, trials, mixed, lost, aDone, bDone);
        for (const auto& [end, n] : ends) {
            std::printf(" %s %d", end.c_str(), n);
        }
        std::printf("\n");
        std::fflush(stdout);
        allMixed += mixed;
        allLost += lost;
        allTrials += trials;
    }
    std::printf("all: %d trials, %d mixed, %d changes said done and lost\n", allTrials, allMixed, allLost);
    return 0;
}
