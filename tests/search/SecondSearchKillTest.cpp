// The second search's files are replaced as one: a process killed at any
// moment of the step leaves, once the project is opened again, either the
// earlier run's files or the new run's, never objects without their
// cut-outs, whichever way the project is reached then (the same path, a
// relative one from another working folder, a linked search root, the
// folder moved or copied), and no temporary file. The step runs as the
// search wizard runs it, through the chain runner's copy of the wizard's
// calls (SearchChainRunner), in a child process that the test kills after a
// delay or at a step of the files' replacement.
#include "AtomicGroup.h"
#include "CZelFile.h"
#include "MessageBox.h"
#include "KilledStep.h"
#include "SearchChainRunner.h"
#include "SearchFieldGenerator.h"
#include "ZelTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;  // name in the project folder -> bytes

std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The second search's files and the astrometry report of the project
// folder: the project file, result.txt, result_pos.txt, obs.txt and the
// cut-outs of Temp (every file but the hidden ones and mask.fts).
Files StepFiles(const fs::path& project)
{
    const fs::path folder = project.parent_path();
    Files files;
    for (const char* name : {"result.txt", "result_pos.txt", "obs.txt"}) {
        if (fs::exists(folder / name)) {
            files[name] = Bytes(folder / name);
        }
    }
    files[project.filename().string()] = Bytes(project);
    for (const fs::directory_entry& e : fs::directory_iterator(folder / "Temp")) {
        const std::string name = e.path().filename().string();
        if (name[0] != '.' && name != "mask.fts") {
            files["Temp/" + name] = Bytes(e.path());
        }
    }
    return files;
}

// The number of objects result.txt lists and the cut-outs Temp holds.
void Count(const Files& files, const std::string& id, int* objects, int* cutOuts)
{
    const std::string& result = files.at("result.txt");
    const std::size_t section = result.find("[SecondSearch]");
    *objects = section == std::string::npos ? 0 : std::atoi(result.c_str() + result.find("Count=", section) + 6);
    *cutOuts = 0;
    for (const auto& [name, bytes] : files) {
        *cutOuts += name.rfind("Temp/" + id + "-", 0) == 0 ? 1 : 0;
    }
}

class SecondSearchKillTest : public ZelTest {};

TEST_F(SecondSearchKillTest, KilledStepOfTheChainRunnersWizardCallsLeavesTheOldFilesOrTheNew)
{
    const MemoryFolder memory;
    ASSERT_FALSE(memory.path.empty());
    CScopedMessageBoxAnswer answer(IDOK);
    fixtures::SearchFieldOptions options;
    ASSERT_TRUE(fixtures::MakeSearchFieldKind("standard", 1, &options));
    const fixtures::SearchField field = fixtures::MakeSearchField(options);
    const std::string id = "KIL";
    fixtures::SearchChain chain(field, memory.path.string(), id);
    ASSERT_TRUE(chain.Ready());
    ASSERT_EQ(chain.RunToFirstSearch(), "");
    // The earlier run: whole pixels, with its report.
    ASSERT_EQ(chain.RunSecondSearchAndReport(0, 0.0), "");
    const fs::path folder = fs::path(chain.ProjectPath()).parent_path();
    const Files before = StepFiles(chain.ProjectPath());
    int objects = 0, cutOuts = 0;
    Count(before, id, &objects, &cutOuts);
    ASSERT_GE(objects, 2);
    ASSERT_EQ(cutOuts, objects);
    const fs::path pristine = memory.path / "pristine";
    fs::copy(folder, pristine, fs::copy_options::recursive);
    auto restore = [&] {
        fs::remove_all(folder);
        fs::copy(pristine, folder, fs::copy_options::recursive);
    };

    // The new run: sub-pixel, from the first candidate alone, so that it
    // keeps fewer objects under the same cut-out names.
    chain.SecondSearchPage(1);
    while (chain.project.m_FirstResult.GetSize() > 1) {
        chain.project.m_FirstResult.RemoveAt(chain.project.m_FirstResult.GetSize() - 1);
    }
    // The step in a child, killed by the hook at that step of the
    // replacement (-1: none); its exit status.
    auto run = [&](int killAt, std::chrono::microseconds delay) {
        return fixtures::RunKilledSecondSearch(chain, killAt, delay);
    };
    const auto started = std::chrono::steady_clock::now();
    int status = run(-1, std::chrono::microseconds(0));
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const Files after = StepFiles(chain.ProjectPath());
    Count(after, id, &objects, &cutOuts);
    ASSERT_EQ(objects, 1);
    ASSERT_EQ(cutOuts, 1);
    ASSERT_NE(after, before);
    ASSERT_EQ(after.at("obs.txt"), before.at("obs.txt"));  // the report is a step of its own

    // What a kill left, read after the project is opened again by another
    // way of reaching its folder; no temporary is left once it is open.
    struct Way {
        const char* name;
        // Makes the killed folder reachable so; the project file's path.
        std::function<std::string()> reach;
    };
    const fs::path cwd = fs::current_path();
    const std::string file = fs::path(chain.ProjectPath()).filename().string();
    const std::vector<Way> ways = {
        {"same path", [&] { return chain.ProjectPath(); }},
        {"relative path from another working folder",
         [&] {
             fs::current_path(memory.path);
             return fs::relative(chain.ProjectPath(), memory.path).string();
         }},
        {"linked search root",
         [&] {
             fs::create_directory_symlink(memory.path, memory.path / "linked");
             return (memory.path / "linked" / fs::relative(chain.ProjectPath(), memory.path)).string();
         }},
        {"moved folder",
         [&] {
             fs::rename(folder, memory.path / "moved");
             return (memory.path / "moved" / file).string();
         }},
        {"copied folder",
         [&] {
             fs::copy(folder, memory.path / "copied", fs::copy_options::recursive);
             fs::remove_all(folder);
             return (memory.path / "copied" / file).string();
         }},
    };
    const fs::path killed = memory.path / "killed";
    auto reopened = [&](const Way& way, const std::string& what) {
        fs::remove_all(folder);
        fs::copy(killed, folder, fs::copy_options::recursive);
        const std::string path = way.reach();
        CZelFile back;
        EXPECT_EQ(back.Open(CString(path)), 1) << what;
        const fs::path now = fs::canonical(fs::absolute(path));
        fs::current_path(cwd);
        int hidden = 0;
        for (const fs::path& f : {now.parent_path(), now.parent_path() / "Temp"}) {
            for (const fs::directory_entry& e : fs::directory_iterator(f)) {
                hidden += e.path().filename().string()[0] == '.' ? 1 : 0;
            }
        }
        EXPECT_EQ(hidden, 0) << what << ": journal or temporaries left";
        const Files left = StepFiles(now.string());
        fs::remove_all(memory.path / "linked");
        if (now.parent_path() != folder) {
            fs::remove_all(now.parent_path());
        }
        return left;
    };
    // Killed at each step of the replacement: before its journal is
    // written (step 0) nothing has changed; after it, the next open carries
    // it out, whichever way it reaches the folder.
    int steps = 0;
    int mixed = 0;
    for (int k = 0;; ++k) {
        restore();
        status = run(k, std::chrono::microseconds(0));
        if (WIFEXITED(status)) {
            steps = k;
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status));
        fs::remove_all(killed);
        fs::copy(folder, killed, fs::copy_options::recursive);
        for (const Way& way : ways) {
            const Files left = reopened(way, std::string(way.name) + ", step " + std::to_string(k));
            const Files& whole = k == 0 ? before : after;
            EXPECT_TRUE(left == whole) << way.name << ": killed at step " << k;
            mixed += left == whole ? 0 : 1;
        }
    }
    RecordProperty("mixed_after_kills", mixed);
    // The journal, a rename or removal of each file, the journal's removal.
    EXPECT_GE(steps, 5);
    // Killed at moments spread over the whole step.
    int old = 0;
    for (int i = 0; i < 12; ++i) {
        restore();
        status = run(-1, std::chrono::microseconds(took.count() * (2 * i + 1) / 24));
        fs::remove_all(killed);
        fs::copy(folder, killed, fs::copy_options::recursive);
        const Files left = reopened(ways[static_cast<size_t>(i) % ways.size()], "delay " + std::to_string(i));
        EXPECT_TRUE(left == before || left == after) << "killed at " << (2 * i + 1) << "/24 of the step";
        old += left == before ? 1 : 0;
    }
    EXPECT_GT(old, 0);
    RecordProperty("replacement_steps", steps);
    RecordProperty("delayed_kills_leaving_the_old_files", old);
}

}  // namespace
