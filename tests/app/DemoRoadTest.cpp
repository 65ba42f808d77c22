// The README's demo driven as a user drives it: the main window opens the
// demo project (no sky rectangle stored), and every value reaches the
// program through its windows with synthetic mouse and key events (QTest):
// the sky rectangle is dragged in the step image, texts are typed into the
// edits, buttons and list lines are clicked, commands are chosen from the
// menu. Once through the search wizard, once through the step dialogs of the
// search menu; both write obs.txt, whose lines are checked against the
// planted bodies and against each other.
//
// Every dialog, wizard page and message box runs its own loop, as on a
// desktop, and is answered there by a person at the screen (ScreenUser.h):
// a timer finds the window that waits and clicks and types into it. Every
// window on the way is looked at for texts its controls cut.
#include "CDlgWizard.h"
#include "CDlgWizardDoProcess.h"
#include "CDlgWizardPages.h"
#include "CDlgZelSecondSearch.h"
#include "CLantrimDoc.h"
#include "CLantrimView.h"
#include "CMainFrame.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "ClippedText.h"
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
#include "ScreenUser.h"
#include "SecondSearchFiles.h"
#include "SearchChainRunner.h"
#include "TempDir.h"
#include "VrkappStart.h"
#include "ViewTools.h"
#include "WizResource.h"
#include "ZelFileOps.h"
#include "WindowThread.h"
#include "FileioMsgBox.h"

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
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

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

// The status bar's message pane.
std::string StatusText(CMainFrame* frame)
{
    return frame->GetStatusBar().GetPaneText(0).str();
}

// What the user looks at in a window on the way: its picture (with
// VARKOLIN_ROAD_SHOTS) and any text that its control cuts.
void Look(CWnd& window, const std::string& name, std::vector<std::string>* cut)
{
    Shot(window, name);
    for (const std::string& text : clipped_text::ClippedTexts(window.GetWidget())) {
        cut->push_back(name + ": " + text);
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

// The shift and motion of each "detected <what>:" line of the log pane.
struct LoggedMotion {
    int sx = 0;
    int sy = 0;
    std::string motion;  // as the line writes it
    double ra = 0.0;     // arcminutes a day
    double dec = 0.0;
};

std::vector<LoggedMotion> LoggedMotions(const std::string& log, const std::string& what)
{
    std::vector<LoggedMotion> found;
    const std::regex line("detected " + what +
                          R"(: Shift=\((-?\d+), (-?\d+)\), Motion=\(((-?[\d.]+), (-?[\d.]+))\))");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
        LoggedMotion m;
        m.sx = std::stoi((*it)[1]);
        m.sy = std::stoi((*it)[2]);
        m.motion = (*it)[3];
        m.ra = std::stod((*it)[4]);
        m.dec = std::stod((*it)[5]);
        found.push_back(m);
    }
    return found;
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
    // and the program started with the project; before, when given, works
    // on the demo's project first (the program then finds it as left).
    void StartProgramWithDemo(const std::string& root,
                              const std::function<void(const fixtures::DemoProject&)>& before = nullptr)
    {
        demo_ = fixtures::MakeDemoProject(root, 1, false);
        ASSERT_FALSE(demo_.projectPath.empty());
        if (before) {
            ASSERT_NO_FATAL_FAILURE(before(demo_));
        }
        CZelInfo info;
        info.Update(0);
        info.m_GscPath = demo_.gscPath.c_str();
        info.m_ProjectDir = root.c_str();
        info.m_ObsCode = "D35";
        info.m_MagBand = 'V';
        info.m_PersonalCode = "QD";
        info.Update(1);

        // The program as the README starts it: vrkapp /Q <project>.
        ASSERT_TRUE(StartVrkappOn(demo_.projectPath, &app_, &frame_));
        ASSERT_EQ(frame_->GetZelFile().GetOpenFileName(), demo_.projectPath);
        ASSERT_TRUE(before || CRect(frame_->GetZelFile().m_Param.m_SkyRect).IsRectEmpty());
        sky_ = StarFreeSky(demo_.field, 24);
        ASSERT_FALSE(sky_.IsRectEmpty());
    }
    void CloseProgram() { CloseVrkapp(&app_, &frame_); }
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
    std::string doneTitle;      // the processing page's title at the end
    std::string button;         // and its button
    std::string statusText;     // the status bar's message meanwhile
    std::vector<std::string> cutTexts;
};

}  // namespace

// The wizard, every page answered with the mouse in its own loop; the sky
// rectangle is dragged in the step image while the sky page waits.
WizardRoad RunWizard(CMainFrame* frame, const CRect& sky, std::vector<std::string>* boxes,
                     std::vector<std::string>* faults)
{
    WizardRoad road;
    std::chrono::steady_clock::time_point started;
    ScreenUser user;
    const auto next = [&](UINT page, const std::function<void(CDialog&)>& look = nullptr) {
        user.Dialog(page, [&road, page, look](CDialog& d) {
            road.pages.push_back(page);
            if (look) {
                look(d);
            }
            Look(d, PageName(page), &road.cutTexts);
            Click(d, IDOK);
        });
    };
    next(IDD_WIZARD_INTRO);
    next(IDD_WIZARD_SELPROC);
    next(IDD_WIZARD_MATCHING);
    next(IDD_WIZARD_POSITIONADJUST);
    // Next without a selection is refused; the page stays and still hears
    // of the selection made afterwards.
    user.Dialog(IDD_WIZARD_SKYLEVEL, [](CDialog& d) { Click(d, IDOK); });
    user.Dialog(IDD_WIZARD_SKYLEVEL, [&](CDialog& d) {
        road.pages.push_back(IDD_WIZARD_SKYLEVEL);
        CLantrimView* view = StepView(frame);
        EXPECT_NE(view, nullptr);
        if (view) {
            DragInImage(view, sky);
            QTest::mouseMove(view->GetWidget(), ViewPoint(view, sky.left - 5, sky.top - 5));
            road.arrowOverSkyPage = GetCursorId(GetCursor()) == IDC_TOOL_ARROW;
        }
        road.skyRange = Text(d, IDC_WIZ_SKY_RECT);
        road.skyDeviation = Text(d, IDC_WIZ_SKY_DEVIATION);
        Look(d, PageName(IDD_WIZARD_SKYLEVEL), &road.cutTexts);
        // A page that never heard of the selection: a search without a sky
        // deviation would run for ages; the user gives up.
        Click(d, road.skyRange.empty() ? IDCANCEL : IDOK);
    });
    next(IDD_WIZARD_MASKPATTERN);
    next(IDD_WIZARD_FIRSTSEARCH, [&](CDialog& d) {
        road.firstSearchSky = Text(d, IDC_WIZ_FS_SKY);
        road.threshold = std::atoi(Text(d, IDC_WIZ_FS_THRESHOLD).c_str());
    });
    next(IDD_WIZARD_SECONDSEARCH);
    next(IDD_WIZARD_ASTROMETRY);
    next(IDD_WIZARD_READY, [&](CDialog&) { started = std::chrono::steady_clock::now(); });
    // The processing page, once its button is offered at the end of the
    // run.
    user.Dialog(
        IDD_WIZARD_DOPROCESS,
        [&](CDialog& d) {
            road.pages.push_back(IDD_WIZARD_DOPROCESS);
            road.runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            auto& process = dynamic_cast<CDlgWizardDoProcess&>(d);
            for (int i = 0; i < 7; ++i) {
                road.marks.push_back(process.GetMark(i).str());
            }
            if (d.GetDlgItem(IDC_WIZ_DO_COMPLETED)->IsWindowVisible()) {
                road.completed = Text(d, IDC_WIZ_DO_COMPLETED);
            }
            road.elapsed = Text(d, IDC_WIZ_DO_ELAPSED);
            road.doneTitle = Text(d, IDC_WIZ_TITLE);
            road.button = Text(d, IDOK);
            road.statusText = StatusText(frame);
            Look(d, PageName(IDD_WIZARD_DOPROCESS), &road.cutTexts);
            Click(d, IDOK);
        },
        [](CDialog& d) { return d.GetDlgItem(IDOK)->IsWindowEnabled() != FALSE; });
    EXPECT_TRUE(ChooseMenuItem(frame, ID_SEARCH_WIZARD));
    Shot(*frame, "wizard-result");
    *boxes = user.AgreedMessages();
    *faults = user.Faults();
    return road;
}

TEST_F(DemoRoadTest, WizardWithADraggedSkyRectangleReportsThePlantedBodies)
{
    StartProgramWithDemo(dir_.file("demo"));
    std::vector<std::string> boxes;
    std::vector<std::string> faults;
    const WizardRoad road = RunWizard(frame_, sky_, &boxes, &faults);
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(road.cutTexts, std::vector<std::string>{});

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
    EXPECT_EQ(road.button, "完了(&X)");
    EXPECT_EQ(road.doneTitle, "処理完了");
    EXPECT_EQ(road.statusText, "レディ") << "no step's text stays in the status bar";
    EXPECT_EQ(road.marks, std::vector<std::string>(7, "済"));
    // The elapsed time shown at the end is that of the whole run, in whole
    // seconds: no more than the run took from Next to the end page, and
    // short of it by the cut second and the time the end page took to be
    // seen here (longer on a loaded machine).
    ASSERT_LT(road.runSeconds, 60.0);
    const int shown = std::atoi(road.elapsed.c_str());
    EXPECT_LE(shown, road.runSeconds) << road.elapsed;
    EXPECT_GT(shown, road.runSeconds - 2.0) << road.elapsed;
    const CZelFile& project = frame_->GetZelFile();
    const CZelParam& p = project.m_Param;
    EXPECT_EQ(CRect(p.m_SkyRect), sky_);
    EXPECT_EQ(p.m_FirstSearch.m_Threshold, road.threshold);
    EXPECT_EQ(CheckAgainstTheBodies(demo_.field, ProjectFile("obs.txt")), 2);

    // The wizard's log names each object it found with the motion that the
    // search's own line gave the object's shift.
    const std::string log = frame_->GetLogBar().GetPaneText(1).str();
    const std::vector<LoggedMotion> candidates = LoggedMotions(log, "candidate");
    const std::vector<LoggedMotion> objects = LoggedMotions(log, "object");
    ASSERT_FALSE(objects.empty());
    for (const LoggedMotion& o : objects) {
        const auto same = std::find_if(candidates.begin(), candidates.end(),
                                       [&o](const LoggedMotion& c) { return c.sx == o.sx && c.sy == o.sy; });
        ASSERT_NE(same, candidates.end()) << "no search line with Shift=(" << o.sx << ", " << o.sy << ")";
        EXPECT_EQ(o.motion, same->motion) << "Shift=(" << o.sx << ", " << o.sy << ")";
    }
    // And the motions are the planted bodies': each body's true motion (RA
    // on the sky, arcminutes a day) lies within a pixel of shift over the
    // series of one of the lines.
    const double arcsecPerPixel = 3600.0 / demo_.field.options.scale;
    const double days = demo_.field.frames.back().midJd - demo_.field.frames.front().midJd;
    const double onePixel = std::sqrt(2.0) * arcsecPerPixel / days / 60.0;
    for (std::size_t b = 0; b < demo_.field.bodies.size(); ++b) {
        const fixtures::MovingBody& body = demo_.field.bodies[b];
        const double ra = body.raRate * std::cos(body.dec * M_PI / 180.0) * 60.0;
        const double dec = body.decRate * 60.0;
        double nearest = 1e9;
        for (const LoggedMotion& o : objects) {
            nearest = std::min(nearest, std::hypot(o.ra - ra, o.dec - dec));
        }
        EXPECT_LT(nearest, onePixel) << "body " << b + 1 << " moves (" << ra << ", " << dec << ")";
    }
    // The values the pages proposed follow the project's formulas.
    EXPECT_EQ(p.m_FirstSearch.m_Step, project.CalcStep());
    EXPECT_EQ(p.m_FirstSearch.m_RejectScope, project.CalcRejectScope(p.m_FirstSearch.m_Step));
    EXPECT_EQ(p.m_SecondSearch.m_Scope, project.CalcScope());
    EXPECT_DOUBLE_EQ(p.m_SecondSearch.m_RejectExtent, project.CalcRejectExtent());
    EXPECT_EQ(p.m_AstrometryArc, project.CalcAstrometryArc());
    // The main window is the user's again.
    EXPECT_TRUE(frame_->IsWindowEnabled());
    EXPECT_FALSE(frame_->IsWizardRunning());
    EXPECT_EQ(frame_->LastCompletedStep(), 6);
    EXPECT_EQ(frame_->GetStepDocument(), nullptr);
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
    std::string statusText;  // the status bar's message at the end
    std::vector<std::string> cutTexts;
};

}  // namespace

StepRoad RunStepDialogs(CMainFrame* frame, const CRect& sky, const std::string& threshold,
                        std::vector<std::string>* boxes, std::vector<std::string>* faults,
                        const std::function<void(CDlgZelSecondSearch&)>& lookAtObjects = nullptr)
{
    StepRoad road;
    ScreenUser user;
    // Looks at the dialog, then clicks a button; the dialog's id is noted
    // the first time.
    const auto answer = [&](UINT id, const std::string& shot, int button,
                            const std::function<void(CDialog&)>& before = nullptr) {
        user.Dialog(id, [&road, id, shot, button, before](CDialog& d) {
            if (road.dialogs.empty() || road.dialogs.back() != id) {
                road.dialogs.push_back(id);
            }
            Look(d, shot, &road.cutTexts);
            if (before) {
                before(d);
            }
            if (button) {
                Click(d, button);
            }
        });
    };
    // Each modal dialog runs its step with 実行 (the step's questions and
    // reports are agreed to) and is closed; mask pattern and astrometry end
    // after their step.
    answer(IDD_ZEL_MATCHING, "matching", IDOK);
    answer(IDD_ZEL_MATCHING, "matching-1", IDCANCEL);
    answer(IDD_ZEL_MASK_PATTERN, "mask-pattern", IDOK);
    answer(IDD_ZEL_FIRST_SEARCH, "first-search", IDOK, [&](CDialog& d) {
        road.firstSearchSky = Text(d, IDC_FS_SKY);
        road.shownThreshold = std::atoi(Text(d, IDC_FS_THRESHOLD).c_str());
        if (!threshold.empty()) {
            Type(d, IDC_FS_THRESHOLD, threshold);
        }
    });
    answer(IDD_ZEL_FIRST_SEARCH, "first-search-1", IDCANCEL);
    answer(IDD_ZEL_SECOND_SEARCH, "second-search", IDOK);
    if (lookAtObjects) {
        answer(IDD_ZEL_SECOND_SEARCH, "second-search-1", 0,
               [&](CDialog& d) { lookAtObjects(dynamic_cast<CDlgZelSecondSearch&>(d)); });
    } else {
        answer(IDD_ZEL_SECOND_SEARCH, "second-search-1", IDCANCEL);
    }
    answer(IDD_ZEL_ASTROMETRY, "astrometry", IDOK);
    auto pump = [] {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
    };

    EXPECT_TRUE(ChooseMenuItem(frame, ID_SEARCH_MATCHING));

    // Position adjust on the reference star the project holds.
    EXPECT_TRUE(ChooseMenuItem(frame, ID_SEARCH_POSITIONADJUST));
    if (CDialog* dialog = frame->GetStepDialog(1); dialog && dialog->GetSafeHwnd()) {
        Look(*dialog, "position-adjust", &road.cutTexts);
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
        Look(*dialog, "sky-level", &road.cutTexts);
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
    road.statusText = StatusText(frame);
    *boxes = user.AgreedMessages();
    *faults = user.Faults();
    return road;
}

// The road went through every step's dialog in order, with no fault and no
// cut text; the first line of each message box it was shown.
std::vector<std::string> StepHeads(const StepRoad& road, const std::vector<std::string>& boxes,
                                   const std::vector<std::string>& faults)
{
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(road.cutTexts, std::vector<std::string>{});
    const std::vector<UINT> dialogs = {IDD_ZEL_MATCHING, IDD_ZEL_MASK_PATTERN, IDD_ZEL_FIRST_SEARCH,
                                       IDD_ZEL_SECOND_SEARCH, IDD_ZEL_ASTROMETRY};
    EXPECT_EQ(road.dialogs, dialogs);
    std::vector<std::string> heads;
    for (const std::string& text : boxes) {
        heads.push_back(text.substr(0, text.find('\n')));
    }
    return heads;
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
            // grey, one after the other, the first again after the last,
            // with the object and its light inside the pane in each.
            if (line == 0 && count == 3) {
                Shot(d, "second-search-blink");
            }
            if (line == 1 && count == 1) {
                Shot(d, "second-search-blink-2");
            }
            // Sampled at each change of frame until every frame was seen;
            // a timer that stops ends the sampling (a generous bound).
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
                    double ex = 0.0, ey = 0.0;
                    Expected(body, current, f.GetWidth(), &ex, &ey);
                    const CRect area = d.GetSampleArea();
                    for (const CPoint corner : {CPoint(static_cast<int>(ex) - 3, static_cast<int>(ey) - 3),
                                                CPoint(static_cast<int>(ex) + 4, static_cast<int>(ey) + 4)}) {
                        const CPoint at = d.ImageToSampleArea(corner);
                        if (at.x < 0 || at.y < 0 || at.x > area.Width() || at.y > area.Height()) {
                            std::snprintf(text, sizeof text, "frame %d shows the object cut at the pane's edge",
                                          current + 1);
                            seen->Fault(where + text);
                            break;
                        }
                    }
                } else {
                    seen->Fault(where + "a tick shows an empty pane");
                }
                if (!QTest::qWaitFor([&] { return d.GetCurrentFrame() != current; }, 30000)) {
                    break;
                }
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
    std::vector<std::string> wizardFaults;
    const WizardRoad wizard = RunWizard(frame_, sky_, &wizardBoxes, &wizardFaults);
    ASSERT_EQ(wizardFaults, std::vector<std::string>{});
    ASSERT_EQ(wizard.completed, "処理が完了しました。");
    const std::string wizardObs = TempDir::ReadBytes(ProjectFile("obs.txt"));
    const std::string wizardPositions = TempDir::ReadBytes(ProjectFile("result_pos.txt"));
    const CZelParam wizardParam = frame_->GetZelFile().m_Param;
    CloseProgram();

    StartProgramWithDemo(dir_.file("steps"));
    std::vector<std::string> boxes;
    std::vector<std::string> faults;
    BlinkSeen blink;
    const StepRoad steps = RunStepDialogs(frame_, sky_, std::to_string(wizard.threshold), &boxes, &faults,
                                          [&](CDlgZelSecondSearch& d) { LookAtTheObjects(d, frame_->GetZelFile(), &blink); });
    EXPECT_EQ(steps.statusText, "レディ") << "no step's text stays in the status bar";
    // Each step was confirmed and reported done; no warning came.
    const std::vector<std::string> heads = StepHeads(steps, boxes, faults);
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
    // The second search's end counts the candidates it processed, the nine
    // it was started on (it made two objects of them).
    ASSERT_EQ(boxes.size(), expectedHeads.size());
    EXPECT_EQ(boxes[8], "2次探索の処理が終了しました。\n9個の移動天体候補を処理して、" + ProjectFile("result.txt") +
                            "を更新しました。");
    EXPECT_EQ(frame_->GetZelFile().m_SecondResult.GetSize(), 2);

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
    EXPECT_EQ(TempDir::ReadBytes(ProjectFile("result_pos.txt")), wizardPositions);
    EXPECT_EQ(CheckAgainstTheBodies(demo_.field, ProjectFile("obs.txt")), 2);

    // The blink showed each object moving over the stars as the images
    // show it (positions measured with numpy, DemoBlinkExpected.inc).
    EXPECT_EQ(blink.objects, 2);
    for (const std::string& fault : blink.faults) {
        ADD_FAILURE() << fault;
    }
}

// A measurement, not run with the tests (minutes): the step dialogs with
// the first search's threshold typed as 9, which gives the demo thousands of
// candidates, then the second search; every object listed shows its
// cut-out and can blink, and every step was confirmed and reported done
// as on the road of the usual threshold. Then the program is started
// again on the project and the second search run once more from its
// menu: the same candidates give the same objects. Run with
// --gtest_also_run_disabled_tests --gtest_filter='*ManyCandidates*'.
TEST_F(DemoRoadTest, DISABLED_ManyCandidatesEveryObjectShowsItsCutOut)
{
    StartProgramWithDemo(dir_.file("many"));
    std::vector<std::string> boxes;
    std::vector<std::string> faults;
    int objects = 0;
    int missing = 0;
    int candidates = 0;
    // Each object as the list shows it, with its cut-out's bytes.
    const auto seen = [&](CDlgZelSecondSearch& d) {
        const CZelFile& project = frame_->GetZelFile();
        std::vector<std::string> shown;
        for (int line = 0; line < project.m_SecondResult.GetSize(); ++line) {
            ClickLine(d, IDC_SS_LIST, line);
            if (!d.IsPaneShown()) {
                Click(d, IDC_SS_PANE_TOGGLE);
            }
            const CString path = second_search_files::CutOutPath(project, project.m_SecondResult[line].m_Number, false);
            const bool file = std::filesystem::exists(path.str());
            const bool image = d.GetCandidateImage() != nullptr;
            const bool blink = d.GetDlgItem(IDC_SS_BLINK)->IsWindowEnabled();
            std::printf("road: object %d (%s): file %d, candidate image %d, blink enabled %d\n", line + 1,
                        path.GetString(), file, image, blink);
            missing += file && image && blink ? 0 : 1;
            shown.push_back(std::to_string(project.m_SecondResult[line].m_Peak) + " " +
                            std::to_string(project.m_SecondResult[line].m_Shift.fcx) + " " +
                            std::to_string(project.m_SecondResult[line].m_Shift.fcy) + " " +
                            std::to_string(project.m_SecondResult[line].m_Pos.fx) + " " +
                            std::to_string(project.m_SecondResult[line].m_Pos.fy) + " " +
                            TempDir::ReadBytes(path.str()));
        }
        return shown;
    };
    std::vector<std::string> first;
    const StepRoad steps = RunStepDialogs(frame_, sky_, "9", &boxes, &faults, [&](CDlgZelSecondSearch& d) {
        const CZelFile& project = frame_->GetZelFile();
        candidates = project.m_FirstResult.GetSize();
        objects = project.m_SecondResult.GetSize();
        first = seen(d);
        Click(d, IDCANCEL);
    });
    // Each step was confirmed and reported done; no warning came (the
    // first search's cut to 9999 candidates is said).
    const std::vector<std::string> heads = StepHeads(steps, boxes, faults);
    for (const char* step : {"画像マッチングが終了しました。", "位置合わせの処理が終了しました。",
                             "スカイレベル調整の処理が終了しました。", "マスク処理が終了しました。",
                             "1次探索の処理が終了しました。", "2次探索の処理が終了しました。",
                             "精測の処理が終了しました。"}) {
        EXPECT_EQ(std::count(heads.begin(), heads.end(), step), 1) << step;
    }
    for (const std::string& head : heads) {
        EXPECT_EQ(head.find("エラー"), std::string::npos) << head;
        EXPECT_EQ(head.find("できません"), std::string::npos) << head;
    }
    RecordProperty("candidates", candidates);
    RecordProperty("objects", objects);
    RecordProperty("objects_without_their_cut_out", missing);
    std::printf("road: %d candidates, %d objects, %d without their cut-out\n", candidates, objects, missing);
    EXPECT_GT(candidates, 999);
    EXPECT_GT(objects, 0);
    EXPECT_EQ(missing, 0);

    // The program again on the same project, its second search run from
    // the menu on the same candidates.
    const std::string project = demo_.projectPath;
    CloseProgram();
    ASSERT_TRUE(StartVrkappOn(project, &app_, &frame_));
    std::vector<std::string> again;
    ScreenUser user;
    user.Dialog(IDD_ZEL_SECOND_SEARCH, [&](CDialog& d) { Click(d, IDOK); });
    user.Dialog(IDD_ZEL_SECOND_SEARCH, [&](CDialog& d) {
        again = seen(dynamic_cast<CDlgZelSecondSearch&>(d));
        Click(d, IDCANCEL);
    });
    EXPECT_TRUE(ChooseMenuItem(frame_, ID_SEARCH_SECOND));
    EXPECT_EQ(user.Faults(), std::vector<std::string>{});
    std::printf("road: the second run found %zu objects, the first %zu\n", again.size(), first.size());
    EXPECT_EQ(again, first) << "the same candidates gave other objects";
}

// The sky page once it has ended and before its window goes: the view
// leaves the selection alone. The test stands in for that moment (too short
// for a user) by clearing the page's active flag itself.
// The second search run again from the wizard over the demo searched
// through the report, one of its images cut short meanwhile. The program's
// own message box names the file and what is wrong with it, once, shown
// by this thread and answered through its loop; the run stops on its page
// with the step's reason (not "done"), and every file of the project is
// as it was (its log aside), so the objects keep their cut-outs.
TEST_F(DemoRoadTest, WizardSecondSearchOverACutShortImageFailsAndKeepsTheProject)
{
    StartProgramWithDemo(dir_.file("searched"), [&](const fixtures::DemoProject& demo) {
        CScopedMessageBoxAnswer agree(IDOK);
        fixtures::SearchChain chain(fixtures::SearchChain::Existing(), demo.field, dir_.file("searched"), "DEMO");
        ASSERT_TRUE(chain.Ready());
        ASSERT_EQ(chain.RunToFirstSearch(), "");
        ASSERT_EQ(chain.RunSecondSearchAndReport(1, 0.0), "");
        ASSERT_GT(chain.project.m_SecondResult.GetSize(), 0);
    });
    CZelFile& project = frame_->GetZelFile();
    const std::string damaged = ZelJoinPath(project.GetImagePathName(), project.m_Image[2].m_FileName).str();
    fs::resize_file(damaged, 2880 + (fs::file_size(damaged) - 2880) / 2);
    const fs::path folder = fs::path(demo_.projectPath).parent_path();
    // The project's files but its log.
    const auto files = [&] {
        std::map<std::string, std::string> all = TempDir::FolderBytes(folder);
        all.erase(fs::path(project.GetLogFileName().str()).filename().string());
        return all;
    };
    const std::map<std::string, std::string> before = files();
    const int offThread = OffThreadWindowCalls();

    std::vector<std::string> marks;
    std::string aborted;
    std::string reason;
    std::vector<std::string> boxes;
    std::vector<std::string> faults;
    {
        ScreenUser user;
        user.Dialog(IDD_WIZARD_INTRO, [](CDialog& d) { Click(d, IDOK); });
        // The second search alone.
        // The second search alone, each box toggled with the space bar (a
        // click soon after another on the page is taken for a double click).
        user.Dialog(IDD_WIZARD_SELPROC, [](CDialog& d) {
            for (int i = 0; i < 7; ++i) {
                if ((i == 5) != (d.IsDlgButtonChecked(IDC_WIZ_SEL_CHECK0 + i) != 0)) {
                    QWidget* box = Widget(d, IDC_WIZ_SEL_CHECK0 + i);
                    box->setFocus();
                    QTest::keyClick(box, Qt::Key_Space);
                }
                EXPECT_EQ(d.IsDlgButtonChecked(IDC_WIZ_SEL_CHECK0 + i) != 0, i == 5) << "step " << i;
            }
            Click(d, IDOK);
        });
        user.Dialog(IDD_WIZARD_SECONDSEARCH, [](CDialog& d) { Click(d, IDOK); });
        user.Dialog(IDD_WIZARD_READY, [](CDialog& d) { Click(d, IDOK); });
        user.Dialog(
            IDD_WIZARD_DOPROCESS,
            [&](CDialog& d) {
                auto& process = dynamic_cast<CDlgWizardDoProcess&>(d);
                for (int i = 0; i < 7; ++i) {
                    marks.push_back(process.GetMark(i).str());
                }
                if (d.GetDlgItem(IDC_WIZ_DO_ABORTED)->IsWindowVisible()) {
                    aborted = Text(d, IDC_WIZ_DO_ABORTED);
                    reason = Text(d, IDC_WIZ_DO_REASON);
                }
                Look(d, "wizard-second-search-failed", &faults);
                Click(d, IDOK);
            },
            [](CDialog& d) { return d.GetDlgItem(IDOK)->IsWindowEnabled() != FALSE; });
        EXPECT_TRUE(ChooseMenuItem(frame_, ID_SEARCH_WIZARD));
        boxes = user.AgreedMessages();
        const std::vector<std::string> unexpected = user.Faults();
        faults.insert(faults.end(), unexpected.begin(), unexpected.end());
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(OffThreadWindowCalls(), offThread);
    EXPECT_EQ(boxes, std::vector<std::string>{damaged + "\n" + FileioErrorText(FIO_TRUNCATED)});
    EXPECT_EQ(aborted, "処理を中断しました。");
    EXPECT_EQ(reason, "2次探索に失敗しました。");
    // The step before the run's first is marked done, the failed one not.
    EXPECT_EQ(marks, (std::vector<std::string>{"", "", "", "", "済", "", ""}));
    std::map<std::string, std::string> after = files();
    after.erase(fs::relative(damaged, folder).string());
    std::map<std::string, std::string> expected = before;
    expected.erase(fs::relative(damaged, folder).string());
    EXPECT_TRUE(after == expected) << "the project's files changed";
}

TEST_F(DemoRoadTest, EndedSkyPageStandInLeavesTheSelectionAlone)
{
    StartProgramWithDemo(dir_.file("demo"));
    bool tried = false;
    bool selected = true;
    std::string range = "unset";
    ScreenUser user;
    for (UINT page : {IDD_WIZARD_INTRO, IDD_WIZARD_SELPROC, IDD_WIZARD_MATCHING, IDD_WIZARD_POSITIONADJUST}) {
        user.Dialog(page, [](CDialog& d) { Click(d, IDOK); });
    }
    user.Dialog(IDD_WIZARD_SKYLEVEL, [&](CDialog& d) {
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
        Click(d, IDCANCEL);  // and Yes to the question whether to end the wizard
    });
    EXPECT_TRUE(ChooseMenuItem(frame_, ID_SEARCH_WIZARD));
    EXPECT_EQ(user.Faults(), std::vector<std::string>{});
    EXPECT_EQ(user.AgreedMessages(), std::vector<std::string>{"探索ウィザードを中止しますか？"});
    EXPECT_TRUE(tried);
    EXPECT_FALSE(selected);
    EXPECT_EQ(range, "");
    EXPECT_FALSE(frame_->IsWizardRunning());
}
