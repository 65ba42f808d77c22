// The blink of the second-search dialog, which shows a new frame every
// 100 ms at the shortest interval, on a field of 4096 x 4096 pixels:
//   BM_BlinkComposite/<side>  one frame: the mean of four cut-outs of
//                             side x side pixels, each moved back along the
//                             object's motion (bilinear);
//   BM_BlinkTick/<side>       one tick of the blink timer in the dialog with
//                             its image pane shown: the next frame's level
//                             set, the sample rebuilt and repainted (run it
//                             with QT_QPA_PLATFORM=offscreen or on Xvfb).
// A cut-out is twice the object's track over the series, at least 64
// pixels; 4096 is a track across half the field, the most the first search
// allows. The sides the dialog makes for objects of a 2-hour series at
// 2"/px: 74 for a main-belt object (0.25 deg/day, 37 px), 1500 for a fast
// near-Earth object (5 deg/day, 750 px). Counter ms_per_frame.
#include "CDlgZelSecondSearch.h"
#include "COmbImage.h"
#include "CPymSampleDialog.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CWnd.h"
#include "CZelFile.h"
#include "CZelInfo.h"
#include "DbtResource.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "Messages.h"
#include "SearchFieldGenerator.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kField = 4096;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_blink";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Cut-outs of sky noise with a body, 32-bit floats.
std::vector<std::unique_ptr<COmbImage>> CutOuts(int side, int count)
{
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(1000.0f, 6.0f);
    std::vector<std::unique_ptr<COmbImage>> out;
    for (int i = 0; i < count; ++i) {
        auto cut = std::make_unique<COmbImage>(-32, side, side, 1, 1.0, 0.0, 1, nullptr, nullptr);
        for (int y = 0; y < side; ++y) {
            float* row = cut->GetPixelAdr(0, y, 0);
            for (int x = 0; x < side; ++x) {
                row[x] = noise(rng);
            }
        }
        out.push_back(std::move(cut));
    }
    return out;
}

void BM_BlinkComposite(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    constexpr int kCount = 4;
    const std::vector<std::unique_ptr<COmbImage>> cutOuts = CutOuts(side, kCount);
    std::vector<const COmbImage*> pointers;
    for (const auto& c : cutOuts) {
        pointers.push_back(c.get());
    }
    const std::vector<double> jd = {2460963.375, 2460963.382, 2460963.389, 2460963.396};
    // The object moves by half the side over the series.
    const CfSize shift(side / 2.0, -side / 3.0);
    const double span = jd.back() - jd.front();
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<COmbImage> frame = CDlgZelSecondSearch::CompositeFrame(pointers, jd, 0, kCount, shift, span);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(frame.get());
    }
    state.counters["ms_per_frame"] = 1000.0 * seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BlinkComposite)->Arg(64)->Arg(74)->Arg(512)->Arg(1500)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

// A project of five 4096 x 4096 images (written once) with one object of
// the second search whose track over the series is side / 2 pixels.
class BlinkProject {
public:
    BlinkProject()
    {
        App();
        char pattern[] = "/tmp/bench_blink_XXXXXX";
        if (!mkdtemp(pattern)) {
            return;
        }
        root = pattern;
        CRegistry::SetConfigFolder((root / "config").c_str());
        SetAppName("Varkolin");
        fixtures::SearchFieldOptions o;
        o.seed = 31;
        o.width = kField;
        o.height = kField;
        o.images = 5;
        o.starsOnImage = 400;
        o.bodies = {{2048.0, 2048.0, 40.0, -15.0, 13.8}};
        path = fixtures::WriteSearchProject(fixtures::MakeSearchField(o), root.string(), "BNK");
    }
    ~BlinkProject()
    {
        CRegistry::SetConfigFolder("");
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path root;
    std::string path;
};

BlinkProject& Project()
{
    static BlinkProject* project = new BlinkProject;
    return *project;
}

class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int paints = 0;
};

void BM_BlinkTick(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    BlinkProject& shared = Project();
    CZelFile project;
    if (shared.path.empty() || !project.Open(shared.path.c_str())) {
        state.SkipWithError("no project");
        return;
    }
    project.m_Param.m_MaskImageSize = CSize(kField, kField);
    project.m_Param.m_SecondSearch.m_ViewMag = 0;  // 100 %
    CZelSearchResultItem object;
    object.m_Number = 1;
    object.m_Shift = CfSize(side / 2.0, 0.0);
    object.m_Pos = CfPoint(2048.0 - side / 4.0, 2048.0);
    object.m_Peak = 500;
    project.m_SecondResult.Add(object);
    CRegistry::Write("Dialog\\SecondSearch", "DlgExtend", 1, DATATYPE_FLAG);
    CRegistry::Write("Dialog\\SecondSearch", "CompositeCount", 3);
    CRegistry::Write("Dialog\\SecondSearch", "CompositeBlink", 1, DATATYPE_FLAG);

    CWnd main;
    main.Create(nullptr, "main", WS_POPUP, CRect(0, 0, 400, 300), nullptr, 0);
    CScopedMainWindow scoped(main.GetSafeHwnd());
    CScopedMessageBoxAnswer answers(IDOK);
    CZelInfo info;
    CDlgZelSecondSearch dialog(&info, &project, &main);
    double seconds = 0.0;
    int frames = 0;
    int paints = 0;
    CScopedDialogAnswer answer([&](CDialog& d) {
        auto& blink = static_cast<CDlgZelSecondSearch&>(d);
        CListBox& list = blink.GetList();
        list.SetSel(0, TRUE);
        blink.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_SS_LIST), LBN_SELCHANGE),
                          reinterpret_cast<LPARAM>(list.GetSafeHwnd()));
        blink.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_SS_BLINK), BN_CLICKED), 0);
        if (!blink.IsBlinking()) {
            state.SkipWithError("the blink did not start");
            return IDCANCEL;
        }
        frames = static_cast<int>(blink.GetBlinkFrames().size());
        // The window is exposed once the events of its showing are handled.
        QApplication::processEvents();
        PaintCounter counter;
        blink.GetDlgItem(IDC_SAMPLE_AREA)->GetWidget()->installEventFilter(&counter);
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            blink.BlinkNextImage();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        blink.GetDlgItem(IDC_SAMPLE_AREA)->GetWidget()->removeEventFilter(&counter);
        paints = counter.paints;
        blink.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_SS_BLINK), BN_CLICKED), 0);
        return IDCANCEL;
    });
    dialog.DoModal();
    state.counters["ms_per_tick"] = state.iterations() ? 1000.0 * seconds / static_cast<double>(state.iterations()) : 0;
    state.counters["frames"] = frames;
    // The sample area's paint events per tick (the repaint is not skipped).
    state.counters["paints_per_tick"] =
        state.iterations() ? static_cast<double>(paints) / static_cast<double>(state.iterations()) : 0;
    main.DestroyWindow();
}
BENCHMARK(BM_BlinkTick)->Arg(64)->Arg(74)->Arg(512)->Arg(1500)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
