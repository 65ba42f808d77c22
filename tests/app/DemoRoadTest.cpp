// The README's demo driven as a user drives it: the main window opens the
// demo project (no sky rectangle stored), and every value reaches the
// program through its windows with synthetic mouse and key events (QTest):
// the sky rectangle is dragged in the step image, texts are typed into the
// edits, buttons and list lines are clicked, commands are chosen from the
// menu. Once through the search wizard, once through the step dialogs of the
// search menu; both write obs.txt, whose lines are checked against the
// planted bodies and against each other.
//
// Modal dialogs are answered through the dialog answer handler, which
// hands the test each dialog while it is shown (the offscreen platform has
// nobody to answer them); the handler acts on the dialog's controls with
// QTest and leaves the dialog to the click it made. Message boxes are
// answered by the message-box handler and recorded.
#include "CDlgWizard.h"
#include "CDlgWizardDoProcess.h"
#include "CDlgWizardPages.h"
#include "CDlgZelSecondSearch.h"
#include "CLantrimDoc.h"
#include "CLantrimView.h"
#include "CMainFrame.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CVrkappApp.h"
#include "CZelFile.h"
#include "CZelInfo.h"
#include "Cursors.h"
#include "D01Resource.h"
#include "DbtResource.h"
#include "DemoProject.h"
#include "MenuChoice.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "Resource.h"
#include "SearchChainRunner.h"
#include "TempDir.h"
#include "ViewTools.h"
#include "WizResource.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A command id no dialog has: the answer handler returns it after its own
// click, so that nothing more is pressed.
constexpr int kNoButton = 0x7FF0;

QWidget* Widget(CWnd& dialog, int id)
{
    CWnd* item = dialog.GetDlgItem(id);
    return item ? item->GetWidget() : nullptr;
}

std::string Text(CWnd& dialog, int id)
{
    CString text;
    dialog.GetDlgItemText(id, text);
    return text.str();
}

// With VARKOLIN_ROAD_SHOTS naming a folder, pictures of the windows on the
// way (docs/screenshots.md).
void Shot(CWnd& window, const std::string& name)
{
    const char* folder = std::getenv("VARKOLIN_ROAD_SHOTS");
    if (folder && *folder && window.GetWidget()) {
        window.GetWidget()->grab().save(QString::fromUtf8((fs::path(folder) / (name + ".png")).string().c_str()),
                                        "PNG");
    }
}

std::string PageName(UINT page)
{
    static const std::map<UINT, std::string> names = {
        {IDD_WIZARD_INTRO, "wizard-intro"},          {IDD_WIZARD_SELPROC, "wizard-selection"},
        {IDD_WIZARD_MATCHING, "wizard-matching"},    {IDD_WIZARD_POSITIONADJUST, "wizard-position-adjust"},
        {IDD_WIZARD_SKYLEVEL, "wizard-sky-level"},   {IDD_WIZARD_MASKPATTERN, "wizard-mask-pattern"},
        {IDD_WIZARD_FIRSTSEARCH, "wizard-first-search"}, {IDD_WIZARD_SECONDSEARCH, "wizard-second-search"},
        {IDD_WIZARD_ASTROMETRY, "wizard-astrometry"}, {IDD_WIZARD_READY, "wizard-ready"},
        {IDD_WIZARD_DOPROCESS, "wizard-done"},
        {IDD_ZEL_MATCHING, "matching"},              {IDD_ZEL_MASK_PATTERN, "mask-pattern"},
        {IDD_ZEL_FIRST_SEARCH, "first-search"},      {IDD_ZEL_SECOND_SEARCH, "second-search"},
        {IDD_ZEL_ASTROMETRY, "astrometry"}};
    const auto it = names.find(page);
    return it != names.end() ? it->second : std::to_string(page);
}

// A left click on a button (or check box) of a dialog.
void Click(CWnd& dialog, int id)
{
    QWidget* w = Widget(dialog, id);
    ASSERT_NE(w, nullptr) << "control " << id;
    ASSERT_TRUE(w->isEnabled()) << "control " << id << " is greyed";
    QTest::mouseClick(w, Qt::LeftButton);
}

// Replaces the text of an edit by typing.
void Type(CWnd& dialog, int id, const std::string& text)
{
    QWidget* w = Widget(dialog, id);
    ASSERT_NE(w, nullptr) << "control " << id;
    w->setFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    QTest::keyClicks(w, QString::fromUtf8(text.c_str()));
}

// A click on line n of a list box.
void ClickLine(CWnd& dialog, int id, int n)
{
    auto* list = qobject_cast<QListWidget*>(Widget(dialog, id));
    ASSERT_NE(list, nullptr);
    ASSERT_LT(n, list->count());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(n)).center());
}

// The view of the step image (the document the search step opened).
CLantrimView* StepView(CMainFrame* frame)
{
    CDocument* doc = frame->GetStepDocument();
    if (!doc || doc->GetViewObjects().empty()) {
        return nullptr;
    }
    return dynamic_cast<CLantrimView*>(doc->GetViewObjects().front());
}

// Where image pixel (x, y) shows in the view (the centre of its square).
QPoint ViewPoint(CLantrimView* view, int x, int y)
{
    const CViewZoom& zoom = view->GetZoom();
    const double scale = CViewZoom::Scale(zoom.GetZoom());
    const CRect dst = zoom.GetDestRect();
    const CRect src = zoom.GetSourceRect();
    return QPoint(dst.left + static_cast<int>(scale * (x - src.left) + std::max(scale, 1.0) / 2),
                  dst.top + static_cast<int>(scale * (y - src.top) + std::max(scale, 1.0) / 2));
}

// Drags the mouse with the left button from one image pixel to another.
void DragInImage(CLantrimView* view, const CRect& pixels)
{
    QWidget* w = view->GetWidget();
    const QPoint from = ViewPoint(view, pixels.left, pixels.top);
    const QPoint to = ViewPoint(view, pixels.right - 1, pixels.bottom - 1);
    QTest::mouseMove(w, from);
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, (from + to) / 2);
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

// A square of the first image away from every star and body: the sky a
// user drags over.
CRect StarFreeSky(const fixtures::SearchField& field, int side)
{
    const int w = field.options.width;
    const int h = field.options.height;
    for (int top = 20; top + side < h - 20; top += 4) {
        for (int left = 20; left + side < w - 20; left += 4) {
            const CRect r(left, top, left + side, top + side);
            bool clear = true;
            for (const fixtures::SkyStar& s : field.stars) {
                double x = 0.0, y = 0.0;
                field.SkyToIndex(0, s.ra, s.dec, &x, &y);
                if (x > r.left - 12 && x < r.right + 12 && y > r.top - 12 && y < r.bottom + 12) {
                    clear = false;
                    break;
                }
            }
            for (std::size_t b = 0; clear && b < field.bodies.size(); ++b) {
                for (std::size_t f = 0; f < field.frames.size(); ++f) {
                    double x = 0.0, y = 0.0;
                    field.BodyIndex(static_cast<int>(b), static_cast<int>(f), &x, &y);
                    if (x > r.left - 12 && x < r.right + 12 && y > r.top - 12 && y < r.bottom + 12) {
                        clear = false;
                    }
                }
            }
            if (clear) {
                return r;
            }
        }
    }
    return CRect();
}

// Answers message boxes as a user who agrees, and keeps the texts.
int Agree(const MessageBoxRequest& r)
{
    switch (r.type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    default: return IDOK;
    }
}

// Every observation line lies near a planted body at its time; each body
// has at least two lines. Returns the number of objects.
int CheckAgainstTheBodies(const fixtures::SearchField& field, const std::string& obsPath)
{
    const std::vector<fixtures::ObsLine> lines = fixtures::ReadObsLines(obsPath);
    std::map<std::string, int> objectBody;
    std::vector<int> linesOfBody(field.bodies.size(), 0);
    for (const fixtures::ObsLine& line : lines) {
        int nearest = -1;
        double best = 1e9;
        for (std::size_t b = 0; b < field.bodies.size(); ++b) {
            double ra = 0.0, dec = 0.0;
            field.BodySky(static_cast<int>(b), line.jd, &ra, &dec);
            const double d = std::hypot((line.ra - ra) * std::cos(dec * M_PI / 180.0), line.dec - dec) * 3600.0;
            if (d < best) {
                best = d;
                nearest = static_cast<int>(b);
            }
        }
        EXPECT_LT(best, 2.0) << "a line far from every planted body: " << line.text;
        if (best < 2.0) {
            ++linesOfBody[static_cast<std::size_t>(nearest)];
            const auto [it, added] = objectBody.emplace(line.designation, nearest);
            EXPECT_EQ(it->second, nearest) << "one object, two bodies: " << line.designation;
        }
    }
    for (std::size_t b = 0; b < field.bodies.size(); ++b) {
        EXPECT_GE(linesOfBody[b], 2) << "body " << b + 1 << " is not reported";
    }
    return static_cast<int>(objectBody.size());
}

class DemoRoadTest : public ::testing::Test {
protected:
    void SetUp() override { CRegistry::SetConfigFolder(dir_.file("config").c_str()); }
    void TearDown() override
    {
        CloseProgram();
        CRegistry::SetConfigFolder("");
    }

    // The demo under root, its catalogue folder and root in the settings,
    // and the program started with the project.
    void StartProgramWithDemo(const std::string& root)
    {
        demo_ = fixtures::MakeDemoProject(root, 1, false);
        ASSERT_FALSE(demo_.projectPath.empty());
        CZelInfo info;
        info.Update(0);
        info.m_GscPath = demo_.gscPath.c_str();
        info.m_ProjectDir = root.c_str();
        info.m_ObsCode = "D35";
        info.m_MagBand = 'V';
        info.m_PersonalCode = "QD";
        info.Update(1);

        // The program as the README starts it: vrkapp /Q <project>.
        app_ = std::make_unique<CVrkappApp>();
        app_->SetCommandLine(std::vector<CString>{"/Q", CString(demo_.projectPath.c_str())});
        ASSERT_TRUE(app_->InitApplication());
        ASSERT_TRUE(app_->InitInstance());
        frame_ = GetMainFrame();
        ASSERT_NE(frame_, nullptr);
        frame_->MoveWindow(0, 0, 1100, 760);
        ASSERT_EQ(frame_->GetZelFile().GetOpenFileName(), demo_.projectPath);
        ASSERT_TRUE(CRect(frame_->GetZelFile().m_Param.m_SkyRect).IsRectEmpty());
        sky_ = StarFreeSky(demo_.field, 24);
        ASSERT_FALSE(sky_.IsRectEmpty());
    }
    void CloseProgram()
    {
        if (app_) {
            app_->CloseAllDocuments(TRUE);
        }
        if (frame_ && CWnd::FromHandle(frame_->GetSafeHwnd())) {
            frame_->DestroyWindow();
        }
        frame_ = nullptr;
        app_.reset();
    }
    std::string ProjectFile(const std::string& name) const
    {
        return (fs::path(demo_.projectPath).parent_path() / name).string();
    }

    TempDir dir_;
    std::unique_ptr<CVrkappApp> app_;
    CMainFrame* frame_ = nullptr;
    fixtures::DemoProject demo_;
    CRect sky_;
};

// What the user saw on the way.
struct WizardRoad {
    std::vector<UINT> pages;
    std::string skyRange;       // the sky page after the drag
    std::string skyDeviation;
    bool arrowOverSkyPage = true;
    std::string firstSearchSky;  // the first-search page's sky deviation
    int threshold = -1;
    std::vector<std::string> marks;
    std::string completed;
    std::string elapsed;
    double runSeconds = 0.0;  // from Next on the ready page to the end of the run
};

}  // namespace

// The wizard, every page answered with the mouse; the sky rectangle is
// dragged in the step image while the sky page waits.
WizardRoad RunWizard(CMainFrame* frame, const CRect& sky, std::vector<std::string>* boxes)
{
    WizardRoad road;
    CScopedMessageBoxAnswer answer([&](const MessageBoxRequest& r) {
        boxes->push_back(r.text);
        return Agree(r);
    });
    bool triedWithoutSky = false;
    std::chrono::steady_clock::time_point started;
    CScopedDialogAnswer hands([&](CDialog& d) {
        const UINT page = d.GetTemplateId();
        if (road.pages.empty() || road.pages.back() != page) {
            road.pages.push_back(page);
        }
        if (page == IDD_WIZARD_SKYLEVEL && !triedWithoutSky) {
            // Next without a selection is refused; the page stays and still
            // hears of the selection made afterwards.
            triedWithoutSky = true;
            Click(d, IDOK);
            return kNoButton;
        }
        if (page == IDD_WIZARD_SKYLEVEL) {
            CLantrimView* view = StepView(frame);
            EXPECT_NE(view, nullptr);
            if (view) {
                DragInImage(view, sky);
                QTest::mouseMove(view->GetWidget(), ViewPoint(view, sky.left - 5, sky.top - 5));
                road.arrowOverSkyPage = GetCursorId(GetCursor()) == IDC_TOOL_ARROW;
            }
            road.skyRange = Text(d, IDC_WIZ_SKY_RECT);
            road.skyDeviation = Text(d, IDC_WIZ_SKY_DEVIATION);
            if (road.skyRange.empty()) {
                // The page never heard of the selection: a search without a
                // sky deviation would run for ages; the user gives up.
                Click(d, IDCANCEL);
                return kNoButton;
            }
        }
        if (page == IDD_WIZARD_FIRSTSEARCH) {
            road.firstSearchSky = Text(d, IDC_WIZ_FS_SKY);
            road.threshold = std::atoi(Text(d, IDC_WIZ_FS_THRESHOLD).c_str());
        }
        if (page == IDD_WIZARD_DOPROCESS) {
            road.runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            auto& process = dynamic_cast<CDlgWizardDoProcess&>(d);
            for (int i = 0; i < 7; ++i) {
                road.marks.push_back(process.GetMark(i).str());
            }
            if (d.GetDlgItem(IDC_WIZ_DO_COMPLETED)->IsWindowVisible()) {
                road.completed = Text(d, IDC_WIZ_DO_COMPLETED);
            }
            road.elapsed = Text(d, IDC_WIZ_DO_ELAPSED);
        }
        if (page == IDD_WIZARD_READY) {
            started = std::chrono::steady_clock::now();
        }
        Shot(d, PageName(page));
        Click(d, IDOK);
        return kNoButton;
    });
    EXPECT_TRUE(ChooseMenuItem(frame, ID_SEARCH_WIZARD));
    Shot(*frame, "wizard-result");
    return road;
}

TEST_F(DemoRoadTest, WizardWithADraggedSkyRectangleReportsThePlantedBodies)
{
    StartProgramWithDemo(dir_.file("demo"));
    std::vector<std::string> boxes;
    const WizardRoad road = RunWizard(frame_, sky_, &boxes);

    const std::vector<UINT> pages = {IDD_WIZARD_INTRO,       IDD_WIZARD_SELPROC,     IDD_WIZARD_MATCHING,
                                     IDD_WIZARD_POSITIONADJUST, IDD_WIZARD_SKYLEVEL, IDD_WIZARD_MASKPATTERN,
                                     IDD_WIZARD_FIRSTSEARCH, IDD_WIZARD_SECONDSEARCH, IDD_WIZARD_ASTROMETRY,
                                     IDD_WIZARD_READY,       IDD_WIZARD_DOPROCESS};
    EXPECT_EQ(road.pages, pages);
    EXPECT_EQ(boxes, std::vector<std::string>{"マウスをドラッグして、範囲を指定してください。"});

    // The page measured the dragged rectangle; the cursor was left alone.
    char range[96];
    std::snprintf(range, sizeof range, " (%d, %d) - (%d, %d) %d ﾋﾟｸｾﾙ", sky_.left, sky_.top, sky_.right - 1,
                  sky_.bottom - 1, sky_.Width() * sky_.Height());
    EXPECT_EQ(road.skyRange, range);
    EXPECT_FALSE(road.arrowOverSkyPage);
    const double deviation = std::atof(road.skyDeviation.c_str());
    EXPECT_NEAR(deviation, demo_.field.options.noise, 1.0) << road.skyDeviation;

    // The first-search page's default threshold: the factor 6 times twice
    // the deviation the sky page showed over the root of the image count.
    const double hint = 2.0 * deviation / std::sqrt(static_cast<double>(demo_.field.frames.size()));
    EXPECT_NEAR(std::atof(road.firstSearchSky.c_str()), hint, 0.006);
    EXPECT_NEAR(road.threshold, 6.0 * hint, 1.0);

    EXPECT_EQ(road.completed, "処理が完了しました。");
    EXPECT_EQ(road.marks, std::vector<std::string>(7, "済"));
    // The elapsed time shown at the end is that of the whole run.
    ASSERT_LT(road.runSeconds, 60.0);
    EXPECT_NEAR(std::atoi(road.elapsed.c_str()), road.runSeconds, 1.0) << road.elapsed;
    const CZelParam& p = frame_->GetZelFile().m_Param;
    EXPECT_EQ(CRect(p.m_SkyRect), sky_);
    EXPECT_EQ(p.m_FirstSearch.m_Threshold, road.threshold);
    EXPECT_EQ(CheckAgainstTheBodies(demo_.field, ProjectFile("obs.txt")), 2);
}

namespace {

// The steps of the search menu, each dialog answered with the mouse and
// keys; the first search with the threshold typed (none: the dialog's).
struct StepRoad {
    std::string skyRange;
    std::string skyDeviation;
    std::string firstSearchSky;
    int shownThreshold = -1;
    std::vector<UINT> dialogs;
};

}  // namespace

StepRoad RunStepDialogs(CMainFrame* frame, const CRect& sky, const std::string& threshold,
                        std::vector<std::string>* boxes,
                        const std::function<void(CDlgZelSecondSearch&)>& lookAtObjects = nullptr)
{
    StepRoad road;
    CScopedMessageBoxAnswer answer([&](const MessageBoxRequest& r) {
        boxes->push_back(r.text);
        return Agree(r);
    });
    std::map<UINT, int> calls;
    CScopedDialogAnswer hands([&](CDialog& d) {
        const UINT id = d.GetTemplateId();
        const int call = calls[id]++;
        if (call == 0) {
            road.dialogs.push_back(id);
        }
        Shot(d, PageName(id) + (call ? "-" + std::to_string(call) : ""));
        switch (id) {
        case IDD_ZEL_FIRST_SEARCH:
            if (call == 0) {
                road.firstSearchSky = Text(d, IDC_FS_SKY);
                road.shownThreshold = std::atoi(Text(d, IDC_FS_THRESHOLD).c_str());
                if (!threshold.empty()) {
                    Type(d, IDC_FS_THRESHOLD, threshold);
                }
                Click(d, IDOK);
                return kNoButton;
            }
            break;
        case IDD_ZEL_SECOND_SEARCH:
            if (call == 0) {
                Click(d, IDOK);
                return kNoButton;
            }
            if (call == 1 && lookAtObjects) {
                lookAtObjects(dynamic_cast<CDlgZelSecondSearch&>(d));
                return kNoButton;
            }
            break;
        case IDD_ZEL_MATCHING:
            if (call == 0) {
                Click(d, IDOK);
                return kNoButton;
            }
            break;
        case IDD_ZEL_MASK_PATTERN:
        case IDD_ZEL_ASTROMETRY:
            Click(d, IDOK);  // the dialog ends after its step
            return kNoButton;
        default:
            ADD_FAILURE() << "unexpected dialog " << id;
            break;
        }
        Click(d, IDCANCEL);
        return kNoButton;
    });
    auto pump = [] {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
    };

    EXPECT_TRUE(ChooseMenuItem(frame, ID_SEARCH_MATCHING));

    // Position adjust on the reference star the project holds.
    EXPECT_TRUE(ChooseMenuItem(frame, ID_SEARCH_POSITIONADJUST));
    if (CDialog* dialog = frame->GetStepDialog(1); dialog && dialog->GetSafeHwnd()) {
        Shot(*dialog, "position-adjust");
        Click(*dialog, IDOK);
        pump();
    } else {
        ADD_FAILURE() << "no position-adjust dialog";
    }
    EXPECT_EQ(frame->GetStepDocument(), nullptr);
    {
        CDialog* gone = frame->GetStepDialog(1);
        EXPECT_TRUE(gone == nullptr || gone->GetSafeHwnd() == nullptr) << "the position-adjust dialog stayed on screen";
    }

    // Sky level: the rectangle dragged in the step image.
    EXPECT_TRUE(ChooseMenuItem(frame, ID_SEARCH_SKYADJUST));
    if (CDialog* dialog = frame->GetStepDialog(2); dialog && dialog->GetSafeHwnd()) {
        if (CLantrimView* view = StepView(frame)) {
            DragInImage(view, sky);
        }
        road.skyRange = Text(*dialog, IDC_SKY_RECT);
        road.skyDeviation = Text(*dialog, IDC_SKY_DEVIATION);
        Shot(*dialog, "sky-level");
        Click(*dialog, IDOK);
        pump();
    } else {
        ADD_FAILURE() << "no sky-level dialog";
    }
    EXPECT_EQ(frame->GetStepDocument(), nullptr);
    {
        CDialog* gone = frame->GetStepDialog(2);
        EXPECT_TRUE(gone == nullptr || gone->GetSafeHwnd() == nullptr) << "the sky-level dialog stayed on screen";
    }

    EXPECT_TRUE(ChooseMenuItem(frame, ID_SEARCH_MASKPATTERN));
    EXPECT_TRUE(ChooseMenuItem(frame, ID_SEARCH_FIRST));
    EXPECT_TRUE(ChooseMenuItem(frame, ID_SEARCH_SECOND));
    EXPECT_TRUE(ChooseMenuItem(frame, ID_SEARCH_ASTROMETRY));
    return road;
}

namespace {

#include "DemoBlinkExpected.inc"

// A click on one arrow of a spin control.
void ClickSpin(CWnd& dialog, int id, bool up)
{
    QWidget* spin = Widget(dialog, id);
    ASSERT_NE(spin, nullptr);
    const QList<QToolButton*> arrows = spin->findChildren<QToolButton*>();
    ASSERT_EQ(arrows.size(), 2);
    QTest::mouseClick(arrows[up ? 0 : 1], Qt::LeftButton);
}

// The light of a frame around a point: the centroid of what stands above
// the frame's median in a 7 x 7 box, and the highest value there above it.
struct Blob {
    double x = 0.0;
    double y = 0.0;
    double peak = 0.0;
};
double Median(const COmbImage& frame)
{
    std::vector<float> all;
    for (int v = 0; v < frame.GetHeight(); ++v) {
        for (int u = 0; u < frame.GetWidth(); ++u) {
            all.push_back(frame.GetPixelGrayRaw(u, v, 0));
        }
    }
    std::nth_element(all.begin(), all.begin() + static_cast<long>(all.size() / 2), all.end());
    return all[all.size() / 2];
}
Blob Measure(const COmbImage& frame, double x, double y)
{
    const double sky = Median(frame);
    Blob blob;
    double sum = 0.0;
    const int x0 = static_cast<int>(std::lround(x));
    const int y0 = static_cast<int>(std::lround(y));
    for (int v = y0 - 3; v <= y0 + 3; ++v) {
        for (int u = x0 - 3; u <= x0 + 3; ++u) {
            if (u < 0 || v < 0 || u >= frame.GetWidth() || v >= frame.GetHeight()) {
                continue;
            }
            const double w = frame.GetPixelGrayRaw(u, v, 0) - sky;
            blob.peak = std::max(blob.peak, w);
            if (w > 0.0) {
                blob.x += u * w;
                blob.y += v * w;
                sum += w;
            }
        }
    }
    if (sum > 0.0) {
        blob.x /= sum;
        blob.y /= sum;
    }
    return blob;
}

// What the blink of each object showed.
struct BlinkSeen {
    int objects = 0;
    std::vector<std::string> faults;
    void Fault(const std::string& text) { faults.push_back(text); }
};

// Where body b stands in blink frame j of a square cut-out: the cut-outs
// are centred on the sky point where the body stands at the middle image,
// so a frame shows the body moved by its motion against the stars.
void Expected(int b, int j, int side, double* x, double* y)
{
    const int mid = kDemoImages / 2;
    *x = side / 2 + (kDemoBody[b][j][0] - kDemoDrift[j][0]) - (kDemoBody[b][mid][0] - kDemoDrift[mid][0]);
    *y = side / 2 + (kDemoBody[b][j][1] - kDemoDrift[j][1]) - (kDemoBody[b][mid][1] - kDemoDrift[mid][1]);
}

// Blinks every object of the list, alone and composited by 3, and checks
// each frame against the numpy positions, and what the pane shows.
void LookAtTheObjects(CDlgZelSecondSearch& d, const CZelFile& project, BlinkSeen* seen)
{
    char text[256];
    seen->objects = project.m_SecondResult.GetSize();
    for (int line = 0; line < project.m_SecondResult.GetSize(); ++line) {
        ClickLine(d, IDC_SS_LIST, line);
        if (!d.IsPaneShown()) {
            Click(d, IDC_SS_PANE_TOGGLE);
            ClickSpin(d, IDC_SS_INTERVAL_SPIN, false);  // 300 ms down to 100 ms
            ClickSpin(d, IDC_SS_INTERVAL_SPIN, false);
            EXPECT_EQ(d.m_nBlinkInterval, 100);
        }
        // The planted body of this object: the one nearest to it in the
        // first image.
        double rx = 0.0, ry = 0.0;
        fixtures::ResultInImage(project, project.m_SecondResult[line], 0, &rx, &ry);
        int body = 0;
        for (int b = 1; b < kDemoBodies; ++b) {
            if (std::hypot(kDemoBody[b][0][0] - rx, kDemoBody[b][0][1] - ry) <
                std::hypot(kDemoBody[body][0][0] - rx, kDemoBody[body][0][1] - ry)) {
                body = b;
            }
        }
        for (int count : {1, 3}) {
            if ((d.IsDlgButtonChecked(IDC_SS_COMPOSITE) == BST_CHECKED) != (count > 1)) {
                Click(d, IDC_SS_COMPOSITE);
            }
            if (count > 1) {
                Type(d, IDC_SS_COUNT, std::to_string(count));
            }
            Click(d, IDC_SS_BLINK);
            const auto& frames = d.GetBlinkFrames();
            std::snprintf(text, sizeof text, "object %d, composite %d: ", line + 1, count);
            const std::string where = text;
            if (!d.IsBlinking() || static_cast<int>(frames.size()) != kDemoImages - count + 1) {
                seen->Fault(where + "no blink of " + std::to_string(kDemoImages - count + 1) + " frames");
                continue;
            }
            for (std::size_t s = 0; s < frames.size(); ++s) {
                const COmbImage& f = *frames[s];
                double ex = 0.0, ey = 0.0;
                Expected(body, static_cast<int>(s), f.GetWidth(), &ex, &ey);
                const Blob blob = Measure(f, ex, ey);
                if (blob.peak < 60.0 || std::hypot(blob.x - ex, blob.y - ey) > 1.5) {
                    std::snprintf(text, sizeof text, "frame %zu shows the body at (%.1f, %.1f), peak %.0f; the images at (%.1f, %.1f)",
                                  s + 1, blob.x, blob.y, blob.peak, ex, ey);
                    seen->Fault(where + text);
                }
            }
            // The pane shows whole frames at a level that leaves the sky
            // grey, one after the other with one blank tick.
            if (line == 0 && count == 3) {
                Shot(d, "second-search-blink");
            }
            // Sampled at half the interval until every frame was seen (a
            // loaded machine may let the timer skip a sample).
            std::vector<int> shown;
            const auto seenAll = [&] {
                std::vector<int> distinct = shown;
                std::sort(distinct.begin(), distinct.end());
                distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
                return std::count_if(distinct.begin(), distinct.end(), [](int v) { return v >= 0; }) >=
                       static_cast<long>(frames.size());
            };
            for (int tick = 0; tick < 8 * (static_cast<int>(frames.size()) + 2) && !seenAll(); ++tick) {
                const int current = d.GetCurrentFrame();
                shown.push_back(current);
                const COmbImage* sample = d.GetSampleImage();
                if (current >= 0) {
                    const COmbImage& f = *frames[static_cast<std::size_t>(current)];
                    const double range = f.GetLevelMax(0) - f.GetLevelMin(0);
                    if (!sample || sample->GetWidth() != f.GetWidth() || sample->GetHeight() != f.GetHeight() ||
                        sample->GetPixelGrayRaw(f.GetWidth() / 2, f.GetHeight() / 2, 0) !=
                            f.GetPixelGrayRaw(f.GetWidth() / 2, f.GetHeight() / 2, 0)) {
                        seen->Fault(where + "the pane does not show frame " + std::to_string(current + 1) + " whole");
                    }
                    const double level = (Median(f) - f.GetLevelMin(0)) / range;
                    if (!(range > 0.0) || !(level > 0.0 && level < 1.0)) {
                        std::snprintf(text, sizeof text, "frame %d is shown at the level %g - %g", current + 1,
                                      f.GetLevelMin(0), f.GetLevelMax(0));
                        seen->Fault(where + text);
                    }
                } else if (sample) {
                    seen->Fault(where + "the blank tick shows an image");
                }
                QTest::qWait(std::max(1, d.m_nBlinkInterval / 2));
            }
            std::sort(shown.begin(), shown.end());
            shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
            if (static_cast<int>(shown.size()) < static_cast<int>(frames.size())) {
                seen->Fault(where + "the timer showed only " + std::to_string(shown.size()) + " frames");
            }
            Click(d, IDC_SS_BLINK);
        }
    }
    Click(d, IDCANCEL);
}

}  // namespace

TEST_F(DemoRoadTest, StepDialogsWriteTheWizardsObsTxtAndBlinkEachObjectAsTheImagesShowIt)
{
    // The wizard on one copy of the demo, the step dialogs on another.
    StartProgramWithDemo(dir_.file("wizard"));
    std::vector<std::string> wizardBoxes;
    const WizardRoad wizard = RunWizard(frame_, sky_, &wizardBoxes);
    ASSERT_EQ(wizard.completed, "処理が完了しました。");
    const std::string wizardObs = TempDir::ReadBytes(ProjectFile("obs.txt"));
    const CZelParam wizardParam = frame_->GetZelFile().m_Param;
    CloseProgram();

    StartProgramWithDemo(dir_.file("steps"));
    std::vector<std::string> boxes;
    BlinkSeen blink;
    const StepRoad steps = RunStepDialogs(frame_, sky_, std::to_string(wizard.threshold), &boxes,
                                          [&](CDlgZelSecondSearch& d) { LookAtTheObjects(d, frame_->GetZelFile(), &blink); });
    const std::vector<UINT> dialogs = {IDD_ZEL_MATCHING, IDD_ZEL_MASK_PATTERN, IDD_ZEL_FIRST_SEARCH,
                                       IDD_ZEL_SECOND_SEARCH, IDD_ZEL_ASTROMETRY};
    EXPECT_EQ(steps.dialogs, dialogs);
    // Each step was confirmed and reported done; no warning came.
    std::vector<std::string> heads;
    for (const std::string& text : boxes) {
        heads.push_back(text.substr(0, text.find('\n')));
    }
    const std::vector<std::string> expectedHeads = {
        "画像マッチングが終了しました。",
        "位置合わせの処理が終了しました。",
        "スカイレベル調整の処理が終了しました。",
        "マスクパターンが作成されていません。マスクパターンを作成して、マスク処理を開始します(画像枚数：6枚)。",
        "マスク処理が終了しました。",
        heads.size() > 5 ? heads[5] : "",  // the search count (confirmation)
        "1次探索の処理が終了しました。",
        // The two bodies, each also at motions further than a grid step
        // and a half from its strongest candidate (the first search merges
        // only neighbouring motions; the second search merges the rest).
        "全ての探索結果を削除し、移動天体候補：9個の探索を開始します。",
        "2次探索の処理が終了しました。",
        "精測の処理が終了しました。"};
    EXPECT_EQ(heads, expectedHeads);
    EXPECT_EQ(heads.size() > 5 ? heads[5].rfind("全ての探索結果を削除し、探索回数：", 0) : 1, 0u);

    // The sky dialog measured the dragged rectangle as the wizard's page
    // did; the first-search dialog proposed the factor 6 times the sky
    // deviation of the stacked images that the sky step measured.
    EXPECT_EQ(steps.skyRange, wizard.skyRange);
    EXPECT_EQ(steps.skyDeviation, wizard.skyDeviation);
    const CZelParam& p = frame_->GetZelFile().m_Param;
    EXPECT_DOUBLE_EQ(p.m_SkyStddevMedian, wizardParam.m_SkyStddevMedian);
    EXPECT_DOUBLE_EQ(p.m_SkyStddev, wizardParam.m_SkyStddev);
    EXPECT_DOUBLE_EQ(p.m_SkyMedian, wizardParam.m_SkyMedian);
    char shownSky[32];
    std::snprintf(shownSky, sizeof shownSky, "%.2f", p.m_SkyStddevMedian);
    EXPECT_EQ(steps.firstSearchSky, shownSky);
    EXPECT_EQ(steps.shownThreshold, static_cast<int>(std::lround(6.0 * p.m_SkyStddevMedian)));

    // With the wizard's threshold typed in, the same observation lines.
    EXPECT_EQ(p.m_FirstSearch.m_Threshold, wizard.threshold);
    const std::string stepObs = TempDir::ReadBytes(ProjectFile("obs.txt"));
    EXPECT_FALSE(stepObs.empty());
    EXPECT_EQ(stepObs, wizardObs);
    EXPECT_EQ(CheckAgainstTheBodies(demo_.field, ProjectFile("obs.txt")), 2);

    // The blink showed each object moving over the stars as the images
    // show it (positions measured with numpy, DemoBlinkExpected.inc).
    EXPECT_EQ(blink.objects, 2);
    for (const std::string& fault : blink.faults) {
        ADD_FAILURE() << fault;
    }
}

// The sky page once it has ended and before its window goes: the view
// leaves the selection alone. The test stands in for that moment (too short
// for a user) by clearing the page's active flag itself.
TEST_F(DemoRoadTest, EndedSkyPageStandInLeavesTheSelectionAlone)
{
    StartProgramWithDemo(dir_.file("demo"));
    bool tried = false;
    bool selected = true;
    std::string range = "unset";
    CScopedMessageBoxAnswer yes(IDYES);
    CScopedDialogAnswer hands([&](CDialog& d) {
        if (d.GetTemplateId() != IDD_WIZARD_SKYLEVEL || tried) {
            Click(d, d.GetTemplateId() == IDD_WIZARD_SKYLEVEL ? IDCANCEL : IDOK);
            return kNoButton;
        }
        tried = true;
        auto& page = dynamic_cast<CDlgWizardSkyLevel&>(d);
        page.m_bActive = 0;
        if (CLantrimView* view = StepView(frame_)) {
            DragInImage(view, sky_);
            auto* doc = dynamic_cast<CLantrimDoc*>(frame_->GetStepDocument());
            CRect rect;
            selected = doc->GetSelectTracker().GetState() != CSelectTracker::kNone ||
                       doc->GetImage()->GetSelection(&rect);
        }
        range = Text(d, IDC_WIZ_SKY_RECT);
        page.m_bActive = 1;
        return kNoButton;
    });
    EXPECT_TRUE(ChooseMenuItem(frame_, ID_SEARCH_WIZARD));
    EXPECT_TRUE(tried);
    EXPECT_FALSE(selected);
    EXPECT_EQ(range, "");
    EXPECT_FALSE(frame_->IsWizardRunning());
}
