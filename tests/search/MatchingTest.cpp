/*
 * Checks CMatching from end to end: one test solves a synthetic star field whose true position is
 * known, and the others put FakeLocator in the solver's place to see what the step hands over and
 * what it makes of the answers. The solver outlives the CMatching objects, so a test can create it
 * through one temporary object and use it through another. The factory must be set before Create,
 * and TearDown destroys the solver so that the next test starts without one. Results are read
 * where Do leaves them: project parameters, files in the project folder, window messages and
 * message boxes.
 */
#include "CMatching.h"

#include "AngleMath.h"
#include "CatalogFixtures.h"
#include "CLocale.h"
#include "COmbImage.h"
#include "CWnd.h"
#include "CZelFile.h"
#include "Kernel.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "Messages.h"
#include "StringTable.h"
#include "SyntheticStarField.h"
#include "TempDir.h"
#include "Vandor2ImageLocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Radians in one degree, for std::cos on angles kept in degrees.
constexpr double kRad = 3.14159265358979323846 / 180.0;

// A framework window standing for the matching dialog.
class NotifyWindow : public CWnd {
public:
    // The recorder is a member, so it is already built when this body borrows its handle.
    NotifyWindow() { m_hWnd = recorder.GetSafeHwnd(); }
    // The handle belongs to the recorder, so it is dropped here before the base destructor runs.
    ~NotifyWindow() override { m_hWnd = nullptr; }
    CRecordingWindow recorder;
};

// A solver that records what the step hands it and answers as told.
class FakeLocator : public Vandor2ImageLocator {
public:
    // Chooses which solver call throws, and with which exception; None lets all of them succeed.
    enum class Fail { None, Examination, StopInMatch, StopInDetection };

    struct Star {
        double ra;
        double dec;
        double mag;
    };

    void addCatalogStar(double ra, double dec, double magnitude) override { stars.push_back({ra, dec, magnitude}); }
    void clearCatalogStars() override { stars.clear(); }
    void setImage(int w, int h, short*, double, double) override
    {
        width = w;
        height = h;
    }
    void detectStars() override
    {
        // Stop comes before the exception, so the step sees both the stop request and the
        // interruption, as it does in match.
        if (fail == Fail::StopInDetection) {
            CMatching::Stop();
            throw Vandor2InterruptedException();
        }
    }
    void match(double, double, double, double) override
    {
        if (fail == Fail::Examination) {
            throw Vandor2ExaminationFailedException();
        }
        if (fail == Fail::StopInMatch) {
            CMatching::Stop();
            throw Vandor2InterruptedException();
        }
    }
    void pairStars() override {}
    // Copies only if the buffer also has room for the closing zero, but returns the text's length
    // without that zero in either case. A caller whose size is not greater than the result knows
    // that nothing was copied and how much to ask for next.
    int serializeSolution(char* buffer, int size) override
    {
        sizes.push_back(size);
        if (size > static_cast<int>(solution.size())) {
            std::copy(solution.begin(), solution.end(), buffer);
            buffer[solution.size()] = '\0';
        }
        return static_cast<int>(solution.size());
    }
    double getCenterRA() override { return 12.5; }
    double getCenterDecl() override { return -7.25; }
    double getScale() override { return 1800.0; }
    double getPositionAngle() override { return 123.0; }
    void getAstrometricError(double* ra, double* dec) override
    {
        *ra = 0.21;
        *dec = 0.34;
    }
    // Hands out a pointer into records, refreshed at each call. A test has to fill records before
    // it runs Do, and changing the vector afterwards can leave the pointer stale.
    Vandor2PairingStarDataArray* getPairingStarList() override
    {
        array.data = records.data();
        array.count = static_cast<int>(records.size());
        return &array;
    }

    std::vector<Star> stars;
    std::vector<int> sizes;
    std::vector<Vandor2PairingStarData> records;
    Vandor2PairingStarDataArray array;
    std::string solution = "SOLUTION";
    Fail fail = Fail::None;
    int width = 0;
    int height = 0;
};

// The fake made last, for tests to set up and inspect. The tests do not delete through it, and it
// is valid only until the solver is destroyed or replaced.
FakeLocator* g_fake = nullptr;

Vandor2ImageLocator* MakeFake()
{
    g_fake = new FakeLocator();
    return g_fake;
}

// Reads in binary so that the bytes compare exactly; a file that cannot be opened gives an empty
// string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Line ends are stripped, a last line without one still counts, and a missing file gives no lines.
std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(line);
    }
    return out;
}

class MatchingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppName("Varkolin");
        const CString path = CZelFile::MakeProjectFolder(dir.path().c_str(), "MATCH");
        ASSERT_FALSE(path.IsEmpty());
        ASSERT_EQ(project.New(path, "MATCH", ""), 1);
        // The centre equals the one FakeLocator answers with, so a fake solution leaves it where
        // it was.
        project.m_Param.m_CenterRA = 12.5;
        project.m_Param.m_CenterDecl = -7.25;
        project.m_Param.m_AngleX = 0.5;
        project.m_Param.m_AngleY = 0.3;
        project.m_Param.m_MatchingLimitingMag = 15.0;
    }
    void TearDown() override
    {
        // The solver is held beyond any one CMatching object, so it has to be destroyed
        // explicitly. g_fake is cleared as well, so that no later test reaches an old fake.
        CMatching::Destroy();
        CMatching::SetLocatorFactory(nullptr);
        g_fake = nullptr;
    }

    // A small float image (the step converts it to 16 bits).
    void UseFake(int width = 64, int height = 48)
    {
        // Create asks the factory for the solver, so the factory has to be in place first. Each
        // call makes a new fake with no stars, no records and Fail::None, so a test changes g_fake
        // only after this.
        CMatching::SetLocatorFactory(&MakeFake);
        image = COmbImage(-32, width, height, 1, 1.0, 0.0, 1, nullptr, nullptr);
        ASSERT_EQ(CMatching(project).Create(&image, &notify), 1);
        ASSERT_NE(g_fake, nullptr);
    }

    std::string Folder(const char* name) const { return std::string(project.GetPathName()) + "/" + name; }

    int DoTextList(const std::string& content, const char* name = "stars.txt")
    {
        const std::string list = dir.file(name);
        // The unnamed stream closes at the end of this statement, so the list is complete on disk
        // before Do opens it.
        std::ofstream(list) << content;
        return CMatching(project).Do(CMatching::kCatalogueText, list.c_str(), nullptr, &notify, 0, 0);
    }

    TempDir dir;
    CZelFile project;
    COmbImage image;
    NotifyWindow notify;
    CRecordingWindow mainWindow;
    // Declared after mainWindow because its initializer takes that window's handle.
    CScopedMainWindow scopedMain{mainWindow.GetSafeHwnd()};
};

TEST_F(MatchingTest, SolvesASyntheticFieldFromATextStarList)
{
    // 512 x 384 pixels of 2", up at 40 degrees, centre guessed 20" off.
    const double ra0 = 150.75;
    const double dec0 = 12.4;
    // 1800 pixels per degree make 3600 / 1800 = 2" per pixel, and the width covers 512 / 1800 =
    // 0.284 degrees.
    const auto truth = fixtures::TanProjection::Make(ra0, dec0, 512, 384, 1800.0, 40.0, false);
    fixtures::FieldOptions options;
    options.seed = 21;
    const fixtures::SyntheticField field = fixtures::MakeField(truth, options);
    image = COmbImage(-32, 512, 384, 1, 1.0, 0.0, 1, nullptr, nullptr);
    for (int y = 0; y < 384; ++y) {
        for (int x = 0; x < 512; ++x) {
            // The field holds scaled values row by row; bscale and bzero turn them back into
            // brightness for the float image.
            image.SetPixelGrayRaw(x, y, static_cast<float>(field.pixels[y * 512 + x] * field.bscale + field.bzero), 0);
        }
    }
    std::string list;
    for (std::size_t i = 0; i < field.catalog.size(); ++i) {
        const fixtures::SkyStar& s = field.catalog[i];
        int sign = 0;
        int h = 0;
        int m = 0;
        double sec = 0.0;
        // Right ascension is in degrees and the list wants hours: 150.75 / 15 = 10.05 h, or 10 03
        // 00.
        HourTo60(s.ra / 15.0, &sign, &h, &m, &sec);
        int dsign = 0;
        int d = 0;
        int dm = 0;
        double dsec = 0.0;
        DegTo60(s.dec, &dsign, &d, &dm, &dsec);
        // The name fills 14 characters (4 + 6 digits + 4 blanks), so the coordinates begin where
        // the reader expects them. The sign is printed apart from the degrees, since a declination
        // such as -0.5 has 0 whole degrees and would lose it.
        list += clocale_io::Format("STAR%06d    %02d %02d %07.4f %s%02d %02d %06.3f %5.2f\n", static_cast<int>(i), h, m,
                                   sec, dsign < 0 ? "-" : "", d, dm, dsec, s.mag);
    }
    project.m_Param.m_CenterRA = ra0 + 20.0 / 3600.0;
    project.m_Param.m_CenterDecl = dec0;
    // The field is guessed 10 percent too large, 0.313 degrees for 0.284, so the solver has to
    // correct the size as well as the centre.
    project.m_Param.m_AngleX = 512 / 1800.0 * 1.1;
    project.m_Param.m_AngleY = 384 / 1800.0 * 1.1;
    project.m_Param.m_CatalogueName = "USNO-SA2.0";

    CMatching step(project);
    ASSERT_EQ(step.Create(&image, &notify), 1);
    // The copy's rows went out as progress to the notify window: start,
    // each percentage once, end.
    std::vector<LPARAM> percents;
    bool started = false;
    bool ended = false;
    for (const auto& msg : notify.recorder.Messages()) {
        if (msg.message != UM_MAIN_PROGRESS) {
            continue;
        }
        // A new start empties the list, so only the percentages after the last start are checked;
        // those before the first are ignored.
        if (msg.wParam == PROGRESS_START) {
            started = true;
            percents.clear();
        } else if (started && msg.wParam == PROGRESS_PERCENT) {
            percents.push_back(msg.lParam);
        } else if (started && msg.wParam == PROGRESS_END) {
            ended = true;
        }
    }
    EXPECT_TRUE(ended);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 0);  // (row x 100 + 100) / 384 for row 0
    // The last row gives (383 x 100 + 100) / 384 = 100.
    EXPECT_EQ(percents.back(), 100);
    // With 384 rows the percentage grows by less than one per row, so no value is skipped, and a
    // repeated one would show up here as a step of 0.
    for (std::size_t i = 1; i < percents.size(); ++i) {
        EXPECT_EQ(percents[i], percents[i - 1] + 1);
    }
    // The real solver needs the image's stars before it can match. Tests with the fake go straight
    // to Do, because its match uses none.
    ASSERT_EQ(step.StarDetection(nullptr, &notify), 1);
    CScopedMessageBoxAnswer answer(IDCANCEL);
    const std::string path = dir.file("stars.txt");
    std::ofstream(path) << list;
    ASSERT_EQ(step.Do(CMatching::kCatalogueText, path.c_str(), nullptr, &notify, 0, 1), 1);
    EXPECT_EQ(answer.Count(), 0);
    for (UINT msg : {WM_USER + 34, WM_USER + 35, WM_USER + 36}) {
        EXPECT_GT(notify.recorder.Count(msg), 0) << msg;
    }

    const CZelParam& p = project.m_Param;
    double ra = 0.0;
    double dec = 0.0;
    truth.PixelToSky(256.0, 192.0, &ra, &dec);
    // A difference in right ascension shrinks with the cosine of the declination, so it is scaled
    // to true arc before comparing. The 0.5" allowed is a quarter of a pixel.
    EXPECT_NEAR((p.m_CenterRA - ra) * std::cos(dec * kRad) * 3600.0, 0.0, 0.5);
    EXPECT_NEAR((p.m_CenterDecl - dec) * 3600.0, 0.0, 0.5);
    EXPECT_NEAR(p.m_PixelResX, 2.0, 0.01);
    EXPECT_EQ(p.m_PixelResX, p.m_PixelResY);
    // Half a percent is far tighter than the 10 percent error of the guess, so this passes only if
    // the step rewrote the angle.
    EXPECT_NEAR(p.m_AngleX, 512 / 1800.0, 512 / 1800.0 * 0.005);
    EXPECT_NEAR(p.m_AngleY, 384 / 1800.0, 384 / 1800.0 * 0.005);
    EXPECT_NEAR(p.m_PositionAngleOfUp, 40.0, 0.05);
    EXPECT_GE(p.m_AstrometricErrorRa, 0.0);
    EXPECT_LT(p.m_AstrometricErrorRa, 0.3);
    // A text list names no catalogue: the project keeps the name it had,
    // whatever an earlier matching in this process read.
    EXPECT_STREQ(p.m_CatalogueName, "USNO-SA2.0");

    // matching_res.txt: one line per paired star, columns in place.
    const std::vector<std::string> lines = Lines(Folder("matching_res.txt"));
    EXPECT_EQ(static_cast<int>(lines.size()), p.m_ComparisonStar);
    EXPECT_GT(p.m_ComparisonStar, 30);
    for (const std::string& line : lines) {
        ASSERT_EQ(line.size(), 66u) << line;
        // Fixed columns: x ends at 51, y at 59 and the star's size at 65. Each substr also takes
        // in leading blanks, which atof skips.
        const double x = std::atof(line.substr(45, 7).c_str());
        const double y = std::atof(line.substr(53, 7).c_str());
        EXPECT_GT(x, 0.0);
        EXPECT_LT(x, 512.0);
        EXPECT_GT(y, 0.0);
        EXPECT_LT(y, 384.0);
        EXPECT_GT(std::atof(line.substr(62, 4).c_str()), 1.0);
    }

    // matching_info.txt restores the solution in a fresh solver.
    Vandor2ImageLocator restored;
    restored.deserializeSolution(ReadAll(Folder("matching_info.txt")).c_str());
    EXPECT_NEAR(restored.getCenterRA(), p.m_CenterRA, 1e-9);
    EXPECT_NEAR(restored.getCenterDecl(), p.m_CenterDecl, 1e-9);
    // The log went to the project's Temp folder.
    EXPECT_TRUE(std::filesystem::exists(Folder("Temp/Matching.log")));
}

TEST_F(MatchingTest, TextListIsReadFieldByField)
{
    UseFake();
    const char* list =
        "0123456789ABCD12 30 15.5 +45 10 30.0 12.0\n"   // north with '+'
        "0123456789ABCD01 02 03.0 -05 30 00.0 14.9\n"   // south
        "0123456789ABCD23 59 59.9 07 15 00.0 15.0\n"    // no sign: north; at the limit
        "0123456789ABCD00 00 00.0 -00 30 00.0 10.0\n"   // south below one degree
        "0123456789ABCD06 00 00.0 +10 00 00.0 15.1\n"   // fainter than the limit
        "0123456789ABCD06 00 00.0 +10 00\n"             // cut short
        "short line\n"
        "0123456789ABCD18 00 00.0 +89 59 59.0 9.5";    // no line end
    CScopedMessageBoxAnswer answer(IDCANCEL);
    DoTextList(list);
    struct Expect {
        double ra;
        double dec;
        double mag;
    };
    // Five of the eight lines survive: the limit of 15.0 is inclusive, 15.1 is dropped, and so are
    // the two incomplete lines. For the first, 12h 30m 15.5s is 12.504306 h, times 15 gives
    // 187.564583 degrees. The fourth shows that the sign is taken from the text, as -00 would read
    // as plain 0.
    const Expect expected[] = {
        {(12 + 30 / 60.0 + 15.5 / 3600.0) * 15.0, 45 + 10 / 60.0 + 30.0 / 3600.0, 12.0},
        {(1 + 2 / 60.0 + 3.0 / 3600.0) * 15.0, -5.5, 14.9},
        {(23 + 59 / 60.0 + 59.9 / 3600.0) * 15.0, 7.25, 15.0},
        {0.0, -0.5, 10.0},
        {270.0, 89 + 59 / 60.0 + 59.0 / 3600.0, 9.5},
    };
    // Stops the test on a wrong count, so the loop below cannot index past the end.
    ASSERT_EQ(g_fake->stars.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_NEAR(g_fake->stars[i].ra, expected[i].ra, 1e-9) << i;
        EXPECT_NEAR(g_fake->stars[i].dec, expected[i].dec, 1e-9) << i;
        EXPECT_NEAR(g_fake->stars[i].mag, expected[i].mag, 1e-9) << i;
    }
}

TEST_F(MatchingTest, ResultLinesCarrySexagesimalRoundingAndMarkResiduals)
{
    UseFake();
    // Builds a pair from a catalogue position and residuals in arc seconds. The declination is set
    // first, because the right ascension residual is true arc and is divided by the cosine of the
    // declination midway between the measured and catalogue places. The step has to undo the same
    // sum to print the catalogue position.
    auto record = [](double raCat, double decCat, double raResArc, double decResArc) {
        Vandor2PairingStarData r;
        r.decResidual = decResArc / 3600.0;
        r.dec = decCat + r.decResidual;
        r.raResidual = raResArc / 3600.0;
        r.ra = raCat + r.raResidual / std::cos((r.dec - r.decResidual / 2.0) * kRad);
        r.x = 123.456;
        r.y = 7.891;
        r.catalogMagnitude = 12.34;
        r.measuredMagnitude = 12.0;
        r.area = 50;
        return r;
    };
    // Rounded to hundredths, 59.996 s becomes 60.00 and has to carry through minutes and hours to
    // 12 00 00.00; below, 59.96" carries to -06 00 00.0 in the same way.
    const double ra1 = (11 + 59 / 60.0 + 59.996 / 3600.0) * 15.0;
    const double dec1 = -(5 + 59 / 60.0 + 59.96 / 3600.0);
    g_fake->records = {
        record(ra1, dec1, 0.3, -0.05),
        record((23 + 59 / 60.0 + 59.999 / 3600.0) * 15.0, 30 + 59 / 60.0 + 59.97 / 3600.0, -0.049, 0.0),
        record(15.0 * (5 + 6 / 60.0 + 7.25 / 3600.0), 0.0, -1.25, 12.5),
    };
    g_fake->records[2].area = 0;
    g_fake->records[2].measuredMagnitude = 30.0;  // difference beyond its field
    CScopedMessageBoxAnswer answer(IDCANCEL);
    ASSERT_EQ(DoTextList(""), 1);
    const std::vector<std::string> lines = Lines(Folder("matching_res.txt"));
    ASSERT_EQ(lines.size(), 3u);
    // The magnitude column is catalogue minus measured, 12.34 - 12.0 = 0.34. Residuals print as a
    // size followed by their sign. The last column is the diameter of a circle with the star's
    // area: 2 x sqrt(50 / pi) = 7.98.
    EXPECT_EQ(lines[0], "12 00 00.00  -06 00 00.0   0.3   0.3+  0.1-   123.46    7.89   8.0");
    // The carry passes 24 hours and wraps to 00, and a residual of -0.049 rounds to 0.0 and gets
    // no sign.
    EXPECT_EQ(lines[1], "00 00 00.00  +31 00 00.0   0.3   0.0   0.0    123.46    7.89   8.0");
    // The difference 12.34 - 30.0 = -17.66 is held at -9.9 so that the columns stay in place.
    EXPECT_EQ(lines[2], "05 06 07.25  +00 00 00.0  -9.9   1.2- 12.5+   123.46    7.89   0.0");
    EXPECT_EQ(project.m_Param.m_ComparisonStar, 3);
    // The project takes the solver's answers.
    EXPECT_EQ(project.m_Param.m_PositionAngleOfUp, 123.0);
    // The fake's scale of 1800 pixels per degree gives 3600 / 1800 = 2" per pixel.
    EXPECT_EQ(project.m_Param.m_PixelResX, 2.0);
    EXPECT_DOUBLE_EQ(project.m_Param.m_AngleX, 64 / 1800.0);
    EXPECT_DOUBLE_EQ(project.m_Param.m_AngleY, 48 / 1800.0);
    EXPECT_EQ(project.m_Param.m_AstrometricErrorDc, 0.34);
}

TEST_F(MatchingTest, LongSolutionIsWrittenWhole)
{
    UseFake();
    g_fake->solution = std::string(3000, 'S');
    CScopedMessageBoxAnswer answer(IDCANCEL);
    ASSERT_EQ(DoTextList(""), 1);
    // The first buffer of 2048 is too small for 3000 characters, so the step asks again with 3000
    // + 1 for the closing zero.
    EXPECT_EQ(g_fake->sizes, (std::vector<int>{2048, 3001}));
    EXPECT_EQ(ReadAll(Folder("matching_info.txt")), g_fake->solution);
}

TEST_F(MatchingTest, FailuresShowTheirMessageAndChangeNothing)
{
    struct Case {
        FakeLocator::Fail fail;
        const char* message;
    };
    const Case cases[] = {
        {FakeLocator::Fail::Examination, "画像マッチングが失敗しました。中心座標と視野角、極限等級、除外する輝星を変更して、再実行してください。"},
        {FakeLocator::Fail::StopInMatch, "画像マッチング処理を中断しました。"},
    };
    for (const Case& c : cases) {
        // A fresh fake for each case, made before the failure is chosen and before the parameters
        // are saved, so the comparison covers Do alone.
        UseFake();
        g_fake->fail = c.fail;
        const CZelParam before = project.m_Param;
        CScopedMessageBoxAnswer answer(IDCANCEL);
        EXPECT_EQ(DoTextList("0123456789ABCD12 30 15.5 +45 10 30.0 12.0\n"), 0);
        ASSERT_EQ(answer.Count(), 1);
        EXPECT_EQ(answer.Last().text, c.message);
        EXPECT_EQ(project.m_Param.m_CenterRA, before.m_CenterRA);
        EXPECT_EQ(project.m_Param.m_PositionAngleOfUp, before.m_PositionAngleOfUp);
        EXPECT_EQ(project.m_Param.m_ComparisonStar, before.m_ComparisonStar);
        EXPECT_FALSE(std::filesystem::exists(Folder("matching_info.txt")));
        EXPECT_FALSE(std::filesystem::exists(Folder("matching_res.txt")));
    }
}

TEST_F(MatchingTest, StopDuringStarDetectionReturnsZeroSilently)
{
    UseFake();
    g_fake->fail = FakeLocator::Fail::StopInDetection;
    CScopedMessageBoxAnswer answer(IDCANCEL);
    EXPECT_EQ(CMatching(project).StarDetection(nullptr, &notify), 0);
    EXPECT_EQ(answer.Count(), 0);
}

TEST_F(MatchingTest, MissingInputsFailWithoutHarm)
{
    // Cancel also refuses the USNO reader's request for its disc.
    CScopedMessageBoxAnswer answer(IDCANCEL);
    // No solver, no image.
    EXPECT_EQ(CMatching(project).StarDetection(nullptr, &notify), 0);
    // Without a solver the result is 0, whatever the path says. This relies on the previous test's
    // TearDown having destroyed its solver.
    EXPECT_EQ(CMatching(project).Do(CMatching::kCatalogueText, "x", nullptr, &notify, 0, 0), 0);
    COmbImage empty;
    EXPECT_EQ(CMatching(project).Create(&empty, &notify), 0);
    EXPECT_EQ(CMatching(project).Create(nullptr, &notify), 0);
    EXPECT_EQ(answer.Count(), 0);

    UseFake();
    // A star list that cannot be opened: 0 without a message.
    EXPECT_EQ(CMatching(project).Do(CMatching::kCatalogueText, dir.file("none.txt").c_str(), nullptr, &notify, 0, 0),
              0);
    EXPECT_EQ(answer.Count(), 0);
    // A catalogue folder without stars.
    EXPECT_EQ(CMatching(project).Do(CMatching::kCatalogueGscAct, dir.path().c_str(), nullptr, &notify, 1, 0), 0);
    EXPECT_EQ(CMatching(project).Do(CMatching::kCatalogueUsno, dir.path().c_str(), nullptr, &notify, 1, 0), 0);
    // Counts only this text, because the USNO reader may also ask for its disc and so the total
    // number of boxes is not fixed.
    int noStars = 0;
    for (const MessageBoxRequest& r : answer.Asked()) {
        noStars += r.text == "恒星データが読み込めません。" ? 1 : 0;
    }
    EXPECT_EQ(noStars, 2);
    EXPECT_EQ(answer.Last().text, "恒星データが読み込めません。");
}

TEST_F(MatchingTest, UnwritableResultListLeavesComparisonStarUnset)
{
    UseFake();
    // A directory of that name keeps the list from being created as a file.
    std::filesystem::create_directory(Folder("matching_res.txt"));
    CScopedMessageBoxAnswer answer(IDCANCEL);
    EXPECT_EQ(DoTextList(""), 1);
    // Do still succeeds, and -1 cannot be mistaken for a number of pairs.
    EXPECT_EQ(project.m_Param.m_ComparisonStar, -1);
}

TEST_F(MatchingTest, LinksPlantedInTheProjectFolderAreReplacedAndTheirTargetsKept)
{
    UseFake();
    g_fake->solution = "SOLUTION";
    const std::string outside = dir.file("outside.txt");
    std::ofstream(outside) << "the link's target\n";
    for (const char* name : {"matching_info.txt", "matching_res.txt"}) {
        // This overload throws if the link cannot be made, so the test fails where the system does
        // not allow links.
        std::filesystem::create_symlink(outside, Folder(name));
    }
    CScopedMessageBoxAnswer answer(IDCANCEL);
    ASSERT_EQ(DoTextList(""), 1);
    // Writing through either link would have changed this file.
    EXPECT_EQ(ReadAll(outside), "the link's target\n");
    EXPECT_EQ(ReadAll(Folder("matching_info.txt")), "SOLUTION");
    for (const char* name : {"matching_info.txt", "matching_res.txt"}) {
        // symlink_status looks at the entry itself; following the link would report the target and
        // pass even if the link were still there.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(Folder(name)))) << name;
    }
}

TEST_F(MatchingTest, UsnoStarsGoToTheSolverAndTheDebugFileInTemp)
{
    UseFake();
    std::vector<fixtures::UsnoStar> stars = {
        {12.6, -7.2, fixtures::UsnoMagWord(130, 120)},
        {12.3, -7.4, fixtures::UsnoMagWord(140, 135)},
        {12.55, -7.0, fixtures::UsnoMagWord(170, 160)},  // fainter than the limit
    };
    // The field reaches into the zone south of the stars' zone.
    fixtures::WriteUsnoZone(dir.path().string(), fixtures::UsnoZone(-7.2), stars);
    // The southern zone exists but adds no stars, so the count below depends on the first zone
    // alone.
    fixtures::WriteUsnoZone(dir.path().string(), fixtures::UsnoZone(-7.9), {});
    CScopedMessageBoxAnswer answer(IDCANCEL);
    // If Do fails, the text of the last message box is printed with the assertion to show the
    // reason.
    ASSERT_EQ(CMatching(project).Do(CMatching::kCatalogueUsno, dir.path().c_str(), nullptr, &notify, 1, 0), 1)
        << (answer.Count() ? answer.Last().text : std::string());
    ASSERT_EQ(g_fake->stars.size(), 2u);
    const std::vector<std::string> lines = Lines(Folder("Temp/usnoa20.dat"));
    ASSERT_EQ(lines.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Formats what the solver received and compares it with the file, so values and order must
        // both agree. Lines removed the line end, so it is added back.
        EXPECT_EQ(lines[i] + "\n", clocale_io::Format("%f %f %.2f\n", g_fake->stars[i].ra, g_fake->stars[i].dec,
                                                      g_fake->stars[i].mag));
    }
    // Unlike a text list, a catalogue read leaves a name in the project.
    EXPECT_FALSE(std::string(project.m_Param.m_CatalogueName).empty());
}

}  // namespace
