// The second search of a kept project, timed alone: the step as the
// wizard's chain runs it after the first search (its page's values, the
// search with the sub-pixel refinement, the cut-outs numbered in list
// order, result_pos.txt, the project file and result.txt saved as one).
//
//   bench_second_search PROJECT_FOLDER THREADS [KEEP_FOLDER]
//
// PROJECT_FOLDER is a project as bench_wizard_chain leaves it with
// VK_CHAIN_KEEP (any project through its first search will do). Its files
// are linked into a folder of its own beside it, its project file opened
// and its masked images read before the clock starts, as the chain holds
// them after the first search. THREADS as CFirstSearch::SetThreadCount (0: every core).
// Printed: the step's seconds and processor seconds (every thread's), its
// peak resident memory (VmHWM, set back before the step) over the images'
// floats and in MiB, the candidates and objects. With KEEP_FOLDER the
// project is copied there as the step left it, for comparing what two
// builds wrote. Run with the preloaded open_delay_shim (vk_open_delay) it
// also counts, and slows, the opens of the project's images.
#include "AtomicGroup.h"
#include "CFirstSearch.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "CSecondSearch.h"
#include "CZelFile.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "ProcessMeter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

using process_meter::CpuSeconds;
using process_meter::PeakMiB;
using process_meter::ResetPeak;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROJECT_FOLDER THREADS [KEEP_FOLDER]\n", argv[0]);
        return 2;
    }
    const fs::path from = argv[1];
    const int threads = std::atoi(argv[2]);
    // Beside the kept project, so that its files are linked rather than
    // copied (the search replaces the files it writes, never writes into
    // one): no open of the images is made before the search's own.
    const fs::path root = fs::absolute(from).parent_path() / ("vk-second-search-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(root, ec);
    // The folder takes the project's ID, as a project's folder does.
    fs::path id;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        if (entry.path().extension() == ".qpx") {
            id = entry.path().stem();
        }
    }
    const fs::path folder = root / "Search" / id;
    fs::create_directories(folder.parent_path(), ec);
    fs::copy(from, folder, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
    if (id.empty() || ec) {
        std::fprintf(stderr, "cannot copy the project in %s\n", from.c_str());
        return 1;
    }
    const fs::path projectFile = folder / (id.string() + ".qpx");
    CRegistry::SetConfigFolder((root / "config").c_str());
    SetAppName("Varkolin");
    CScopedMessageBoxAnswer answer(IDOK);
    CFirstSearch::SetThreadCount(threads);
    CZelFile project;
    if (project.Open(projectFile.c_str()) != 1 || !project.ReadResult() || !project.ReadAllMaskImage(nullptr)) {
        std::fprintf(stderr, "cannot open the project in %s\n", folder.c_str());
        return 1;
    }
    CZelSecondSearch& ss = project.m_Param.m_SecondSearch;
    if (ss.m_Scope == 3) {
        ss.m_Scope = project.CalcScope();
    }
    if (ss.m_RejectExtent == 4.0) {
        ss.m_RejectExtent = project.CalcRejectExtent();
    }
    ss.m_bHighPrec = 1;
    double images = 0.0;
    for (int i = 0; i < project.m_MaskImage.GetSize(); ++i) {
        if (const COmbImage* image = project.m_MaskImage[i].m_pImage) {
            images += image->GetWidth() * static_cast<double>(image->GetHeight()) * 4.0 / 1048576.0;
        }
    }

    ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    int saved = 0;
    int ok = 0;
    {
        const std::unique_ptr<CAtomicGroup> save = CSecondSearch::BeginSave(project);
        ok = CSecondSearch(project).Do(nullptr, nullptr);
        CSecondSearch::NumberCutOuts(project);
        project.WriteResultPos();
        if (ok) {
            project.m_Param.m_bSecondSearch = 1;
            project.Update(1);
        }
        project.WriteResult();
        saved = CSecondSearch::EndSave(*save);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = CpuSeconds() - cpu;
    const double peak = PeakMiB();
    std::printf("second_s=%.3f second_cpu_s=%.3f second_x=%.3f peak_MiB=%.1f candidates=%d objects=%d ok=%d saved=%d\n",
                seconds, cpuSeconds, images > 0.0 ? peak / images : 0.0, peak, project.m_FirstResult.GetSize(),
                project.m_SecondResult.GetSize(), ok, saved);
    std::fflush(stdout);
    if (argc > 3) {
        const fs::path keep = argv[3];
        fs::remove_all(keep, ec);
        fs::create_directories(keep, ec);
        fs::copy(folder, keep, fs::copy_options::recursive, ec);
    }
    project.Close();
    fs::remove_all(root, ec);
    return ok && saved ? 0 : 1;
}
