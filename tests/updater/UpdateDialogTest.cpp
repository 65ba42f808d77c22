// The update dialog against loopback servers: what it installs, what it
// refuses, and that after every failure the installed element files are
// byte for byte as they were.
#include "CDlgUpdate.h"
#include "CQtEventHooks.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "ChartFiles.h"
#include "LoopbackServer.h"
#include "MessageBox.h"
#include "NonRegularFiles.h"
#include "Messages.h"
#include "QtTestApp.h"
#include "StringTable.h"
#include "TempDir.h"
#include "UpdResource.h"
#include "UpdaterTestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QCoreApplication>
#include <QPixmap>
#include <QProgressBar>
#include <QWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kKey = "Dialog\\Update";
constexpr const char* kControlPath = "/products/vrkapp/data/vrkmap.ini";
constexpr const char* kDataFolder = "/products/vrkapp/data/";

std::string Msg(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

struct Item {
    std::string section;
    std::string file;
    std::string data;
    std::string size;
    std::string date;
};

std::string ControlFile(const std::vector<Item>& items, const std::string& key = "VRKMAP10-DATA-UPDATE-1.0")
{
    std::string text = "[GLOBAL]\r\nKEY=" + key + "\r\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += "SECTION" + std::to_string(i + 1) + "=" + items[i].section + "\r\n";
    }
    for (const Item& item : items) {
        text += "\r\n[" + item.section + "]\r\nFILE=" + item.file + "\r\nDATA=" + item.data + "\r\nSIZE=" +
                item.size + "\r\nDATE=" + item.date + "\r\n";
    }
    return text;
}

QAbstractButton* Button(CDialog& d, int id)
{
    return qobject_cast<QAbstractButton*>(d.GetDlgItem(id)->GetWidget());
}

std::string ItemText(CDialog& d, int id)
{
    CString text;
    d.GetDlgItemText(id, text);
    return text.str();
}

// Whether the file holds exactly these bytes (without printing them all
// when it does not).
bool Holds(const std::string& path, const std::string& bytes)
{
    return TempDir::ReadBytes(path) == bytes;
}

// Sets a file's modification time to a day long ago, noon UTC, so the
// day is the same in every time zone.
constexpr const char* kOldFileDate = "20010101";
void MakeOld(const std::string& path)
{
    const timespec times[2] = {{978350400, 0}, {978350400, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

int BarPosition(CDialog& d)
{
    return qobject_cast<QProgressBar*>(d.GetDlgItem(IDC_UPDATE_PROGRESS)->GetWidget())->value();
}

class UpdateDialogTest : public ::testing::Test {
protected:
    struct Outcome {
        int result = 0;
        std::vector<std::string> messages;
        std::string status;
        std::string cometDate;
        std::string minorDate;
        std::string cometCount;
        std::string minorCount;
        bool updateEnabled = false;
        bool settingsEnabled = false;
        std::string closeText;
    };

    void SetUp() override
    {
        fs::create_directories(dir.path() / "data");
        fs::create_directories(dir.path() / "tmp");
        ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
        ::setenv("TMPDIR", (dir.path() / "tmp").c_str(), 1);
        CRegistry::SetProgramKey(kChartRegistryKey);
        CRegistry::SetConfigFolder((dir.path() / "config").c_str());
        Set("ConnectTimeout", "5");
        Set("ReceiveTimeout", "5");
        fs::create_directories(GetChartDataFolder().str());
        TempDir::WriteBytes(Installed(kCometElementFile), oldComet);
        TempDir::WriteBytes(Installed(kMinorPlanetElementFile), oldMinor);
        MakeOld(Installed(kCometElementFile));
        MakeOld(Installed(kMinorPlanetElementFile));
        SetMessagePump([this] {
            QCoreApplication::processEvents();
            if (observer && current) {
                observer(*current);
            }
        });
    }

    void TearDown() override
    {
        SetMessagePump(nullptr);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("TMPDIR");
        CRegistry::SetConfigFolder("");
        CRegistry::SetProgramKey("Quenwick\\VarkolinPro\\1.0");
    }

    static void Set(const char* name, const std::string& value) { CRegistry::Write(kKey, name, value.c_str()); }
    static std::string Get(const char* name)
    {
        CString value;
        CRegistry::Read(kKey, name, "", value);
        return value.str();
    }
    static std::string Installed(const char* name) { return GetChartDataFolder().str() + name; }
    void UseServer(const LoopbackServer& server) { Set("Server", "127.0.0.1:" + std::to_string(server.Port())); }
    std::string Url(const LoopbackServer& server, const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
    }

    // The installed files as they were, no new file beside them, no
    // temporary file left.
    void ExpectOldFiles()
    {
        EXPECT_TRUE(Holds(Installed(kCometElementFile), oldComet));
        EXPECT_TRUE(Holds(Installed(kMinorPlanetElementFile), oldMinor));
        ExpectNothingLeft();
    }
    void ExpectNothingLeft()
    {
        EXPECT_FALSE(fs::exists(Installed(kCometElementFile) + ".new"));
        EXPECT_FALSE(fs::exists(Installed(kMinorPlanetElementFile) + ".new"));
        EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
    }

    // What one opening of the dialog gave.
    struct Run {
        int result = 0;                     // DoModal's
        int rounds = 0;                     // times it waited for the user
        std::vector<std::string> messages;  // message boxes, answered OK
    };

    // Opens the dialog and answers it each time it waits for the user with
    // answer(dialog, round), rounds counted from 0, and a dialog it opens
    // with `nested` (Cancel without one).
    Run RunDialog(const std::function<int(CDialog&, int)>& answer)
    {
        Run run;
        CDlgUpdate dialog;
        current = &dialog;
        CScopedMessageBoxAnswer boxes(IDOK);
        CScopedDialogAnswer answers([&](CDialog& d) {
            if (d.GetTemplateId() != IDD_UPDATE) {
                return nested ? nested(d) : IDCANCEL;
            }
            return answer(d, run.rounds++);
        });
        run.result = dialog.DoModal();
        for (const MessageBoxRequest& r : boxes.Asked()) {
            run.messages.push_back(r.text);
        }
        current = nullptr;
        return run;
    }

    // Opens the dialog, presses the update button `updates` times, then
    // closes it.
    Outcome RunUpdate(int updates = 1)
    {
        Outcome o;
        Run run = RunDialog([&](CDialog& d, int round) {
            if (round < updates) {
                return IDOK;
            }
            o.status = ItemText(d, IDC_UPDATE_STATUS);
            o.cometDate = ItemText(d, IDC_UPDATE_COMET_DATE);
            o.minorDate = ItemText(d, IDC_UPDATE_MINOR_PLANET_DATE);
            o.cometCount = ItemText(d, IDC_UPDATE_COMET_COUNT);
            o.minorCount = ItemText(d, IDC_UPDATE_MINOR_PLANET_COUNT);
            o.updateEnabled = d.GetDlgItem(IDOK)->IsWindowEnabled();
            o.settingsEnabled = d.GetDlgItem(IDC_UPDATE_NETCFG)->IsWindowEnabled();
            o.closeText = ItemText(d, IDCANCEL);
            return IDCANCEL;
        });
        o.result = run.result;
        o.messages = std::move(run.messages);
        return o;
    }

    // A server that takes every connection and keeps silent on the one for
    // silentPath; the control file names the comets' data gz, which it
    // serves.
    LoopbackServer::Handler SilentAt(const std::string& silentPath, const std::string& gz)
    {
        return [this, silentPath, gz](LoopbackServer::Connection& c) {
            if (c.Target() == silentPath) {
                c.HoldUntilClosed();
            } else {
                LoopbackServer::Routes(Routes({Comet(gz)}, gz, ""))(c);
            }
        };
    }

    // A server with the control file and the two data files.
    std::map<std::string, std::string> Routes(const std::vector<Item>& items, const std::string& cometGz,
                                              const std::string& minorGz)
    {
        return {{kControlPath, HttpResponse(ControlFile(items))},
                {std::string(kDataFolder) + "cmt.gz", HttpResponse(cometGz)},
                {std::string(kDataFolder) + "mpl.gz", HttpResponse(minorGz)}};
    }
    static Item Comet(const std::string& gz, const std::string& date = "2024/05/01")
    {
        return {"COMET", "qcxcmt.eld", "cmt.gz", std::to_string(gz.size()), date};
    }
    static Item Minor(const std::string& gz, const std::string& date = "2024/05/01")
    {
        return {"MINOR", "qcxmpl.eld", "mpl.gz", std::to_string(gz.size()), date};
    }

    TempDir dir;
    CQtEventHooks hooks;
    CDlgUpdate* current = nullptr;
    std::function<void(CDlgUpdate&)> observer;
    std::function<int(CDialog&)> nested;
    const std::string oldComet = MakeElementRecords(3, 'C', 1) + MakeElementRecords(1, '+', 2);
    const std::string oldMinor = MakeElementRecords(5, 'M', 3);
    const std::string newComet = MakeElementRecords(40, 'C', 4);
    const std::string newMinor = MakeElementRecords(300, 'M', 5);
};

// ---------------------------------------------------------------------------
// What the dialog shows

TEST_F(UpdateDialogTest, MissingFilesShowDashesAndARecordedDateShowsThatDate)
{
    fs::remove(Installed(kCometElementFile));
    fs::remove(Installed(kMinorPlanetElementFile));
    Set("qcxmpl.eld", "20240105");
    const Outcome o = RunUpdate(0);
    EXPECT_EQ(o.result, IDCANCEL);
    EXPECT_EQ(o.cometDate, "----年--月--日");
    EXPECT_EQ(o.cometCount, "天体数 ： ----");
    EXPECT_EQ(o.minorDate, "2024年01月05日");
    EXPECT_EQ(o.minorCount, "天体数 ： ----");
    EXPECT_TRUE(o.updateEnabled);
}

// The texts of a dialog's labels and buttons that do not fit their
// controls in the fonts at hand (the Japanese ones need their room), each
// with what it needs and what it has.
std::vector<std::string> TextsThatDoNotFit(CDialog& d)
{
    std::vector<std::string> unfit;
    for (QWidget* w : d.GetWidget()->findChildren<QWidget*>()) {
        const QFontMetrics fm(w->font());
        QString text;
        int need = 0;
        int needHeight = 0;
        int have = w->width();
        int haveHeight = w->height();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            const QSize size = fm.size(Qt::TextShowMnemonic, text);
            need = size.width();
            needHeight = size.height();
            have = label->contentsRect().width();
            haveHeight = label->contentsRect().height();
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            text = check->text();
            need = check->sizeHint().width();
            needHeight = fm.height();
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            text = button->text();
            need = fm.size(Qt::TextShowMnemonic, text).width() + 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin);
            needHeight = fm.height();
        } else {
            continue;
        }
        if (!text.isEmpty() && (need > have || needHeight > haveHeight)) {
            unfit.push_back(text.toStdString() + ": needs " + std::to_string(need) + "x" + std::to_string(needHeight) +
                            ", has " + std::to_string(have) + "x" + std::to_string(haveHeight));
        }
    }
    return unfit;
}

// Every row holds the longest text it may show: a date, a count of seven
// digits, every status, in the fonts of a Linux desktop.
TEST_F(UpdateDialogTest, EveryTextFitsItsControl)
{
    std::vector<std::string> unfit;
    nested = [&](CDialog& d) {
        for (const std::string& u : TextsThatDoNotFit(d)) {
            unfit.push_back("network settings: " + u);
        }
        return IDCANCEL;
    };
    const Run run = RunDialog([&](CDialog& d, int round) {
        if (round == 0) {
            return IDC_UPDATE_NETCFG;
        }
        CString count;
        count.Format(IDS_UPDATE_COUNT, 9999999);
        CString downloading;
        downloading.Format(IDS_UPDATE_DOWNLOADING, "");
        CString installing;
        installing.Format(IDS_UPDATE_INSTALLING, "");
        struct Row {
            int id;
            std::vector<std::string> texts;
        };
        const Row rows[] = {
            {IDC_UPDATE_COMET_DATE, {"2024年12月28日", Msg(IDS_UPDATE_NO_DATE)}},
            {IDC_UPDATE_MINOR_PLANET_DATE, {"2024年12月28日", Msg(IDS_UPDATE_NO_DATE)}},
            {IDC_UPDATE_COMET_COUNT, {count.str(), Msg(IDS_UPDATE_NO_COUNT)}},
            {IDC_UPDATE_MINOR_PLANET_COUNT, {count.str(), Msg(IDS_UPDATE_NO_COUNT)}},
            {IDC_UPDATE_STATUS,
             {" " + Msg(IDS_UPDATE_COMMUNICATING), " " + Msg(IDS_UPDATE_DONE), " " + Msg(IDS_UPDATE_NOT_DONE),
              " " + downloading.str(), " " + installing.str()}},
            {IDCANCEL, {Msg(IDS_UPDATE_CANCEL), Msg(IDS_UPDATE_CLOSE)}},
        };
        for (const Row& row : rows) {
            for (const std::string& text : row.texts) {
                d.SetDlgItemText(row.id, text.c_str());
                for (const std::string& u : TextsThatDoNotFit(d)) {
                    unfit.push_back(u);
                }
            }
        }
        return IDCANCEL;
    });
    EXPECT_EQ(run.rounds, 2);
    std::sort(unfit.begin(), unfit.end());
    unfit.erase(std::unique(unfit.begin(), unfit.end()), unfit.end());
    EXPECT_EQ(unfit, std::vector<std::string>());
}

TEST_F(UpdateDialogTest, AFileNewerThanItsRecordedDateRaisesTheDateAndRecordsAreCounted)
{
    Set("qcxcmt.eld", "20000101");
    Set("qcxmpl.eld", "29991231");
    const Outcome o = RunUpdate(0);
    EXPECT_EQ(Get("qcxcmt.eld"), kOldFileDate);
    EXPECT_EQ(Get("qcxmpl.eld"), "29991231");
    EXPECT_EQ(o.cometCount, "天体数 ： 3");  // continuation records are not objects
    EXPECT_EQ(o.minorCount, "天体数 ： 5");
    EXPECT_EQ(o.minorDate, "2999年12月31日");
}

// A FIFO or a link to /dev/zero where an element file belongs: the dialog
// opens at once and counts nothing there.
TEST_F(UpdateDialogTest, AFifoOrADeviceAtAnElementFileDoesNotHoldTheDialog)
{
    for (const non_regular_files::Kind kind : {non_regular_files::Kind::kFifo, non_regular_files::Kind::kZeroLink}) {
        ASSERT_TRUE(non_regular_files::Plant(Installed(kCometElementFile), kind));
        Set("qcxcmt.eld", "20240105");
        // What the dialog does as it opens, in a child process under a
        // watchdog (a plain open of a FIFO waits for ever).
        ASSERT_TRUE(non_regular_files::EndsWithin([] {
            CDlgUpdate dialog;
            dialog.PreUpdateRegistryDate();
            dialog.GetObjectDataCountMsg(kCometElementFile, 'C');
        })) << non_regular_files::Name(kind);
        const Outcome o = RunUpdate(0);
        EXPECT_EQ(o.cometCount, "天体数 ： ----") << non_regular_files::Name(kind);
        EXPECT_EQ(o.cometDate, "2024年01月05日") << non_regular_files::Name(kind);
        EXPECT_EQ(o.minorCount, "天体数 ： 5");
    }
}

// ---------------------------------------------------------------------------
// Installing

// A server whose release date moves, as a real one's does from release to
// release. Each release installed records the date the server gave and
// leaves the file dated that day, so reopening the dialog keeps the date;
// the next release, dated between that date and the day it was installed,
// is installed in its turn. A date not later than the installed one is not.
TEST_F(UpdateDialogTest, EveryNewerReleaseIsInstalledWhenTheServersDateMoves)
{
    ReleaseServer server("MINOR", "qcxmpl.eld", "2024/mpl.gz");
    Set("Server", "127.0.0.1:" + std::to_string(server.Port()));
    const auto release = [&](const std::string& d, const std::string& r) { server.Release(d, r); };
    const auto fileDay = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(Installed(kMinorPlanetElementFile).c_str(), &st), 0);
        std::tm local {};
        ::localtime_r(&st.st_mtime, &local);
        char day[16];
        std::strftime(day, sizeof day, "%Y%m%d", &local);
        return std::string(day);
    };
    Set("qcxmpl.eld", "20240430");

    const std::string first = MakeElementRecords(20, 'M', 21);
    release("2024/05/01", first);
    Outcome o = RunUpdate();
    EXPECT_EQ(o.result, IDOK);
    EXPECT_TRUE(Holds(Installed(kMinorPlanetElementFile), first));
    EXPECT_EQ(Get("qcxmpl.eld"), "20240501");
    EXPECT_EQ(fileDay(), "20240501") << "the file carries the release's date";

    // Reopened (days after the installation): the date is the server's.
    o = RunUpdate(0);
    EXPECT_EQ(Get("qcxmpl.eld"), "20240501");
    EXPECT_EQ(o.minorDate, "2024年05月01日");

    // The next release, dated before today: installed.
    const std::string second = MakeElementRecords(25, 'M', 22);
    release("2024-06-01", second);
    o = RunUpdate();
    EXPECT_EQ(o.result, IDOK);
    EXPECT_TRUE(o.messages.empty()) << o.messages.front();
    EXPECT_TRUE(Holds(Installed(kMinorPlanetElementFile), second));
    EXPECT_EQ(Get("qcxmpl.eld"), "20240601");
    EXPECT_EQ(o.minorCount, "天体数 ： 25");

    // The same release again, or an older one: the newest is installed.
    for (const char* d : {"2024/06/01", "2024/05/15"}) {
        release(d, MakeElementRecords(30, 'M', 23));
        o = RunUpdate();
        EXPECT_EQ(o.result, IDCANCEL) << d;
        EXPECT_EQ(o.messages, std::vector<std::string> {Msg(IDS_UPDATE_LATEST)}) << d;
        EXPECT_TRUE(Holds(Installed(kMinorPlanetElementFile), second)) << d;
        EXPECT_EQ(Get("qcxmpl.eld"), "20240601") << d;
    }

    // A release a day later.
    const std::string third = MakeElementRecords(27, 'M', 24);
    release("2024.06.02", third);
    o = RunUpdate();
    EXPECT_EQ(o.result, IDOK);
    EXPECT_TRUE(Holds(Installed(kMinorPlanetElementFile), third));
    EXPECT_EQ(Get("qcxmpl.eld"), "20240602");
    EXPECT_EQ(fileDay(), "20240602");
    EXPECT_EQ(server.DataRequests(), std::vector<std::string>(3, std::string(kDataFolder) + "2024/mpl.gz"))
        << "DATA in a folder below the control file's";
    ExpectNothingLeft();
}

// The process's time zone for a scope. POSIX rules, so that no zone files
// are needed: "PST8PDT,M3.2.0,M11.1.0" is America/Los_Angeles' rule,
// "JST-9" Asia/Tokyo's.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* was = std::getenv("TZ")) {
            saved_ = was;
            hadOne_ = true;
        }
        Set(zone);
    }
    ~ScopedTimeZone() { hadOne_ ? Set(saved_.c_str()) : (::unsetenv("TZ"), ::tzset()); }
    static void Set(const char* zone)
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }

private:
    std::string saved_;
    bool hadOne_ = false;
};

// A release installed in one time zone, the dialog opened again in
// another: the recorded date stays the server's, and the release of the
// next day is installed. (Local noon of 2024-05-01 in Los Angeles is
// 04:00 of 2024-05-02 in Tokyo; noon at UTC-12 is 14:00 of the next day at
// UTC+14.)
TEST_F(UpdateDialogTest, AReleaseDateHoldsWhenTheDialogOpensInAnotherTimeZone)
{
    struct Case {
        const char* installedIn;
        const char* openedIn;
    };
    const Case cases[] = {
        {"PST8PDT,M3.2.0,M11.1.0", "JST-9"},
        {"JST-9", "PST8PDT,M3.2.0,M11.1.0"},
        {"<-12>12", "<+14>-14"},
        {"<+0545>-5:45", "<-0930>9:30"},
    };
    ReleaseServer server("MINOR", "qcxmpl.eld", "mpl.gz");
    Set("Server", "127.0.0.1:" + std::to_string(server.Port()));
    const auto release = [&](const std::string& d, const std::string& r) { server.Release(d, r); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.installedIn) + " -> " + c.openedIn);
        TempDir::WriteBytes(Installed(kMinorPlanetElementFile), oldMinor);
        MakeOld(Installed(kMinorPlanetElementFile));
        Set("qcxmpl.eld", "20240430");
        ScopedTimeZone zone(c.installedIn);
        release("2024/05/01", MakeElementRecords(20, 'M', 31));
        Outcome o = RunUpdate();
        ASSERT_EQ(o.result, IDOK);
        EXPECT_EQ(Get("qcxmpl.eld"), "20240501");

        ScopedTimeZone::Set(c.openedIn);
        o = RunUpdate(0);
        EXPECT_EQ(Get("qcxmpl.eld"), "20240501");
        EXPECT_EQ(o.minorDate, "2024年05月01日");

        const std::string next = MakeElementRecords(22, 'M', 32);
        release("2024/05/02", next);
        o = RunUpdate();
        EXPECT_EQ(o.result, IDOK);
        EXPECT_EQ(o.messages, std::vector<std::string>());
        EXPECT_TRUE(Holds(Installed(kMinorPlanetElementFile), next));
        EXPECT_EQ(Get("qcxmpl.eld"), "20240502");
    }
}

// Which file times count as an update's: noon of the recorded day in some
// zone, to the second. Read at UTC+14, where each of these falls on a
// later day than recorded, every other time gives its own local date, as a
// file copied in by hand does.
TEST_F(UpdateDialogTest, OnlyAnUpdatesFileTimeKeepsTheRecordedDate)
{
    ScopedTimeZone zone("<+14>-14");
    constexpr long long kNoonUtc = 1714564800;  // 2024-05-01 12:00:00 UTC
    struct Case {
        const char* what;
        timespec modified;
        const char* recorded;
        const char* expected;
    };
    const Case cases[] = {
        {"noon of the recorded day at UTC-12", {kNoonUtc + 12 * 3600, 0}, "20240501", "20240501"},
        {"a quarter of an hour later than noon at UTC-12", {kNoonUtc + 12 * 3600 + 900, 0}, "20240501", "20240502"},
        {"not on a quarter of an hour", {kNoonUtc + 11 * 3600 + 7, 0}, "20240501", "20240502"},
        {"a fraction of a second", {kNoonUtc + 12 * 3600, 250000000}, "20240501", "20240502"},
        {"a day later", {kNoonUtc + 86400, 0}, "20240501", "20240503"},
        {"nothing recorded", {kNoonUtc, 0}, "", "20240502"},
    };
    for (const Case& c : cases) {
        Set("qcxcmt.eld", c.recorded);
        const timespec times[2] = {c.modified, c.modified};
        ASSERT_EQ(::utimensat(AT_FDCWD, Installed(kCometElementFile).c_str(), times, 0), 0);
        RunUpdate(0);
        EXPECT_EQ(Get("qcxcmt.eld"), c.expected) << c.what;
    }
}

TEST_F(UpdateDialogTest, InstallsNewerFilesIntoTheDataFolderAndEndsWithIdokAfterClose)
{
    const std::string cometGz = Gzip(newComet);
    const std::string minorGz = Gzip(newMinor);
    LoopbackServer server(LoopbackServer::Routes(
        Routes({Comet(cometGz, "2024/05/01"), Minor(minorGz, "2024/06/30")}, cometGz, minorGz)));
    UseServer(server);
    Set("qcxcmt.eld", "20240430");
    Set("qcxmpl.eld", "20240430");

    const Outcome o = RunUpdate();
    EXPECT_EQ(o.result, IDOK);
    EXPECT_TRUE(o.messages.empty()) << o.messages.front();
    EXPECT_EQ(o.status, " " + Msg(IDS_UPDATE_DONE));
    EXPECT_TRUE(Holds(Installed(kCometElementFile), newComet));
    EXPECT_TRUE(Holds(Installed(kMinorPlanetElementFile), newMinor));
    EXPECT_EQ(Get("qcxcmt.eld"), "20240501");
    EXPECT_EQ(Get("qcxmpl.eld"), "20240630");
    EXPECT_EQ(o.cometCount, "天体数 ： 40");
    EXPECT_EQ(o.minorCount, "天体数 ： 300");
    EXPECT_EQ(o.minorDate, "2024年06月30日");
    // The update is not offered again; the button closes.
    EXPECT_FALSE(o.updateEnabled);
    EXPECT_FALSE(o.settingsEnabled);
    EXPECT_EQ(o.closeText, "閉じる(&C)");
    ExpectNothingLeft();

    const std::vector<std::string> heads = server.Heads();
    ASSERT_EQ(heads.size(), 3u);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
    EXPECT_EQ(heads[0], "GET /products/vrkapp/data/vrkmap.ini HTTP/1.0\r\n" + host + "\r\n");
    EXPECT_EQ(heads[1], "GET /products/vrkapp/data/cmt.gz HTTP/1.0\r\n" + host + "\r\n");
    EXPECT_EQ(heads[2], "GET /products/vrkapp/data/mpl.gz HTTP/1.0\r\n" + host + "\r\n");
}

TEST_F(UpdateDialogTest, ThroughAProxyTheRequestCarriesTheWholeUrl)
{
    const std::string cometGz = Gzip(newComet);
    struct Case {
        const char* server;
        const char* host;
    };
    for (const Case& c : {Case {"charts.example.invalid", "charts.example.invalid"},
                          Case {"charts.example.invalid:8080", "charts.example.invalid:8080"}}) {
        TempDir::WriteBytes(Installed(kCometElementFile), oldComet);
        MakeOld(Installed(kCometElementFile));
        Set("qcxcmt.eld", "");
        LoopbackServer proxy(LoopbackServer::Routes(Routes({Comet(cometGz)}, cometGz, "")));
        Set("Server", c.server);
        Set("UseProxy", "1");
        Set("ProxyAddress", "127.0.0.1");
        Set("ProxyPort", std::to_string(proxy.Port()));
        const Outcome o = RunUpdate();
        EXPECT_EQ(o.result, IDOK) << c.server;
        EXPECT_TRUE(Holds(Installed(kCometElementFile), newComet));
        const std::vector<std::string> heads = proxy.Heads();
        ASSERT_EQ(heads.size(), 2u);
        const std::string url = std::string("http://") + c.server + kDataFolder;
        EXPECT_EQ(heads[0], "GET " + url + "vrkmap.ini HTTP/1.0\r\nHost: " + c.host + "\r\n\r\n");
        EXPECT_EQ(heads[1], "GET " + url + "cmt.gz HTTP/1.0\r\nHost: " + c.host + "\r\n\r\n");
    }
}

TEST_F(UpdateDialogTest, RedirectsAreFollowedUpToFive)
{
    const std::string cometGz = Gzip(newComet);
    LoopbackServer* self = nullptr;
    auto redirect = [&](const std::string& to) {
        return HttpResponse("moved", "302 Found", "Location: " + Url(*self, to) + "\r\n");
    };
    std::map<std::string, std::string> routes;
    LoopbackServer server([&](LoopbackServer::Connection& c) { LoopbackServer::Routes(routes)(c); });
    self = &server;
    routes = {
        {kControlPath, redirect("/hop1")},
        {"/hop1", redirect("/hop2")},
        {"/hop2", redirect("/hop3")},
        {"/hop3", redirect("/hop4")},
        {"/hop4", redirect("/final/vrkmap.ini")},
        {"/final/vrkmap.ini", HttpResponse(ControlFile({Comet(cometGz)}))},
        // A Location on a 200 response is followed too.
        {"/final/cmt.gz", HttpResponse("<html>moved</html>", "200 OK", "Location: " + Url(server, "/store/c.gz") + "\r\n")},
        {"/store/c.gz", HttpResponse(cometGz)},
    };
    UseServer(server);
    const Outcome o = RunUpdate();
    EXPECT_EQ(o.result, IDOK);
    EXPECT_TRUE(o.messages.empty());
    EXPECT_TRUE(Holds(Installed(kCometElementFile), newComet));
    EXPECT_EQ(server.Targets(), (std::vector<std::string>{kControlPath, "/hop1", "/hop2", "/hop3", "/hop4",
                                                         "/final/vrkmap.ini", "/final/cmt.gz", "/store/c.gz"}));
}

TEST_F(UpdateDialogTest, ARedirectLoopStopsAfterFiveRedirects)
{
    LoopbackServer* self = nullptr;
    LoopbackServer server([&](LoopbackServer::Connection& c) {
        c.Send(HttpResponse("", "302 Found", "Location: " + Url(*self, kControlPath) + "\r\n"));
    });
    self = &server;
    UseServer(server);
    const Outcome o = RunUpdate();
    EXPECT_EQ(o.result, IDCANCEL);
    EXPECT_EQ(o.messages, std::vector<std::string> {Msg(IDS_UPDATE_ACCESS_FAILED)});
    EXPECT_EQ(o.status, " " + Msg(IDS_UPDATE_NOT_DONE));
    EXPECT_EQ(server.Heads().size(), 6u);
    EXPECT_TRUE(o.updateEnabled);
    ExpectOldFiles();
}

TEST_F(UpdateDialogTest, ALastLineWithoutLineFeedStillCounts)
{
    const std::string cometGz = Gzip(newComet);
    std::string control = ControlFile({Comet(cometGz, "2024/05/01")});
    control.resize(control.size() - 2);  // "DATE=2024/05/01" ends the data
    LoopbackServer server(LoopbackServer::Routes(
        {{kControlPath, HttpResponse(control)}, {std::string(kDataFolder) + "cmt.gz", HttpResponse(cometGz)}}));
    UseServer(server);
    const Outcome o = RunUpdate();
    EXPECT_EQ(o.result, IDOK);
    EXPECT_EQ(Get("qcxcmt.eld"), "20240501");
}

// ---------------------------------------------------------------------------
// Servers that misbehave

TEST_F(UpdateDialogTest, BadResponsesToTheControlFileAreReported)
{
    const std::string control = ControlFile({Comet("x")});
    struct Case {
        const char* what;
        std::string response;
        UINT message;
    };
    const Case cases[] = {
        {"no empty line after the header", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n", IDS_UPDATE_ACCESS_FAILED},
        {"no status line", "<html>\r\n\r\n</html>", IDS_UPDATE_ACCESS_FAILED},
        {"nothing at all", "", IDS_UPDATE_ACCESS_FAILED},
        {"not found", "HTTP/1.0 404 Not Found\r\n\r\n", IDS_UPDATE_DOWNLOAD_FAILED},
        {"body shorter than its length", HttpResponse(control).substr(0, 60), IDS_UPDATE_BAD_CONTROL_DATA},
        {"body longer than its length",
         "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n" + control, IDS_UPDATE_BAD_CONTROL_DATA},
        {"endless control file", HttpResponse(std::string(100 * 1024, '#'), "200 OK", "", false),
         IDS_UPDATE_BAD_CONTROL_DATA},
        {"Location that is no http URL", "HTTP/1.0 302 Found\r\nLocation: ftp://x/y\r\n\r\n", IDS_UPDATE_BAD_URL},
    };
    for (const Case& c : cases) {
        LoopbackServer server([&](LoopbackServer::Connection& conn) { conn.Send(c.response); });
        UseServer(server);
        const Outcome o = RunUpdate();
        EXPECT_EQ(o.result, IDCANCEL) << c.what;
        EXPECT_EQ(o.messages, std::vector<std::string> {Msg(c.message)}) << c.what;
        EXPECT_EQ(o.status, " " + Msg(IDS_UPDATE_NOT_DONE)) << c.what;
        ExpectOldFiles();
    }
}

TEST_F(UpdateDialogTest, BadDownloadsLeaveTheOldFiles)
{
    const std::string cometGz = Gzip(newComet);
    std::string partial = newComet;
    partial.resize(partial.size() - 10);
    struct Case {
        const char* what;
        std::string response;
        UINT message;
    };
    const Case cases[] = {
        {"body shorter than its length", HttpResponse(cometGz).substr(0, 200), IDS_UPDATE_DOWNLOAD_FAILED},
        {"error page served as 200", HttpResponse("<html><body>Maintenance</body></html>"), IDS_UPDATE_NOT_GZIP},
        {"plain text served as 200", HttpResponse(MakeElementRecords(1, 'C')), IDS_UPDATE_NOT_GZIP},
        {"body longer than SIZE", HttpResponse(newComet), IDS_UPDATE_DOWNLOAD_FAILED},
        {"no whole records", HttpResponse(Gzip(partial)), IDS_UPDATE_INFLATE_FAILED},
        {"damaged gzip", HttpResponse(cometGz.substr(0, cometGz.size() / 2)), IDS_UPDATE_INFLATE_FAILED},
        {"not found", "HTTP/1.0 404 Not Found\r\n\r\n", IDS_UPDATE_DOWNLOAD_FAILED},
    };
    for (const Case& c : cases) {
        LoopbackServer server(LoopbackServer::Routes(
            {{kControlPath, HttpResponse(ControlFile({Comet(cometGz)}))}, {std::string(kDataFolder) + "cmt.gz", c.response}}));
        UseServer(server);
        const Outcome o = RunUpdate();
        EXPECT_EQ(o.result, IDCANCEL) << c.what;
        EXPECT_EQ(o.messages, std::vector<std::string> {Msg(c.message)}) << c.what;
        EXPECT_EQ(Get("qcxcmt.eld"), kOldFileDate) << c.what;
        ExpectOldFiles();
    }
}

TEST_F(UpdateDialogTest, MalformedItemsOfElementFilesRefuseTheControlFile)
{
    const std::string gz = Gzip(newComet);
    const std::string size = std::to_string(gz.size());
    const std::vector<std::vector<Item>> cases = {
        {{"ITEM1", "qcxcmt.eld", "cmt.gz", "-5", "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "cmt.gz", "12abc", "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "cmt.gz", "", "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "cmt.gz", "99999999999", "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "cmt.gz", size, "2024/5/1"}},
        {{"ITEM1", "qcxcmt.eld", "cmt.gz", size, "20240501"}},
        {{"ITEM1", "qcxcmt.eld", "cmt.gz", size, ""}},
        {{"ITEM1", "qcxcmt.eld", "cmt.gz", size, "2024/0x/01"}},
        // DATA that leaves the control file's folder, names another server or
        // would change the request line.
        {{"ITEM1", "qcxcmt.eld", "../cmt.gz", size, "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "../../../etc/cmt.gz", size, "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "sub/../../cmt.gz", size, "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "./cmt.gz", size, "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "..", size, "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "%2e%2e/cmt.gz", size, "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "http://elsewhere.example/cmt.gz", size, "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "HTTP://elsewhere.example/cmt.gz", size, "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "file:/etc/passwd", size, "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "//elsewhere.example/cmt.gz", size, "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "/products/vrkapp/data/cmt.gz", size, "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "cmt.gz?x=1", size, "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "cmt.gz#x", size, "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "sub\\cmt.gz", size, "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "sub//cmt.gz", size, "2024/05/01"}},
        {{"ITEM1", "qcxcmt.eld", "", size, "2024/05/01"}},
        // A file listed twice (in any case), and a good item before a bad one.
        {{"ITEM1", "qcxcmt.eld", "cmt.gz", size, "2024/05/01"}, {"ITEM2", "QCXCMT.ELD", "cmt.gz", size, "2024/05/02"}},
        {{"ITEM1", "qcxcmt.eld", "cmt.gz", size, "2024/05/01"}, {"ITEM2", "qcxmpl.eld", "mpl.gz", "x", "2024/05/01"}},
    };
    for (const std::vector<Item>& items : cases) {
        const std::string what =
            items.back().file + " " + items.back().data + " " + items.back().size + " " + items.back().date;
        LoopbackServer server(LoopbackServer::Routes(
            {{kControlPath, HttpResponse(ControlFile(items))}, {std::string(kDataFolder) + "cmt.gz", HttpResponse(gz)}}));
        UseServer(server);
        const Outcome o = RunUpdate();
        EXPECT_EQ(o.result, IDCANCEL) << what;
        EXPECT_EQ(o.messages, std::vector<std::string> {Msg(IDS_UPDATE_BAD_CONTROL_FILE)}) << what;
        EXPECT_EQ(server.Heads().size(), 1u) << what;  // nothing downloaded
        ExpectOldFiles();
    }
    // A wrong or missing KEY.
    for (const std::string key : {"VRKMAP10-DATA-UPDATE-2.0", "vrkmap10-data-update-1.0", ""}) {
        LoopbackServer server(LoopbackServer::Routes({{kControlPath, HttpResponse(ControlFile({Comet(gz)}, key))}}));
        UseServer(server);
        const Outcome o = RunUpdate();
        EXPECT_EQ(o.messages, std::vector<std::string> {Msg(IDS_UPDATE_BAD_CONTROL_FILE)}) << key;
        ExpectOldFiles();
    }
}

// Items for files other than the two element files are passed over (and
// noted on the error output), never downloaded nor given a date; the
// element files' items beside them are installed.
TEST_F(UpdateDialogTest, ItemsOfOtherFilesArePassedOverAndTheElementFilesInstalled)
{
    const std::string gz = Gzip(newComet);
    const std::string size = std::to_string(gz.size());
    const char* const otherNames[] = {"../x", "../qcxcmt.eld", "/tmp/qcxmpl.eld", "sub/qcxmpl.eld", "..",
                                      "other.eld", "", "readme.txt", "../../.bashrc", "evil\x1b[2J.eld"};
    for (const char* name : otherNames) {
        TempDir::WriteBytes(Installed(kCometElementFile), oldComet);
        MakeOld(Installed(kCometElementFile));
        Set("qcxcmt.eld", "");
        const std::vector<Item> items = {{"OTHER1", name, "other.gz", "-1", "never"},
                                         {"COMET", "qcxcmt.eld", "cmt.gz", size, "2024/05/01"},
                                         {"OTHER2", name, "other.gz", size, "2099/01/01"}};
        LoopbackServer server(LoopbackServer::Routes(
            {{kControlPath, HttpResponse(ControlFile(items))}, {std::string(kDataFolder) + "cmt.gz", HttpResponse(gz)}}));
        UseServer(server);
        ::testing::internal::CaptureStderr();
        const Outcome o = RunUpdate();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(o.result, IDOK) << name;
        EXPECT_TRUE(o.messages.empty()) << name;
        EXPECT_EQ(server.Targets(), (std::vector<std::string>{kControlPath, std::string(kDataFolder) + "cmt.gz"}))
            << name;
        EXPECT_TRUE(Holds(Installed(kCometElementFile), newComet)) << name;
        EXPECT_EQ(Get("qcxcmt.eld"), "20240501");
        EXPECT_NE(log.find("[OTHER1]"), std::string::npos) << log;
        EXPECT_NE(log.find("[OTHER2]"), std::string::npos) << log;
        EXPECT_EQ(log.find('\x1b'), std::string::npos) << "control characters reach the terminal";
        if (*name) {
            CString value;
            EXPECT_EQ(CRegistry::Read(kKey, name, "", value), 0) << name;
            EXPECT_EQ(TempDir::ReadBytes(CRegistry::GetStorePath().str()).find(name), std::string::npos) << name;
        }
        ExpectNothingLeft();
    }
}

// A control file with the right KEY from which no item for an element file
// can be read is an error of its own, not "the newest data is installed".
TEST_F(UpdateDialogTest, AControlFileWithoutItemsForTheElementFilesIsReportedAsSuch)
{
    const std::string gz = Gzip(newComet);
    const std::string key = "[GLOBAL]\r\nKEY=VRKMAP10-DATA-UPDATE-1.0\r\n";
    const std::string item = "[COMET]\r\nFILE=qcxcmt.eld\r\nDATA=cmt.gz\r\nSIZE=" + std::to_string(gz.size()) +
                             "\r\nDATE=2024/05/01\r\n";
    struct Case {
        const char* what;
        std::string control;
    };
    const Case cases[] = {
        {"only the key", key},
        {"items without SECTIONn", key + item},
        {"SECTION1 shorter than two characters", key + "SECTION1=C\r\n" + item},
        {"SECTION1 names no section", key + "SECTION1=NOWHERE\r\n" + item},
        {"SECTION2 without SECTION1", key + "SECTION2=COMET\r\n" + item},
        {"only other files", ControlFile({{"DOC", "readme.txt", "readme.gz", "10", "2024/05/01"}})},
    };
    for (const Case& c : cases) {
        LoopbackServer server(LoopbackServer::Routes(
            {{kControlPath, HttpResponse(c.control)}, {std::string(kDataFolder) + "cmt.gz", HttpResponse(gz)}}));
        UseServer(server);
        ::testing::internal::CaptureStderr();
        const Outcome o = RunUpdate();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(o.result, IDCANCEL) << c.what;
        EXPECT_EQ(o.messages, std::vector<std::string> {Msg(IDS_UPDATE_NO_ITEMS)}) << c.what;
        EXPECT_NE(Msg(IDS_UPDATE_NO_ITEMS), Msg(IDS_UPDATE_LATEST));
        EXPECT_EQ(o.status, " " + Msg(IDS_UPDATE_NOT_DONE)) << c.what;
        EXPECT_EQ(server.Heads().size(), 1u) << c.what;
        ExpectOldFiles();
    }
}

TEST_F(UpdateDialogTest, TheInflatedSizeIsCapped)
{
    Set("MaxFileSize", "1");  // megabytes
    const std::string big = MakeElementRecords(3000, 'C', 6);  // 1.25 MB
    const std::string gz = Gzip(big);
    LoopbackServer server(LoopbackServer::Routes(Routes({Comet(gz)}, gz, "")));
    UseServer(server);
    const Outcome o = RunUpdate();
    EXPECT_EQ(o.result, IDCANCEL);
    EXPECT_EQ(o.messages, std::vector<std::string> {Msg(IDS_UPDATE_INFLATE_FAILED)});
    ExpectOldFiles();
}

TEST_F(UpdateDialogTest, ADownloadLargerThanTheCapIsRefused)
{
    Set("MaxFileSize", "1");
    const std::string noise(1536 * 1024, 'x');
    for (bool withLength : {true, false}) {
        LoopbackServer server(LoopbackServer::Routes(
            {{kControlPath, HttpResponse(ControlFile({Comet(noise)}))},
             {std::string(kDataFolder) + "cmt.gz", HttpResponse(noise, "200 OK", "", withLength)}}));
        UseServer(server);
        const Outcome o = RunUpdate();
        EXPECT_EQ(o.messages, std::vector<std::string> {Msg(IDS_UPDATE_DOWNLOAD_FAILED)}) << withLength;
        ExpectOldFiles();
    }
}

// ---------------------------------------------------------------------------
// Hostile servers: each ends by itself, soon, with nothing installed and
// the windows served all along.

// Sends the chunk again and again until the client goes or the server stops.
void SendForever(const LoopbackServer::Connection& c, const std::string& chunk)
{
    while (c.Send(chunk)) {
    }
}

// Sends the bytes, then one byte each 200 ms, until the client goes or the
// server stops.
void Trickle(const LoopbackServer::Connection& c, const std::string& first)
{
    if (!c.Send(first)) {
        return;
    }
    while (c.Send("x")) {
        std::this_thread::sleep_for(200ms);
    }
}

class HostileServerTest : public UpdateDialogTest {
protected:
    struct Timed {
        Outcome outcome;
        std::chrono::steady_clock::duration took {};
        std::chrono::steady_clock::duration longestGap {};  // between two turns of the event loop
        long long mostInTemp = 0;  // the largest file seen in the temporary folder
    };

    Timed RunTimed()
    {
        Timed t;
        auto last = std::chrono::steady_clock::now();
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const auto now = std::chrono::steady_clock::now();
            t.longestGap = std::max(t.longestGap, now - last);
            last = now;
        });
        timer.start(10);
        observer = [&](CDlgUpdate&) {
            std::error_code ec;
            for (auto entry = fs::recursive_directory_iterator(dir.path() / "tmp", ec);
                 entry != fs::recursive_directory_iterator(); entry.increment(ec)) {
                // Downloads go to folders of their own; the control file lies beside them.
                if (entry.depth() > 0 && entry->is_regular_file(ec)) {
                    t.mostInTemp = std::max<long long>(t.mostInTemp, static_cast<long long>(entry->file_size(ec)));
                }
            }
        };
        const auto start = std::chrono::steady_clock::now();
        t.outcome = RunUpdate();
        t.took = std::chrono::steady_clock::now() - start;
        observer = nullptr;
        return t;
    }

    // Loose bounds, for a loaded machine: the servers below would hold an
    // unbounded client for their whole lifetime (30 s).
    static constexpr auto kSoon = 10s;
    static constexpr auto kNoFreeze = 2s;
    static constexpr std::chrono::seconds kServerLifetime {30};
};

TEST_F(HostileServerTest, ARedirectFollowedByEndlessDataIsFollowedWithoutReadingTheRest)
{
    const std::string gz = Gzip(newComet);
    const std::string junk(64 * 1024, 'z');
    struct Case {
        const char* what;
        std::string after;  // what follows the Location line, then junk without end
    };
    const Case cases[] = {
        {"endless body", "\r\n"},
        {"endless header lines", "X-Pad: " + std::string(100, 'p') + "\r\n"},
        {"no line feed at all", ""},
    };
    for (const Case& c : cases) {
        TempDir::WriteBytes(Installed(kCometElementFile), oldComet);
        MakeOld(Installed(kCometElementFile));
        Set("qcxcmt.eld", "");
        LoopbackServer* self = nullptr;
        LoopbackServer server(
            [&](LoopbackServer::Connection& conn) {
                if (conn.Target() == kControlPath) {
                    if (!conn.Send("HTTP/1.0 302 Found\r\nLocation: " + Url(*self, "/final/vrkmap.ini") + "\r\n" +
                                   c.after)) {
                        return;
                    }
                    SendForever(conn, c.after.empty() ? junk : std::string(c.after) + c.after + c.after);
                    return;
                }
                LoopbackServer::Routes({{"/final/vrkmap.ini", HttpResponse(ControlFile({Comet(gz)}))},
                                        {"/final/cmt.gz", HttpResponse(gz)}})(conn);
            },
            kServerLifetime);
        self = &server;
        UseServer(server);
        const Timed t = RunTimed();
        EXPECT_EQ(t.outcome.result, IDOK) << c.what;
        EXPECT_EQ(t.outcome.messages, std::vector<std::string>()) << c.what;
        EXPECT_TRUE(Holds(Installed(kCometElementFile), newComet)) << c.what;
        EXPECT_LT(t.took, kSoon) << c.what;
        EXPECT_LT(t.longestGap, kNoFreeze) << c.what;
        ExpectNothingLeft();
    }
}

TEST_F(HostileServerTest, EndlessOrHugeHeadersFailSoon)
{
    const std::string pad = "X-Pad: " + std::string(100, 'p') + "\r\n";
    struct Case {
        const char* what;
        std::function<void(const LoopbackServer::Connection&)> serve;
    };
    const Case cases[] = {
        {"endless header lines", [&](const LoopbackServer::Connection& c) {
             if (c.Send("HTTP/1.0 200 OK\r\n")) {
                 SendForever(c, pad + pad + pad);
             }
         }},
        {"endless status line", [](const LoopbackServer::Connection& c) {
             if (c.Send("HTTP/1.0 200 OK")) {
                 SendForever(c, std::string(64 * 1024, ' '));
             }
         }},
        {"one header line of 10 MB", [](const LoopbackServer::Connection& c) {
             c.Send("HTTP/1.0 200 OK\r\nX-Big: " + std::string(10 * 1024 * 1024, 'b') + "\r\n\r\n");
         }},
        {"101 short header lines", [](const LoopbackServer::Connection& c) {
             std::string r = "HTTP/1.0 200 OK\r\n";
             for (int i = 0; i < 100; ++i) {
                 r += "X-N: 1\r\n";
             }
             c.Send(r + "\r\n" + ControlFile({}));
         }},
    };
    for (const Case& c : cases) {
        LoopbackServer server([&](LoopbackServer::Connection& conn) { c.serve(conn); }, kServerLifetime);
        UseServer(server);
        const Timed t = RunTimed();
        EXPECT_EQ(t.outcome.result, IDCANCEL) << c.what;
        EXPECT_EQ(t.outcome.messages, std::vector<std::string> {Msg(IDS_UPDATE_ACCESS_FAILED)}) << c.what;
        EXPECT_LT(t.took, kSoon) << c.what;
        EXPECT_LT(t.longestGap, kNoFreeze) << c.what;
        ExpectOldFiles();
    }
}

// A stand-in for a server sending one byte a second: five bytes a second
// against a TransferTimeout of 1 s; the receive timeout (5 s) never runs
// out, as a byte comes each 200 ms.
TEST_F(HostileServerTest, ATricklingServerEndsAtTheDeadline)
{
    Set("TransferTimeout", "1");
    const std::string gz = Gzip(newComet);
    struct Case {
        const char* what;
        std::string controlStart;  // the start of the control file's response, then a trickle
        std::string dataStart;     // the start of the data file's response, then a trickle
        UINT message;
    };
    const Case cases[] = {
        {"in the header of the control file", "HTTP/1.0 200 OK\r\nX-Slow: ", "", IDS_UPDATE_TIMED_OUT},
        {"in the control file", "HTTP/1.0 200 OK\r\n\r\n" + ControlFile({Comet(gz)}) + "; ", "",
         IDS_UPDATE_TIMED_OUT},
        {"in the header of the data file", "", "HTTP/1.0 200 OK\r\nX-Slow: ", IDS_UPDATE_TIMED_OUT},
        {"in the data file", "", "HTTP/1.0 200 OK\r\n\r\n" + gz.substr(0, 100), IDS_UPDATE_DOWNLOAD_FAILED},
    };
    for (const Case& c : cases) {
        LoopbackServer server(
            [&](LoopbackServer::Connection& conn) {
                if (conn.Target() == kControlPath) {
                    if (c.controlStart.empty()) {
                        conn.Send(HttpResponse(ControlFile({Comet(gz)})));
                    } else {
                        Trickle(conn, c.controlStart);
                    }
                } else {
                    Trickle(conn, c.dataStart);
                }
            },
            kServerLifetime);
        UseServer(server);
        const Timed t = RunTimed();
        EXPECT_EQ(t.outcome.result, IDCANCEL) << c.what;
        EXPECT_EQ(t.outcome.messages, std::vector<std::string> {Msg(c.message)}) << c.what;
        EXPECT_GE(t.took, 1s) << c.what;
        EXPECT_LT(t.took, kSoon) << c.what;
        EXPECT_LT(t.longestGap, kNoFreeze) << c.what;
        ExpectOldFiles();
    }
}

// The control file says SIZE 100; the server sends far more, with or
// without saying so, or without end. Nothing beyond SIZE reaches the
// temporary folder, and nothing is installed.
TEST_F(HostileServerTest, ABodyLargerThanItsSizeIsRefused)
{
    const std::string big = Gzip(MakeElementRecords(12000, 'C', 12));  // valid data, far more than 100 bytes
    ASSERT_GT(big.size(), 1000000u);
    struct Case {
        const char* what;
        std::function<void(const LoopbackServer::Connection&)> serve;
    };
    const Case cases[] = {
        {"with its Content-Length", [&](const LoopbackServer::Connection& c) { c.Send(HttpResponse(big)); }},
        {"without a Content-Length",
         [&](const LoopbackServer::Connection& c) { c.Send(HttpResponse(big, "200 OK", "", false)); }},
        {"with a Content-Length of 100",
         [&](const LoopbackServer::Connection& c) { c.Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + big); }},
        {"without end", [&](const LoopbackServer::Connection& c) {
             if (c.Send("HTTP/1.0 200 OK\r\n\r\n" + big)) {
                 SendForever(c, big);
             }
         }},
    };
    for (const Case& c : cases) {
        LoopbackServer server(
            [&](LoopbackServer::Connection& conn) {
                if (conn.Target() == kControlPath) {
                    conn.Send(HttpResponse(ControlFile({{"COMET", "qcxcmt.eld", "cmt.gz", "100", "2024/05/01"}})));
                } else {
                    c.serve(conn);
                }
            },
            kServerLifetime);
        UseServer(server);
        const Timed t = RunTimed();
        EXPECT_EQ(t.outcome.result, IDCANCEL) << c.what;
        const std::vector<std::string> expected = {
            Msg(std::string(c.what) == "with a Content-Length of 100" ? IDS_UPDATE_INFLATE_FAILED : IDS_UPDATE_DOWNLOAD_FAILED)};
        EXPECT_EQ(t.outcome.messages, expected) << c.what;
        EXPECT_LE(t.mostInTemp, 100) << c.what;
        EXPECT_LT(t.took, kSoon) << c.what;
        EXPECT_LT(t.longestGap, kNoFreeze) << c.what;
        EXPECT_EQ(Get("qcxcmt.eld"), kOldFileDate) << c.what;
        ExpectOldFiles();
    }
}

// ---------------------------------------------------------------------------
// Silence and Cancel

// A server that takes the connection and never answers, for the control
// file or for a data file: the connection worked, so the message is the
// one of a server that did not answer in time, not of a network fault.
TEST_F(UpdateDialogTest, ASilentServerTimesOutWhileTheDialogStaysResponsive)
{
    Set("ReceiveTimeout", "1");
    const std::string gz = Gzip(newComet);
    for (const std::string& silentPath : {std::string(kControlPath), std::string(kDataFolder) + "cmt.gz"}) {
        LoopbackServer server(SilentAt(silentPath, gz));
        UseServer(server);
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        const auto start = std::chrono::steady_clock::now();
        const Outcome o = RunUpdate();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(o.messages, std::vector<std::string> {Msg(IDS_UPDATE_TIMED_OUT)}) << silentPath;
        EXPECT_EQ(o.status, " " + Msg(IDS_UPDATE_NOT_DONE));
        EXPECT_EQ(o.result, IDCANCEL);
        EXPECT_TRUE(o.updateEnabled) << "it may be tried again";
        EXPECT_GE(took, 1s);
        EXPECT_LT(took, 30s);  // loose: the machine may be loaded
        EXPECT_GE(ticks, 5);   // the event loop ran all the while
        ExpectOldFiles();
    }
}

TEST_F(UpdateDialogTest, CancelEndsASilentExchangeAtOnce)
{
    const std::string gz = Gzip(newComet);
    for (const std::string& silentPath : {std::string(kControlPath), std::string(kDataFolder) + "cmt.gz"}) {
        LoopbackServer server(SilentAt(silentPath, gz));
        UseServer(server);
        const auto start = std::chrono::steady_clock::now();
        observer = [&](CDlgUpdate& d) {
            if (std::chrono::steady_clock::now() - start > 300ms && d.GetDlgItem(IDCANCEL)->IsWindowEnabled()) {
                EXPECT_EQ(ItemText(d, IDCANCEL), "ｷｬﾝｾﾙ");
                Button(d, IDCANCEL)->click();
            }
        };
        const Outcome o = RunUpdate();
        observer = nullptr;
        // Well under the 30 s receive timeout, with room for a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 15s) << silentPath;
        EXPECT_EQ(o.result, IDCANCEL);
        EXPECT_EQ(o.messages, std::vector<std::string> {Msg(IDS_UPDATE_CANCELLED)}) << silentPath;
        EXPECT_EQ(o.status, " " + Msg(IDS_UPDATE_NOT_DONE));
        EXPECT_TRUE(o.updateEnabled);
        ExpectOldFiles();
    }
}

TEST_F(UpdateDialogTest, CancelDuringTheDownloadStopsIt)
{
    const std::string gz = Gzip(MakeElementRecords(6000, 'C', 7));
    LoopbackServer server([&](LoopbackServer::Connection& c) {
        if (c.Target() == kControlPath) {
            c.Send(HttpResponse(ControlFile({Comet(gz)})));
            return;
        }
        c.Send(HttpResponse(gz).substr(0, 64 * 1024));  // part of the body, then silence
        c.HoldUntilClosed();
    });
    UseServer(server);
    int barWhenCancelled = -1;
    observer = [&](CDlgUpdate& d) {
        if (barWhenCancelled < 0 && BarPosition(d) > 0) {
            barWhenCancelled = BarPosition(d);
            Button(d, IDCANCEL)->click();
        }
    };
    const Outcome o = RunUpdate();
    EXPECT_GT(barWhenCancelled, 0);
    EXPECT_EQ(o.messages, std::vector<std::string> {Msg(IDS_UPDATE_CANCELLED)});
    EXPECT_EQ(o.result, IDCANCEL);
    ExpectOldFiles();
}

TEST_F(UpdateDialogTest, CancelDuringTheInflationStopsIt)
{
    const std::string gz = Gzip(MakeElementRecords(3000, 'C', 8));
    LoopbackServer server(LoopbackServer::Routes(Routes({Comet(gz)}, gz, "")));
    UseServer(server);
    const std::string installing = " ﾃﾞｰﾀをｲﾝｽﾄｰﾙ中...";
    bool cancelled = false;
    observer = [&](CDlgUpdate& d) {
        if (!cancelled && ItemText(d, IDC_UPDATE_STATUS) == installing) {
            cancelled = true;
            Button(d, IDCANCEL)->click();
        }
    };
    const Outcome o = RunUpdate();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(o.messages, std::vector<std::string> {Msg(IDS_UPDATE_CANCELLED)});
    EXPECT_EQ(Get("qcxcmt.eld"), kOldFileDate);
    ExpectOldFiles();
}

// ---------------------------------------------------------------------------
// Which items are installed

TEST_F(UpdateDialogTest, AnItemIsNewerOnlyWhenItsDateIsLaterWhateverTheSeparators)
{
    const std::string gz = Gzip(newComet);
    Set("qcxcmt.eld", "20240501");
    {
        LoopbackServer server(LoopbackServer::Routes(Routes({Comet(gz, "2024/05/01")}, gz, "")));
        UseServer(server);
        const Outcome o = RunUpdate();
        EXPECT_EQ(o.messages, std::vector<std::string> {Msg(IDS_UPDATE_LATEST)});
        EXPECT_EQ(server.Heads().size(), 1u);
        ExpectOldFiles();
    }
    for (const char* date : {"2024-05-02", "2024.05.02", "2024/05/02 12:00"}) {
        Set("qcxcmt.eld", "20240501");
        TempDir::WriteBytes(Installed(kCometElementFile), oldComet);
        MakeOld(Installed(kCometElementFile));
        LoopbackServer server(LoopbackServer::Routes(Routes({Comet(gz, date)}, gz, "")));
        UseServer(server);
        const Outcome o = RunUpdate();
        EXPECT_EQ(o.result, IDOK) << date;
        EXPECT_EQ(Get("qcxcmt.eld"), "20240502") << date;
        EXPECT_TRUE(Holds(Installed(kCometElementFile), newComet));
    }
}

TEST_F(UpdateDialogTest, TheSectionListEndsAtTheFirstMissingSection)
{
    const std::string cometGz = Gzip(newComet);
    const std::string minorGz = Gzip(newMinor);
    std::string control = ControlFile({Comet(cometGz), Minor(minorGz)});
    // SECTION4 names an item that would be refused; it is never read.
    control += "\r\n[GLOBAL]\r\n";
    control.insert(control.find("\r\n[COMET]"), "\r\nSECTION4=EVIL");
    control += "[EVIL]\r\nFILE=../evil\r\nDATA=evil.gz\r\nSIZE=1\r\nDATE=2099/01/01\r\n";
    LoopbackServer server(LoopbackServer::Routes({{kControlPath, HttpResponse(control)},
                                                  {std::string(kDataFolder) + "cmt.gz", HttpResponse(cometGz)},
                                                  {std::string(kDataFolder) + "mpl.gz", HttpResponse(minorGz)}}));
    UseServer(server);
    const Outcome o = RunUpdate();
    EXPECT_EQ(o.result, IDOK);
    EXPECT_TRUE(o.messages.empty());
    EXPECT_EQ(server.Targets().size(), 3u);
    EXPECT_TRUE(Holds(Installed(kMinorPlanetElementFile), newMinor));
}

TEST_F(UpdateDialogTest, ItemsOfSizeZeroAreNothingToDownload)
{
    LoopbackServer server(LoopbackServer::Routes(
        {{kControlPath, HttpResponse(ControlFile({{"COMET", "qcxcmt.eld", "cmt.gz", "0", "2024/05/01"},
                                                  {"MINOR", "qcxmpl.eld", "mpl.gz", "0", "2024/05/01"}}))}}));
    UseServer(server);
    const Outcome o = RunUpdate();
    EXPECT_EQ(o.messages, std::vector<std::string> {Msg(IDS_UPDATE_LATEST)});
    EXPECT_EQ(o.result, IDCANCEL);
    ExpectOldFiles();
}

TEST_F(UpdateDialogTest, AFailureAtTheSecondFileKeepsTheFirstInstalledAndTheSecondAsItWas)
{
    const std::string cometGz = Gzip(newComet);
    const std::string page = "<html>gone</html>";
    LoopbackServer server(LoopbackServer::Routes(Routes({Comet(cometGz), Minor(page)}, cometGz, page)));
    UseServer(server);
    const Outcome o = RunUpdate();
    EXPECT_EQ(o.result, IDCANCEL);
    EXPECT_EQ(o.messages, std::vector<std::string> {Msg(IDS_UPDATE_NOT_GZIP)});
    EXPECT_TRUE(Holds(Installed(kCometElementFile), newComet));
    EXPECT_EQ(Get("qcxcmt.eld"), "20240501");
    EXPECT_TRUE(Holds(Installed(kMinorPlanetElementFile), oldMinor));
    EXPECT_EQ(Get("qcxmpl.eld"), kOldFileDate);
    EXPECT_TRUE(o.updateEnabled);  // it may be tried again
    ExpectNothingLeft();
}

TEST_F(UpdateDialogTest, AFirstInstallMakesTheDataFolder)
{
    fs::remove_all(dir.path() / "data");
    const std::string cometGz = Gzip(newComet);
    LoopbackServer server(LoopbackServer::Routes(Routes({Comet(cometGz)}, cometGz, "")));
    UseServer(server);
    const Outcome o = RunUpdate();
    EXPECT_EQ(o.result, IDOK);
    EXPECT_TRUE(Holds(Installed(kCometElementFile), newComet));
}


TEST_F(UpdateDialogTest, NothingIsInstalledThroughALinkPlantedAtTheDataFolder)
{
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::path own = GetChartDataFolder().str();
    own = own.parent_path();  // the folder's name without its closing slash
    fs::remove_all(own);
    fs::create_directory_symlink(elsewhere, own);
    const std::string cometGz = Gzip(newComet);
    LoopbackServer server(LoopbackServer::Routes(Routes({Comet(cometGz)}, cometGz, "")));
    UseServer(server);
    const Outcome o = RunUpdate();
    EXPECT_EQ(o.result, IDCANCEL);
    EXPECT_EQ(o.messages, std::vector<std::string> {Msg(IDS_UPDATE_TARGET_NOT_OPENED)});
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(fs::is_symlink(own));  // refused, not replaced: it may be the user's own
}
// ---------------------------------------------------------------------------
// Files and progress

TEST_F(UpdateDialogTest, TheTemporaryFolderIsPrivateAndPlantedLinksAreNotWrittenThrough)
{
    const std::string victim = (dir.path() / "victim").string();
    TempDir::WriteBytes(victim, "precious");
    fs::create_symlink(victim, Installed(kCometElementFile) + ".new");
    const std::string cometGz = Gzip(MakeElementRecords(3000, 'C', 9));
    LoopbackServer server(LoopbackServer::Routes(Routes({Comet(cometGz)}, cometGz, "")));
    UseServer(server);
    std::vector<unsigned> modes;
    observer = [&](CDlgUpdate&) {
        for (const auto& entry : fs::directory_iterator(dir.path() / "tmp")) {
            struct stat st {};
            if (entry.is_directory() && ::stat(entry.path().c_str(), &st) == 0) {
                EXPECT_EQ(entry.path().filename().string().rfind("QNU", 0), 0u);
                modes.push_back(st.st_mode & 0777);
            }
        }
    };
    const Outcome o = RunUpdate();
    EXPECT_EQ(o.result, IDOK);
    ASSERT_FALSE(modes.empty());
    for (unsigned mode : modes) {
        EXPECT_EQ(mode, 0700u);
    }
    EXPECT_EQ(TempDir::ReadBytes(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(Installed(kCometElementFile)));
    ExpectNothingLeft();
}

TEST_F(UpdateDialogTest, TheBarFollowsTheDownloadAndThenTheCompressedBytesInflated)
{
    const std::string cometGz = Gzip(MakeElementRecords(2000, 'C', 10));
    const std::string minorGz = Gzip(MakeElementRecords(6000, 'M', 11));
    LoopbackServer server(LoopbackServer::Routes(Routes({Comet(cometGz), Minor(minorGz)}, cometGz, minorGz)));
    UseServer(server);
    std::vector<int> downloading;
    std::vector<int> installing;
    observer = [&](CDlgUpdate& d) {
        const std::string status = ItemText(d, IDC_UPDATE_STATUS);
        if (status == " ﾃﾞｰﾀをﾀﾞｳﾝﾛｰﾄﾞ中...") {
            downloading.push_back(BarPosition(d));
        } else if (status == " ﾃﾞｰﾀをｲﾝｽﾄｰﾙ中...") {
            installing.push_back(BarPosition(d));
        }
    };
    const Outcome o = RunUpdate();
    EXPECT_EQ(o.result, IDOK);
    for (const std::vector<int>* seen : {&downloading, &installing}) {
        ASSERT_GT(seen->size(), 10u);
        for (std::size_t i = 1; i < seen->size(); ++i) {
            EXPECT_GE((*seen)[i], (*seen)[i - 1]);
        }
        EXPECT_GE(seen->back(), 99);
    }
    // The comet file is a quarter of the bytes: its installation ends there.
    const long long cometShare = static_cast<long long>(cometGz.size()) * 100 / (cometGz.size() + minorGz.size());
    EXPECT_NE(std::find(installing.begin(), installing.end(), static_cast<int>(cometShare)), installing.end());
}

// ---------------------------------------------------------------------------
// Network settings

TEST_F(UpdateDialogTest, TheNetworkSettingsChooseTheProxy)
{
    const std::string cometGz = Gzip(newComet);
    LoopbackServer proxy(LoopbackServer::Routes(Routes({Comet(cometGz)}, cometGz, "")));
    Set("Server", "charts.example.invalid");
    bool fieldsWereDisabled = false;
    bool fieldsEnabledByCheck = false;
    nested = [&](CDialog& d) {
        EXPECT_EQ(d.GetTemplateId(), IDD_NETWORK_SETTING);
        EXPECT_EQ(ItemText(d, IDC_NETCFG_ADDRESS), "localhost");
        EXPECT_EQ(ItemText(d, IDC_NETCFG_PORT), "3128");
        fieldsWereDisabled = !d.GetDlgItem(IDC_NETCFG_ADDRESS)->IsWindowEnabled() &&
                             !d.GetDlgItem(IDC_NETCFG_PORT)->IsWindowEnabled();
        Button(d, IDC_NETCFG_USE_PROXY)->click();
        fieldsEnabledByCheck =
            d.GetDlgItem(IDC_NETCFG_ADDRESS)->IsWindowEnabled() && d.GetDlgItem(IDC_NETCFG_PORT)->IsWindowEnabled();
        d.SetDlgItemText(IDC_NETCFG_ADDRESS, "127.0.0.1");
        d.SetDlgItemText(IDC_NETCFG_PORT, std::to_string(proxy.Port()).c_str());
        return IDOK;
    };
    const Run run = RunDialog([](CDialog&, int round) {
        switch (round) {
        case 0:
            return IDC_UPDATE_NETCFG;
        case 1:
            return IDOK;
        default:
            return IDCANCEL;
        }
    });
    EXPECT_EQ(run.result, IDOK);
    EXPECT_TRUE(fieldsWereDisabled);
    EXPECT_TRUE(fieldsEnabledByCheck);
    EXPECT_EQ(Get("UseProxy"), "1");
    EXPECT_EQ(Get("ProxyAddress"), "127.0.0.1");
    EXPECT_EQ(Get("ProxyPort"), std::to_string(proxy.Port()));
    ASSERT_EQ(proxy.Heads().size(), 2u);
    EXPECT_EQ(proxy.Targets()[0], "http://charts.example.invalid/products/vrkapp/data/vrkmap.ini");
    EXPECT_TRUE(Holds(Installed(kCometElementFile), newComet));
}

TEST_F(UpdateDialogTest, AnUnreachableServerOrProxyIsReported)
{
    int freePort = 0;
    {
        LoopbackServer gone([](LoopbackServer::Connection&) {}, 0ms);
        freePort = gone.Port();
    }
    Set("Server", "127.0.0.1:" + std::to_string(freePort));
    Outcome o = RunUpdate();
    EXPECT_EQ(o.messages, std::vector<std::string> {Msg(IDS_UPDATE_NO_CONNECTION)});
    Set("UseProxy", "1");
    Set("ProxyAddress", "127.0.0.1");
    for (const char* port : {"0", "70000"}) {
        Set("ProxyPort", port);
        o = RunUpdate();
        EXPECT_EQ(o.messages, std::vector<std::string> {Msg(IDS_UPDATE_NO_CONNECTION)}) << port;
    }
    ExpectOldFiles();
}

}  // namespace

namespace {

// With QCXUPD_SCREENSHOT naming a PNG file, saves a picture of the dialog
// after an update of both files, one while it installs (the same name with
// "-busy" before ".png") and one of the network settings ("-netcfg"). Run it on Xvfb to see the dialog as a
// user does (docs/screenshots.md).
TEST_F(UpdateDialogTest, ScreenshotWhenAsked)
{
    const char* shot = std::getenv("QCXUPD_SCREENSHOT");
    if (!shot || !*shot) {
        GTEST_SKIP() << "QCXUPD_SCREENSHOT not set";
    }
    const std::string cometGz = Gzip(newComet);
    const std::string minorGz = Gzip(newMinor);
    LoopbackServer server(LoopbackServer::Routes(Routes({Comet(cometGz), Minor(minorGz, "2024/06/30")}, cometGz, minorGz)));
    UseServer(server);
    const std::string stem = std::string(shot).substr(0, std::string(shot).size() - 4);
    bool busyTaken = false;
    observer = [&](CDlgUpdate& d) {
        if (!busyTaken && ItemText(d, IDC_UPDATE_STATUS) == " ﾃﾞｰﾀをｲﾝｽﾄｰﾙ中..." && BarPosition(d) >= 40) {
            busyTaken = true;
            EXPECT_TRUE(d.GetWidget()->grab().save((stem + "-busy.png").c_str()));
        }
    };
    nested = [&](CDialog& d) {
        EXPECT_EQ(d.GetTemplateId(), IDD_NETWORK_SETTING);
        Button(d, IDC_NETCFG_USE_PROXY)->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.GetWidget()->grab().save((stem + "-netcfg.png").c_str()));
        return IDCANCEL;
    };
    const Run run = RunDialog([&](CDialog& d, int round) {
        switch (round) {
        case 0:
            return IDC_UPDATE_NETCFG;
        case 1:
            return IDOK;
        default:
            for (int i = 0; i < 20; ++i) {
                QCoreApplication::processEvents();
            }
            EXPECT_TRUE(d.GetWidget()->grab().save(shot));
            return IDCANCEL;
        }
    });
    EXPECT_EQ(run.result, IDOK);
    EXPECT_TRUE(busyTaken);
}

}  // namespace
