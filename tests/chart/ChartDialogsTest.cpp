// The command dialog, the object-information dialog, the status bar's
// progress and the program's command line.
#include "CChartApp.h"
#include "CCommandDlg.h"
#include "CObjectInfoDlg.h"
#include "CQuorv.h"
#include "CRecordingQuorvEngine.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "ChartResource.h"
#include "Messages.h"
#include "TempDir.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Gives each test a config folder of its own and a chart control backed by the recording engine,
// so a test can set answers, run a dialog on the control and compare the texts the engine
// received.
class ChartDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(config.path().string().c_str());
        // The class id has to be in force before Create, because Last() is read right after it and
        // must be the recording engine behind this control.
        CQuorv::SetClassId(CRecordingQuorvEngine::kClassId);
        const RECT r{0, 0, 200, 100};
        ASSERT_TRUE(control.Create(nullptr, "chart", 0, r, nullptr, IDC_MAIN_PANE, nullptr));
        engine = CRecordingQuorvEngine::Last();
    }
    void TearDown() override
    {
        control.DestroyWindow();
        // Posted messages are dispatched while the recording class id and the temporary config
        // folder still hold; both are reset only afterwards.
        DispatchPostedMessages();
        CQuorv::SetClassId(CQuorvEngine::kDefaultClassId);
        CRegistry::SetConfigFolder("");
    }
    TempDir config;
    CQuorv control;
    // Borrowed from the engine double, not deleted here; null until SetUp has created the control.
    CRecordingQuorvEngine* engine = nullptr;
};

}  // namespace

TEST_F(ChartDialogsTest, CommandDialogShowsRepliesAndKeepsTheHistory)
{
    engine->SetAnswer("View.Angle", "2.5");
    CCommandDlg dialog(&control, nullptr);
    int step = 0;
    CString reply;
    CScopedDialogAnswer answers([&](CDialog& d) {
        switch (step++) {
        case 0:
            EXPECT_EQ(d.IsDlgButtonChecked(IDC_COMMAND_KEEP), 1u) << "keeping is on at first";
            d.SetDlgItemText(IDC_COMMAND_TEXT, "? View.Angle");
            return IDOK;
        case 1:
            // The query's answer is readable on this second round because the dialog stayed open.
            // OK on a statement then closes it, so the default branch is not reached and step ends
            // at 2.
            d.GetDlgItemText(IDC_COMMAND_REPLY, reply);
            d.SetDlgItemText(IDC_COMMAND_TEXT, "View.Angle = 3");
            return IDOK;
        default:
            return 0;
        }
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(step, 2) << "a query keeps the dialog open";
    EXPECT_EQ(reply, "2.5");
    // After each text the dialog asks whether the chart refused a statement.
    EXPECT_EQ(engine->Texts(), (std::vector<std::string>{"? View.Angle", "? Ombrelar.Refused", "View.Angle = 3",
                                                         "? Ombrelar.Refused"}));
    // Command0 is the most recent text, so the statement precedes the query typed before it;
    // queries enter the history too.
    CString stored;
    CRegistry::Read("Commands", "Command0", "", stored);
    EXPECT_EQ(stored, "View.Angle = 3");
    CRegistry::Read("Commands", "Command1", "", stored);
    EXPECT_EQ(stored, "? View.Angle");
    EXPECT_EQ(CRegistry::EnumValues("Dialog\\Command").size(), 1u) << "the place kept after OK";

    // A blank before "?" is no query: the dialog closes. The history offers
    // the statements, most recent first.
    CCommandDlg second(&control, nullptr);
    step = 0;
    // The first answer object is still in scope, so the newer one must take precedence. Had the
    // first callback run again, its query would have kept the dialog open and step would have
    // reached 2.
    CScopedDialogAnswer again([&](CDialog& d) {
        CString first;
        d.GetDlgItemText(IDC_COMMAND_TEXT, first);
        EXPECT_EQ(first, "View.Angle = 3");
        d.SetDlgItemText(IDC_COMMAND_TEXT, " ? View.Angle");
        ++step;
        return IDOK;
    });
    EXPECT_EQ(second.DoModal(), IDOK);
    EXPECT_EQ(step, 1);
}

TEST_F(ChartDialogsTest, CommandDialogCancelKeepsNoPlace)
{
    CCommandDlg dialog(&control, nullptr);
    CScopedDialogAnswer answers(IDCANCEL);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(CRegistry::EnumValues("Dialog\\Command").empty());
    // Cancelling sends nothing at all, not even the question about a refused statement.
    EXPECT_TRUE(engine->Texts().empty());
}

TEST_F(ChartDialogsTest, ObjectInformationIsReadOnlyAndCopies)
{
    CObjectInfoDlg dialog(nullptr);
    dialog.m_strText = "(1) Ceres\r\nEpoch 2022 Aug.  9.0 TT\r\n";
    dialog.m_strCaption = "移動天体詳細 (00001)";
    int step = 0;
    CScopedDialogAnswer answers([&](CDialog& d) {
        auto& info = static_cast<CObjectInfoDlg&>(d);
        // Round 0 checks the window and presses the copy button; the dialog stays open, and round
        // 1 reads the clipboard before cancelling. CR LF in the member becomes a plain LF in both
        // places.
        if (step++ == 0) {
            EXPECT_EQ(info.GetShownText(), "(1) Ceres\nEpoch 2022 Aug.  9.0 TT\n");
            CString title;
            info.GetWindowText(title);
            EXPECT_EQ(title, "移動天体詳細 (00001)");
            auto* box = info.GetWidget()->findChild<QPlainTextEdit*>();
            EXPECT_TRUE(box && box->isReadOnly());
            EXPECT_TRUE(box && box->contextMenuPolicy() == Qt::NoContextMenu) << "no menu on a right click";
            // The cast keeps the deduced return type int in both branches, as a lambda needs.
            return static_cast<int>(IDC_OBJECTINFO_COPY);
        }
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "(1) Ceres\nEpoch 2022 Aug.  9.0 TT\n");
        return IDCANCEL;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(step, 2);
    EXPECT_EQ(CRegistry::EnumValues("Dialog\\ObjectInfo").size(), 1u) << "the place kept on closing";
}

TEST(ChartCommandLineTest, SwitchAndProject)
{
    const std::vector<CString> withSwitch{"/d", "/p/Search/A/A.qpx"};
    EXPECT_TRUE(CChartApp::CommandInputEnabled(withSwitch));
    EXPECT_EQ(CChartApp::ProjectArgument(withSwitch), "/p/Search/A/A.qpx");
    const std::vector<CString> plain{"/p/Search/A/A.qpx"};
    EXPECT_FALSE(CChartApp::CommandInputEnabled(plain));
    EXPECT_EQ(CChartApp::ProjectArgument(plain), "/p/Search/A/A.qpx");
    EXPECT_FALSE(CChartApp::CommandInputEnabled({}));
    // A switch alone is not taken for a project path, and its capital form counts as a switch too.
    EXPECT_EQ(CChartApp::ProjectArgument({"/D"}), "");
}
