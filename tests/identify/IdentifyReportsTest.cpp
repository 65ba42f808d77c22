// Object names, the report and object-file writers and the residual table.
#include "CElmObs.h"
#include "CJobInfo.h"
#include "CRegistry.h"
#include "IdentifyNames.h"
#include "IdentifyReports.h"
#include "IdentifyResource.h"
#include "AtomicGroup.h"
#include "FailingCall.h"
#include "FolderHold.h"
#include "IdentifySave.h"
#include "FileioMsgBox.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "OtherProgramHold.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cerrno>
#include <map>
#include <set>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An 80-column line of a designation, a date, a band and a code.
std::string Line(const char* designation, const char* date = "2024 03 31.60000", char band = 'V',
                 const char* code = "703")
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%-12.12s  C%-16.16s 13 41 28.125+02 27 23.87         18.5 %c      %3.3s",
                  designation, date, band, code);
    return buffer;
}

CMPCObs* Obs(const std::string& line, double resRa = 0.0, double resDec = 0.0)
{
    auto* o = new CMPCObs;
    std::memset(o->m_szLine, 0, sizeof o->m_szLine);
    std::strncpy(o->m_szLine, line.c_str(), 80);
    o->m_dResRa = resRa;
    o->m_dResDec = resDec;
    o->m_dMotionRa = -52.4;
    o->m_dMotionDec = 6.6;
    o->m_dDelta = 1.234;
    o->m_nUse = 0;
    return o;
}

std::unique_ptr<CElmObs> Result(const std::vector<std::string>& lines, char type = 'M')
{
    auto r = std::make_unique<CElmObs>();
    for (const std::string& l : lines) {
        r->m_Obs.Add(Obs(l));
    }
    r->m_Elm.type = type;
    r->m_Elm.T = 2460211.3718;
    r->m_Elm.e = 0.1234567;
    r->m_Elm.q = 2.2345678;
    r->m_Elm.peri = 123.456789;
    r->m_Elm.node = 45.678901;
    r->m_Elm.incl = 7.891234;
    r->m_dMeanResidual = 0.42;
    return r;
}

std::vector<std::string> Lines(const CString& text)
{
    std::vector<std::string> lines;
    const std::string& s = text.str();
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t end = s.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "line without CR LF";
        if (end == std::string::npos) {
            break;
        }
        lines.push_back(s.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST(IdentifyNamesTest, KindsOfNames)
{
    struct Case {
        const char* name;
        int numbered;
        int automatic;  // with the personal code "ABC"
        int valid;
    };
    const Case cases[] = {
        {"12345", 1, 0, 1},   {"A0001", 1, 0, 1},    {"A", 1, 0, 1},         {"1234", 1, 0, 1},
        {"a0001", 0, 0, 1},   {"K03A12B", 0, 0, 1},  {"ABC007", 0, 1, 1},    {"ABC1234", 0, 1, 1},
        {"ABC", 0, 0, 1},     {"ABC12X", 0, 0, 1},   {"ABCD01", 0, 0, 1},    {"", 0, 0, 0},
        {"AB C1", 0, 0, 0},   {"../x", 0, 0, 0},     {"..", 0, 0, 0},        {"A/B", 0, 0, 0},
        {"ＡＢＣ", 0, 0, 0},  {"C2003A1", 0, 0, 1},  {"ABCDEFGHIJKLMNOP", 0, 0, 0},
        {"ABCDEFGHIJKLMNO", 0, 0, 1},  {"\xe9t\xe9", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IdentifyNames::IsNumberedName(c.name), c.numbered);
        EXPECT_EQ(IdentifyNames::IsAutoName(c.name, "ABC"), c.automatic);
        EXPECT_EQ(IdentifyNames::IsValidName(c.name), c.valid);
    }
    EXPECT_EQ(IdentifyNames::MakeAutoName("ABC", 7), "ABC007");
    EXPECT_EQ(IdentifyNames::MakeAutoName("ABC", 1234), "ABC1234");
    // Without a personal code no name is automatic: digits alone are a
    // numbered minor planet's name, in its group and without a discovery
    // mark.
    EXPECT_EQ(IdentifyNames::IsAutoName("007", ""), 0);
    EXPECT_EQ(IdentifyNames::GetGroup("12345", ""), 2);
}

TEST(IdentifyNamesTest, DesignationFields)
{
    struct Case {
        const char* name;
        char type;
        const char* field;
        int width;
    };
    const Case cases[] = {
        {"12345", 'M', "12345       ", 12},  {"ABC001", 'M', "     ABC001 ", 7},
        {"K03A12B", 'M', "     K03A12B", 7}, {"C2003A1", 'C', "    C2003A1 ", 8},
        {"ABC001", 'C', "     ABC001 ", 7},  {"1P", 'C', "1P          ", 12},
        {"LONGNAME9", 'M', "     LONGNAM", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IdentifyNames::DesignationField(c.name, c.type, "ABC"), c.field);
        EXPECT_EQ(IdentifyNames::DesignationWidth(c.name, c.type, "ABC"), c.width);
    }
    EXPECT_EQ(IdentifyNames::GetGroup("ABC001", "ABC"), 0);
    EXPECT_EQ(IdentifyNames::GetGroup("K03A12B", "ABC"), 1);
    EXPECT_EQ(IdentifyNames::GetGroup("12345", "ABC"), 2);
}

TEST(IdentifyReportsTest, ObservationLinesTakeTheNameAndTheDiscoveryMark)
{
    CJobInfo job;
    job.m_strPersonalCode = "ABC";
    auto r = Result({Line("     VKT1001"), Line("     VKT1001", "2024 03 31.62083"), Line("     VKT2001")});
    const std::vector<std::string> automatic = Lines(IdentifyReports::FormatObservationLines("ABC001", 'M', r->m_Obs, job));
    ASSERT_EQ(automatic.size(), 3u);
    EXPECT_EQ(automatic[0].substr(0, 13), "     ABC001 *");
    EXPECT_EQ(automatic[1].substr(0, 13), "     ABC001  ");
    EXPECT_EQ(automatic[2].substr(13), Line("     VKT2001").substr(13));
    const std::vector<std::string> numbered = Lines(IdentifyReports::FormatObservationLines("12345", 'M', r->m_Obs, job));
    EXPECT_EQ(numbered[0].substr(0, 13), "12345        ");
    const std::vector<std::string> comet = Lines(IdentifyReports::FormatObservationLines("C2003A1", 'C', r->m_Obs, job));
    EXPECT_EQ(comet[0].substr(0, 13), "    C2003A1  ");
    for (const auto* set : {&automatic, &numbered, &comet}) {
        for (const std::string& l : *set) {
            EXPECT_EQ(l.size(), 80u) << l;
        }
    }
}

TEST(IdentifyReportsTest, RovingObserverLinesCarryTheSiteAndStayEightyColumns)
{
    CJobInfo job;
    job.m_strPersonalCode = "ABC";
    job.m_Site = tagSITE{35.6836, -20.25, 72.4};  // a west longitude
    auto r = Result({Line("     VKT1001", "2024 03 31.60000", 'V', "247")});
    const CString text = IdentifyReports::FormatObservationLines("ABC001", 'M', r->m_Obs, job);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "     ABC001 * V2024 03 31.60000 13 41 28.125+02 27 23.87         18.5 V      247");
    EXPECT_EQ(lines[1], "     ABC001   v2024 03 31.60000 1 339.7500   +35.6836      72                247");
    EXPECT_TRUE(IdentifyReports::FindBadLine(text).IsEmpty());
    // Longitudes of a turn and more are reduced too.
    job.m_Site.longitude = 719.5;
    EXPECT_NE(Lines(IdentifyReports::FormatObservationLines("ABC001", 'M', r->m_Obs, job))[1].find(" 359.5000 "),
              std::string::npos);
}

TEST(IdentifyReportsTest, FindBadLineNamesTheFirstLineThatIsNotEightyColumns)
{
    const std::string good(80, 'x');
    EXPECT_TRUE(IdentifyReports::FindBadLine(CString(good + "\r\n" + good + "\r\n")).IsEmpty());
    EXPECT_EQ(IdentifyReports::FindBadLine(CString(good + "\r\n" + good + "y\r\n")), CString(good + "y"));
    EXPECT_EQ(IdentifyReports::FindBadLine(CString(good + "\r\n\r\n")), "(empty line)");
}

TEST(IdentifyReportsTest, ReportHeaderOfAnObserverWithoutCode)
{
    CJobInfo job;
    job.m_strObsCode = "XXX";
    job.m_strObsName = "Hakone";
    job.m_strObserver = "T. Ito";
    job.m_strTelescope = "0.25-m f/4.0 reflector + CCD";
    job.m_strCatalog = "GSC-ACT";
    job.m_Site = tagSITE{-35.25, 220.5, 101.5};
    EXPECT_EQ(IdentifyReports::FormatReportHeader(job, 'M'),
              "COD XXX\r\nCON \r\nOBS T. Ito\r\nTEL 0.25-m f/4.0 reflector + CCD\r\nNET GSC-ACT\r\n"
              "COM Observatory name: Hakone\r\n"
              "COM Long. 139 30  0 W, Lat. 35 15  0 S, Alt. 102m\r\nACK MBA\r\n\r\n");
    // 59.9999 seconds carry into the minutes, and those into the degrees.
    job.m_Site = tagSITE{10.0 + 59.0 / 60.0 + 59.9999 / 3600.0, 19.0 + 59.0 / 60.0 + 59.9999 / 3600.0, 0.0};
    job.m_strMeasurer = "K. Abe";
    job.m_strObsCode = "XXX";
    const CString header = IdentifyReports::FormatReportHeader(job, 'C');
    EXPECT_NE(header.Find("MEA K. Abe\r\n"), -1);
    EXPECT_NE(header.Find("COM Long.  20  0  0 E, Lat. 11  0  0 N, Alt. 0m\r\n"), -1) << header.GetString();
    EXPECT_NE(header.Find("ACK CMT\r\n"), -1);
    job.m_strObsCode = "703";
    EXPECT_EQ(IdentifyReports::FormatReportHeader(job, 'M').Find("COM"), -1);
}

TEST(IdentifyReportsTest, IdentificationTextAndResidualTable)
{
    auto r = Result({Line("A"), Line("A"), Line("B"), Line("A")});
    EXPECT_EQ(IdentifyReports::IdentificationText(r->m_Obs), "A = B = A");
    r->m_Obs[0]->m_dResRa = -0.05;
    r->m_Obs[0]->m_dResDec = 0.049;
    r->m_Obs[1]->m_nUse = 1;
    r->m_Obs[1]->m_dResRa = 1.26;
    r->m_Obs[1]->m_dMotionRa = 0.4;
    const std::vector<std::string> table = Lines(IdentifyReports::FormatResidualTable(r->m_Obs));
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table[0], "Object        Date(UT)         Obs. Residuals(O-C)  Motion/hr  Delta ");
    EXPECT_EQ(table[2], "A             2024 03 31.60000 703    0.1-   0.0     52-   7+   1.234");
    EXPECT_EQ(table[3], "A             2024 03 31.60000 703 (  1.3+   0.0  )   0    7+   1.234");
    CElmObs empty;
    EXPECT_EQ(Lines(IdentifyReports::FormatResidualTable(empty.m_Obs)).size(), 2u);
}

// An object's lines come search by search in the order the searches were
// chosen; the table gives them in the order of time. The times are the
// lines' dates as Julian dates (astropy: 2024-03-31 0h UTC is
// 2460400.5, 2024-04-07 0h is 2460407.5).
TEST(IdentifyReportsTest, TheResidualTableGoesInTheOrderOfTime)
{
    struct Row {
        const char* designation;
        const char* date;
        double jd;
    };
    const Row chosen[] = {
        {"B", "2024 04 07.60000", 2460407.5 + 0.6},
        {"B", "2024 04 07.62000", 2460407.5 + 0.62},
        {"A", "2024 03 31.60000", 2460400.5 + 0.6},
        {"A", "2024 03 31.62000", 2460400.5 + 0.62},
        {"C", "2024 03 31.61000", 2460400.5 + 0.61},
    };
    CElmObs r;
    for (const Row& row : chosen) {
        CMPCObs* o = Obs(Line(row.designation, row.date));
        o->m_dJdUtc = row.jd;
        r.m_Obs.Add(o);
    }
    const std::vector<std::string> table = Lines(IdentifyReports::FormatResidualTable(r.m_Obs));
    ASSERT_EQ(table.size(), 7u);
    std::vector<std::string> order;
    for (std::size_t i = 2; i < table.size(); ++i) {
        order.push_back(table[i].substr(0, 1) + " " + table[i].substr(14, 16));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"A 2024 03 31.60000", "C 2024 03 31.61000", "A 2024 03 31.62000",
                                               "B 2024 04 07.60000", "B 2024 04 07.62000"}));
}

TEST(IdentifyReportsTest, ReportPathJoinsTheSearchIds)
{
    CJobInfo job;
    job.m_strSearchFolder = "/r/Search";
    job.m_strSearchId[0] = "a";
    job.m_strSearchId[1] = "b";
    job.m_strSearchId[2] = "c";
    EXPECT_EQ(IdentifyReports::ReportPath(job), "/r/Search/a_b_c.txt");
}

// The writer on a search root of three searches.
class IdentifyWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        job.m_strObsCode = "703";
        job.m_strPersonalCode = "ABC";
        job.m_strSearchFolder = dir.file("Search").c_str();
        job.m_strObjectFolder = dir.file("Object").c_str();
        for (const char* id : {"a", "b", "c"}) {
            fs::create_directories(dir.path() / "Search" / id);
        }
        job.m_strSearchId[0] = "a";
        job.m_strSearchId[1] = "b";
        job.m_strSearchId[2] = "c";
    }
    std::string Identify(const char* id) const { return TempDir::ReadBytes(dir.file(std::string("Search/") + id + "/identify.txt")); }

    TempDir dir;
    CJobInfo job;
};

TEST_F(IdentifyWriterTest, SaveWritesEveryFileInGroupOrder)
{
    auto r1 = Result({Line("     VKT1001"), Line("     VKT2001")});
    auto r2 = Result({Line("     VKT1002"), Line("     VKT2002", "2024 04 07.60000", 'T')}, 'C');
    auto r3 = Result({Line("     VKT1003")});
    const std::vector<CIdentifyWriter::Object> objects = {{"K03A12B", r1.get()}, {"12345", r3.get()}, {"ABC001", r2.get()}};
    CScopedMessageBoxAnswer answer(IDOK);
    CIdentifyWriter writer(job);
    ASSERT_EQ(writer.Check(objects), 1);
    CString summary;
    ASSERT_TRUE(writer.Save(objects, &summary));
    EXPECT_EQ(answer.Count(), 0);
    EXPECT_EQ(writer.GetWrittenCount(), 3);
    EXPECT_EQ(summary, "以下の天体のデータを出力しました。\r\n  ABC001\r\n  K03A12B\r\n  12345\r\n\r\n"
                       "検出天体ファイル：\r\n    " + dir.file("Search/a_b_c.txt"));
    const std::string lines = "K03A12B = VKT1001 = VKT2001\r\n12345 = VKT1003\r\nABC001 = VKT1002 = VKT2002\r\n";
    for (const char* id : {"a", "b", "c"}) {
        EXPECT_EQ(Identify(id), lines) << id;
    }
    const std::string report = TempDir::ReadBytes(dir.file("Search/a_b_c.txt"));
    // A band T makes the acknowledgement a comet's.
    EXPECT_EQ(report.substr(0, 8), "COD 703\r");
    EXPECT_NE(report.find("ACK CMT\r\n\r\n     ABC001 *"), std::string::npos);
    EXPECT_NE(report.find("\r\n     K03A12B "), std::string::npos);
    EXPECT_LT(report.find("     ABC001 *"), report.find("     K03A12B"));
    EXPECT_LT(report.find("     K03A12B"), report.find("12345       "));
    EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
    EXPECT_EQ(TempDir::ReadBytes(dir.file("Object/12345/obs.txt")),
              IdentifyReports::FormatObservationLines("12345", 'M', r3->m_Obs, job).str());
    const std::string orbit = TempDir::ReadBytes(dir.file("Object/K03A12B/orbit.txt"));
    EXPECT_EQ(orbit, "K03A12B\r\n\r\n" + IdentifyReports::FormatOrbitText(*r1).str());
    EXPECT_NE(orbit.find("\r\nMean residual: 0.4 arcsec\r\n\r\nObject "), std::string::npos);
}

TEST_F(IdentifyWriterTest, ALaterSaveReplacesOnlyTheLinesOfItsOwnObjects)
{
    TempDir::WriteBytes(dir.file("Search/a/identify.txt"), "OLD001 = X1 = X2\r\nABC001 = Y1\r\nOLD002 = Z1\r\n");
    auto r = Result({Line("     VKT1001")});
    CScopedMessageBoxAnswer answer(IDOK);
    CIdentifyWriter writer(job);
    writer.Save({{"ABC001", r.get()}});
    EXPECT_EQ(Identify("a"), "OLD001 = X1 = X2\r\nOLD002 = Z1\r\nABC001 = VKT1001\r\n");
    EXPECT_EQ(Identify("b"), "ABC001 = VKT1001\r\n");
}

// The longest piece of a message's text between its "%s" fields.
std::string MessageStem(UINT id)
{
    CString text;
    text.LoadString(id);
    std::string best;
    std::size_t start = 0;
    const std::string& s = text.str();
    while (start <= s.size()) {
        std::size_t end = s.find("%s", start);
        if (end == std::string::npos) {
            end = s.size();
        }
        if (end - start > best.size()) {
            best = s.substr(start, end - start);
        }
        start = end + 2;
    }
    return best;
}

TEST_F(IdentifyWriterTest, CheckRefusesNamesThatWouldOverwriteOrClash)
{
    auto r = Result({Line("     VKT1001")});
    auto c = Result({Line("     VKT1002")}, 'C');
    auto narrow = Result({Line("     VKT1003").substr(0, 79)});
    fs::create_directories(dir.path() / "Object" / "ABC009");
    TempDir::WriteBytes(dir.file("Object/ABC009/obs.txt"), "kept\r\n");
    struct Case {
        const char* label;
        std::vector<CIdentifyWriter::Object> objects;
        UINT message;
    };
    const Case cases[] = {
        // Names that differ in case only share a folder on a disk that
        // ignores case, and their designations read alike.
        {"twice, case aside", {{"ABC001", r.get()}, {"abc001", c.get()}}, IDS_IDENTIFY_NAME_TWICE},
        {"twice", {{"C2003A1", c.get()}, {"C2003A1", r.get()}}, IDS_IDENTIFY_NAME_TWICE},
        {"longer than a minor planet's field", {{"LONGNAME1", r.get()}}, IDS_IDENTIFY_NAME_TOO_LONG},
        {"longer than a comet's field", {{"C2003A1BC", c.get()}}, IDS_IDENTIFY_NAME_TOO_LONG},
        {"separator", {{"../x", r.get()}}, IDS_IDENTIFY_BAD_NAME},
        {"full-width", {{"ＡＢＣ", r.get()}}, IDS_IDENTIFY_BAD_NAME},
        {"79 columns", {{"ABC002", narrow.get()}}, IDS_IDENTIFY_BAD_LINE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        CScopedMessageBoxAnswer answer(IDOK);
        CIdentifyWriter writer(job);
        EXPECT_EQ(writer.Check(k.objects), 0);
        ASSERT_EQ(answer.Count(), 1);
        EXPECT_NE(answer.Last().text.find(MessageStem(k.message)), std::string::npos) << answer.Last().text;
    }
    {
        // Distinct names of the widths their fields hold pass.
        CScopedMessageBoxAnswer answer(IDOK);
        CIdentifyWriter writer(job);
        EXPECT_EQ(writer.Check({{"K03A12B", r.get()}, {"C2003A1B", c.get()}, {"12345", r.get()}}), 1);
        EXPECT_EQ(answer.Count(), 0);
    }
    // Nothing was written by a refused check.
    EXPECT_EQ(TempDir::ReadBytes(dir.file("Object/ABC009/obs.txt")), "kept\r\n");
    EXPECT_FALSE(fs::exists(dir.path() / "Search" / "a" / "identify.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "Object" / "ABC001"));
}

// A job like the fixture's on another search root.
CJobInfo JobAt(const CJobInfo& like, const TempDir& root)
{
    CJobInfo job = like;
    job.m_strSearchFolder = root.file("Search").c_str();
    job.m_strObjectFolder = root.file("Object").c_str();
    for (const char* id : {"a", "b", "c"}) {
        fs::create_directories(root.path() / "Search" / id);
    }
    return job;
}

TEST_F(IdentifyWriterTest, ASecondSaveUnderTheSameNameReplacesTheObjectsFiles)
{
    auto first = Result({Line("     VKT1001")});
    auto second = Result({Line("     VKT1001"), Line("     VKT2001", "2024 04 02.60000")});
    second->m_dMeanResidual = 0.17;
    CScopedMessageBoxAnswer answer(IDOK);
    {
        CIdentifyWriter writer(job);
        ASSERT_EQ(writer.Check({{"ABC009", first.get()}}), 1);
        writer.Save({{"ABC009", first.get()}});
    }
    CIdentifyWriter writer(job);
    ASSERT_EQ(writer.Check({{"ABC009", second.get()}}), 1) << "an object saved before is no reason to refuse";
    writer.Save({{"ABC009", second.get()}});
    EXPECT_EQ(answer.Count(), 0);
    EXPECT_EQ(writer.GetWrittenCount(), 1);
    EXPECT_EQ(TempDir::ReadBytes(dir.file("Object/ABC009/obs.txt")),
              IdentifyReports::FormatObservationLines("ABC009", 'M', second->m_Obs, job).str());
    EXPECT_EQ(TempDir::ReadBytes(dir.file("Object/ABC009/orbit.txt")),
              "ABC009\r\n\r\n" + IdentifyReports::FormatOrbitText(*second).str());
    EXPECT_EQ(Identify("a"), "ABC009 = VKT1001 = VKT2001\r\n");
    // Nothing but the two files in the object's folder.
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(dir.path() / "Object" / "ABC009")) {
        entries.push_back(e.path().filename().string());
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"obs.txt", "orbit.txt"}));
}

// A save writes its files one after the other, each whole: cut short after
// any number of them (a kill), the folder holds the new versions of those
// and the old ones (or none) of the rest. The next save of the same objects
// takes every such state and completes it.
TEST_F(IdentifyWriterTest, EverySaveCutShortIsCompletedByTheNextSave)
{
    auto old1 = Result({Line("     VKT1001")});
    auto old2 = Result({Line("     VKT1002")});
    auto new1 = Result({Line("     VKT1001"), Line("     VKT3001", "2024 04 05.60000")});
    auto new2 = Result({Line("     VKT1002"), Line("     VKT3002", "2024 04 05.60000")});
    const std::vector<CIdentifyWriter::Object> before = {{"ABC001", old1.get()}, {"K03A12B", old2.get()}};
    const std::vector<CIdentifyWriter::Object> after = {{"ABC001", new1.get()}, {"K03A12B", new2.get()}};
    // The files in the order the save writes them.
    const std::vector<std::string> order = {"Object/ABC001/obs.txt",  "Object/ABC001/orbit.txt",
                                            "Object/K03A12B/obs.txt", "Object/K03A12B/orbit.txt",
                                            "Search/a/identify.txt",  "Search/b/identify.txt",
                                            "Search/c/identify.txt",  "Search/a_b_c.txt"};
    CScopedMessageBoxAnswer answer(IDOK);
    TempDir oldRoot, newRoot;
    const CJobInfo oldJob = JobAt(job, oldRoot);
    const CJobInfo newJob = JobAt(job, newRoot);
    CIdentifyWriter(oldJob).Save(before);
    CIdentifyWriter(newJob).Save(after);
    for (const bool savedBefore : {false, true}) {
        for (std::size_t done = 0; done <= order.size(); ++done) {
            SCOPED_TRACE((savedBefore ? "second save, " : "first save, ") + std::to_string(done) + " files written");
            TempDir root;
            const CJobInfo cut = JobAt(job, root);
            for (std::size_t i = 0; i < order.size(); ++i) {
                const TempDir* from = i < done ? &newRoot : savedBefore ? &oldRoot : nullptr;
                if (from) {
                    fs::create_directories((root.path() / order[i]).parent_path());
                    TempDir::WriteBytes(root.file(order[i]), TempDir::ReadBytes(from->file(order[i])));
                }
            }
            CIdentifyWriter writer(cut);
            ASSERT_EQ(writer.Check(after), 1);
            writer.Save(after);
            EXPECT_EQ(writer.GetWrittenCount(), 2);
            for (const std::string& file : order) {
                EXPECT_EQ(TempDir::ReadBytes(root.file(file)), TempDir::ReadBytes(newRoot.file(file))) << file;
            }
        }
    }
    EXPECT_EQ(answer.Count(), 0);
}

TEST_F(IdentifyWriterTest, NamesAndSearchIdsThatWouldLeadOutOfTheirFoldersWriteNothingThere)
{
    auto r = Result({Line("     VKT1001")});
    // Folders the paths would reach if they were followed.
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside / "X");
    fs::create_directories(dir.path() / "Search" / "x");
    struct Case {
        const char* label;
        std::string name;
        std::string id;
        UINT message;
    };
    const Case cases[] = {
        {"a NUL inside the name", std::string("A\0/../../outside/n", 18), "a", IDS_IDENTIFY_BAD_NAME},
        {"a separator in the name", "../outside/n", "a", IDS_IDENTIFY_BAD_NAME},
        {"an ID leading out", "ABC001", "../outside/X", IDS_IDENTIFY_CANNOT_WRITE_FILE},
        {"an ID through another search", "ABC002", "x/../../outside/X", IDS_IDENTIFY_CANNOT_WRITE_FILE},
        {"a NUL inside the ID", "ABC003", std::string("x\0/../../outside/X", 18), IDS_IDENTIFY_CANNOT_WRITE_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CJobInfo local = job;
        local.m_strSearchId[0] = CString(c.id);
        local.m_strSearchId[1] = "";
        local.m_strSearchId[2] = "";
        CScopedMessageBoxAnswer answer(IDOK);
        CIdentifyWriter writer(local);
        writer.Save({{CString(c.name), r.get()}});
        ASSERT_GE(answer.Count(), 1);
        EXPECT_NE(answer.Asked()[0].text.find(MessageStem(c.message)), std::string::npos) << answer.Asked()[0].text;
    }
    // Nothing anywhere outside the search root's own folders.
    std::vector<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(outside)) {
        written.push_back(e.path().string());
    }
    EXPECT_EQ(written, std::vector<std::string>{(outside / "X").string()});
    EXPECT_FALSE(fs::exists(dir.path() / "Search" / "a_b_c.txt"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "Search" / "x"));
}

TEST_F(IdentifyWriterTest, NothingIsWrittenThroughAFolderLinkPlantedInTheSearchRoot)
{
    auto r = Result({Line("     VKT1001")});
    const fs::path target = dir.path() / "target";
    fs::create_directories(target);
    TempDir::WriteBytes((target / "kept.txt").string(), "kept");
    const auto targetUntouched = [&] {
        std::vector<std::string> entries;
        for (const auto& e : fs::recursive_directory_iterator(target)) {
            entries.push_back(e.path().filename().string());
        }
        return entries == std::vector<std::string>{"kept.txt"} && TempDir::ReadBytes((target / "kept.txt").string()) == "kept";
    };
    {
        // The object's own folder a link: replaced by a folder of its own.
        fs::create_directories(dir.path() / "Object");
        fs::create_directory_symlink(target, dir.path() / "Object" / "ABC001");
        CScopedMessageBoxAnswer answer(IDOK);
        CIdentifyWriter writer(job);
        writer.Save({{"ABC001", r.get()}});
        EXPECT_EQ(answer.Count(), 0);
        EXPECT_FALSE(fs::is_symlink(dir.path() / "Object" / "ABC001"));
        EXPECT_TRUE(fs::exists(dir.path() / "Object" / "ABC001" / "obs.txt"));
        EXPECT_TRUE(targetUntouched());
    }
    {
        // A search's folder a link: its identify.txt is refused, naming it,
        // and nothing of the save is written.
        fs::remove_all(dir.path() / "Search" / "b");
        fs::create_directory_symlink(target, dir.path() / "Search" / "b");
        CScopedMessageBoxAnswer answer(IDOK);
        CIdentifyWriter writer(job);
        EXPECT_FALSE(writer.Save({{"ABC002", r.get()}}));
        ASSERT_EQ(answer.Count(), 1);
        EXPECT_NE(answer.Last().text.find(dir.file("Search/b/identify.txt")), std::string::npos) << answer.Last().text;
        EXPECT_TRUE(targetUntouched());
        EXPECT_EQ(Identify("a").find("ABC002"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir.path() / "Object" / "ABC002"));
    }
    {
        // The output folder a link: refused, naming it; nothing of the
        // objects is written.
        fs::rename(dir.path() / "Object", dir.path() / "Object.old");
        fs::create_directory_symlink(target, dir.path() / "Object");
        CScopedMessageBoxAnswer answer(IDOK);
        CIdentifyWriter writer(job);
        writer.Save({{"ABC003", r.get()}});
        ASSERT_GE(answer.Count(), 1);
        EXPECT_NE(answer.Asked()[0].text.find(dir.file("Object")), std::string::npos) << answer.Asked()[0].text;
        EXPECT_EQ(writer.GetWrittenCount(), 0);
        EXPECT_TRUE(targetUntouched());
    }
}

// Everything below a search root: each file with its bytes (hidden ones,
// a journal or a temporary, included) and each folder.
std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(e.path(), root).string();
        tree[name] = e.is_directory() ? std::string("(folder)") : TempDir::ReadBytes(e.path().string());
    }
    return tree;
}

// The searches' project files, and the orbit flags a run sets in them as
// the orbit dialog does: a replacement of each file inside the save.
void AddProjects(const TempDir& root)
{
    for (const char* id : {"a", "b", "c"}) {
        TempDir::WriteBytes(root.file(std::string("Search/") + id + "/" + id + ".qpx"), "[Orbit]\r\nOrbit=no\r\n");
    }
}

std::function<void()> MarkOrbits(const TempDir& root)
{
    return [&root] {
        for (const char* id : {"a", "b", "c"}) {
            inifile::Write(root.file(std::string("Search/") + id + "/" + id + ".qpx"), "Orbit", "Orbit", "yes");
        }
    };
}

// An identification's files are written as one: whichever system call of
// the save fails (once, or from then on as a failing disk), every file
// under the search root (the objects' files, identify.txt of each search,
// the report, the projects' orbit flags) is afterwards the old one, or
// every file is the new one, never a mix; a failure is told once and a
// save that says done is whole at once. A save stopped by the disk after
// its journal is written is finished by the next opening of the orbit
// dialog (Recover) once the disk works.
TEST_F(IdentifyWriterTest, WhicheverCallOfTheSaveFailsEveryFileStaysOldOrEveryFileIsNew)
{
    auto old1 = Result({Line("     VKT1001")});
    auto old2 = Result({Line("     VKT1002")});
    auto new1 = Result({Line("     VKT1001"), Line("     VKT3001", "2024 04 05.60000")});
    auto new2 = Result({Line("     VKT1002"), Line("     VKT3002", "2024 04 05.60000")});
    auto new3 = Result({Line("     VKT1003")});
    const std::vector<CIdentifyWriter::Object> before = {{"ABC001", old1.get()}, {"K03A12B", old2.get()}};
    // The later save keeps one object more: its folder is new.
    const std::vector<CIdentifyWriter::Object> after = {
        {"ABC001", new1.get()}, {"K03A12B", new2.get()}, {"ABC002", new3.get()}};
    CScopedMessageBoxAnswer quiet(IDOK);
    TempDir seed;
    AddProjects(seed);
    ASSERT_TRUE(CIdentifyWriter(JobAt(job, seed)).Save(before));
    const auto old = Tree(seed.path());
    // The whole new state, and the calls of each kind a save makes.
    TempDir sound;
    fs::copy(seed.path(), sound.path(), fs::copy_options::recursive);
    CJobInfo soundJob = JobAt(job, sound);
    soundJob.m_fnSaveWith = MarkOrbits(sound);
    std::map<FailingCall::Call, int> counts;
    {
        FailingCall count(FailingCall::Call::kCreate, -1);
        ASSERT_TRUE(CIdentifyWriter(soundJob).Save(after));
        for (const FailingCall::Call kind : FailingCall::kAll) {
            counts[kind] = count.Count(kind);
        }
    }
    const auto fresh = Tree(sound.path());
    ASSERT_NE(fresh, old);
    ASSERT_EQ(fresh.at("Search/b/b.qpx"), "[Orbit]\r\nOrbit=yes\r\n");
    ASSERT_EQ(quiet.Count(), 0);
    const char* sweep = std::getenv("VARKOLIN_EVERY_FAILING_CALL");
    const bool every = sweep && std::string(sweep) == "1";
    int cases = 0;
    int mixed = 0;
    int notOne = 0;
    for (const FailingCall::Call kind : FailingCall::kAll) {
        if (kind == FailingCall::Call::kLock) {
            continue;  // a flock that fails is a file system without locks: no failure
        }
        // The first, a middle and the last call of each kind, and the last
        // from then on (the whole sweep with VARKOLIN_EVERY_FAILING_CALL=1).
        const int count = counts[kind];
        std::set<std::pair<int, bool>> chosen;
        for (int n = 0; n < count; ++n) {
            for (const bool onward : {false, true}) {
                if (every || (!onward && (n == 0 || n == count / 2 || n == count - 1)) || (onward && n == count - 1)) {
                    chosen.emplace(n, onward);
                }
            }
        }
        for (const auto& [n, onward] : chosen) {
            {
                SCOPED_TRACE(FailingCall::Name(kind) + " " + std::to_string(n) + (onward ? " on" : " once"));
                TempDir root;
                fs::copy(seed.path(), root.path(), fs::copy_options::recursive);
                CJobInfo cut = JobAt(job, root);
                cut.m_fnSaveWith = MarkOrbits(root);
                CScopedMessageBoxAnswer boxes(IDOK);
                bool ok = false;
                {
                    FailingCall fault(kind, n, EIO, onward);
                    ok = CIdentifyWriter(cut).Save(after);
                }
                ++cases;
                notOne += boxes.Count() == (ok ? 0 : 1) ? 0 : 1;
                EXPECT_EQ(boxes.Count(), ok ? 0 : 1) << (boxes.Count() ? boxes.Last().text : "");
                if (ok) {
                    EXPECT_TRUE(Tree(root.path()) == fresh) << "said done, not whole";
                    mixed += Tree(root.path()) == fresh ? 0 : 1;
                    continue;
                }
                CIdentifySave::Recover(cut.m_strObjectFolder.str(), cut.m_strSearchFolder.str());
                const auto now = Tree(root.path());
                EXPECT_TRUE(now == old || now == fresh) << "a mix of old and new files";
                mixed += now == old || now == fresh ? 0 : 1;
            }
        }
    }
    EXPECT_GE(cases, 20);
    RecordProperty("failing_calls", cases);
    RecordProperty("mixed", mixed);
    RecordProperty("not_told_once", notOne);
}

// Refused before any file is written, with one message naming the place:
// a search another program holds (or that this program shows only, while
// another holds it), a folder that cannot be made, a search folder that is
// gone. The search root is as it was, and at once: nothing waits.
TEST_F(IdentifyWriterTest, ASearchAnotherProgramHoldsOrAFolderThatCannotBeMadeWritesNothing)
{
    auto r1 = Result({Line("     VKT1001")});
    auto r2 = Result({Line("     VKT1002")});
    const std::vector<CIdentifyWriter::Object> objects = {{"ABC001", r1.get()}, {"ABC002", r2.get()}};
    struct Case {
        const char* label;
        std::function<void(const TempDir&)> set;
        bool otherHoldsB;
        bool shownHere;
        const char* place;  // below the root, named in the message
        int error;
    };
    const Case cases[] = {
        {"another program holds a search", nullptr, true, false, "Search/b", EWOULDBLOCK},
        {"this program shows a search only", nullptr, true, true, "Search/b", EWOULDBLOCK},
        {"a file where an object's folder goes",
         [](const TempDir& root) { TempDir::WriteBytes(root.file("Object/ABC002"), "a file"); }, false, false,
         "Object/ABC002", ENOTDIR},
        {"a search folder gone", [](const TempDir& root) { fs::remove_all(root.path() / "Search" / "c"); }, false,
         false, "Search/c", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir root;
        CJobInfo local = JobAt(job, root);
        AddProjects(root);
        local.m_fnSaveWith = MarkOrbits(root);
        fs::create_directories(root.path() / "Object");
        TempDir::WriteBytes(root.file("Search/a/identify.txt"), "OLD001 = X1\r\n");
        if (c.set) {
            c.set(root);
        }
        const auto before = Tree(root.path());
        std::unique_ptr<OtherProgramHold> other;
        std::unique_ptr<CFolderHold> shown;
        if (c.otherHoldsB) {
            other = std::make_unique<OtherProgramHold>(root.file("Search/b"));
            ASSERT_TRUE(other->Held());
        }
        if (c.shownHere) {
            shown = std::make_unique<CFolderHold>(root.file("Search/b"));
            ASSERT_EQ(shown->GetState(), CFolderHold::State::kShown);
        }
        EXPECT_EQ(CIdentifySave::HeldSearches(local.m_strSearchFolder, {"a", "b", "c"}),
                  c.otherHoldsB ? std::vector<CString>{"b"} : std::vector<CString>{});
        CScopedMessageBoxAnswer answer(IDOK);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(CIdentifyWriter(local).Save(objects));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(CAtomicGroup::kLockWaitMs / 3));
        ASSERT_EQ(answer.Count(), 1);
        EXPECT_NE(answer.Last().text.find(MessageStem(IDS_IDENTIFY_NOT_SAVED)), std::string::npos) << answer.Last().text;
        EXPECT_NE(answer.Last().text.find(root.file(c.place)), std::string::npos) << answer.Last().text;
        EXPECT_NE(answer.Last().text.find(FileioSystemErrorText(c.error)), std::string::npos) << answer.Last().text;
        EXPECT_TRUE(Tree(root.path()) == before) << "a file or folder of the save was left";
    }
}

// Saves objects over an earlier save of ABC001 with the projects' orbit
// flags, the disk stopping the save once its journal is written (its own
// rename goes, every later one fails): the journal waits in the search
// root. One message told it.
void LeaveAJournal(const TempDir& root, CJobInfo& local, const std::vector<CIdentifyWriter::Object>& objects,
                   const CScopedMessageBoxAnswer& boxes)
{
    auto old1 = Result({Line("     VKT1001")});
    AddProjects(root);
    ASSERT_TRUE(CIdentifyWriter(local).Save({{"ABC001", old1.get()}}));
    local.m_fnSaveWith = MarkOrbits(root);
    {
        FailingCall full(FailingCall::Call::kRename, 1, ENOSPC, true);
        EXPECT_FALSE(CIdentifyWriter(local).Save(objects));
    }
    ASSERT_EQ(boxes.Count(), 1);
    ASSERT_TRUE(fs::exists(root.path() / ".identify-journal"));
}

// A save the disk stopped once its journal was written (the journal waits
// in the search root), then later changes of two of its files, each made
// alone through its own folder: a project's orbit flag written again, an
// object's observations deleted (the project tree's 削除). The next opening
// of the orbit dialog finishes the journal and keeps both changes; the rest
// of the identification comes in whole.
TEST_F(IdentifyWriterTest, AJournalFinishedAfterALaterChangeOfOneOfItsFilesKeepsThatChange)
{
    auto new1 = Result({Line("     VKT1001"), Line("     VKT3001", "2024 04 05.60000")});
    auto new2 = Result({Line("     VKT1002")});
    TempDir root;
    CJobInfo local = JobAt(job, root);
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_NO_FATAL_FAILURE(LeaveAJournal(root, local, {{"ABC001", new1.get()}, {"ABC002", new2.get()}}, boxes));
    inifile::Write(root.file("Search/b/b.qpx"), "Orbit", "Orbit", "later");
    ASSERT_TRUE(CAtomicGroup::RemoveFile(root.file("Object/ABC001/obs.txt")));
    const std::string laterProject = TempDir::ReadBytes(root.file("Search/b/b.qpx"));

    CIdentifySave::Recover(local.m_strObjectFolder.str(), local.m_strSearchFolder.str());
    const auto now = Tree(root.path());
    EXPECT_EQ(now.count(".identify-journal"), 0u);
    EXPECT_EQ(now.at("Search/b/b.qpx"), laterProject);
    EXPECT_EQ(now.count("Object/ABC001/obs.txt"), 0u) << "a deleted file came back";
    // The journal's other files: the new identification.
    EXPECT_EQ(now.at("Search/a/a.qpx"), "[Orbit]\r\nOrbit=yes\r\n");
    EXPECT_EQ(now.at("Object/ABC002/obs.txt"), IdentifyReports::FormatObservationLines("ABC002", 'M', new2->m_Obs, local).str());
    EXPECT_NE(now.at("Search/a/identify.txt").find("ABC002 = VKT1002"), std::string::npos);
    for (const auto& [name, bytes] : now) {
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name << " left";
    }
}

// A journal that names a search another program holds waits: the opening
// of the orbit dialog changes nothing there (nor anywhere else), a new save
// is refused with one message naming that search, and once the other
// program has let it go the journal is finished whole.
TEST_F(IdentifyWriterTest, AJournalNamingASearchAnotherProgramHoldsWaitsForIt)
{
    auto new1 = Result({Line("     VKT1001"), Line("     VKT3001", "2024 04 05.60000")});
    TempDir root;
    CJobInfo local = JobAt(job, root);
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_NO_FATAL_FAILURE(LeaveAJournal(root, local, {{"ABC001", new1.get()}}, boxes));
    const auto waiting = Tree(root.path());
    {
        OtherProgramHold other(root.file("Search/b"));
        ASSERT_TRUE(other.Held());
        CIdentifySave::Recover(local.m_strObjectFolder.str(), local.m_strSearchFolder.str());
        EXPECT_TRUE(Tree(root.path()) == waiting) << "a held search or another file changed";
        EXPECT_FALSE(CIdentifyWriter(local).Save({{"ABC001", new1.get()}}));
        ASSERT_EQ(boxes.Count(), 2);
        EXPECT_NE(boxes.Last().text.find(root.file("Search/b")), std::string::npos) << boxes.Last().text;
        EXPECT_NE(boxes.Last().text.find(FileioSystemErrorText(EWOULDBLOCK)), std::string::npos) << boxes.Last().text;
        EXPECT_TRUE(Tree(root.path()) == waiting) << "a refused save changed a file";
    }
    CIdentifySave::Recover(local.m_strObjectFolder.str(), local.m_strSearchFolder.str());
    const auto done = Tree(root.path());
    EXPECT_EQ(done.count(".identify-journal"), 0u);
    for (const char* id : {"a", "b", "c"}) {
        EXPECT_EQ(done.at(std::string("Search/") + id + "/" + id + ".qpx"), "[Orbit]\r\nOrbit=yes\r\n") << id;
    }
    EXPECT_EQ(boxes.Count(), 2);
}

}  // namespace
