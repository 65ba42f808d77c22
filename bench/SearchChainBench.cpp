// The whole search chain on a synthetic field of ten 16-bit images of
// 2048 x 2048 pixels (2" pixels, ten minutes apart, three moving bodies),
// run through the step classes in the order of the search wizard: matching,
// position adjust, sky adjust, mask pattern, first search, second search and
// astrometry. The field, its catalogue and its project are made before the
// clock starts. Counters: each step's seconds, the whole chain's, and the
// first search's share of it (first_share).
#include "CAstrometry.h"
#include "CFirstSearch.h"
#include "CMaskPattern.h"
#include "CMatching.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CPositionAdjust.h"
#include "CRegistry.h"
#include "CSecondSearch.h"
#include "CSkyAdjust.h"
#include "CWnd.h"
#include "CZelFile.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "Messages.h"
#include "SearchFieldGenerator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kRad = 3.14159265358979323846 / 180.0;

fixtures::SearchFieldOptions FieldOptions()
{
    fixtures::SearchFieldOptions o;
    o.seed = 23;
    o.width = 2048;
    o.height = 2048;
    o.images = 10;
    o.starsOnImage = 1500;
    o.bodies = {
        {400.0, 500.0, 40.0, -15.0, 13.8},
        {1500.0, 1200.0, -25.0, 30.0, 14.0},
        {900.0, 1700.0, 10.0, 35.0, 14.2},
    };
    return o;
}

// A window that keeps nothing: the steps' progress and log lines.
class QuietFrame : public CWnd {
public:
    QuietFrame() { m_hWnd = window.GetSafeHwnd(); }
    ~QuietFrame() override { m_hWnd = nullptr; }
    CRecordingWindow window;
};

class Chain {
public:
    Chain()
    {
        root = fs::temp_directory_path() / ("vk-chain-bench-" + std::to_string(::getpid()));
        fs::create_directories(root);
        CRegistry::SetConfigFolder((root / "config").c_str());
        SetAppName("Varkolin");
        field = fixtures::MakeSearchField(FieldOptions());
        gsc = (root / "gsc").string();
        fs::create_directories(gsc);
        fixtures::WriteSearchCatalog(field, gsc);
        projectPath = fixtures::WriteSearchProject(field, root.string(), "BENCH");
        ok = !projectPath.empty() && project.Open(projectPath.c_str()) == 1;
    }
    ~Chain()
    {
        project.Close();
        CMatching::Destroy();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    std::unique_ptr<COmbImage> OpenImage(int n)
    {
        const CString path = ZelJoinPath(project.GetImagePathName(), project.m_Image[n].m_FileName);
        auto image = std::make_unique<COmbImage>();
        CReadParam param;
        param.SetFileTypeDefaulted(path);
        int autoLevel = 0;
        return COmbImageIO::ReadFile(image.get(), path, &param, -32, &autoLevel) ? std::move(image) : nullptr;
    }

    int Matching()
    {
        CZelParam& p = project.m_Param;
        p.m_CenterRA = field.options.ra0;
        p.m_CenterDecl = field.options.dec0;
        p.m_AngleX = field.options.width / field.options.scale * 1.1;
        p.m_AngleY = field.options.height / field.options.scale * 1.1;
        p.m_MatchingLimitingMag = 15.0;
        if (p.m_MaxResidual <= 0.0) {
            p.m_MaxResidual = 2.0;
        }
        std::unique_ptr<COmbImage> image = OpenImage(0);
        if (!image) {
            return 0;
        }
        CMatching matching(project);
        const int done = matching.Create(image.get(), &frame) && matching.StarDetection(nullptr, &frame) &&
                         matching.Do(CMatching::kCatalogueGscAct, gsc.c_str(), nullptr, &frame, 0, 0);
        image.reset();
        CMatching::Destroy();
        project.m_Param.m_bMatching = done;
        project.Update(1);
        return done;
    }

    int PositionAdjust()
    {
        std::unique_ptr<COmbImage> image = OpenImage(0);
        project.m_Param.m_SearchPixel = 15;
        if (!image || !CPositionAdjust(project).AutoSelect(image.get())) {
            return 0;
        }
        project.m_Param.m_StdPt = image->GetStdPt(0);
        image.reset();
        const int done = CPositionAdjust(project).Do(nullptr, &frame);
        project.m_Param.m_bPositionAdjust = done;
        project.Update(1);
        return done;
    }

    int SkyAdjust()
    {
        if (!project.IsImageReaded() && !project.ReadAllImage(nullptr)) {
            return 0;
        }
        std::unique_ptr<COmbImage> image = OpenImage(0);
        CRect rect;
        if (!image || !CSkyAdjust(project).AutoSelect(image.get(), &rect)) {
            return 0;
        }
        project.m_Param.m_SkyRect = rect;
        image.reset();
        const int done = CSkyAdjust(project).Do(nullptr, &frame);
        project.m_Param.m_bSkyAdjust = done;
        project.Update(1);
        return done;
    }

    int MaskPattern()
    {
        fs::create_directories(project.GetTempPathName().str());
        fs::create_directories(project.GetMaskPathName().str());
        project.RemoveAllImage();
        if (!project.ReadAllImage(nullptr)) {
            return 0;
        }
        CZelParam& p = project.m_Param;
        CMaskPattern step(project);
        if (p.m_bMaskMedianSkyFlat && p.m_bMaskEachSkyFlat && !step.SkyFlatAllImage(nullptr)) {
            return 0;
        }
        p.m_MaskValue = project.CalcMaskValue(5.0);
        COmbImage* medianOut = nullptr;
        if (!step.MakeMedianImage(&medianOut, nullptr)) {
            return 0;
        }
        std::unique_ptr<COmbImage> median(medianOut);
        COmbImage* maskOut = nullptr;
        const int skyFlat = p.m_bMaskMedianSkyFlat && !p.m_bMaskEachSkyFlat ? 1 : 0;
        if (!step.MakeMaskPattern(median.get(), p.m_MaskValue, skyFlat, &maskOut, nullptr)) {
            return 0;
        }
        std::unique_ptr<COmbImage> mask(maskOut);
        const int done = step.Do(median.get(), mask.get(), nullptr, &frame);
        project.RemoveAllImage();
        p.m_bMaskPattern = done;
        project.Update(1);
        return done;
    }

    int FirstSearch()
    {
        CZelFirstSearch& f = project.m_Param.m_FirstSearch;
        f.m_bSearchAround = 0;
        f.m_bReadPartImage = 0;
        f.m_Step = project.CalcStep();
        f.m_Threshold = project.CalcThreshold(f.m_SkySigma);
        f.m_RejectScope = project.CalcRejectScope(f.m_Step);
        f.m_bUseMotion = 1;
        f.m_MinRa = -30.0;
        f.m_MaxRa = 30.0;
        f.m_MinDc = -30.0;
        f.m_MaxDc = 30.0;
        if (!project.IsMaskImageReaded() && !project.ReadAllMaskImage(nullptr)) {
            return 0;
        }
        project.Update(1);
        const int done = CFirstSearch(project).Do(nullptr, &frame, 0);
        for (int i = 0; i < project.m_FirstResult.GetSize(); ++i) {
            project.m_FirstResult[i].m_Number = i + 1;
        }
        project.m_Param.m_bFirstSearch = done && project.m_FirstResult.GetSize() > 0;
        project.Update(1);
        project.WriteResult();
        motions = CFirstSearch(project).GetSearchCount();
        return project.m_Param.m_bFirstSearch;
    }

    int SecondSearch()
    {
        CZelSecondSearch& s = project.m_Param.m_SecondSearch;
        s.m_Scope = project.CalcScope();
        s.m_RejectExtent = project.CalcRejectExtent();
        s.m_bHighPrec = 1;
        const int done = CSecondSearch(project).Do(nullptr, &frame);
        project.WriteResultPos();
        project.m_Param.m_bSecondSearch = done;
        project.Update(1);
        project.WriteResult();
        return done && project.m_SecondResult.GetSize() > 0;
    }

    int Astrometry()
    {
        project.m_Param.m_bMeasureFirstLast = 1;
        if (!project.ReadResult() || project.m_SecondResult.GetSize() == 0) {
            return 0;
        }
        return CAstrometry(project).Do("D35", 'V', 1, nullptr, &frame);
    }

    fs::path root;
    fixtures::SearchField field;
    std::string gsc;
    std::string projectPath;
    CZelFile project;
    QuietFrame frame;
    CScopedMainWindow main{frame.window.GetSafeHwnd()};
    int motions = 0;
    bool ok = false;
};

void BM_SearchChain(benchmark::State& state)
{
    CScopedMessageBoxAnswer answer(IDOK);
    for (auto _ : state) {
        state.PauseTiming();
        auto chain = std::make_unique<Chain>();
        if (!chain->ok) {
            state.SkipWithError("the field could not be made");
            break;
        }
        state.ResumeTiming();
        const std::pair<const char*, std::function<int()>> steps[] = {
            {"matching_s", [&] { return chain->Matching(); }},
            {"position_s", [&] { return chain->PositionAdjust(); }},
            {"sky_s", [&] { return chain->SkyAdjust(); }},
            {"mask_s", [&] { return chain->MaskPattern(); }},
            {"first_s", [&] { return chain->FirstSearch(); }},
            {"second_s", [&] { return chain->SecondSearch(); }},
            {"astrometry_s", [&] { return chain->Astrometry(); }},
        };
        double total = 0.0;
        double first = 0.0;
        for (const auto& [name, step] : steps) {
            const auto start = std::chrono::steady_clock::now();
            const int done = step();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.counters[name] = seconds;
            total += seconds;
            if (std::string(name) == "first_s") {
                first = seconds;
            }
            if (!done) {
                state.SkipWithError((std::string("step failed: ") + name).c_str());
                break;
            }
        }
        state.counters["total_s"] = total;
        state.counters["first_share"] = total > 0.0 ? first / total : 0.0;
        state.counters["motions"] = chain->motions;
        state.counters["candidates"] = chain->project.m_FirstResult.GetSize();
        state.counters["objects"] = chain->project.m_SecondResult.GetSize();
        state.PauseTiming();
        chain.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchChain)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
