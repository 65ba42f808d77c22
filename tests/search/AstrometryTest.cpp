// Astrometry report: observation lines of 80 columns with their carries,
// magnitudes and bands; first/last and arc positions through a plate
// solution; obs.txt made anew or appended after the separator; refusals
// that leave obs.txt untouched.
//
// Expected lines were computed once with Debian's /usr/bin/python3 and
// python3-erfa 2.0 (no code of ours): dates by erfa.jd2cal of the Julian
// date rounded to 1e-5 day, right ascension by erfa.a2tf(2, ...) (24 h
// written as 00), declination by erfa.a2af(1, ...), sky positions by
// erfa.tpsts of the linear standard coordinates of the plate solution at
// pixel (x + 0.5, y + 0.5), magnitudes zp - log10(count) / log10(2.5119),
// the columns laid out as "%-12s  C%s %s %s          %4.1f %s      %3s".
#include "CAstrometry.h"
#include "CLocale.h"
#include "CZelFile.h"
#include "FullDisk.h"
#include "MessageBox.h"
#include "SearchResource.h"
#include "StringTable.h"
#include "ZelTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

class AstrometryTestAccess {
public:
    static std::string Line(CZelFile& project, const char* designation, double jd, double ra, double dec, double mag,
                            const char* code, char band)
    {
        return CAstrometry(project).EditMpcLine(designation, jd, ra, dec, mag, code, band).str();
    }
};

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

TEST(AstrometryLine, CarriesAndDatesAreWrittenAsErfaRoundsThem)
{
    const struct {
        double jd, ra, dec;
        const char* line;
    } cases[] = {
        // 23:59:59.9 on 31 January rounds to 1 February 0h; 11h59m59.996s
        // and -5 59 59.96 carry.
        {2461072.4999988424, 179.99998333333332, -5.999988888888889,
         "ABC-001       C2026 02 01.00000 12 00 00.00 -06 00 00.0          15.3 V      381\n"},
        // Into the next year; 23h59m59.9951s wraps to 0h.
        {2461406.499997685, 359.99997958333336, 89.99999166666667,
         "ABC-001       C2027 01 01.00000 00 00 00.00 +90 00 00.0          15.3 V      381\n"},
        {2460370.0, 0.0, -1e-05,
         "ABC-001       C2024 02 29.50000 00 00 00.00 -00 00 00.0          15.3 V      381\n"},
        {2451544.6234560185, 76.53287916666666, 12.58243888888889,
         "ABC-001       C2000 01 01.12346 05 06 07.89 +12 34 56.8          15.3 V      381\n"},
        // 59.94" stays below the carry.
        {2451246.9439965277, 359.9999, -33.99998333333333,
         "ABC-001       C1999 03 09.44400 23 59 59.98 -33 59 59.9          15.3 V      381\n"},
        {2461222.499988426, 119.99997499999999, -0.9999916666666666,
         "ABC-001       C2026 06 30.99999 07 59 59.99 -01 00 00.0          15.3 V      381\n"},
    };
    CZelFile project;
    for (const auto& c : cases) {
        const std::string line = AstrometryTestAccess::Line(project, "ABC-001", c.jd, c.ra, c.dec, 15.3, "381", 'V');
        EXPECT_EQ(line, c.line) << c.jd;
        EXPECT_EQ(line.size(), 81u);
    }
}

TEST(AstrometryLine, ValuesOutsideTheirColumnsGiveNoLine)
{
    const double nan = std::nan("");
    const struct {
        const char* designation;
        double jd, ra, dec, mag;
        const char* code;
        char band;
    } cases[] = {
        {"ABCDEFGH-1000", 2460000.5, 10.0, 10.0, 15.0, "381", 'V'},
        {"ABC-001", 2460000.5, 10.0, 10.0, 15.0, "3811", 'V'},
        {"ABC-001", 2460000.5, 10.0, 10.0, nan, "381", 'V'},
        {"ABC-001", 2460000.5, 10.0, 10.0, 99.96, "381", 'V'},
        {"ABC-001", 2460000.5, 10.0, 10.0, -9.96, "381", 'V'},
        {"ABC-001", nan, 10.0, 10.0, 15.0, "381", 'V'},
        {"ABC-001", 2460000.5, INFINITY, 10.0, 15.0, "381", 'V'},
        {"ABC-001", 2460000.5, 10.0, nan, 15.0, "381", 'V'},
        {"ABC-001", 2460000.5, 10.0, 10.0, 15.0, "381", '\0'},
        {"ABC-001", 1e9, 10.0, 10.0, 15.0, "381", 'V'},  // a year of seven digits
    };
    CZelFile project;
    for (const auto& c : cases) {
        EXPECT_EQ(AstrometryTestAccess::Line(project, c.designation, c.jd, c.ra, c.dec, c.mag, c.code, c.band), "")
            << c.designation << " " << c.jd << " " << c.mag << " " << c.code;
    }
    // The edges that still fit, and a short code right-justified.
    EXPECT_EQ(AstrometryTestAccess::Line(project, "ABCDEFGH-999", 2460000.5, 10.0, 10.0, 99.94, "C5", 'R').size(), 81u);
    EXPECT_EQ(AstrometryTestAccess::Line(project, "ABCDEFGH-999", 2460000.5, 10.0, 10.0, -9.94, "C5", 'R').substr(65),
              "-9.9 R       C5\n");
}

// A project with a plate solution of linear constants, its images and
// second-search objects.
class AstrometryTest : public ZelTest {
protected:
    void Open(const char* id)
    {
        const CString path = CZelFile::MakeProjectFolder(dir.path().c_str(), id);
        ASSERT_FALSE(path.IsEmpty());
        ASSERT_EQ(project.New(path, id, ""), 1);
    }
    void WriteSolution(const std::string& text) { WriteAll(project.GetMatchingInfoFileName().str(), text); }
    void AddImage(double jd, double x, double y)
    {
        CZelImageItem e;
        e.m_FileName.Format("img%d.fts", project.m_Image.GetSize() + 1);
        e.m_Jd = jd;
        e.m_Position = CfPoint(x, y);
        project.m_Image.Add(e);
    }
    void AddObject(CfSize shift, CfPoint pos, int condensation, int count)
    {
        CZelSearchResultItem r;
        r.m_Number = project.m_SecondResult.GetSize() + 1;
        r.m_Shift = shift;
        r.m_Pos = pos;
        r.m_Condensation = condensation;
        r.m_Count = count;
        project.m_SecondResult.Add(r);
    }
    std::string Obs() const { return ReadAll(project.GetObsFileName().str()); }

    // The arc example: two images 0.1 day apart, no offsets, an object
    // moving 10 px toward east (-x) on a plate of 0.001 deg per pixel with
    // north up: 0.01 deg in right ascension over the span.
    void MakeArcProject(double ra0)
    {
        Open("AR");
        WriteSolution(clocale_io::Format("VANDOR2 1 200 160 %.17g 0 3 0 -0.1 0 0 0 -0.1 18 0.3 0.4", ra0));
        AddImage(2461113.625, 50.0, 40.0);
        AddImage(2461113.625 + 0.1, 50.0, 40.0);
        project.m_Param.m_MaskImageSize = CSize(200, 160);
        project.m_Param.m_AstrometryArc = 20;
        project.m_Param.m_CorrectSec = 30.0;
        project.m_Param.m_bMeasureFirstLast = 0;
        AddObject(CfSize(-10, 0), CfPoint(90, 79), 3, 1);
    }

    // First and last image: three images with sub-pixel offsets (the
    // minimum offsets -0.8, -0.6 move the mask frame by (1, 1)), a rotated
    // plate at +35 deg.
    void MakeFirstLastProject()
    {
        Open("FL");
        WriteSolution("VANDOR2 1 200 160 123.456 35.2 3 0.0012 -0.07 0.02 -0.0008 0.018 0.071 18.0 0.3 0.4\n");
        AddImage(2461113.543090278, 50.0, 40.0);
        AddImage(2461113.5930902776, 52.3, 39.4);
        AddImage(2461113.6443247776, 49.2, 41.6);
        project.m_Param.m_bMeasureFirstLast = 1;
        project.m_Param.m_CorrectSec = 30.0;  // not applied to first and last
        AddObject(CfSize(12.4, -6.2), CfPoint(30.25, 40.5), 9, 1);
        AddObject(CfSize(-8.6, 3.3), CfPoint(70.75, 60.1), 3, 100);
    }

    CZelFile project;
};

// The positions move into the first image's frame by the exact least
// offsets (0.8, 0.6): tests/tools/astrometry_first_last.py.
const char kFirstLastLines[] =
    "FL-001        C2026 03 14.04309 08 14 01.97 +35 09 50.4          18.0 R      381\n"
    "FL-001        C2026 03 14.14432 08 13 59.06 +35 09 42.6          18.0 R      381\n"
    "FL-002        C2026 03 14.04309 08 13 52.67 +35 10 56.5          13.0 N      381\n"
    "FL-002        C2026 03 14.14432 08 13 54.63 +35 10 59.4          13.0 N      381\n";

TEST_F(AstrometryTest, FirstAndLastPositionsWithMagnitudesAndBands)
{
    // Count 1 gives the zero magnitude, count 100 five magnitudes less;
    // condensation 9 takes the band asked for, any other "N".
    MakeFirstLastProject();
    ASSERT_EQ(CAstrometry(project).Do("381", 'R', 1, nullptr, nullptr), 1);
    EXPECT_EQ(Obs(), kFirstLastLines);
}

TEST_F(AstrometryTest, ArcLinesAreCentredOnTheSpanAndArcApart)
{
    MakeArcProject(150.0);
    ASSERT_EQ(CAstrometry(project).Do("381", 'V', 1, nullptr, nullptr), 1);
    const std::string obs = Obs();
    EXPECT_EQ(obs,
              "AR-001        C2026 03 14.16840 10 00 00.91 +00 00 01.8          18.0 V      381\n"
              "AR-001        C2026 03 14.18229 10 00 01.25 +00 00 01.8          18.0 V      381\n");
    // Read back: 20 minutes apart about the middle of the span plus 30 s,
    // 0.01 deg / 0.1 d * 20 min = 0.0013889 deg apart in right ascension.
    ASSERT_EQ(obs.size(), 162u);
    const double day0 = std::atof(obs.substr(23, 8).c_str());
    const double day1 = std::atof(obs.substr(81 + 23, 8).c_str());
    EXPECT_NEAR(day1 - day0, 20.0 / 1440.0, 1.1e-5);
    EXPECT_NEAR((day0 + day1) / 2.0, 14.125 + 0.05 + 30.0 / 86400.0, 1.1e-5);
    const double s0 = std::atof(obs.substr(38, 5).c_str());
    const double s1 = std::atof(obs.substr(81 + 38, 5).c_str());
    EXPECT_NEAR((s1 - s0) * 15.0 / 3600.0, 0.0013889, 0.00005);
}

TEST_F(AstrometryTest, MagnitudesFollowTheCount)
{
    // zp 18 - log10(count) / log10(2.5119), in four columns.
    MakeArcProject(150.0);
    project.m_SecondResult.RemoveAll();
    const struct {
        int count;
        const char* mag;
    } cases[] = {{1, "18.0"}, {2, "17.2"}, {10, "15.5"}, {100, "13.0"}, {1000, "10.5"}, {100000, " 5.5"}};
    for (const auto& c : cases) {
        AddObject(CfSize(-10, 0), CfPoint(90, 79), 9, c.count);
    }
    ASSERT_EQ(CAstrometry(project).Do("381", 'V', 1, nullptr, nullptr), 1);
    const std::string obs = Obs();
    ASSERT_EQ(obs.size(), 2u * 81u * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(obs.substr((2 * i + k) * 81 + 65, 4), cases[i].mag) << cases[i].count;
        }
    }
}

TEST_F(AstrometryTest, ArcAcrossZeroHoursTakesTheShortWayRound)
{
    MakeArcProject(0.0);
    ASSERT_EQ(CAstrometry(project).Do("381", 'V', 1, nullptr, nullptr), 1);
    EXPECT_EQ(Obs(), "AR-001        C2026 03 14.16840 00 00 00.91 +00 00 01.8          18.0 V      381\n"
                     "AR-001        C2026 03 14.18229 00 00 01.25 +00 00 01.8          18.0 V      381\n");
}

TEST_F(AstrometryTest, AppendKeepsTheFileAndWritesTheSeparator)
{
    MakeFirstLastProject();
    const std::string path = project.GetObsFileName().str();
    const struct {
        std::string before;
        std::string separator;
    } cases[] = {
        {"OLD-001       C2025 01 01.00000 00 00 00.00 +00 00 00.0          18.0 V      381\r\n", "----------\n"},
        {"", "----------\n"},
        // A last line without its line end gets one before the separator.
        {"x\xff\x01 no end", "\n----------\n"},
    };
    for (const auto& c : cases) {
        WriteAll(path, c.before);
        ASSERT_EQ(CAstrometry(project).Do("381", 'R', 0, nullptr, nullptr), 1);
        EXPECT_EQ(Obs(), c.before + c.separator + kFirstLastLines);
    }
    // Created anew: the old content goes.
    ASSERT_EQ(CAstrometry(project).Do("381", 'R', 1, nullptr, nullptr), 1);
    EXPECT_EQ(Obs(), kFirstLastLines);
    // Appending needs an existing file.
    fs::remove(path);
    EXPECT_EQ(CAstrometry(project).Do("381", 'R', 0, nullptr, nullptr), 0);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(AstrometryTest, AnObsTxtThatCannotBeWrittenIsToldNamingItAndKeepsTheOldFile)
{
    MakeFirstLastProject();
    const std::string path = project.GetObsFileName().str();
    const std::string before = "OLD-001       C2025 01 01.00000 00 00 00.00 +00 00 00.0          18.0 V      381\r\n";
    for (const int createNew : {1, 0}) {
        WriteAll(path, before);
        CScopedMessageBoxAnswer answer(IDOK);
        {
            ScopedFullDisk full;
            EXPECT_EQ(CAstrometry(project).Do("381", 'R', createNew, nullptr, nullptr), 0);
        }
        ASSERT_EQ(answer.Count(), 1) << "createNew " << createNew;
        EXPECT_NE(answer.Last().text.find(path), std::string::npos) << answer.Last().text;
        EXPECT_EQ(Obs(), before);
    }
}

TEST_F(AstrometryTest, ALinkPlantedAtObsTxtIsReplacedAndItsTargetKept)
{
    MakeFirstLastProject();
    const fs::path folder = project.GetPathName().str();
    const std::string outside = dir.file("outside.txt");
    for (const int createNew : {1, 0}) {
        WriteAll(outside, "the link's target\n");
        fs::remove(folder / "obs.txt");
        fs::create_symlink(outside, folder / "obs.txt");
        // Where the work file once was: a link there is not written through
        // either.
        fs::remove(folder / "obs.txt.$$$");
        fs::create_symlink(outside, folder / "obs.txt.$$$");
        ASSERT_EQ(CAstrometry(project).Do("381", 'R', createNew, nullptr, nullptr), 1);
        EXPECT_EQ(ReadAll(outside), "the link's target\n");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "obs.txt")));
        // Appending starts from what the link showed.
        EXPECT_EQ(Obs(), createNew ? std::string(kFirstLastLines)
                                   : std::string("the link's target\n----------\n") + kFirstLastLines);
    }
}

// Without a plate solution the run is refused with one message naming the
// matching step's file, and writes nothing.
TEST_F(AstrometryTest, MissingOrDamagedSolutionIsToldOnceAndWritesNothing)
{
    MakeFirstLastProject();
    const std::string path = project.GetObsFileName().str();
    const std::string solutionFile = project.GetMatchingInfoFileName().str();
    const std::vector<const char*> solutions = {"", "VANDOR2 1 200 160 123.456 35.2 4 1 2 3", "not a solution", nullptr};
    for (const char* solution : solutions) {
        SCOPED_TRACE(solution ? solution : "no file");
        if (solution) {
            WriteSolution(solution);
        } else {
            fs::remove(solutionFile);
        }
        CScopedMessageBoxAnswer answer(IDOK);
        EXPECT_EQ(CAstrometry(project).Do("381", 'R', 1, nullptr, nullptr), 0);
        ASSERT_EQ(answer.Count(), 1);
        EXPECT_NE(answer.Last().text.find(solutionFile), std::string::npos) << answer.Last().text;
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST_F(AstrometryTest, UnwritableInputIsRefusedBeforeObsTxtIsTouched)
{
    const std::string kept = "OLD-001       C2025 01 01.00000 00 00 00.00 +00 00 00.0          18.0 V      381\n";
    auto format = [](UINT id, auto... args) {
        CString text;
        text.Format(id, args...);
        return text.str();
    };
    const struct {
        const char* what;
        int measureFirstLast;
        std::string message;
    } cases[] = {
        {"count 0", 1, format(IDS_ASTROMETRY_BAD_MAGNITUDE, "AR-001", 0)},
        {"count -3", 0, format(IDS_ASTROMETRY_BAD_MAGNITUDE, "AR-001", -3)},
        {"equal times", 0, FindString(IDS_ZEL_IMAGES_NOT_IN_TIME_ORDER)},
        {"equal times", 1, FindString(IDS_ZEL_IMAGES_NOT_IN_TIME_ORDER)},
        {"long designation", 0, format(IDS_ASTROMETRY_BAD_DESIGNATION, "ABCDEFGHIJ-001")},
        {"long code", 1, format(IDS_ASTROMETRY_BAD_OBS_CODE, "3811")},
    };
    for (const auto& c : cases) {
        project.m_Image.RemoveAll();
        project.m_SecondResult.RemoveAll();
        MakeArcProject(150.0);
        project.m_Param.m_bMeasureFirstLast = c.measureFirstLast;
        CString code = "381";
        const std::string what = c.what;
        if (what == "count 0") {
            project.m_SecondResult[0].m_Count = 0;
        } else if (what == "count -3") {
            project.m_SecondResult[0].m_Count = -3;
        } else if (what == "equal times") {
            project.m_Image[1].m_Jd = project.m_Image[0].m_Jd;
        } else if (what == "long designation") {
            project.m_Param.m_ID = "ABCDEFGHIJ";
        } else {
            code = "3811";
        }
        for (const int createNew : {1, 0}) {
            WriteAll(project.GetObsFileName().str(), kept);
            CScopedMessageBoxAnswer answer(IDOK);
            EXPECT_EQ(CAstrometry(project).Do(code, 'V', createNew, nullptr, nullptr), 0) << c.what;
            ASSERT_EQ(answer.Count(), 1) << c.what;
            if (what == "equal times") {
                // The two images of one time, named.
                const std::string& text = answer.Last().text;
                EXPECT_EQ(text.rfind(c.message.substr(0, c.message.find('%')), 0), 0u) << text;
                EXPECT_NE(text.find(project.m_Image[0].m_FileName.str()), std::string::npos) << text;
                EXPECT_NE(text.find(project.m_Image[1].m_FileName.str()), std::string::npos) << text;
            } else {
                EXPECT_EQ(answer.Last().text, c.message) << c.what;
            }
            EXPECT_EQ(Obs(), kept) << c.what;
        }
    }
}

}  // namespace
