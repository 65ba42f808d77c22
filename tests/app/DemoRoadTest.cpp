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
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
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

        app_ = std::make_unique<CVrkappApp>();
        app_->AddImageTemplate();
        frame_ = new CMainFrame;
        ASSERT_TRUE(frame_->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
        app_->SetMainWnd(frame_);
        frame_->ShowWindow(SW_SHOW);
        frame_->MoveWindow(0, 0, 1100, 760);
        ASSERT_EQ(frame_->OpenSearchProject(demo_.projectPath.c_str()), 1);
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
    void Pump()
    {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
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
            auto& process = dynamic_cast<CDlgWizardDoProcess&>(d);
            for (int i = 0; i < 7; ++i) {
                road.marks.push_back(process.GetMark(i).str());
            }
            if (d.GetDlgItem(IDC_WIZ_DO_COMPLETED)->IsWindowVisible()) {
                road.completed = Text(d, IDC_WIZ_DO_COMPLETED);
            }
            road.elapsed = Text(d, IDC_WIZ_DO_ELAPSED);
        }
        Click(d, IDOK);
        return kNoButton;
    });
    EXPECT_TRUE(ChooseMenuItem(frame, ID_SEARCH_WIZARD));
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
    const CZelParam& p = frame_->GetZelFile().m_Param;
    EXPECT_EQ(CRect(p.m_SkyRect), sky_);
    EXPECT_EQ(p.m_FirstSearch.m_Threshold, road.threshold);
    EXPECT_EQ(CheckAgainstTheBodies(demo_.field, ProjectFile("obs.txt")), 2);
}
