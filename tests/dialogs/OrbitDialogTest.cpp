// The orbit-determination dialog: its list, checks and the job it fills,
// and a run end to end through the identification and its result dialog
// (every dialog and question answered by the test hooks).
#include "CDlgIdentify.h"
#include "CDlgIdentifyEditName.h"
#include "CDlgZelOrbit.h"
#include "CIdentify.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CSpinButtonCtrl.h"
#include "CZelFile.h"
#include "CZelInfo.h"
#include "FolderHold.h"
#include "IdentifyReports.h"
#include "IdentifySave.h"
#include "IdentifyResource.h"
#include "Kernel.h"
#include "MainWindowDouble.h"
#include "MessageBox.h"
#include "OrbitResource.h"
#include "OtherProgramHold.h"
#include "QtTestApp.h"
#include "StringTable.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

#include "IdentifySaveFixtures.inc"

std::string Text(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

bool Begins(const std::string& text, UINT id)
{
    const std::string head = Text(id).substr(0, Text(id).find('%'));
    return text.compare(0, head.size(), head) == 0;
}

// A result view that records the job and answers like a user who closed
// the result dialog with a button; one that saves writes the caller's own
// files as the result dialog's save does (the objects' files left out).
class AnsweringView : public CIdentifyResultView {
public:
    int ShowResults(CWnd*, CJobInfo& job, CElmObsArray& results, int searchCount) override
    {
        seenJob = job;
        resultCount = results.GetSize();
        searches = searchCount;
        if (saved > 0) {
            CIdentifySave save(job);
            if (!save.IsOpen()) {
                return IDCANCEL;
            }
            if (job.m_fnSaveWith) {
                job.m_fnSaveWith();
            }
            if (!save.Commit()) {
                return IDCANCEL;
            }
            job.m_nSavedObjects = saved;
            job.m_nPersonalNo += saved;
        }
        return saved > 0 ? IDOK : IDCANCEL;
    }
    CJobInfo seenJob;
    int resultCount = 0;
    int searches = 0;
    int saved = 0;
};

class OrbitDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        SetAppName("Varkolin");
        const char* previous = std::getenv("XDG_DATA_HOME");
        savedDataHome = previous ? previous : "";
        hadDataHome = previous != nullptr;
        ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        fs::create_directories(dir.file("data/Quenwick/VarkolinPro"));
        fs::copy_file(VK_OBSCODE_FILE, dir.file("data/Quenwick/VarkolinPro/obscode.txt"));
        root = dir.file("root");
        info.m_ProjectDir = root.c_str();
        info.m_ObsCode = "703";
        info.m_ObsName = "Mitaka";
        info.m_Latitude = 35.6836;
        info.m_Longitude = 139.5406;
        info.m_Height = 72;
        info.m_Observer = "T. Ito";
        info.m_Measurer = "K. Abe";
        info.m_Telescope = "0.40-m f/3.0 reflector + CCD";
        info.m_PersonalCode = "VK";
        info.m_PersonalCodeNo = 41;
        info.m_ContactName = "T. Ito";
        info.m_ContactAddress = "1-2-3 Mitaka, Tokyo";
        info.m_ContactMail = "ito@example.org";
    }
    void TearDown() override
    {
        CIdentify::SetDefaultResultView(nullptr);
        if (hadDataHome) {
            ::setenv("XDG_DATA_HOME", savedDataHome.c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        CRegistry::SetConfigFolder("");
    }

    // A search folder with its project file and, when given, obs.txt.
    void AddSearch(const std::string& id, const char* obs)
    {
        const CString path = CZelFile::MakeProjectFolder(CString(root.c_str()), CString(id.c_str()));
        ASSERT_FALSE(path.IsEmpty());
        CZelFile project;
        ASSERT_TRUE(project.New(path, CString(id.c_str()), "night"));
        if (obs) {
            TempDir::WriteBytes(root + "/Search/" + id + "/obs.txt", obs);
        }
    }
    void OpenProject(const std::string& id)
    {
        ASSERT_TRUE(open.Open(CZelFile::GetProjectFileName(CString(root.c_str()), CString(id.c_str()))));
    }
    int OrbitFlag(const std::string& id)
    {
        CZelFile project;
        EXPECT_TRUE(project.Open(CZelFile::GetProjectFileName(CString(root.c_str()), CString(id.c_str()))));
        return project.m_Param.m_bOrbit;
    }
    // Runs the dialog; act is called while it is open.
    int Run(const std::function<int(CDlgZelOrbit&)>& act)
    {
        CDlgZelOrbit dialog(&info, &open, nullptr);
        dialog.m_strRoot = root.c_str();
        CScopedDialogAnswer answer([&](CDialog& d) {
            if (auto* orbit = dynamic_cast<CDlgZelOrbit*>(&d)) {
                return act(*orbit);
            }
            return static_cast<int>(IDCANCEL);
        });
        return dialog.DoModal();
    }
    static std::vector<std::string> Items(CDlgZelOrbit& d)
    {
        std::vector<std::string> items;
        for (int i = 0; i < d.GetList().GetCount(); ++i) {
            CString text;
            d.GetList().GetText(i, text);
            items.push_back(text.str() + (d.GetList().GetCheck(i) ? "+" : ""));
        }
        return items;
    }
    static int Index(CDlgZelOrbit& d, const char* id)
    {
        for (int i = 0; i < d.GetList().GetCount(); ++i) {
            CString text;
            d.GetList().GetText(i, text);
            if (text == id) {
                return i;
            }
        }
        return -1;
    }

    TempDir dir;
    std::string root;
    std::string savedDataHome;
    bool hadDataHome = false;
    CZelInfo info;
    CZelFile open;
    MainWindowDouble main;
};

TEST_F(OrbitDialogTest, ListsSearchesWithObservationsAndTicksTheOpenProject)
{
    AddSearch("Night1", "x\r\n");
    AddSearch("night2", "x\r\n");
    AddSearch("empty", nullptr);
    OpenProject("night2");
    open.m_Param.m_ID = "NIGHT2";
    // By name, letter case aside (with the tick marked "+").
    Run([&](CDlgZelOrbit& d) {
        EXPECT_EQ(Items(d), (std::vector<std::string>{"Night1", "night2+"}));
        return IDCANCEL;
    });
}

TEST_F(OrbitDialogTest, TheLimitStartsAtTwiceTheMeanPixelScale)
{
    struct Case {
        double x, y;
        const char* shown;
    };
    const Case cases[] = {{1.5, 1.7, "3.2"}, {0.0, 0.0, "4.0"}, {-1.0, -1.0, "4.0"}};
    AddSearch("N1", "x\r\n");
    OpenProject("N1");
    for (const Case& c : cases) {
        open.m_Param.m_PixelResX = c.x;
        open.m_Param.m_PixelResY = c.y;
        Run([&](CDlgZelOrbit& d) {
            CString text;
            d.GetDlgItemText(IDC_ORBIT_LIMIT, text);
            EXPECT_EQ(text, c.shown);
            return IDCANCEL;
        });
    }
}

TEST_F(OrbitDialogTest, TheUpDownControlStepsWithinItsRange)
{
    AddSearch("N1", "x\r\n");
    Run([&](CDlgZelOrbit& d) {
        CString text;
        d.SetDlgItemText(IDC_ORBIT_LIMIT, "19.95");
        d.OnDeltaposLimit(-1);
        d.GetDlgItemText(IDC_ORBIT_LIMIT, text);
        EXPECT_EQ(text, "20.0");
        d.SetDlgItemText(IDC_ORBIT_LIMIT, "0.15");
        d.OnDeltaposLimit(1);
        d.GetDlgItemText(IDC_ORBIT_LIMIT, text);
        EXPECT_EQ(text, "0.1");
        d.SetDlgItemText(IDC_ORBIT_LIMIT, "3.0");
        d.OnDeltaposLimit(-1);
        d.GetDlgItemText(IDC_ORBIT_LIMIT, text);
        EXPECT_EQ(text, "3.1");
        return IDCANCEL;
    });
}

TEST_F(OrbitDialogTest, ChecksBeforeARun)
{
    for (int i = 1; i <= 11; ++i) {
        AddSearch("S" + std::to_string(i + 10), "x\r\n");
    }
    // A folder that differs from another only in case (Linux keeps both).
    fs::create_directories(root + "/Search/s11");
    TempDir::WriteBytes(root + "/Search/s11/obs.txt", "x\r\n");
    AddSearch("Dup", "x\r\n");
    struct Case {
        const char* label;
        std::function<void(CDlgZelOrbit&)> set;
        UINT message;
    };
    const Case cases[] = {
        {"none ticked", [](CDlgZelOrbit&) {}, IDS_ORBIT_SELECT_IDS},
        {"eleven ticked",
         [](CDlgZelOrbit& d) {
             for (int i = 0; i < d.GetList().GetCount(); ++i) {
                 CString text;
                 d.GetList().GetText(i, text);
                 d.GetList().SetCheck(i, text.Left(1) == "S" ? 1 : 0);
             }
         },
         IDS_ORBIT_SELECT_IDS},
        {"limit 25",
         [](CDlgZelOrbit& d) {
             d.GetList().SetCheck(Index(d, "S11"), 1);
             d.SetDlgItemText(IDC_ORBIT_LIMIT, "25");
         },
         IDS_ORBIT_BAD_LIMIT},
        {"limit 0.05",
         [](CDlgZelOrbit& d) {
             d.GetList().SetCheck(Index(d, "S11"), 1);
             d.SetDlgItemText(IDC_ORBIT_LIMIT, "0.05");
         },
         IDS_ORBIT_BAD_LIMIT},
        {"obs.txt gone",
         [&](CDlgZelOrbit& d) {
             d.GetList().SetCheck(Index(d, "Dup"), 1);
             fs::remove(root + "/Search/Dup/obs.txt");
         },
         IDS_ORBIT_NO_OBS_FILE},
        {"same ID in two cases",
         [](CDlgZelOrbit& d) {
             d.GetList().SetCheck(Index(d, "S11"), 1);
             d.GetList().SetCheck(Index(d, "s11"), 1);
         },
         IDS_ORBIT_SAME_ID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CScopedMessageBoxAnswer boxes(IDOK);
        int step = 0;
        Run([&](CDlgZelOrbit& d) {
            if (step++ == 0) {
                c.set(d);
                return IDOK;
            }
            return IDCANCEL;
        });
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(Begins(boxes.Last().text, c.message)) << boxes.Last().text;
        if (c.message == IDS_ORBIT_SAME_ID) {
            // Positions among the ticked IDs, in list order.
            EXPECT_NE(boxes.Last().text.find("ID1"), std::string::npos);
        }
    }
}

TEST_F(OrbitDialogTest, ARunWithoutAPersonalCodeGoesAhead)
{
    // The search menu has asked about the missing code already; the
    // dialog runs, and the result dialog gives no automatic names.
    AddSearch("N1", kSaveN1Obs);
    AddSearch("N2", kSaveN2Obs);
    info.m_PersonalCode = "";
    AnsweringView view;
    CIdentify::SetDefaultResultView(&view);
    CScopedMessageBoxAnswer boxes(IDOK);
    int step = 0;
    Run([&](CDlgZelOrbit& d) {
        if (step++ == 0) {
            d.GetList().SetCheck(0, 1);
            d.GetList().SetCheck(1, 1);
            d.SetDlgItemText(IDC_ORBIT_LIMIT, "1.0");
            d.SendMessage(WM_COMMAND, IDOK, 0);
        }
        return IDCANCEL;
    });
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(Begins(boxes.Last().text, IDS_ORBIT_ASK_RUN)) << boxes.Last().text;
    EXPECT_EQ(view.resultCount, 2);
    EXPECT_TRUE(view.seenJob.m_strPersonalCode.IsEmpty());
}

TEST_F(OrbitDialogTest, ARunFillsTheJobAndMarksTheProjectsHoweverTheResultDialogCloses)
{
    AddSearch("N1", kSaveN1Obs);
    AddSearch("N2", kSaveN2Obs);
    OpenProject("N1");
    AnsweringView view;
    CIdentify::SetDefaultResultView(&view);
    CScopedMessageBoxAnswer boxes(IDOK);
    std::string listOrder;
    auto runBoth = [&](CDlgZelOrbit& d) {
        for (int i = 0; i < d.GetList().GetCount(); ++i) {
            CString text;
            d.GetList().GetText(i, text);
            listOrder += text.str() + " ";
        }
        d.GetList().SetCheck(Index(d, "N1"), 1);
        d.GetList().SetCheck(Index(d, "N2"), 1);
        d.SetDlgItemText(IDC_ORBIT_LIMIT, "1.0");
        d.SendMessage(WM_COMMAND, IDOK, 0);
        return IDCANCEL;
    };
    // Closed with Cancel: nothing saved, but a done run: both projects
    // marked, the number copied back unchanged.
    Run(runBoth);
    EXPECT_EQ(view.resultCount, 2);
    EXPECT_EQ(view.searches, 2);
    EXPECT_EQ(OrbitFlag("N1"), 1);
    EXPECT_EQ(OrbitFlag("N2"), 1);
    EXPECT_EQ(open.m_Param.m_bOrbit, 1);
    EXPECT_EQ(info.m_PersonalCodeNo, 41);
    ASSERT_EQ(boxes.Count(), 1);
    // The IDs in list order.
    const bool n1First = listOrder.find("N1") < listOrder.find("N2");
    EXPECT_EQ(boxes.Last().text, Text(IDS_ORBIT_ASK_RUN).substr(0, Text(IDS_ORBIT_ASK_RUN).find('%')) +
                                     (n1First ? "2夜の観測から同定を行ないます。\n  N1\n  N2"
                                              : "2夜の観測から同定を行ないます。\n  N2\n  N1"));
    const CJobInfo& job = view.seenJob;
    EXPECT_EQ(job.m_strObsCode, "703");
    EXPECT_EQ(job.m_strObsName, "Mitaka");
    EXPECT_EQ(job.m_strPersonalCode, "VK");
    EXPECT_EQ(job.m_nPersonalNo, 41);
    EXPECT_EQ(job.m_strObjectFolder, CString((root + "/Object").c_str()));
    EXPECT_EQ(job.m_strSearchFolder, CString((root + "/Search").c_str()));
    EXPECT_EQ(job.m_strObsCodeFile, CString(dir.file("data/Quenwick/VarkolinPro/obscode.txt").c_str()));
    EXPECT_EQ(job.m_Site.latitude, 35.6836);
    EXPECT_EQ(job.m_Site.longitude, 139.5406);
    EXPECT_EQ(job.m_Site.height, 72.0);
    EXPECT_EQ(job.m_strContact, "T. Ito, 1-2-3 Mitaka, Tokyo, [ito@example.org]");
    EXPECT_EQ(job.m_strCatalog, open.m_Param.m_CatalogueName);
    EXPECT_EQ(job.m_strMeasurer, "K. Abe");
    EXPECT_EQ(job.m_dResidualLimit, 1.0);

    // Saved: both projects marked, the number copied back advanced.
    open.m_Param.m_bOrbit = 0;
    view.saved = 2;
    Run(runBoth);
    EXPECT_EQ(OrbitFlag("N1"), 1);
    EXPECT_EQ(OrbitFlag("N2"), 1);
    EXPECT_EQ(open.m_Param.m_bOrbit, 1);
    EXPECT_EQ(info.m_PersonalCodeNo, 43);
    // Without a contact the field stays empty.
    info.m_ContactName = info.m_ContactAddress = info.m_ContactMail = "";
    CDlgZelOrbit plain(&info, &open, nullptr);
    EXPECT_TRUE(plain.MakeJob().m_strContact.IsEmpty());
}

TEST_F(OrbitDialogTest, ARunThatLinksNothingSaysSo)
{
    AddSearch("N1", kSaveN1Obs);
    std::string far = kSaveN2Obs;
    // The second night ten hours of right ascension away (columns 33-34).
    for (std::size_t line = 0; line + 80 <= far.size(); line += 82) {
        far.replace(line + 32, 2, "03");
    }
    AddSearch("N2", far.c_str());
    AnsweringView view;
    CIdentify::SetDefaultResultView(&view);
    CScopedMessageBoxAnswer boxes(IDOK);
    Run([&](CDlgZelOrbit& d) {
        d.GetList().SetCheck(0, 1);
        d.GetList().SetCheck(1, 1);
        d.SendMessage(WM_COMMAND, IDOK, 0);
        // The dialog stays open and usable after the run.
        EXPECT_TRUE(d.GetDlgItem(IDOK)->IsWindowEnabled());
        return IDCANCEL;
    });
    EXPECT_EQ(view.resultCount, 0);
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Last().text, Text(IDS_ORBIT_NOT_IDENTIFIED));
}

// Closed, the dialog saves the open project where this program may change
// it and something changed; without a change it writes nothing (the file
// keeps its time), and in a copy that shows another program's project it
// writes and says nothing, whatever the project in memory holds.
TEST_F(OrbitDialogTest, ClosingSavesOnlyAChangeThisProgramMayKeep)
{
    struct Case {
        const char* label;
        bool change;
        bool shownOnly;
        bool written;
    };
    const Case cases[] = {
        {"a change, held here", true, false, true},
        {"no change, held here", false, false, false},
        {"no change, shown only", false, true, false},
        {"a change in memory, shown only", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(root);
        AddSearch("N1", "x\r\n");
        OpenProject("N1");
        const std::string file = root + "/Search/N1/N1.qpx";
        // An old time on the file: a write of any kind gives it a new one.
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
        const std::string bytes = TempDir::ReadBytes(file);
        std::unique_ptr<OtherProgramHold> other;
        std::unique_ptr<CFolderHold> hold;
        if (c.shownOnly) {
            other = std::make_unique<OtherProgramHold>(root + "/Search/N1");
            ASSERT_TRUE(other->Held());
            hold = std::make_unique<CFolderHold>(root + "/Search/N1");
            ASSERT_EQ(hold->GetState(), CFolderHold::State::kShown);
        }
        if (c.change) {
            open.m_Param.m_Note = "changed";
        }
        CScopedMessageBoxAnswer boxes(IDOK);
        Run([](CDlgZelOrbit&) { return IDCANCEL; });
        EXPECT_EQ(boxes.Count(), 0) << (boxes.Count() ? boxes.Last().text : "");
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec != 1000000000, c.written);
        EXPECT_EQ(TempDir::ReadBytes(file) != bytes, c.written);
        hold.reset();
        other.reset();
        open.Close();
    }
}

// A search of the run that another program holds refuses the run with
// one message naming it, before the question and before anything is
// written (so does the open project, which the run marks whether or not it
// takes part); once that program has let it go, the run goes as usual.
TEST_F(OrbitDialogTest, ASearchAnotherProgramHoldsIsRefusedBeforeTheQuestion)
{
    AddSearch("N1", kSaveN1Obs);
    AddSearch("N2", kSaveN2Obs);
    AddSearch("N3", kSaveN1Obs);
    OpenProject("N1");
    AnsweringView view;
    view.saved = 1;
    CIdentify::SetDefaultResultView(&view);
    const auto before = TempDir::FolderBytes(root);
    auto runAll = [&](CDlgZelOrbit& d) {
        for (const char* id : {"N1", "N2", "N3"}) {
            d.GetList().SetCheck(Index(d, id), 1);
        }
        d.SetDlgItemText(IDC_ORBIT_LIMIT, "1.0");
        d.SendMessage(WM_COMMAND, IDOK, 0);
        return IDCANCEL;
    };
    {
        OtherProgramHold n2(root + "/Search/N2");
        OtherProgramHold n3(root + "/Search/N3");
        ASSERT_TRUE(n2.Held() && n3.Held());
        CScopedMessageBoxAnswer boxes(IDOK);
        Run(runAll);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(Begins(boxes.Last().text, IDS_ORBIT_SEARCHES_HELD)) << boxes.Last().text;
        EXPECT_NE(boxes.Last().text.find("\n  N2\n  N3"), std::string::npos) << boxes.Last().text;
        EXPECT_EQ(boxes.Last().text.find("  N1"), std::string::npos) << boxes.Last().text;
        EXPECT_EQ(view.resultCount, 0) << "the run went ahead";
        EXPECT_TRUE(TempDir::FolderBytes(root) == before);
        EXPECT_EQ(open.m_Param.m_bOrbit, 0);
    }
    {
        // The open project is marked whether or not it takes part: held by
        // another program, it refuses a run of the others too.
        OtherProgramHold n1(root + "/Search/N1");
        ASSERT_TRUE(n1.Held());
        CScopedMessageBoxAnswer boxes(IDOK);
        Run([&](CDlgZelOrbit& d) {
            d.GetList().SetCheck(Index(d, "N1"), 0);
            d.GetList().SetCheck(Index(d, "N2"), 1);
            d.GetList().SetCheck(Index(d, "N3"), 1);
            d.SendMessage(WM_COMMAND, IDOK, 0);
            return IDCANCEL;
        });
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(Begins(boxes.Last().text, IDS_ORBIT_SEARCHES_HELD)) << boxes.Last().text;
        EXPECT_NE(boxes.Last().text.find("\n  N1"), std::string::npos) << boxes.Last().text;
        EXPECT_EQ(view.resultCount, 0) << "the run went ahead";
        EXPECT_TRUE(TempDir::FolderBytes(root) == before);
    }
    CScopedMessageBoxAnswer boxes(IDOK);
    Run(runAll);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(Begins(boxes.Last().text, IDS_ORBIT_ASK_RUN)) << boxes.Last().text;
    for (const char* id : {"N1", "N2", "N3"}) {
        EXPECT_EQ(OrbitFlag(id), 1) << id;
    }
    EXPECT_EQ(open.m_Param.m_bOrbit, 1);
}

// Two searches of two known orbits through the orbit dialog, the
// identification and the result dialog to the saved files.
TEST_F(OrbitDialogTest, EndToEndTheSavedFilesAreTheExpectedOnes)
{
    AddSearch("N1", kSaveN1Obs);
    AddSearch("N2", kSaveN2Obs);
    OpenProject("N1");
    CScopedMessageBoxAnswer boxes(IDOK);
    std::string rowOrder;
    std::string beltOrbit;
    std::string nodeOrbit;
    std::vector<int> beltRows;
    CScopedDialogAnswer answer([&](CDialog& d) {
        if (auto* orbit = dynamic_cast<CDlgZelOrbit*>(&d)) {
            if (orbit->GetList().GetCheck(Index(*orbit, "N2"))) {
                return static_cast<int>(IDCANCEL);  // after the run
            }
            orbit->GetList().SetCheck(Index(*orbit, "N2"), 1);
            orbit->SetDlgItemText(IDC_ORBIT_LIMIT, "1.0");
            return static_cast<int>(IDOK);
        }
        if (auto* edit = dynamic_cast<CDlgIdentifyEditName*>(&d)) {
            edit->SetDlgItemText(IDC_EDIT_NAME_NAME, "K24R11A");
            return static_cast<int>(IDOK);
        }
        auto& result = dynamic_cast<CDlgIdentify&>(d);
        EXPECT_EQ(result.GetRowCount(), 2);
        result.OnSetNames();
        for (int row = 0; row < result.GetRowCount(); ++row) {
            const CElmObs* r = result.GetRowResult(row);
            const bool node = std::any_of(r->m_Obs.begin(), r->m_Obs.end(), [](const CMPCObs* o) {
                return std::string(o->m_szLine, 12) == "     VKR041 ";
            });
            rowOrder += node ? "N" : "B";
            (node ? nodeOrbit : beltOrbit) = IdentifyReports::FormatOrbitText(*r).str();
            if (node) {
                result.GetList().SetCurSel(row);
                result.OnEditName();
            }
        }
        return static_cast<int>(IDOK);
    });
    CDlgZelOrbit dialog(&info, &open, nullptr);
    dialog.m_strRoot = root.c_str();
    // The searches run in the order of the dialog's list: N1 before N2.
    const bool n2First = false;
    dialog.DoModal();

    ASSERT_EQ(rowOrder.size(), 2u);
    // The question, the summary.
    ASSERT_EQ(boxes.Count(), 2) << boxes.Last().text;
    EXPECT_NE(boxes.Last().text.find("  VK041\r\n  K24R11A\r\n"), std::string::npos);
    EXPECT_EQ(TempDir::ReadBytes(root + "/Object/VK041/obs.txt"), kSaveBeltObs);
    EXPECT_EQ(TempDir::ReadBytes(root + "/Object/K24R11A/obs.txt"), kSaveNodeObs);
    const std::string identify = rowOrder == "BN" ? std::string(kSaveBeltIdentify) + kSaveNodeIdentify
                                                  : std::string(kSaveNodeIdentify) + kSaveBeltIdentify;
    EXPECT_EQ(TempDir::ReadBytes(root + "/Search/N1/identify.txt"), identify);
    EXPECT_EQ(TempDir::ReadBytes(root + "/Search/N2/identify.txt"), identify);
    const std::string report = TempDir::ReadBytes(root + (n2First ? "/Search/N2_N1.txt" : "/Search/N1_N2.txt"));
    EXPECT_EQ(report, kSaveReport);
    for (const std::string& file : {root + "/Object/VK041/obs.txt", root + "/Object/K24R11A/obs.txt"}) {
        const std::string bytes = TempDir::ReadBytes(file);
        for (std::size_t start = 0; start < bytes.size();) {
            const std::size_t end = bytes.find("\r\n", start);
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(end - start, 80u);
            start = end + 2;
        }
    }
    // orbit.txt: the name, the orbit the dialog showed, the residual rows
    // of the object's lines.
    const std::string belt = TempDir::ReadBytes(root + "/Object/VK041/orbit.txt");
    EXPECT_EQ(belt, "VK041\r\n\r\n" + beltOrbit);
    EXPECT_EQ(TempDir::ReadBytes(root + "/Object/K24R11A/orbit.txt"), "K24R11A\r\n\r\n" + nodeOrbit);
    for (const char* row : kSaveBeltTableRows) {
        EXPECT_NE(belt.find(std::string("\r\n") + row + " "), std::string::npos) << row;
    }
    for (const char* row : kSaveNodeTableRows) {
        EXPECT_NE(nodeOrbit.find(std::string("\r\n") + row + " "), std::string::npos) << row;
    }
    // The personal number: one automatic name used.
    EXPECT_EQ(info.m_PersonalCodeNo, 42);
    int stored = 0;
    CRegistry::Read("Setting", "PersonalCodeNo", 0, &stored);
    EXPECT_EQ(stored, 42);
    EXPECT_EQ(OrbitFlag("N1"), 1);
    EXPECT_EQ(OrbitFlag("N2"), 1);
}

// The result dialog's OK while another program has taken one of the run's
// searches meanwhile: one message naming it and saying that nothing was
// changed, the result dialog stays open with its names, and not a file of
// the identification is written (objects, identify.txt, the report, the
// orbit flags). Once that program has let it go, the same OK writes them
// all.
TEST_F(OrbitDialogTest, AResultSaveRefusedByAHeldSearchWritesNothingAndCanBeMadeAgain)
{
    AddSearch("N1", kSaveN1Obs);
    AddSearch("N2", kSaveN2Obs);
    OpenProject("N1");
    const auto before = TempDir::FolderBytes(root);
    std::unique_ptr<OtherProgramHold> other;
    std::map<std::string, std::string> afterRefusal;
    int okPressed = 0;
    CScopedMessageBoxAnswer boxes(IDOK);
    CScopedDialogAnswer answer([&](CDialog& d) {
        if (auto* orbit = dynamic_cast<CDlgZelOrbit*>(&d)) {
            if (orbit->GetList().GetCheck(Index(*orbit, "N2"))) {
                return static_cast<int>(IDCANCEL);  // after the run
            }
            orbit->GetList().SetCheck(Index(*orbit, "N2"), 1);
            orbit->SetDlgItemText(IDC_ORBIT_LIMIT, "1.0");
            return static_cast<int>(IDOK);
        }
        auto& result = dynamic_cast<CDlgIdentify&>(d);
        if (okPressed++ == 0) {
            // Another copy of the program opens N2 while the results show.
            other = std::make_unique<OtherProgramHold>(root + "/Search/N2");
            EXPECT_TRUE(other->Held());
            result.OnSetNames();
            return static_cast<int>(IDOK);
        }
        // Refused: still open, the names as they were.
        afterRefusal = TempDir::FolderBytes(root);
        EXPECT_EQ(result.GetRowName(0).Left(2), "VK");
        other.reset();
        return static_cast<int>(IDOK);
    });
    CDlgZelOrbit dialog(&info, &open, nullptr);
    dialog.m_strRoot = root.c_str();
    dialog.DoModal();
    EXPECT_EQ(okPressed, 2);
    // The question, the refusal, the summary.
    ASSERT_EQ(boxes.Count(), 3);
    const std::string refusal = boxes.Asked()[1].text;
    EXPECT_TRUE(Begins(refusal, IDS_IDENTIFY_NOT_SAVED)) << refusal;
    EXPECT_NE(refusal.find(root + "/Search/N2"), std::string::npos) << refusal;
    EXPECT_TRUE(afterRefusal == before) << "the refused save changed a file";
    EXPECT_TRUE(Begins(boxes.Last().text, IDS_IDENTIFY_SAVED)) << boxes.Last().text;
    EXPECT_TRUE(fs::exists(root + "/Object/VK041/obs.txt"));
    EXPECT_TRUE(fs::exists(root + "/Search/N1_N2.txt"));
    EXPECT_EQ(OrbitFlag("N1"), 1);
    EXPECT_EQ(OrbitFlag("N2"), 1);
    EXPECT_EQ(open.m_Param.m_bOrbit, 1);
}

// With QPXD01_SCREENSHOT naming a folder, saves a picture of the dialog.
TEST_F(OrbitDialogTest, ScreenshotsWhenAsked)
{
    const char* folder = std::getenv("QPXD01_SCREENSHOT");
    if (!folder || !*folder) {
        GTEST_SKIP() << "QPXD01_SCREENSHOT not set";
    }
    AddSearch("M31A1015", "x\r\n");
    AddSearch("M31A1016", "x\r\n");
    AddSearch("M31B1020", "x\r\n");
    OpenProject("M31A1016");
    open.m_Param.m_PixelResX = 1.52;
    open.m_Param.m_PixelResY = 1.55;
    Run([&](CDlgZelOrbit& d) {
        d.GetList().SetCheck(Index(d, "M31A1015"), 1);
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.GetWidget()->grab().save((std::string(folder) + "/orbit.png").c_str()));
        return IDCANCEL;
    });
}

}  // namespace
