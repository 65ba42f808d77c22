// vrkmap driven as a user drives it: the program started with "/D" and a
// project, our chart engine drawing, the keyboard, the toolbar, the menus
// and the command dialog reached with synthetic key and mouse events
// (QTest) on the real main frame and view. Nothing is preset in the
// program: the user's settings file names the GSC star file, and the
// element files lie in the user's data folder, as an installation leaves
// them.
#include "CAdfFile.h"
#include "CChartApp.h"
#include "CChartPainter.h"
#include "CDlgEphem.h"
#include "CMainFrame.h"
#include "CProgressStatusBar.h"
#include "CQuorv.h"
#include "CQuorvView.h"
#include "CQuorvWidget.h"
#include "CQuorvane.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CTarrowDoc.h"
#include "CToolBar.h"
#include "ChartResource.h"
#include "ChartTestProject.h"
#include "ChartUserFolders.h"
#include "COmbSkyData.h"
#include "COmbStarCatalog.h"
#include "Ephemeris.h"
#include "Cursors.h"
#include "MessageBox.h"
#include "Messages.h"
#include "QtTestApp.h"
#include "TempDir.h"
#include "UpdaterTestSupport.h"
#include "ChartFiles.h"
#include "CElmObs.h"
#include "IdentifyReports.h"
#include "CAdfFile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QAbstractButton>
#include <QTimer>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <QPaintEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <optional>
#include <set>

using charttest::ChartDataFolder;
using charttest::InstallElementFiles;
using charttest::Project;
using charttest::ProjectSpec;
using charttest::UserFolders;

namespace {

const std::string kFixtures = CHART_FIXTURES;

// The faint stars of the GSC file, in the field of the project (centre
// 149.7, +13.5; 0.8 x 0.6 degrees): fainter than kstars' list reaches.
std::vector<OmbStar> GscStars()
{
    std::vector<OmbStar> stars;
    for (int i = 0; i < 6; ++i) {
        stars.push_back(OmbStar{149.7 + 0.06 * (i - 2.5), 13.5 + 0.04 * ((i % 3) - 1), 11.0 + 0.2 * i, 0.6, 0.0, 0.0});
    }
    return stars;
}

class ChartUserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CQuorv::SetClassId(CQuorvEngine::kDefaultClassId);
        // One program after another in this process: the last window closed
        // does not end the application.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        // The installation: the element files, the GSC star file named in
        // the user's settings.
        InstallElementFiles(ChartDataFolder(folders.data));
        gsc = work.file("GSC-ACT.sxs");
        ASSERT_TRUE(COmbStarCatalog::Write(gsc, GscStars()));
        const auto settings = folders.config.path() / "Quenwick" / "VarkolinChart";
        std::filesystem::create_directories(settings);
        TempDir::WriteBytes((settings / "1.0.ini").string(), "[Files]\r\nGSC-ACT=" + gsc + "\r\n");
    }
    void TearDown() override
    {
        answerers.clear();
        if (CMainFrame* frame = GetChartMainFrame()) {
            frame->DestroyWindow();
        }
        DispatchPostedMessages();
        app.reset();
    }

    // The program as the command line starts it, and its event loop (with
    // its idle work) running the user's steps; the user closes the window
    // at the end. beforeStart runs when the application is set up, before
    // the window is made.
    void Run(const std::vector<CString>& args, const std::function<void()>& steps,
             const std::function<void()>& beforeStart = {})
    {
        app = std::make_unique<CChartApp>();
        app->SetCommandLine(args);
        ASSERT_TRUE(app->InitApplication());
        if (beforeStart) {
            beforeStart();
        }
        ASSERT_TRUE(app->InitInstance());
        bool ran = false;
        // Timers of this run go with it: none of them reaches the next
        // test's program (a stray exit would end its modal windows' loops
        // as they start).
        QObject run;
        QTimer::singleShot(0, &run, [&] {
            [&] {
                ASSERT_TRUE(QTest::qWaitFor([this] { return Frame() && Frame()->GetWidget()->isVisible() && Chart(); }))
                    << "frame " << Frame() << " visible " << (Frame() ? Frame()->GetWidget()->isVisible() : false)
                    << " chart " << (Frame() ? (void*)Chart() : nullptr);
                QWidget* window = Frame()->GetWidget();
                window->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(window));
                // The sky is read once a project is shown.
                ASSERT_TRUE(QTest::qWaitFor(
                    [this] { return !Frame()->GetChartDocument()->IsOpened() || Engine()->SkyDataLoaded(); }));
                Settle();
                steps();
            }();
            ran = true;
            // The user closes the window (its close box).
            if (CMainFrame* frame = GetChartMainFrame()) {
                frame->GetWidget()->close();
            }
            // The loop ends here, unless closing the window ended it; a quit
            // would also ask every window of the next test's program to close.
            QTimer::singleShot(0, &run, [] { QCoreApplication::exit(0); });
        });
        app->Run();
        EXPECT_TRUE(ran);
        EXPECT_EQ(GetChartMainFrame(), nullptr) << "the window closed";
    }
    // Lets the program handle what is pending, as its loop does between two
    // inputs of the user: posted messages, Qt's events and timers that are
    // due (the idle work, the sky read and the paints they ask for), each
    // round handling what the one before posted.
    void Settle()
    {
        for (int round = 0; round < 5; ++round) {
            DispatchPostedMessages();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // A project file dropped on the window, as from a file manager.
    void Drop(const std::string& path)
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        QWidget* window = Frame()->GetWidget();
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
    }
    // A key typed on the chart, its window active (as after a click on it).
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* window = Frame()->GetWidget();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        Chart()->setFocus();
        QTest::keyClick(Chart(), key, modifiers);
    }

    // Answers the next modal window (a dialog or a message box) that shows
    // while the event loop runs, as the user does: answer gets the window
    // once it is up, and types into it and clicks it. Windows in notThese
    // (one still open beneath) are not it. The windows run their own loops
    // (CScopedModalLoop); one that nobody answers ends by itself.
    void AnswerModal(const std::function<void(QWidget*)>& answer, std::vector<const QWidget*> notThese = {})
    {
        auto timer = std::make_unique<QTimer>();
        QTimer* t = timer.get();
        QObject::connect(t, &QTimer::timeout, [t, answer, notThese] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible() || std::find(notThese.begin(), notThese.end(), w) != notThese.end()) {
                return;
            }
            t->stop();
            answer(w);
        });
        t->start(10);
        answerers.push_back(std::move(timer));
    }
    // The command dialog's statement field.
    static QLineEdit* StatementField(QWidget* dialog)
    {
        auto* combo = dialog->findChild<QComboBox*>();
        return combo ? combo->lineEdit() : nullptr;
    }
    // Opens the command dialog with Ctrl+Space and, once it is up, lets go
    // of Ctrl and hands it to typing (which types a statement and presses
    // Return or clicks a button).
    void CommandDialog(const std::function<void(QWidget*)>& typing)
    {
        AnswerModal([typing](QWidget* dialog) {
            // The dialog came up while Ctrl was down; the user lets go of it.
            QTest::keyRelease(dialog, Qt::Key_Control);
            typing(dialog);
        });
        Key(Qt::Key_Space, Qt::ControlModifier);
        Settle();
    }
    // What the screen shows of the chart now (the window's last paint, not
    // a fresh one), and the chart drawn afresh for the engine's present
    // state.
    QImage ChartOnScreen()
    {
        QWidget* chart = Chart();
        const QPoint at = chart->mapTo(chart->window(), QPoint(0, 0));
        const QImage all = chart->screen()->grabWindow(chart->window()->winId()).toImage();
        return all.copy(QRect(at, chart->size())).convertToFormat(QImage::Format_RGB32);
    }
    QImage ChartDrawnNow() { return Chart()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Saves a picture of the window where VRKMAP_TEST_SCREENSHOT says.
    void Screenshot(const char* name)
    {
        const char* folder = std::getenv("VRKMAP_TEST_SCREENSHOT");
        if (folder && QGuiApplication::primaryScreen()) {
            QGuiApplication::primaryScreen()
                ->grabWindow(Frame()->GetWidget()->winId())
                .save(QString::fromUtf8(folder) + "/" + name);
        }
    }

    // The menu of the menu bar that holds an item, opened as the user opens
    // it from the menu bar; null when no menu holds it or it did not show.
    QMenu* OpenMenuHolding(QAction* item)
    {
        QMenuBar* bar = Frame()->GetWidget()->findChild<QMenuBar*>();
        QMenu* menu = nullptr;
        for (QAction* top : bar ? bar->actions() : QList<QAction*>()) {
            if (top->menu() && top->menu()->actions().contains(item)) {
                menu = top->menu();
                bar->setActiveAction(top);
            }
        }
        if (!menu || !QTest::qWaitFor([menu] { return menu->isVisible(); })) {
            return nullptr;
        }
        Settle();
        return menu;
    }
    // The names of the search's objects the chart shows (marks of the
    // object slot).
    std::set<std::string> ObjectNames()
    {
        std::set<std::string> names;
        if (const CAdfFile* objects = Engine()->AdfFile(36)) {
            for (const CAdfFile::Item& item : objects->Items()) {
                if (item.kind != CAdfFile::Item::Line && !item.name.empty()) {
                    names.insert(item.name);
                }
            }
        }
        return names;
    }
    // Brings the mark of a search's object to the middle of the chart; its
    // point on the chart, where a click finds it.
    std::optional<QPoint> CentreOnObject(const std::string& name)
    {
        const CAdfFile* objects = Engine()->AdfFile(36);
        if (!objects) {
            return std::nullopt;
        }
        const CAdfFile::Item* body = nullptr;
        for (const CAdfFile::Item& item : objects->Items()) {
            if (item.name == name && item.kind != CAdfFile::Item::Line && !item.points.empty()) {
                body = &item;
            }
        }
        if (!body) {
            return std::nullopt;
        }
        char centre[128];
        std::snprintf(centre, sizeof centre, "View.Center = Eqt(%.9f,%.9f); Show Ombrelar", body->points[0].ra,
                      body->points[0].dec);
        Ask(centre);
        Settle();
        double x = 0.0;
        double y = 0.0;
        if (!Engine()->Geometry().Project(
                Engine()->Frame().FromJ2000(CSkyFrame::DateMean,
                                            CSkyFrame::ToVector(body->points[0].ra * 15.0, body->points[0].dec)),
                x, y)) {
            return std::nullopt;
        }
        return QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    }

    CMainFrame* Frame() { return GetChartMainFrame(); }
    CQuorvView* View() { return Frame() ? Frame()->GetActiveChartView() : nullptr; }
    CQuorv* Control() { return View() ? View()->GetMainPane().GetControl() : nullptr; }
    CQuorvWidget* Chart() { return Control() ? Control()->GetChartWidget() : nullptr; }
    CQuorvane* Engine() { return Control() ? dynamic_cast<CQuorvane*>(Control()->GetEngine()) : nullptr; }
    std::string Ask(const char* query) { return Control()->Execute(query).str(); }
    double Angle() { return std::atof(Ask("? View.Angle").c_str()); }

    // The toolbar button of a command, as the user sees it.
    QWidget* ToolButton(UINT command)
    {
        for (QToolBar* bar : Frame()->GetWidget()->findChildren<QToolBar*>()) {
            for (QAction* a : bar->actions()) {
                if (a->data().toUInt() == command) {
                    return bar->widgetForAction(a);
                }
            }
        }
        return nullptr;
    }
    // A menu item of the menu bar, by its command.
    QAction* MenuItem(UINT command)
    {
        for (QAction* a : Frame()->GetWidget()->findChildren<QAction*>()) {
            if (a->data().toUInt() == command && !a->parent()->inherits("QToolBar")) {
                return a;
            }
        }
        return nullptr;
    }

    // How many of the GSC stars show on the chart as it is painted now.
    int GscStarsShown()
    {
        CQuorvWidget* chart = Chart();
        const QImage img = chart->grab().toImage();
        const CViewGeometry geo = Engine()->Geometry();
        const CSkyFrame& frame = Engine()->Frame();
        int shown = 0;
        for (const OmbStar& s : GscStars()) {
            double x = 0.0;
            double y = 0.0;
            if (!geo.Project(frame.FromJ2000(CSkyFrame::DateMean, CSkyFrame::ToVector(s.ra, s.dec)), x, y)) {
                continue;
            }
            bool lit = false;
            for (int dy = -1; dy <= 1 && !lit; ++dy) {
                for (int dx = -1; dx <= 1 && !lit; ++dx) {
                    const int px = static_cast<int>(std::floor(x)) + dx;
                    const int py = static_cast<int>(std::floor(y)) + dy;
                    if (px >= 0 && py >= 0 && px < img.width() && py < img.height()) {
                        const QColor c = img.pixelColor(px, py);
                        lit = c.red() + c.green() + c.blue() > 150;
                    }
                }
            }
            shown += lit;
        }
        return shown;
    }

    // Where the first mark of a body of the objects' file stands on the
    // chart, the body brought to the middle first.
    QPoint BodyOnChart(const char* name)
    {
        const std::optional<QPoint> at = CentreOnObject(name);
        EXPECT_TRUE(at.has_value()) << name;
        return at.value_or(QPoint());
    }

    UserFolders folders;
    TempDir work;
    std::string gsc;
    std::unique_ptr<CChartApp> app;
    std::vector<std::unique_ptr<QTimer>> answerers;
};

ProjectSpec Spec(const char* id)
{
    ProjectSpec spec;
    spec.id = id;
    return spec;
}

// The demo project of make_demo_project (seed 1) as the search wizard
// leaves it: its field as the matching step measured it (0.178 x 0.142
// degrees), and the observation lines of its two bodies, 3' apart.
struct DemoSearch {
    explicit DemoSearch(const TempDir& root) : project(root, DemoSpec())
    {
        TempDir::WriteBytes(project.ObsPath(),
                            "DEMO-001      C2025 10 15.65384 10 00 59.80 +12 27 14.7          14.1 V      XXX\n"
                            "DEMO-001      C2025 10 15.65940 10 00 59.75 +12 27 17.7          14.1 V      XXX\n"
                            "DEMO-002      C2025 10 15.65384 10 00 46.69 +12 28 03.9          14.7 V      XXX\n"
                            "DEMO-002      C2025 10 15.65940 10 00 46.26 +12 28 04.7          14.7 V      XXX\n");
    }
    static ProjectSpec DemoSpec()
    {
        ProjectSpec spec;
        spec.id = "DEMO";
        spec.centerRA = 150.2500044;
        spec.centerDecl = 12.4999990;
        spec.obsStartJd = 2460964.139320;
        spec.obsEndJd = 2460964.173915;
        spec.angleX = "0.1777940";
        spec.angleY = "0.1422352";
        spec.positionAngle = "279.30";
        return spec;
    }
    Project project;
};

// ---------------------------------------------------------------------------

TEST_F(ChartUserTest, TheGscStarsStayThroughResetReloadASecondProjectAndAnUpdateWhoseDownloadIsStoodIn)
{
    Project first(work, Spec("DEMO"));
    first.WriteObservations();
    Project second(work, Spec("NEXT"));
    second.WriteObservations();
    Run({first.Path().c_str()}, [&] {
        ASSERT_EQ(Ask("? Star.Catalog.Gsc.File"), gsc) << "the file of the user's settings";
        EXPECT_EQ(GscStarsShown(), 6) << "at start";

        // 初期状態に戻す on the toolbar.
        QWidget* reset = ToolButton(ID_RESET_CHART);
        ASSERT_NE(reset, nullptr);
        ASSERT_TRUE(reset->isEnabled());
        QTest::mouseClick(reset, Qt::LeftButton);
        Settle();
        EXPECT_EQ(Ask("? Star.Catalog.Gsc.File"), gsc);
        EXPECT_EQ(GscStarsShown(), 6) << "after 初期状態に戻す";

        // 再読み込み from the file menu.
        QAction* reload = MenuItem(ID_RELOAD);
        ASSERT_NE(reload, nullptr);
        reload->trigger();
        Settle();
        EXPECT_EQ(GscStarsShown(), 6) << "after 再読み込み";

        // A second project dropped on the window.
        Drop(second.Path());
        Settle();
        EXPECT_EQ(Frame()->GetChartDocument()->GetPathName().str(), second.Path());
        EXPECT_EQ(GscStarsShown(), 6) << "after a second project";

        // The element-data update; its dialog stands in for a finished download
        // (the updater's own tests drive that against a loopback server).
        QAction* update = MenuItem(ID_ELEMENT_UPDATE);
        ASSERT_NE(update, nullptr);
        Frame()->m_runUpdateDialog = [] { return IDOK; };
        update->trigger();
        Settle();
        EXPECT_EQ(GscStarsShown(), 6) << "after an element update";
    });
}

TEST_F(ChartUserTest, ZoomGridAndAStatementFromTheCommandDialog)
{
    Project project(work, Spec("DEMO"));
    project.WriteObservations();
    Run({"/D", project.Path().c_str()}, [&] {
        CScopedModalLoop modal;
        QWidget* chart = Chart();
        chart->setFocus();
        const double start = Angle();
        EXPECT_NEAR(start, 1.2, 1e-9) << "1.5 x the larger field size";

        // Zoom in with Ctrl and the numeric pad's plus, out with its minus.
        Key(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        Settle();
        EXPECT_NEAR(Angle(), start * 0.8, 1e-6);
        Key(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
        Settle();
        EXPECT_NEAR(Angle(), start, 1e-6);
        // Page Up and the toolbar's zoom-out button.
        Key(Qt::Key_PageUp);
        Settle();
        EXPECT_NEAR(Angle(), start * 0.8, 1e-6);
        QWidget* zoomOut = ToolButton(ID_ZOOM_OUT);
        ASSERT_NE(zoomOut, nullptr);
        QTest::mouseClick(zoomOut, Qt::LeftButton);
        Settle();
        EXPECT_NEAR(Angle(), start, 1e-6);

        // A wider view set by a statement: zooming out goes on from there.
        int dialogs = 0;
        CommandDialog([&](QWidget* dialog) {
            ++dialogs;
            QTest::keyClicks(StatementField(dialog), "View.Angle = 5; Show Ombrelar");
            QTest::keyClick(StatementField(dialog), Qt::Key_Return);
        });
        ASSERT_EQ(dialogs, 1) << "Ctrl+Space opens the command dialog with /D";
        EXPECT_NEAR(Angle(), 5.0, 1e-9);
        QTest::mouseClick(zoomOut, Qt::LeftButton);
        Settle();
        EXPECT_NEAR(Angle(), 6.25, 1e-9);

        // Back to the field; the RA/Dec grid from the toolbar draws its line.
        QTest::mouseClick(ToolButton(ID_RESET_CHART), Qt::LeftButton);
        Settle();
        QWidget* grid = ToolButton(ID_RADEC_GRID);
        ASSERT_NE(grid, nullptr);
        QTest::mouseClick(grid, Qt::LeftButton);
        Settle();
        EXPECT_EQ(Ask("? CoordinatesLine.Equatorial2000Grid.Visible"), "TRUE");
        EXPECT_EQ(Ask("? CoordinatesLine.Equatorial2000Grid.Interval"), "1");
        EXPECT_EQ(Frame()->m_bEquatorial2000Grid, 1) << "the frame's state follows at idle (the check mark)";
        {
            // The hour circle of 10h00m (150 degrees) lies 0.3 degrees from the
            // centre, in the view of 1.2 degrees: it is drawn across the view.
            const QImage img = chart->grab().toImage();
            int crossed = 0;
            int looked = 0;
            for (double dec = 13.3; dec <= 13.71; dec += 0.05) {
                double x = 0.0;
                double y = 0.0;
                ASSERT_TRUE(Engine()->Geometry().Project(
                    Engine()->Frame().FromJ2000(CSkyFrame::DateMean, CSkyFrame::ToVector(150.0, dec)), x, y));
                if (x < 2 || y < 2 || x > img.width() - 3 || y > img.height() - 40) {
                    continue;
                }
                ++looked;
                bool lit = false;
                for (int dx = -1; dx <= 1; ++dx) {
                    const QColor c = img.pixelColor(static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)));
                    lit = lit || c.red() + c.green() + c.blue() > 90;
                }
                crossed += lit;
            }
            ASSERT_GT(looked, 4);
            EXPECT_GE(crossed, looked - 1) << "the hour circle of 10h00m is drawn";
        }

        // Ctrl+Insert copies the chart's picture.
        QGuiApplication::clipboard()->clear();
        Key(Qt::Key_Insert, Qt::ControlModifier);
        Settle();
        EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull()) << "Ctrl+Insert: 57634";
    });
}

// From the search field out to the widest view and back, by each of the
// three ways the user has: the toolbar's buttons, Page Down and Page Up,
// Ctrl with the numeric pad's minus and plus.
TEST_F(ChartUserTest, ZoomGoesOutToTheWholeSkyAndBackByEveryWay)
{
    DemoSearch demo(work);
    Run({"/D", demo.project.Path().c_str()}, [&] {
        const double start = Angle();
        EXPECT_NEAR(start, 0.27, 1e-9) << "1.5 x the larger field size, as set up (%.2f)";
        const double widest = std::atof(Ask("? View.Angle.Maximum").c_str());
        ASSERT_GE(widest, 180.0);
        QWidget* zoomOut = ToolButton(ID_ZOOM_OUT);
        QWidget* zoomIn = ToolButton(ID_ZOOM_IN);
        ASSERT_TRUE(zoomOut && zoomIn);
        const std::vector<std::pair<const char*, std::function<void()>>> outs = {
            {"toolbar", [&] { QTest::mouseClick(zoomOut, Qt::LeftButton); }},
            {"Page Down", [&] { Key(Qt::Key_PageDown); }},
            {"Ctrl+numeric minus", [&] { Key(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier); }},
        };
        const std::vector<std::pair<const char*, std::function<void()>>> ins = {
            {"toolbar", [&] { QTest::mouseClick(zoomIn, Qt::LeftButton); }},
            {"Page Up", [&] { Key(Qt::Key_PageUp); }},
            {"Ctrl+numeric plus", [&] { Key(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier); }},
        };
        for (const auto& [way, press] : outs) {
            // Each way alone takes the view out from the field to the widest.
            QTest::mouseClick(ToolButton(ID_RESET_CHART), Qt::LeftButton);
            Settle();
            ASSERT_NEAR(Angle(), start, 1e-6) << way;
            int steps = 0;
            for (double before = 0.0; Angle() > before && steps < 60; ++steps) {
                before = Angle();
                press();
                QCoreApplication::processEvents();
                if (Angle() > before) {
                    EXPECT_NEAR(Angle(), std::min(before * 1.25, widest), 1e-6) << way << " step " << steps;
                }
            }
            EXPECT_NEAR(Angle(), widest, 1e-9) << way << ": out to the widest view, not 3 x the field (0.53)";
            EXPECT_LE(steps, 32) << way;
        }
        Settle();
        Screenshot("vrkmap-whole-sky.png");
        EXPECT_EQ(Frame()->m_dViewAngle, widest) << "the information strip's angle";
        // And back in to the field, each way in turn.
        for (int step = 0; Angle() > start && step < 60; ++step) {
            const double before = Angle();
            ins[static_cast<size_t>(step) % ins.size()].second();
            QCoreApplication::processEvents();
            ASSERT_NEAR(Angle(), std::max(before * 0.8, 0.1), 1e-6) << ins[static_cast<size_t>(step) % ins.size()].first;
        }
        EXPECT_LE(Angle(), start);
    });
}

// Statements typed into the command dialog as the user types them: the
// statement the dialog recalls is selected, so what is typed replaces it;
// the chart on the screen shows each statement's effect as the dialog
// closes, without "Show Ombrelar" and without a further click; a statement
// the chart refuses is named in a message, and stays, selected, for the
// user to mend.
TEST_F(ChartUserTest, CommandDialogStatementsRedrawAtOnceAndRefusalsAreSaid)
{
    DemoSearch demo(work);
    Run({"/D", demo.project.Path().c_str()}, [&] {
        CScopedModalLoop modal;
        std::string previous;
        for (const char* statement : {"View.Angle = 2", "View.Angle = 1", "View.Flip.Horizontal = TRUE"}) {
            const QImage before = ChartOnScreen();
            std::string recalled;
            bool selected = false;
            CommandDialog([&](QWidget* dialog) {
                QLineEdit* field = StatementField(dialog);
                recalled = field->text().toStdString();
                selected = field->selectedText() == field->text();
                QTest::keyClicks(field, statement);
                QTest::keyClick(field, Qt::Key_Return);
            });
            EXPECT_EQ(recalled, previous) << statement;
            EXPECT_TRUE(previous.empty() || selected) << statement << ": the recalled statement is selected";
            EXPECT_EQ(Ask("? Ombrelar.Refused"), "") << statement;
            const QImage shown = ChartOnScreen();
            EXPECT_TRUE(shown != before) << statement << ": the chart changed on the screen";
            EXPECT_TRUE(shown == ChartDrawnNow()) << statement << ": the screen shows the chart as it is now";
            previous = statement;
        }
        EXPECT_NEAR(Angle(), 1.0, 1e-9);
        EXPECT_EQ(Ask("? View.Flip.Horizontal"), "TRUE");

        // A misspelt word: the message names the statement; the dialog stays
        // with it selected; the mended statement closes the dialog.
        std::string said;
        std::string left;
        bool leftSelected = false;
        bool closed = true;
        CommandDialog([&](QWidget* dialog) {
            QLineEdit* field = StatementField(dialog);
            QTest::keyClicks(field, "View.Angel = 3");
            AnswerModal(
                [&](QWidget* box) {
                    auto* message = qobject_cast<QMessageBox*>(box);
                    ASSERT_NE(message, nullptr);
                    said = message->text().toStdString();
                    QTest::keyClick(message, Qt::Key_Return);
                },
                {dialog});
            QTest::keyClick(field, Qt::Key_Return);
            closed = !dialog->isVisible();
            left = field->text().toStdString();
            leftSelected = field->selectedText() == field->text();
            QTest::keyClicks(field, "View.Angle = 3");
            QTest::keyClick(field, Qt::Key_Return);
        });
        EXPECT_EQ(said, "星図は次の命令を受け付けませんでした。\r\nView.Angel = 3");
        EXPECT_FALSE(closed) << "the dialog stays for the statement to be mended";
        EXPECT_EQ(left, "View.Angel = 3");
        EXPECT_TRUE(leftSelected);
        EXPECT_NEAR(Angle(), 3.0, 1e-9) << "the mended statement";
        EXPECT_TRUE(ChartOnScreen() == ChartDrawnNow()) << "the chart as it is now";
    });
}

// At 2 degrees the labels of the search's two bodies, 3' apart, and of the
// known bodies near them, stand clear of each other and of every mark.
TEST_F(ChartUserTest, AtTwoDegreesNoLabelCoversAnotherLabelOrAMark)
{
    DemoSearch demo(work);
    Run({"/D", demo.project.Path().c_str()}, [&] {
        CScopedModalLoop modal;
        for (const char* statement : {"View.Angle = 2", "View.Angle = 0.6", "View.Angle = 8"}) {
            CommandDialog([&](QWidget* dialog) {
                QTest::keyClicks(StatementField(dialog), statement);
                QTest::keyClick(StatementField(dialog), Qt::Key_Return);
            });
            ASSERT_TRUE(ChartOnScreen() == ChartDrawnNow()) << statement;
            const std::vector<QRectF> labels = Chart()->Painter().LastLabels();
            EXPECT_GE(labels.size(), 2u) << statement << ": both bodies are named";
            for (size_t i = 0; i < labels.size(); ++i) {
                for (size_t j = i + 1; j < labels.size(); ++j) {
                    EXPECT_FALSE(labels[i].intersects(labels[j])) << statement << ": labels " << i << " and " << j;
                }
            }
            // The marks of the bodies (5 pixels about the places of the
            // object file the program wrote for the chart).
            const CAdfFile* objects = Engine()->AdfFile(36);
            ASSERT_NE(objects, nullptr);
            const CViewGeometry geo = Engine()->Geometry();
            int marks = 0;
            for (const CAdfFile::Item& item : objects->Items()) {
                if (item.kind == CAdfFile::Item::Line || item.points.empty()) {
                    continue;
                }
                double x = 0.0;
                double y = 0.0;
                const double ra = item.points[0].ra * 15.0;
                const double dec = item.points[0].dec;
                ASSERT_TRUE(geo.Project(Engine()->Frame().FromJ2000(CSkyFrame::DateMean, CSkyFrame::ToVector(ra, dec)),
                                        x, y));
                ++marks;
                const QRectF mark(x - 5.0, y - 5.0, 10.0, 10.0);
                for (const QRectF& label : labels) {
                    EXPECT_FALSE(label.intersects(mark)) << statement << ": a label over the mark of " << item.name;
                }
            }
            EXPECT_EQ(marks, 2) << statement;
            if (std::string(statement) == "View.Angle = 2") {
                Screenshot("vrkmap-labels-2deg.png");
            }
        }
    });
}

TEST_F(ChartUserTest, TheChartCursorAndTheHourGlassWhileAProjectLoads)
{
    Project first(work, Spec("DEMO"));
    first.WriteObservations();
    Project second(work, Spec("NEXT"));
    second.WriteObservations();
    // A minor-planet file of some hundreds of records: the filter lets the
    // program handle its events while it reads.
    const std::string records = TempDir::ReadBytes(kFixtures + "/qcxmpl.eld");
    std::string many;
    for (int i = 0; i < 8; ++i) {
        many += records;
    }
    TempDir::WriteBytes((ChartDataFolder(folders.data) / "qcxmpl.eld").string(), many);
    Run({first.Path().c_str()}, [&] {
        // The mouse over the chart: the chart's cursor (resource 400).
        QTest::mouseMove(Chart(), QPoint(100, 100));
        Settle();
        const HCURSOR chartCursor = View()->GetMouseMode().GetChartCursor();
        ASSERT_NE(chartCursor, nullptr);
        EXPECT_EQ(GetCursorId(chartCursor), IDC_CHART_CURSOR);
        EXPECT_EQ(Control()->GetWidget()->cursor().shape(), Qt::BitmapCursor);
        EXPECT_FALSE(Control()->GetWidget()->cursor().pixmap().isNull());

        // While the second project loads (the filter lets events through), the
        // hour-glass shows; afterwards it is gone.
        std::vector<Qt::CursorShape> during;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const QCursor* c = QGuiApplication::overrideCursor();
            during.push_back(c ? c->shape() : Qt::ArrowCursor);
        });
        poll.start(0);
        Drop(second.Path());
        poll.stop();
        EXPECT_EQ(Frame()->GetChartDocument()->GetPathName().str(), second.Path());
        ASSERT_FALSE(during.empty());
        EXPECT_EQ(during.front(), Qt::WaitCursor);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "no hour-glass once loaded";
        EXPECT_EQ(Frame()->m_nLoading, 0);
    });
}

TEST_F(ChartUserTest, TheEngineReportsTheFirstStarReadAndWholeSkyFramesInTheStatusBar)
{
    // A sky-data folder of its own, so this process reads it for the first
    // time here.
    const std::string folder = work.file("kstars");
    std::filesystem::create_directory_symlink(COmbSkyData::DefaultFolder(), folder);
    ::setenv("QUORVANE_SKY_DATA", folder.c_str(), 1);
    Project project(work, Spec("DEMO"));
    project.WriteObservations();

    // What the status bar shows each time it paints during the work.
    std::vector<std::pair<std::string, int>> shown;
    struct BarWatcher : QObject {
        std::function<void()> seen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && seen) {
                seen();
            }
            return false;
        }
    } watcher;
    QTimer hook;
    hook.setSingleShot(false);
    QObject::connect(&hook, &QTimer::timeout, [&] {
        if (CMainFrame* f = GetChartMainFrame(); f && f->GetStatusBar().GetWidget() && !watcher.seen) {
            watcher.seen = [&, f] {
                CProgressStatusBar& bar = f->GetStatusBar();
                if (bar.IsActive()) {
                    shown.emplace_back(bar.GetPaneText(0).str(), bar.LastPercent());
                    // docs/screenshots.md: the window while the star data is read
                    // (taken as the bar paints again: the last percentage is on screen).
                    const char* folder = std::getenv("VRKMAP_TEST_SCREENSHOT");
                    static bool saved = false;
                    if (folder && !saved && bar.LastPercent() >= 70 && QGuiApplication::primaryScreen()) {
                        saved = true;
                        QGuiApplication::primaryScreen()
                            ->grabWindow(f->GetWidget()->winId())
                            .save(QString::fromUtf8(folder) + QStringLiteral("/vrkmap-loading.png"));
                    }
                }
            };
            f->GetStatusBar().GetWidget()->installEventFilter(&watcher);
            hook.stop();
        }
    });
    hook.start(0);
    Run({"/D", project.Path().c_str()}, [&] {
        ::unsetenv("QUORVANE_SKY_DATA");
        ASSERT_FALSE(shown.empty()) << "progress of the first read of the star data";
        EXPECT_EQ(shown.front().first, "星のデータを読み込み中...");
        EXPECT_EQ(shown.back().second, 100);
        EXPECT_FALSE(Frame()->GetStatusBar().IsActive()) << "ended";
        EXPECT_GE(Engine()->SkyData().Stars().Count(), 100000u);

        // A whole-sky view from the command dialog: its frame is reported.
        shown.clear();
        CScopedDialogAnswer dialog([](CDialog& d) {
            auto* combo = qobject_cast<QComboBox*>(d.GetDlgItem(IDC_COMMAND_TEXT)->GetWidget());
            combo->clearEditText();
            QTest::keyClicks(combo, "View.Projection = Equirectangle; Show Ombrelar");
            QTest::mouseClick(d.GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton);
            return 0;
        });
        Key(Qt::Key_Space, Qt::ControlModifier);
        Settle();
        ASSERT_FALSE(shown.empty()) << "progress of a whole-sky frame";
        EXPECT_EQ(shown.front().first, "全天を描画中...");
        EXPECT_EQ(shown.back().second, 100);
        EXPECT_FALSE(Frame()->GetStatusBar().IsActive());
    });
}

TEST_F(ChartUserTest, AFirstStartWithoutElementFilesNamesTheUpdateCommand)
{
    std::filesystem::remove_all(folders.data.path() / "Quenwick");
    Project project(work, Spec("DEMO"));
    project.WriteObservations();
    std::vector<std::string> messages;
    std::optional<CScopedMessageBoxAnswer> boxes;
    const auto answerBoxes = [&] {
        // The user reads each message and presses OK.
        boxes.emplace([&](const MessageBoxRequest& r) {
            messages.push_back(r.text);
            return IDOK;
        });
    };
    Run({project.Path().c_str()}, [&] {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind("小惑星の軌道要素ファイルが読み込めません。", 0), 0u);
        EXPECT_NE(messages[0].find("[軌道要素ﾃﾞｰﾀ更新]"), std::string::npos) << messages[0];
        // The first window lies below the top of the screen's work area, with
        // room for a title bar.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            EXPECT_GE(Frame()->GetWidget()->geometry().top(), screen->availableGeometry().top() + 30);
        }
    }, answerBoxes);
}


// ---------------------------------------------------------------------------
// The statements' answers, the command input, the notes, a click

// Answers every message box that shows while it lives, as the user reads
// it and presses Return, noting its text.
class MessageBoxReader {
public:
    MessageBoxReader()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->isVisible()) {
                said.push_back(box->text().toStdString());
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        timer_.start(10);
    }
    std::vector<std::string> said;

private:
    QTimer timer_;
};

// A button of a dialog by its text.
QAbstractButton* DialogButton(QWidget* dialog, const char* text)
{
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        if (b->text() == QString::fromUtf8(text)) {
            return b;
        }
    }
    return nullptr;
}

// Without /D the command input is greyed in the menu, as the program's
// other unavailable commands are, and Ctrl+Space opens nothing; with /D
// (ZoomGridAndAStatementFromTheCommandDialog) it opens the dialog.
TEST_F(ChartUserTest, WithoutSlashDTheCommandInputIsGreyedAndCtrlSpaceOpensNothing)
{
    DemoSearch demo(work);
    Run({demo.project.Path().c_str()}, [&] {
        CScopedModalLoop modal;
        QAction* item = MenuItem(ID_COMMAND_INPUT);
        ASSERT_NE(item, nullptr);
        QMenu* menu = OpenMenuHolding(item);
        ASSERT_NE(menu, nullptr);
        EXPECT_FALSE(item->isEnabled()) << "ｺﾏﾝﾄﾞ入力 without /D";
        EXPECT_TRUE(MenuItem(ID_ZOOM_IN)->isEnabled()) << "the others as they were";
        if (const char* folder = std::getenv("VRKMAP_TEST_SCREENSHOT"); folder && QGuiApplication::primaryScreen()) {
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) + "/vrkmap-menu-no-d.png");
        }
        menu->close();
        Settle();

        int windows = 0;
        AnswerModal([&](QWidget* w) {
            ++windows;
            QTest::keyClick(w, Qt::Key_Escape);
        });
        Key(Qt::Key_Space, Qt::ControlModifier);
        Settle();
        EXPECT_EQ(windows, 0) << "Ctrl+Space opened a window";
        answerers.clear();
    });
}

// With /D the 編集 menu offers ｺﾏﾝﾄﾞ入力 as a plain item (no check box, as
// for the zoom items of 表示, which are never checked either), and the
// command dialog's reply field answers the statement just sent: a query's
// reply, and nothing after an assignment, refused or taken.
TEST_F(ChartUserTest, TheCommandItemIsPlainAndTheReplyFieldAnswersOnlyTheLastStatement)
{
    DemoSearch demo(work);
    Run({"/D", demo.project.Path().c_str()}, [&] {
        CScopedModalLoop modal;
        QAction* item = MenuItem(ID_COMMAND_INPUT);
        ASSERT_NE(item, nullptr);
        QMenu* menu = OpenMenuHolding(item);
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(item->isEnabled());
        EXPECT_FALSE(item->isCheckable()) << "ｺﾏﾝﾄﾞ入力 draws no check box";
        for (UINT command : {ID_ZOOM_IN, ID_ZOOM_OUT}) {
            EXPECT_FALSE(MenuItem(command)->isCheckable()) << command;
        }
        if (const char* folder = std::getenv("VRKMAP_TEST_SCREENSHOT"); folder && QGuiApplication::primaryScreen()) {
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) + "/vrkmap-menu-d.png");
        }
        menu->close();
        Settle();

        const auto replyOf = [](QWidget* dialog) {
            auto* box = dialog->findChild<QPlainTextEdit*>();
            return box ? box->toPlainText().toStdString() : std::string("(no reply field)");
        };
        std::vector<std::string> replies;
        std::vector<std::string> said;
        CommandDialog([&](QWidget* dialog) {
            QLineEdit* field = StatementField(dialog);
            const auto send = [&](const char* statement) {
                field->selectAll();
                QTest::keyClicks(field, statement);
                QTest::keyClick(field, Qt::Key_Return);
                QCoreApplication::processEvents();
                replies.push_back(replyOf(dialog));
            };
            AnswerModal(
                [&](QWidget* box) {
                    said.push_back(qobject_cast<QMessageBox*>(box)->text().toStdString());
                    QTest::keyClick(box, Qt::Key_Return);
                },
                {dialog});
            send("? View.Angle");
            send("View.Angel = 4");  // refused: a misspelt word
            send("? Time.Jd");
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        ASSERT_EQ(replies.size(), 3u);
        EXPECT_NE(replies[0], "");
        EXPECT_EQ(std::atof(replies[0].c_str()), Angle());
        EXPECT_EQ(replies[1], "") << "no earlier reply beside the refused assignment";
        EXPECT_EQ(replies[2], Ask("? Time.Jd"));
        EXPECT_EQ(said, std::vector<std::string>{"星図は次の命令を受け付けませんでした。\r\nView.Angel = 4"});
    });
}

// The chart's window shows the program's own icon, not the toolkit's logo.
TEST_F(ChartUserTest, TheWindowShowsTheProgramsOwnIcon)
{
    DemoSearch demo(work);
    Run({demo.project.Path().c_str()}, [&] {
        const QImage own = QIcon(QStringLiteral(":/chart/icons/chart.svg")).pixmap(32, 32).toImage();
        ASSERT_FALSE(own.isNull());
        EXPECT_TRUE(Frame()->GetWidget()->windowIcon().pixmap(32, 32).toImage() == own);
    });
}

// A statement the chart takes in part ("Time.Jd" set, then a misspelt word
// refused), the message read, the dialog cancelled: the information strip
// shows the time the chart now has (JD 2460970.5: 2025-10-22 0h UT,
// erfa.jd2cal).
TEST_F(ChartUserTest, AStatementTakenInPartThenCancelledShowsInTheInformationStrip)
{
    DemoSearch demo(work);
    Run({"/D", demo.project.Path().c_str()}, [&] {
        CScopedModalLoop modal;
        const std::string before = Frame()->GetInfoBar().GetText().str();
        ASSERT_EQ(before.rfind("日時 2025/10/15", 0), 0u) << before;
        MessageBoxReader boxes;
        bool stayed = false;
        CommandDialog([&](QWidget* dialog) {
            QLineEdit* field = StatementField(dialog);
            QTest::keyClicks(field, "Time.Jd = 2460970.5; View.Angel = 3");
            QTest::keyClick(field, Qt::Key_Return);
            stayed = dialog->isVisible();
            QAbstractButton* cancel = DialogButton(dialog, "ｷｬﾝｾﾙ");
            ASSERT_NE(cancel, nullptr);
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        EXPECT_TRUE(stayed);
        EXPECT_EQ(boxes.said, std::vector<std::string>{"星図は次の命令を受け付けませんでした。\r\nView.Angel = 3"});
        EXPECT_NEAR(std::atof(Ask("? Time.Jd").c_str()), 2460970.5, 1e-9) << "the part the chart took";
        const std::string after = Frame()->GetInfoBar().GetText().str();
        EXPECT_EQ(after.rfind("日時 2025/10/22.00000(UT)", 0), 0u) << after;
    });
}

// A satellite's Error, a reply longer than one line of the field, is read
// whole in the command dialog: the fixtures' decaying set a day after its
// epoch (python3-sgp4's error 1).
TEST_F(ChartUserTest, ALongReplyIsReadWholeInTheCommandDialog)
{
    std::filesystem::create_directories(folders.data.path() / "Quenwick" / "Quorvane");
    TempDir::WriteBytes((folders.data.path() / "Quenwick" / "Quorvane" / "ombsat.tle").string(),
                        "DECAYING\n"
                        "1 90010U 24001J   24150.50000000  .00100000  00000-0  10000-2 0  9990\n"
                        "2 90010  51.6000 100.0000 0001000  90.0000 270.0000 16.45900000 10001\n");
    DemoSearch demo(work);
    Run({"/D", demo.project.Path().c_str()}, [&] {
        CScopedModalLoop modal;
        ASSERT_EQ(Ask("? ArtificialSatellite.Count"), "1") << "the satellite plug-in and the set";
        CommandDialog([&](QWidget* dialog) {
            QTest::keyClicks(StatementField(dialog), "Time.Jd = 2460461.0");
            QTest::keyClick(StatementField(dialog), Qt::Key_Return);
        });
        std::string reply;
        std::string unseen;
        CommandDialog([&](QWidget* dialog) {
            QTest::keyClicks(StatementField(dialog), "? ArtificialSatellite.NO1.Error");
            QTest::keyClick(StatementField(dialog), Qt::Key_Return);
            QCoreApplication::processEvents();
            if (auto* box = dialog->findChild<QPlainTextEdit*>()) {
                reply = box->toPlainText().toStdString();
                if (box->verticalScrollBar()->maximum() > 0 || box->horizontalScrollBar()->maximum() > 0) {
                    unseen = "the field scrolls";
                }
            } else {
                for (QLineEdit* line : dialog->findChildren<QLineEdit*>()) {
                    if (line != StatementField(dialog)) {
                        reply = line->text().toStdString();
                        if (line->fontMetrics().horizontalAdvance(line->text()) > line->contentsRect().width()) {
                            unseen = "the line is wider than its field";
                        }
                    }
                }
            }
            if (const char* folder = std::getenv("VRKMAP_TEST_SCREENSHOT"); folder && QGuiApplication::primaryScreen()) {
                QGuiApplication::primaryScreen()->grabWindow(dialog->winId()).save(QString::fromUtf8(folder) +
                                                                                    "/vrkmap-command-reply.png");
            }
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        EXPECT_EQ(reply.rfind("1 mean eccentricity -0.", 0), 0u) << reply;
        EXPECT_GT(reply.size(), 50u);
        EXPECT_EQ(unseen, "") << reply;
    });
}

// The GSC file shown by the chart replaced by a folder, then by a FIFO: the
// note at the bottom says so in Japanese, and at 800 pixels the whole note
// shows (on two lines).
TEST_F(ChartUserTest, AStarFileReplacedByAFolderOrAFifoIsSaidSoWholeAt800Pixels)
{
    DemoSearch demo(work);
    Run({demo.project.Path().c_str()}, [&] {
        QWidget* window = Frame()->GetWidget();
        window->resize(900, 640);
        Settle();
        window->resize(900 + 800 - Chart()->width(), 640);
        ASSERT_TRUE(QTest::qWaitFor([this] { return Chart()->width() == 800; }));

        struct Case {
            const char* what;
            std::function<void()> change;
            const char* reason;
        };
        const Case cases[] = {
            {"a folder",
             [&] {
                 std::filesystem::remove(gsc);
                 std::filesystem::create_directory(gsc);
             },
             "ファイルではなくフォルダです"},
            {"a FIFO",
             [&] {
                 std::filesystem::remove(gsc);
                 ASSERT_EQ(::mkfifo(gsc.c_str(), 0600), 0);
             },
             "ファイルではなく FIFO (名前付きパイプ) です"},
        };
        for (const Case& c : cases) {
            c.change();
            Chart()->update();
            Settle();
            const std::string expected =
                "星表ファイル GSC-ACT (" + gsc + ") が変わって読めません (" + c.reason + "): 前に開いたものを表示しています";
            const std::vector<std::string> notes = Chart()->Painter().Notes();
            EXPECT_NE(std::find(notes.begin(), notes.end(), expected), notes.end())
                << c.what << ": " << (notes.empty() ? std::string("no note") : notes.back());
            ASSERT_NE(Engine()->StarCatalogue(0), nullptr) << c.what << ": the file opened before is still used";
            EXPECT_EQ(Engine()->StarCatalogue(0)->Count(), GscStars().size()) << c.what;
            const auto lines = CChartPainter::LayOutNotes({expected}, Chart()->width());
            QString shown;
            for (const CChartPainter::NoteLine& l : lines) {
                EXPECT_LE(l.x + l.width, Chart()->width()) << c.what;
                shown += l.text;
            }
            EXPECT_EQ(shown.remove(' '), QString::fromStdString(expected).remove(' ')) << c.what;
        }
        Screenshot("vrkmap-star-file-note.png");
        std::filesystem::remove(gsc);
    });
}

// A click on a body of the orbit results whose orbit file cannot be read
// (taken away, or a folder or a FIFO in its place) says why, instead of an
// empty 移動天体詳細 window; with the file back the window shows it.
TEST_F(ChartUserTest, ClickingABodyWhoseOrbitFileCannotBeReadSaysWhy)
{
    ProjectSpec spec = Spec("RUN1");
    spec.orbit = "yes";
    Project project(work, spec);
    project.WriteObservations();
    const std::string orbitText = "K25X01\r\n\r\nEpoch 2022 Aug.  9.0 TT = JDT 2459800.5\r\n"
                                  "M 334.32717             (2000.0)            P               Q\r\n"
                                  "n   0.21418053     Peri.    73.53163    -0.88115451     -0.43677996\r\n"
                                  "a   2.7666192      Node     80.26644    +0.33248583     -0.84467094\r\n"
                                  "e   0.0786358      Incl.    10.58680    +0.33618434     -0.30944188\r\n";
    const std::string orbit = project.OrbitPath("K25X01");
    TempDir::WriteBytes(orbit, orbitText);
    TempDir::WriteBytes(project.IdentifyPath(), "K25X01 = K25T00A K25T00B\r\n");
    Run({project.Path().c_str()}, [&] {
        CScopedModalLoop modal;
        const QPoint at = BodyOnChart("K25X01");
        const std::string shownPath = std::filesystem::path(orbit).lexically_normal().string();
        struct Case {
            const char* what;
            std::function<void()> change;
            std::string said;  // empty: the information window
        };
        const Case cases[] = {
            {"taken away", [&] { std::filesystem::remove(orbit); }, shownPath + "\nファイルが見つかりません。"},
            {"a folder", [&] { std::filesystem::create_directory(orbit); },
             shownPath + "\nファイルを開くことができません。"},
            {"a FIFO",
             [&] {
                 std::filesystem::remove(orbit);
                 ASSERT_EQ(::mkfifo(orbit.c_str(), 0600), 0);
             },
             shownPath + "\nファイルを開くことができません。"},
            {"back",
             [&] {
                 std::filesystem::remove(orbit);
                 TempDir::WriteBytes(orbit, orbitText);
             },
             ""},
        };
        for (const Case& c : cases) {
            c.change();
            std::vector<std::string> said;
            std::string title;
            std::string text;
            AnswerModal([&](QWidget* w) {
                if (auto* box = qobject_cast<QMessageBox*>(w)) {
                    said.push_back(box->text().toStdString());
                    QTest::keyClick(box, Qt::Key_Return);
                    return;
                }
                title = w->windowTitle().toStdString();
                if (auto* info = w->findChild<QPlainTextEdit*>()) {
                    text = info->toPlainText().toStdString();
                }
                QTest::keyClick(w, Qt::Key_Escape);
            });
            QTest::mouseClick(Chart(), Qt::LeftButton, Qt::NoModifier, at);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !said.empty() || !title.empty(); })) << c.what;
            Settle();
            answerers.clear();
            if (c.said.empty()) {
                EXPECT_EQ(said, std::vector<std::string>()) << c.what;
                EXPECT_EQ(title, "移動天体詳細 (K25X01)") << c.what;
                EXPECT_NE(text.find("Epoch 2022 Aug.  9.0 TT"), std::string::npos) << c.what << ": " << text;
            } else {
                EXPECT_EQ(said, std::vector<std::string>{c.said}) << c.what;
                EXPECT_EQ(title, "") << c.what << ": no window";
            }
        }
    });
}

// The orbit of a body that is uncertain, as the identification writes
// orbit.txt (the element text, the mean residual, the reasons in Japanese,
// the residual table): a click on the body opens 移動天体詳細 at its
// default size, and every line of the reasons shows whole in it (none
// reaches past the right edge of the text box), as written; for every
// kind of reason, the longest figures each can hold.
TEST_F(ChartUserTest, TheReasonsOfAnUncertainOrbitShowWholeInTheDetailWindow)
{
    ProjectSpec spec = Spec("RUN1");
    spec.orbit = "yes";
    Project project(work, spec);
    project.WriteObservations();
    TempDir::WriteBytes(project.IdentifyPath(), "K25X01 = K25T00A K25T00B\r\n");
    // A main-belt orbit (epoch 2022 August 9.0 TT, M 334.32717, a 2.7666192
    // AU).
    CElmObs result;
    CCometElm& elm = result.m_Elm;
    const double a = 2.7666192, meanMotion = 0.9856076686014251 / (a * std::sqrt(a));
    elm.e = 0.0786358;
    elm.q = a * (1.0 - elm.e);
    elm.epoch = 2459800.5;
    elm.T = elm.epoch - 334.32717 / meanMotion;
    elm.peri = 73.53163;
    elm.node = 80.26644;
    elm.incl = 10.58680;
    elm.equinox = 2000.0;
    elm.m_strName = "K25T00A      = K25T00B     ";
    result.m_dMeanResidual = 0.4;
    auto* last = new CMPCObs;
    last->m_dDelta = 123.456;
    result.m_Obs.Add(last);
    struct Case {
        const char* what;
        int fit;
        double spread;
        bool both;
        int choice;
    };
    const Case cases[] = {
        {"free, the roundest kept", CElmObs::kFitted, 1234567.0, true, CElmObs::kRoundest},
        {"free, an asteroid's shape kept", CElmObs::kFitted, 1234567.0, true, CElmObs::kAsteroid},
        {"unbounded, the best kept", CElmObs::kFitted, std::numeric_limits<double>::infinity(), false,
         CElmObs::kLeastSquares},
        {"an assumed distance", CElmObs::kAssumedDistance, 0.0, false, CElmObs::kLeastSquares},
        {"a trial", CElmObs::kTrialOnly, 0.0, false, CElmObs::kLeastSquares},
    };
    // (the file is there when the program starts, as the identification
    // leaves it)
    TempDir::WriteBytes(project.OrbitPath("K25X01"), "K25X01\r\n\r\n" + IdentifyReports::FormatOrbitText(result).str());
    Run({project.Path().c_str()}, [&] {
        CScopedModalLoop modal;
        const QPoint at = BodyOnChart("K25X01");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            result.m_nFit = c.fit;
            result.m_dSpread = c.spread;
            result.m_bBoundAndUnbound = c.both;
            result.m_nChoice = c.choice;
            const std::string reasons = IdentifyReports::UncertaintyText(result).str();
            ASSERT_FALSE(reasons.empty());
            TempDir::WriteBytes(project.OrbitPath("K25X01"),
                                "K25X01\r\n\r\n" + IdentifyReports::FormatOrbitText(result).str());
            std::string title;
            std::vector<std::string> cut;
            std::string shown;
            AnswerModal([&](QWidget* w) {
                title = w->windowTitle().toStdString();
                if (auto* box = w->findChild<QPlainTextEdit*>()) {
                    shown = box->toPlainText().toStdString();
                    // What a line needs: its text in the box's font, and the
                    // document's margins either side.
                    const QFontMetrics metrics(box->font());
                    const int room =
                        box->viewport()->width() - 2 * static_cast<int>(box->document()->documentMargin());
                    for (const QString& line : box->toPlainText().split('\n')) {
                        if (line.startsWith(QStringLiteral("※")) || line.startsWith(QStringLiteral("　")) ||
                            line.startsWith(QStringLiteral("Mean residual"))) {
                            if (metrics.horizontalAdvance(line) > room) {
                                cut.push_back(line.toStdString());
                            }
                        }
                    }
                }
                if (const char* folder = std::getenv("VRKMAP_TEST_SCREENSHOT"); folder && &c == &cases[0]) {
                    w->grab().save(QString::fromUtf8(folder) + "/vrkmap-orbit-reasons.png");
                }
                QTest::keyClick(w, Qt::Key_Escape);
            });
            QTest::mouseClick(Chart(), Qt::LeftButton, Qt::NoModifier, at);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !title.empty(); }));
            Settle();
            answerers.clear();
            EXPECT_EQ(title, "移動天体詳細 (K25X01)");
            std::string expected = reasons;
            for (std::size_t end = expected.find("\r\n"); end != std::string::npos; end = expected.find("\r\n", end)) {
                expected.replace(end, 2, "\n");
            }
            EXPECT_NE(shown.find("Mean residual: 0.4 arcsec\n" + expected), std::string::npos) << shown;
            EXPECT_EQ(cut, std::vector<std::string>()) << "lines cut at the window's default size";
        }
    });
}

// The element files installed by the update dialog (from the chart's
// menu, against a loopback server), a comet added with the chart's element
// editor, then the dialog again: the release of the next day installs
// (the editor's write does not make the file a release of today).
TEST_F(ChartUserTest, AfterTheElementEditorAddsACometTheNextReleaseStillInstalls)
{
    // The installed files as a copy long ago left them.
    const std::filesystem::path data = ChartDataFolder(folders.data);
    for (const char* name : {kCometElementFile, kMinorPlanetElementFile}) {
        const timespec old[2] = {{978350400, 0}, {978350400, 0}};  // 2001-01-01 12:00 UTC
        ASSERT_EQ(::utimensat(AT_FDCWD, (data / name).c_str(), old, 0), 0);
    }
    ReleaseServer server("COMET", "qcxcmt.eld", "cmt.gz");
    const auto release = [&](const std::string& d, const std::string& r) { server.Release(d, r); };
    const auto settings = folders.config.path() / "Quenwick" / "VarkolinChart" / "1.0.ini";
    TempDir::WriteBytes(settings.string(), TempDir::ReadBytes(settings.string()) + "[Dialog\\Update]\r\nServer=127.0.0.1:" +
                                               std::to_string(server.Port()) + "\r\n");
    Project project(work, Spec("DEMO"));
    project.WriteObservations();
    Run({project.Path().c_str()}, [&] {
        CScopedModalLoop modal;
        // 軌道要素ﾃﾞｰﾀ更新: the update button, then the close button.
        const auto update = [&] {
            MessageBoxReader boxes;
            AnswerModal([&](QWidget* dialog) {
                QAbstractButton* run = DialogButton(dialog, "ﾃﾞｰﾀ更新実行(&E)");
                ASSERT_NE(run, nullptr);
                QTest::mouseClick(run, Qt::LeftButton);
                QTest::mouseClick(DialogButton(dialog, "閉じる(&C)"), Qt::LeftButton);
            });
            MenuItem(ID_ELEMENT_UPDATE)->trigger();
            Settle();
            answerers.clear();
            return boxes.said;
        };
        const std::string first = MakeElementRecords(12, 'C', 41);
        release("2024/05/01", first);
        EXPECT_EQ(update(), std::vector<std::string>());
        ASSERT_EQ(TempDir::ReadBytes((data / kCometElementFile).string()), first);

        // 彗星軌道要素追加: the editor's new record, taken as it is.
        QAction* add = MenuItem(ID_COMET_ADD);
        ASSERT_TRUE(add && add->isEnabled());
        AnswerModal([](QWidget* editor) { QTest::mouseClick(DialogButton(editor, "OK"), Qt::LeftButton); });
        add->trigger();
        Settle();
        answerers.clear();
        ASSERT_EQ(TempDir::ReadBytes((data / kCometElementFile).string()).size(), first.size() + 417)
            << "the comet added";

        const std::string next = MakeElementRecords(14, 'C', 42);
        release("2024/05/02", next);
        EXPECT_EQ(update(), std::vector<std::string>()) << "not すでに最新のデータがインストールされています。";
        EXPECT_EQ(TempDir::ReadBytes((data / kCometElementFile).string()), next);
        CString recorded;
        CRegistry::Read("Dialog\\Update", kCometElementFile, "", recorded);
        EXPECT_EQ(recorded, "20240502");
    });
}

// A folder "DEMO<TAB>" beside the demo's "DEMO", made outside the program:
// its project file says "DEMO<TAB>", which reads back as "DEMO" (a file's
// values lose their blanks). Dropped on the chart, it is asked about as the
// main program asks (the ID is not the file's name); Cancel keeps the chart
// as it was, OK shows the folder's own body, never DEMO's, and a click on
// it reads the folder's own observations.
TEST_F(ChartUserTest, AFolderNamedWithATabShowsItsOwnObjectsNeverThoseOfItsNamesake)
{
    DemoSearch demo(work);
    ProjectSpec spec = DemoSearch::DemoSpec();
    spec.id = "DEMO\t";
    Project tabbed(work, spec);
    const std::string line1 = "TAB0001       C2025 10 15.65384 10 00 52.00 +12 29 00.0          15.0 V      XXX";
    const std::string line2 = "TAB0001       C2025 10 15.65940 10 00 51.50 +12 29 10.0          15.0 V      XXX";
    TempDir::WriteBytes(tabbed.ObsPath(), line1 + "\n" + line2 + "\n");
    ASSERT_EQ(std::filesystem::path(tabbed.Path()).parent_path().filename().string(), "DEMO\t");
    const std::string question =
        "探索ファイル " + work.path().string() + "/Search/DEMO\\t/DEMO\\t.qpx に記述されたIDとファイル名が一致しません。";
    Run({demo.project.Path().c_str()}, [&] {
        CScopedModalLoop modal;
        const std::set<std::string> demoNames {"DEMO-001", "DEMO-002"};
        ASSERT_EQ(ObjectNames(), demoNames);
        const auto dropAndAnswer = [&](QMessageBox::StandardButton button, const char* shot) {
            std::vector<std::string> said;
            AnswerModal([&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                ASSERT_NE(box, nullptr);
                said.push_back(box->text().toStdString());
                if (const char* folder = std::getenv("VRKMAP_TEST_SCREENSHOT"); shot && folder) {
                    EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
                    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) + "/" + shot);
                }
                ASSERT_NE(box->button(button), nullptr);
                QTest::mouseClick(box->button(button), Qt::LeftButton);
            });
            Drop(tabbed.Path());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !said.empty(); }));
            Settle();
            answerers.clear();
            return said;
        };
        EXPECT_EQ(dropAndAnswer(QMessageBox::Cancel, nullptr), std::vector<std::string>{question});
        EXPECT_EQ(ObjectNames(), demoNames) << "Cancel keeps the chart";
        EXPECT_EQ(Frame()->GetChartDocument()->GetPathName().str(), demo.project.Path());

        EXPECT_EQ(dropAndAnswer(QMessageBox::Ok, "vrkmap-tab-question.png"), std::vector<std::string>{question});
        ASSERT_TRUE(QTest::qWaitFor([&] { return ObjectNames() == std::set<std::string>{"TAB0001"}; }))
            << "the folder's own body, none of DEMO's";
        Screenshot("vrkmap-tab-folder.png");

        // A click on it: its lines, from the folder's own obs.txt.
        const std::optional<QPoint> at = CentreOnObject("TAB0001");
        ASSERT_TRUE(at.has_value());
        std::string title;
        std::string text;
        AnswerModal([&](QWidget* w) {
            title = w->windowTitle().toStdString();
            if (auto* info = w->findChild<QPlainTextEdit*>()) {
                text = info->toPlainText().toStdString();
            }
            QTest::keyClick(w, Qt::Key_Escape);
        });
        QTest::mouseClick(Chart(), Qt::LeftButton, Qt::NoModifier, *at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !title.empty(); }));
        Settle();
        answerers.clear();
        EXPECT_EQ(title, "移動天体詳細 (TAB0001)");
        EXPECT_NE(text.find(line1), std::string::npos) << text;
        EXPECT_EQ(text.find("DEMO-00"), std::string::npos) << text;
    });
}

// From tests/tools/chart_topocentric_fixtures.py: a body 0.1 AU away and
// Ceres, seen from a site and from the geocentre (ERFA).
#include "TopocentricFixtures.inc"

// Degrees of a place of the ephemeris table ("10h01m16.70s",
// "+12°26'35.3\""); NaN when the text is not one.
double TableRa(const std::string& text)
{
    int h = 0, m = 0;
    double s = 0.0;
    return std::sscanf(text.c_str(), "%dh%dm%lfs", &h, &m, &s) == 3 ? (h + m / 60.0 + s / 3600.0) * 15.0
                                                                      : std::nan("");
}
double TableDec(const std::string& text)
{
    int d = 0, m = 0;
    double s = 0.0;
    char sign = 0;
    if (std::sscanf(text.c_str(), "%c%d\xC2\xB0%d'%lf", &sign, &d, &m, &s) != 4) {
        return std::nan("");
    }
    const double v = d + m / 60.0 + s / 3600.0;
    return sign == '-' ? -v : v;
}
double Arcsec(double ra1, double dec1, double ra2, double dec2)
{
    const double dra = std::remainder(ra1 - ra2, 360.0) * std::cos(dec2 * M_PI / 180.0);
    return std::hypot(dra, dec1 - dec2) * 3600.0;
}

// An object identified from lines measured at the site of the search
// settings (the site the chart shows the sky from): its track and mark on
// the chart, and its rows in 位置推算 opened from the menu, stand where the
// site sees it, within 1" (from the geocentre the near body stands over a
// minute of arc off).
TEST_F(ChartUserTest, AnIdentifiedObjectStandsWhereItsSiteSeesItOnTheChartAndInTheEphemeris)
{
    const auto settings = folders.config.path() / "Quenwick" / "VarkolinPro";
    std::filesystem::create_directories(settings);
    char site[160];
    std::snprintf(site, sizeof site, "[Setting]\r\nLatitude=%.4f\r\nLongitude=%.4f\r\nHeight=%.0f\r\n", kTopoSite[0],
                  kTopoSite[1], kTopoSite[2]);
    TempDir::WriteBytes((settings / "1.0.ini").string(), site);
    // The night of the lines: the project's span from the first line to the
    // last; the field on the near body.
    const TopoPlaceFixture& first = kTopoPlaces[0];
    const TopoPlaceFixture& last = kTopoPlaces[1];
    ProjectSpec spec = DemoSearch::DemoSpec();
    spec.id = "NEAR";
    spec.orbit = "yes";
    spec.astrometry = false;
    spec.obsStartJd = first.jd;
    spec.obsEndJd = last.jd;
    spec.centerRA = first.ra;
    spec.centerDecl = first.dec;
    Project project(work, spec);
    TempDir::WriteBytes(project.IdentifyPath(), "NEAR01 = NEAR-01\r\n");
    // Its orbit.txt as the identification writes it.
    const TopoOrbitFixture& near = kTopoOrbits[0];
    CElmObs result;
    CCometElm& elm = result.m_Elm;
    elm.epoch = near.epoch;
    elm.T = near.epoch - near.M / (0.9856076686014251 / (near.a * std::sqrt(near.a)));
    elm.e = near.e;
    elm.q = near.a * (1.0 - near.e);
    elm.peri = near.w;
    elm.node = near.om;
    elm.incl = near.i;
    elm.equinox = 2000.0;
    elm.m_strName = "NEAR-01";
    result.m_dMeanResidual = 0.3;
    TempDir::WriteBytes(project.OrbitPath("NEAR01"), "NEAR01\r\n\r\n" + IdentifyReports::FormatOrbitText(result).str());

    Run({project.Path().c_str()}, [&] {
        // The track from the first line's time to the last's, and the mark at
        // the last, as the engine took them from the object file.
        const CAdfFile* objects = Engine()->AdfFile(36);
        ASSERT_NE(objects, nullptr);
        const CAdfFile::Item* track = nullptr;
        const CAdfFile::Item* mark = nullptr;
        for (const CAdfFile::Item& item : objects->Items()) {
            (item.kind == CAdfFile::Item::Line ? track : mark) = &item;
        }
        ASSERT_TRUE(track && mark);
        ASSERT_EQ(track->points.size(), 2u);
        ASSERT_EQ(mark->points.size(), 1u);
        EXPECT_EQ(mark->name, "NEAR01");
        const struct {
            const char* what;
            const CAdfFile::Point& point;
            const TopoPlaceFixture& line;
        } marks[] = {{"track's start", track->points[0], first},
                     {"track's end", track->points[1], last},
                     {"mark", mark->points[0], last}};
        for (const auto& m : marks) {
            EXPECT_LT(Arcsec(m.point.ra * 15.0, m.point.dec, m.line.ra, m.line.dec), 1.0) << m.what;
        }

        // 位置推算 from its menu: the window opens at the middle of the night
        // to the hour, a row an hour.
        QAction* item = MenuItem(ID_EPHEMERIS);
        ASSERT_NE(item, nullptr);
        QMenu* menu = OpenMenuHolding(item);
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(item->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
        Settle();
        CDlgEphem* window = Frame()->GetChartDocument()->GetEphemerisWindow();
        ASSERT_TRUE(window && window->GetSafeHwnd());
        auto* table = window->GetWidget()->findChild<QPlainTextEdit*>();
        ASSERT_NE(table, nullptr);
        const std::string text = table->toPlainText().toStdString();
        for (int k = 2; k < 4; ++k) {
            const TopoPlaceFixture& row = kTopoPlaces[k];
            const std::string time = FormatEphemerisTime(row.jd);
            const size_t at = text.find(time + "  ");
            ASSERT_NE(at, std::string::npos) << time << "\n" << text;
            std::istringstream fields(text.substr(at + time.size()));
            std::string ra, dec;
            double delta = 0.0;
            fields >> ra >> dec >> delta;
            EXPECT_LT(Arcsec(TableRa(ra), TableDec(dec), row.ra, row.dec), 1.0) << time << " " << ra << " " << dec;
            EXPECT_NEAR(delta, row.delta, 1e-6) << "the geocentric distance";
        }
        Frame()->SendCommand(ID_EPHEMERIS);
    });
}

// 表示 > 小惑星名・等級 and its toolbar button show the names' state while
// minor planets are on the chart; without the element file (nothing
// filtered) they are greyed and unchecked, as no name shows.
TEST_F(ChartUserTest, TheMinorPlanetNamesItemIsCheckedOnlyWhileMinorPlanetsAreShown)
{
    const struct {
        const char* what;
        bool elementFile;
    } cases[] = {{"with the element file", true}, {"without it", false}};
    // Message boxes run their own loops, which the test answers.
    CScopedModalLoop modal;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project project(work, Spec(c.elementFile ? "WITH" : "WITHOUT"));
        project.WriteObservations();
        std::vector<std::string> said;
        Run(
            {project.Path().c_str()},
            [&] {
                QAction* item = MenuItem(ID_MINORPLANET_NAMES);
                ASSERT_NE(item, nullptr);
                QMenu* menu = OpenMenuHolding(item);
                ASSERT_NE(menu, nullptr);
                const bool namesShown = Ask("? Solar.MinorPlanet.ID.Visible") == "TRUE";
                EXPECT_EQ(item->isEnabled(), c.elementFile);
                EXPECT_EQ(item->isChecked(), c.elementFile && namesShown);
                auto* button = qobject_cast<QAbstractButton*>(ToolButton(ID_MINORPLANET_NAMES));
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->isEnabled(), c.elementFile);
                EXPECT_EQ(button->isChecked(), c.elementFile && namesShown);
                menu->close();
                Settle();
            },
            [&] {
                if (!c.elementFile) {
                    std::filesystem::remove(ChartDataFolder(folders.data) / "qcxmpl.eld");
                    AnswerModal([&](QWidget* box) {
                        said.push_back(qobject_cast<QMessageBox*>(box)->text().toStdString());
                        QTest::keyClick(box, Qt::Key_Return);
                    });
                }
            });
        answerers.clear();
        EXPECT_EQ(said.size(), c.elementFile ? 0u : 1u) << "the missing file is said at the start";
        // The next program of the table starts afresh.
        DispatchPostedMessages();
        app.reset();
    }
}

// vrkmap started without a project (from its own icon): the chart is not
// shown, and none of the 表示 items can be chosen or stands ticked, the
// engine's defaults (正立, 写野角, 惑星名, 彗星名・等級) included; 編集 >
// ｺﾋﾟｰ is greyed and Ctrl+C leaves the clipboard as it was. A project
// dropped on the window gives the items their state, and ｺﾋﾟｰ copies the
// whole chart. A garbage file dropped then is named in the message, and the
// chart keeps the project it shows.
TEST_F(ChartUserTest, WithoutAProjectNothingIsTickedOrCopiedAndADroppedFileIsNamed)
{
    DemoSearch demo(work);
    const std::string garbage = work.file("garbage.qpx");
    TempDir::WriteBytes(garbage, std::string("\0\xff\x01garbage\x7f", 11) + std::string(500, '\x93'));
    const UINT display[] = {ID_VIEW_UPRIGHT,  ID_VIEW_TURN180,  ID_VIEW_MIRROR,    ID_VIEW_UPSIDEDOWN,
                            ID_RADEC_GRID,    ID_FIELD_FRAME,   ID_PLANET_NAMES,   ID_DEEPSKY_MARKS,
                            ID_DEEPSKY_NUMBERS, ID_COMET_NAMES, ID_MINORPLANET_NAMES, ID_OBJECT_NAMES};
    std::vector<std::string> said;
    // Message boxes run their own loops, which the test answers.
    CScopedModalLoop modal;
    Run({}, [&] {
        ASSERT_FALSE(Frame()->GetChartDocument()->IsOpened());
        QMenu* menu = OpenMenuHolding(MenuItem(ID_VIEW_UPRIGHT));
        ASSERT_NE(menu, nullptr);
        for (const UINT id : display) {
            SCOPED_TRACE(id);
            EXPECT_FALSE(MenuItem(id)->isEnabled());
            EXPECT_FALSE(MenuItem(id)->isChecked());
            auto* button = qobject_cast<QAbstractButton*>(ToolButton(id));
            ASSERT_NE(button, nullptr);
            EXPECT_FALSE(button->isEnabled());
            EXPECT_FALSE(button->isChecked());
        }
        if (const char* folder = std::getenv("VRKMAP_TEST_SCREENSHOT"); folder && QGuiApplication::primaryScreen()) {
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) +
                                                                 "/vrkmap-no-project-view-menu.png");
        }
        menu->close();
        Settle();
        menu = OpenMenuHolding(MenuItem(ID_EDIT_COPY));
        ASSERT_NE(menu, nullptr);
        EXPECT_FALSE(MenuItem(ID_EDIT_COPY)->isEnabled());
        menu->close();
        Settle();
        QApplication::clipboard()->setText(QStringLiteral("the user's text"));
        QTest::keyClick(Frame()->GetWidget(), Qt::Key_C, Qt::ControlModifier);
        Settle();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("the user's text"));
        EXPECT_TRUE(QApplication::clipboard()->image().isNull());

        Drop(demo.project.Path());
        ASSERT_TRUE(QTest::qWaitFor([this] {
            return Frame()->GetChartDocument()->IsOpened() && Chart()->isVisible() && Engine()->SkyDataLoaded();
        }));
        Settle();
        menu = OpenMenuHolding(MenuItem(ID_VIEW_UPRIGHT));
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(MenuItem(ID_VIEW_UPRIGHT)->isEnabled());
        EXPECT_TRUE(MenuItem(ID_VIEW_UPRIGHT)->isChecked()) << "the chart is upright";
        EXPECT_EQ(MenuItem(ID_FIELD_FRAME)->isChecked(), Ask("? AngleOfField.Visible") == "TRUE");
        EXPECT_EQ(MenuItem(ID_PLANET_NAMES)->isChecked(), Ask("? Solar.Planet.Name.Visible") == "TRUE");
        menu->close();
        Settle();
        // Ctrl+C, the 編集 menu last drawn with ｺﾋﾟｰ greyed.
        Key(Qt::Key_C, Qt::ControlModifier);
        Settle();
        const QImage copied = QApplication::clipboard()->image();
        EXPECT_EQ(copied.size(), Chart()->size()) << "the whole chart";

        MessageBoxReader reader;
        Drop(garbage);
        Settle();
        said = reader.said;
        EXPECT_EQ(Frame()->GetChartDocument()->GetPathName(), demo.project.Path().c_str()) << "the chart keeps it";
        EXPECT_EQ(ObjectNames(), (std::set<std::string>{"DEMO-001", "DEMO-002"}));
    });
    EXPECT_EQ(said, std::vector<std::string>{"ファイルに視野中心の赤経が記述されていません。\n" + garbage});
}

// vrkmap started with a project it cannot open says why before it ends
// (its start gives FALSE: the program's status 1).
TEST_F(ChartUserTest, AProjectTheProgramCannotStartWithIsSaidBeforeItEnds)
{
    const std::string folder = work.file("Folder.qpx");
    std::filesystem::create_directory(folder);
    const std::string text = work.file("notes.txt");
    TempDir::WriteBytes(text, "[View]\r\nCenterRA=150\r\n");
    const std::string notProject = work.file("empty.qpx");
    TempDir::WriteBytes(notProject, "not a project\r\n");
    const std::string garbage = work.file("garbage.qpx");
    // Bytes of another kind of file, with a section's name broken in them.
    const char head[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe[View" "\x01" "CenterRA=";
    TempDir::WriteBytes(garbage, std::string(head, sizeof head - 1) + std::string(3000, '\xa5'));
    const std::string missing = work.file("Missing/DEMO.qpx");
    const struct {
        const char* what;
        std::vector<CString> args;
        std::string said;
    } cases[] = {
        {"a missing file", {missing.c_str()}, "ファイルが見つかりません。\n" + missing},
        {"a missing file after /D", {"/D", missing.c_str()}, "ファイルが見つかりません。\n" + missing},
        {"a folder", {folder.c_str()}, "ファイルを開けません。\n" + folder},
        {"not a project's name", {text.c_str()}, "ファイルの形式が不明です。\n" + text},
        {"a project file without its values", {notProject.c_str()},
         "ファイルに視野中心の赤経が記述されていません。\n" + notProject},
        {"a project file holding garbage", {garbage.c_str()},
         "ファイルに視野中心の赤経が記述されていません。\n" + garbage},
    };
    bool pictured = false;
    // Message boxes run their own loops, which the test answers.
    CScopedModalLoop modal;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The window of the program before went with its start, which
        // told every event loop to end (QCoreApplication::exit): the
        // application's own loop, run once, clears that, so that the box of
        // this program waits for its answer.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        app = std::make_unique<CChartApp>();
        app->SetCommandLine(c.args);
        ASSERT_TRUE(app->InitApplication());
        std::vector<std::string> said;
        AnswerModal([&](QWidget* box) {
            said.push_back(qobject_cast<QMessageBox*>(box)->text().toStdString());
            const char* shots = std::getenv("VRKMAP_TEST_SCREENSHOT");
            if (shots && !pictured && QGuiApplication::primaryScreen()) {
                QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(shots) +
                                                                     "/vrkmap-start-missing.png");
            }
            pictured = true;
            if (shots && c.args.front() == garbage.c_str()) {
                box->grab().save(QString::fromUtf8(shots) + "/vrkmap-start-garbage.png");
            }
            QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_FALSE(app->InitInstance());
        answerers.clear();
        EXPECT_EQ(said, std::vector<std::string>{c.said});
        if (CMainFrame* frame = GetChartMainFrame()) {
            EXPECT_FALSE(frame->GetWidget()->isVisible()) << "no window stays";
            frame->DestroyWindow();
        }
        DispatchPostedMessages();
        app.reset();
    }
}

}  // namespace
