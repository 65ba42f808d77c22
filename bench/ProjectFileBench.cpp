// Saving and reading a project's result.txt with 999 objects in each list
// (the most the second search keeps), and the project file with 999 images.
// Each save is one replacement of the file, synced to disk, so the figures
// include one fsync of the disk the temporary folder is on. Goal: a
// result.txt of 999 objects written in under 50 ms.
#include "CZelFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Folder {
    Folder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vkbench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::abort();
        }
        path = tmpl;
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
};

constexpr int kObjects = 999;

// A project in a fresh folder with kObjects entries in each list.
void Fill(CZelFile* project, const std::string& folder)
{
    if (!project->New(CString(folder + "/BENCH.qpx"), "BENCH", "benchmark")) {
        std::abort();
    }
    for (int i = 0; i < kObjects; ++i) {
        CZelSearchResultItem r;
        r.m_Number = i + 1;
        r.m_Shift.Set(0.1 * i, -0.2 * i);
        r.m_Pos.Set(1000.0 + i, 500.0 - i);
        r.m_Peak = 5000 - i;
        r.m_Extent = 1.5;
        project->m_FirstResult.Add(r);
        project->m_SecondResult.Add(r);
        CZelImageItem e;
        e.m_FileName.Format("image%04d.fts", i);
        e.m_Jd = 2451000.5 + i * 0.001;
        project->m_Image.Add(e);
    }
}

void BM_WriteResult999(benchmark::State& state)
{
    Folder folder;
    CZelFile project;
    Fill(&project, folder.path);
    for (auto _ : state) {
        if (!project.WriteResult()) {
            state.SkipWithError("write failed");
        }
    }
}
BENCHMARK(BM_WriteResult999)->Unit(benchmark::kMillisecond);

void BM_ReadResult999(benchmark::State& state)
{
    Folder folder;
    CZelFile project;
    Fill(&project, folder.path);
    project.WriteResult();
    for (auto _ : state) {
        project.ReadResult();
        benchmark::DoNotOptimize(project.m_SecondResult.GetSize());
    }
}
BENCHMARK(BM_ReadResult999)->Unit(benchmark::kMillisecond);

void BM_SaveProject999Images(benchmark::State& state)
{
    Folder folder;
    CZelFile project;
    Fill(&project, folder.path);
    for (auto _ : state) {
        if (!project.Update(1)) {
            state.SkipWithError("save failed");
        }
    }
}
BENCHMARK(BM_SaveProject999Images)->Unit(benchmark::kMillisecond);

void BM_OpenProject999Images(benchmark::State& state)
{
    Folder folder;
    CZelFile project;
    Fill(&project, folder.path);
    project.Update(1);
    const CString path = project.GetOpenFileName();
    for (auto _ : state) {
        CZelFile opened;
        opened.Open(path);
        benchmark::DoNotOptimize(opened.m_Image.GetSize());
    }
}
BENCHMARK(BM_OpenProject999Images)->Unit(benchmark::kMillisecond);

}  // namespace
