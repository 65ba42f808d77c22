// The whole search chain on a synthetic field, run through the step classes
// in the order and with the calls of the search wizard's processing chain:
// matching, position adjust, sky adjust, mask pattern, first search, second
// search, astrometry. Every step's files and values are checked against the
// generator's truth.
#include "CAstrometry.h"
#include "CFirstSearch.h"
#include "CMaskPattern.h"
#include "CMatching.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CPositionAdjust.h"
#include "CSecondSearch.h"
#include "CSkyAdjust.h"
#include "CWnd.h"
#include "CZelFile.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "SearchFieldGenerator.h"
#include "ZelTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kRad = 3.14159265358979323846 / 180.0;
const char kId[] = "SYN";
const char kObsCode[] = "D35";
const char kBand = 'V';

// A framework window over a recording window: the processing page, which
// receives the plate solver's progress.
class RecordingFrame : public CWnd {
public:
    RecordingFrame() { m_hWnd = recorder.GetSafeHwnd(); }
    ~RecordingFrame() override { m_hWnd = nullptr; }
    CRecordingWindow recorder;
};

// The field: 320 x 256 pixels of 2" with up at 25 degrees, six images ten
// minutes apart, and two bodies moving about 18 and 16 pixels over the
// series. The second search takes the clipped median of the images, which
// any motion that keeps half of the images on the body scores about as
// high as the true one; on this field it settles within a few tenths of a
// pixel of the true motion, on others it can end a pixel or more off, and
// the tolerances below would not hold there.
fixtures::SearchFieldOptions FieldOptions()
{
    fixtures::SearchFieldOptions o;
    o.seed = 21;
    o.images = 6;
    o.bodies = {
        {90.0, 80.0, 40.0, -15.0, 13.6},
        {210.0, 170.0, -25.0, 30.0, 14.0},
    };
    return o;
}

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        out.push_back(line);
    }
    return out;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Mean and deviation of plane 0 over a rectangle.
void Statistics(const COmbImage& image, const CRect& r, double* mean, double* deviation)
{
    double s = 0.0;
    double s2 = 0.0;
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            const double v = image.GetPixelGrayRaw(x, y, 0);
            s += v;
            s2 += v * v;
            ++n;
        }
    }
    *mean = s / n;
    *deviation = std::sqrt(std::max(0.0, s2 / n - *mean * *mean));
}

// One way through the second search and the astrometry report: sub-pixel
// objects measured at the first and last image, or whole-pixel objects
// measured an arc apart about the middle of the series with a time
// correction.
struct ChainCase {
    const char* name;
    int highPrec;
    double correctSec;
    double positionTolerance;  // result_pos.txt, pixels
};

class SearchChainEndToEndTest : public ZelTest, public ::testing::WithParamInterface<ChainCase> {
protected:
    void SetUp() override
    {
        ZelTest::SetUp();
        field = fixtures::MakeSearchField(FieldOptions());
        gscPath = Path("gsc");
        fs::create_directories(gscPath);
        fixtures::WriteSearchCatalog(field, gscPath);
        projectPath = fixtures::WriteSearchProject(field, dir.path().string(), kId);
        ASSERT_FALSE(projectPath.empty());
        ASSERT_EQ(project.Open(projectPath.c_str()), 1);
        mainWindow.SetHandler([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == UM_MAIN_ADD_LOG) {
                logs.push_back(std::string(reinterpret_cast<const char*>(wParam)) + " " +
                               reinterpret_cast<const char*>(lParam));
            }
            return 0;
        });
        mainFrame.m_hWnd = mainWindow.GetSafeHwnd();
    }
    void TearDown() override
    {
        mainFrame.m_hWnd = nullptr;
        CMatching::Destroy();
        ZelTest::TearDown();
    }

    std::string ProjectFile(const std::string& name) const { return std::string(project.GetPathName()) + "/" + name; }

    // A project image read as the image documents of the step pages read it.
    std::unique_ptr<COmbImage> OpenProjectImage(int n)
    {
        const CString path = ZelJoinPath(project.GetImagePathName(), project.m_Image[n].m_FileName);
        auto image = std::make_unique<COmbImage>();
        CReadParam param;
        param.SetFileTypeDefaulted(path);
        int autoLevel = 0;
        if (!COmbImageIO::ReadFile(image.get(), path, &param, -32, &autoLevel)) {
            return nullptr;
        }
        return image;
    }

    // --- The steps of the processing chain -----------------------------------------

    int DoMatchingStep()
    {
        std::unique_ptr<COmbImage> image = OpenProjectImage(0);
        if (!image) {
            return 0;
        }
        CMatching matching(project);
        const int ok = matching.Create(image.get(), &mainFrame) && matching.StarDetection(nullptr, &page) &&
                       matching.Do(CMatching::kCatalogueGscAct, gscPath.c_str(), nullptr, &page, 0, 0);
        image.reset();
        CMatching::Destroy();
        if (ok) {
            project.m_Param.m_bMatching = 1;
            project.Update(1);
        }
        return ok;
    }

    int DoPositionAdjustStep()
    {
        const int ok = CPositionAdjust(project).Do(nullptr, &mainFrame);
        if (ok) {
            project.m_Param.m_bPositionAdjust = 1;
            project.Update(1);
        }
        return ok;
    }

    int DoSkyAdjustStep()
    {
        const int ok = CSkyAdjust(project).Do(nullptr, &mainFrame);
        if (ok) {
            project.m_Param.m_bSkyAdjust = 1;
            project.Update(1);
        }
        return ok;
    }

    int DoMaskPatternStep()
    {
        fs::create_directories(project.GetTempPathName().str());
        fs::create_directories(project.GetMaskPathName().str());
        project.RemoveAllImage();
        if (!project.ReadAllImage(nullptr)) {
            return 0;
        }
        CZelParam& p = project.m_Param;
        CMaskPattern step(project);
        if (p.m_bMaskMedianSkyFlat && p.m_bMaskEachSkyFlat && !step.SkyFlatAllImage(nullptr)) {
            return 0;
        }
        p.m_MaskValue = project.CalcMaskValue(5.0);
        COmbImage* medianOut = nullptr;
        if (!step.MakeMedianImage(&medianOut, nullptr)) {
            return 0;
        }
        std::unique_ptr<COmbImage> median(medianOut);
        COmbImage* maskOut = nullptr;
        const int skyFlat = p.m_bMaskMedianSkyFlat && !p.m_bMaskEachSkyFlat ? 1 : 0;
        if (!step.MakeMaskPattern(median.get(), p.m_MaskValue, skyFlat, &maskOut, nullptr)) {
            return 0;
        }
        std::unique_ptr<COmbImage> mask(maskOut);
        const int ok = step.Do(median.get(), mask.get(), nullptr, &mainFrame);
        median.reset();
        mask.reset();
        project.RemoveAllImage();
        if (ok) {
            p.m_bMaskPattern = 1;
            project.Update(1);
        }
        return ok;
    }

    int DoFirstSearchStep()
    {
        if (!project.m_Param.m_FirstSearch.m_bReadPartImage && !project.IsMaskImageReaded() &&
            !project.ReadAllMaskImage(nullptr)) {
            return 0;
        }
        project.Update(1);
        const int ok = CFirstSearch(project).Do(nullptr, &mainFrame, 0);
        if (ok) {
            for (int i = 0; i < project.m_FirstResult.GetSize(); ++i) {
                project.m_FirstResult[i].m_Number = i + 1;
            }
            if (project.m_FirstResult.GetSize() > 0) {
                project.m_Param.m_bFirstSearch = 1;
                project.Update(1);
            }
        }
        project.WriteResult();
        return ok && project.m_FirstResult.GetSize() > 0;
    }

    int DoSecondSearchStep()
    {
        if (!project.m_Param.m_FirstSearch.m_bReadPartImage && !project.IsMaskImageReaded() &&
            !project.ReadAllMaskImage(nullptr)) {
            return 0;
        }
        const int ok = CSecondSearch(project).Do(nullptr, &mainFrame);
        const std::string temp = project.GetTempPathName().str();
        const std::string id = project.m_Param.m_ID.str();
        for (int i = 0; i < project.m_SecondResult.GetSize(); ++i) {
            char oldName[64];
            char newName[64];
            std::snprintf(oldName, sizeof oldName, "~%s-%03d.fts", id.c_str(), project.m_SecondResult[i].m_Number);
            std::snprintf(newName, sizeof newName, "%s-%03d.fts", id.c_str(), i + 1);
            std::error_code ec;
            fs::remove(fs::path(temp) / newName, ec);
            fs::rename(fs::path(temp) / oldName, fs::path(temp) / newName, ec);
            project.m_SecondResult[i].m_Number = i + 1;
        }
        project.WriteResultPos();
        if (ok) {
            project.m_Param.m_bSecondSearch = 1;
            project.Update(1);
        }
        project.WriteResult();
        return ok && project.m_SecondResult.GetSize() > 0;
    }

    int DoAstrometryStep()
    {
        if (!project.ReadResult() || project.m_SecondResult.GetSize() == 0) {
            return 0;
        }
        const int ok = CAstrometry(project).Do(kObsCode, kBand, 1, nullptr, &mainFrame);
        if (ok) {
            project.m_Param.m_bAstrometry = 1;
            project.Update(1);
        }
        return ok;
    }

    // --- Values the wizard's pages put into the project ------------------------------

    void MatchingPage()
    {
        // The user's guess: the field centre 30" off, the field 10 % larger.
        CZelParam& p = project.m_Param;
        p.m_CenterRA = field.options.ra0 + 30.0 / 3600.0 / std::cos(field.options.dec0 * kRad);
        p.m_CenterDecl = field.options.dec0 - 10.0 / 3600.0;
        p.m_AngleX = field.options.width / field.options.scale * 1.1;
        p.m_AngleY = field.options.height / field.options.scale * 1.1;
        p.m_MatchingLimitingMag = 15.0;
        if (p.m_MaxResidual <= 0.0) {
            p.m_MaxResidual = 2.0;
        }
    }

    // The reference star proposed on the first image from the matching
    // results, as the position page offers it.
    int PositionAdjustPage()
    {
        std::unique_ptr<COmbImage> image = OpenProjectImage(0);
        project.m_Param.m_SearchPixel = 15;
        if (!image || !CPositionAdjust(project).AutoSelect(image.get())) {
            return 0;
        }
        project.m_Param.m_StdPt = image->GetStdPt(0);
        return 1;
    }

    // The sky rectangle proposed on the first image; the threshold hint
    // from the deviation the page shows for it.
    int SkyLevelPage(double* hint)
    {
        if (!project.IsImageReaded() && !project.ReadAllImage(nullptr)) {
            return 0;
        }
        std::unique_ptr<COmbImage> image = OpenProjectImage(0);
        CRect rect;
        if (!image || !CSkyAdjust(project).AutoSelect(image.get(), &rect)) {
            return 0;
        }
        project.m_Param.m_SkyRect = rect;
        double mean = 0.0;
        double deviation = 0.0;
        Statistics(*image, rect, &mean, &deviation);
        *hint = 2.0 * deviation / std::sqrt(static_cast<double>(project.m_Image.GetSize()));
        return 1;
    }

    void FirstSearchPage(double hint)
    {
        CZelFirstSearch& fs = project.m_Param.m_FirstSearch;
        fs.m_bSearchAround = 0;
        fs.m_bReadPartImage = 0;
        if (fs.m_Step == 5) {
            fs.m_Step = project.CalcStep();
        }
        if (fs.m_Threshold == 100) {
            fs.m_Threshold = hint >= 0.0 ? static_cast<int>(hint * fs.m_SkySigma) : project.CalcThreshold(fs.m_SkySigma);
        }
        fs.m_RejectScope = project.CalcRejectScope(fs.m_Step);
        fs.m_bUseMotion = 1;
        // Motion range entered by the user (arcminutes per day), mode 0.
        fs.m_MinRa = -30.0;
        fs.m_MaxRa = 30.0;
        fs.m_MinDc = -30.0;
        fs.m_MaxDc = 30.0;
        fs.m_SearchTargetType = -1;
    }

    void SecondSearchPage()
    {
        CZelSecondSearch& ss = project.m_Param.m_SecondSearch;
        if (ss.m_Scope == 3) {
            ss.m_Scope = project.CalcScope();
        }
        if (ss.m_RejectExtent == 4.0) {
            ss.m_RejectExtent = project.CalcRejectExtent();
        }
        ss.m_bHighPrec = GetParam().highPrec;
    }

    void AstrometryPage()
    {
        CZelParam& p = project.m_Param;
        p.m_CorrectSec = GetParam().correctSec;
        if (p.m_SecondSearch.m_bHighPrec) {
            p.m_bMeasureFirstLast = 1;
        } else {
            p.m_bMeasureFirstLast = 0;
            p.m_AstrometryArc = project.CalcAstrometryArc();
        }
    }

    // --- Truth -----------------------------------------------------------------------

    // The planted body nearest to a search result in the first image, and
    // that distance in pixels.
    int NearestBody(const CZelSearchResultItem& object, double* distance)
    {
        int q = 0;
        CfSize abs;
        CZelMaskImage::ShiftXYToQuadrantf(object.m_Shift, &q, &abs);
        CfPoint p = object.m_Pos;
        project.m_Image.SearchToImagef(0, q, abs, &p);
        int best = -1;
        *distance = 1e9;
        for (int b = 0; b < static_cast<int>(field.bodies.size()); ++b) {
            double x = 0.0;
            double y = 0.0;
            field.BodyIndex(b, 0, &x, &y);
            const double d = std::hypot(p.fx - x, p.fy - y);
            if (d < *distance) {
                *distance = d;
                best = b;
            }
        }
        return best;
    }

    fixtures::SearchField field;
    std::string gscPath;
    std::string projectPath;
    CZelFile project;
    CWnd mainFrame;            // over ZelTest's main window: the log lines
    RecordingFrame page;
    std::vector<std::string> logs;  // "<tag> <text>"
};

TEST_P(SearchChainEndToEndTest, WholeChainMeasuresThePlantedBodies)
{
    const ChainCase& c = GetParam();
    CScopedMessageBoxAnswer answer(IDOK);
    const int n = project.m_Image.GetSize();
    ASSERT_EQ(n, static_cast<int>(field.frames.size()));
    // The image list holds the mid-exposure times of the headers.
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(project.m_Image[i].m_FileName.str(), field.frames[i].fileName);
        EXPECT_NEAR(project.m_Image[i].m_Jd, field.frames[i].midJd, 1e-6) << i;
    }

    // Matching: the plate solution of the first image.
    MatchingPage();
    ASSERT_EQ(DoMatchingStep(), 1) << (answer.Count() ? answer.Last().text : std::string());
    EXPECT_GT(page.recorder.Count(WM_USER + 35), 0);
    {
        const CZelParam& p = project.m_Param;
        double ra = 0.0;
        double dec = 0.0;
        field.projection.PixelToSky(field.options.width / 2.0, field.options.height / 2.0, &ra, &dec);
        EXPECT_NEAR((p.m_CenterRA - ra) * std::cos(dec * kRad) * 3600.0, 0.0, 0.5);
        EXPECT_NEAR((p.m_CenterDecl - dec) * 3600.0, 0.0, 0.5);
        EXPECT_NEAR(p.m_PositionAngleOfUp, field.options.positionAngle, 0.05);
        EXPECT_NEAR(p.m_PixelResX, 3600.0 / field.options.scale, 0.01);
        EXPECT_NEAR(p.m_PixelResY, 3600.0 / field.options.scale, 0.01);
        EXPECT_GT(p.m_ComparisonStar, 20);
        EXPECT_EQ(static_cast<int>(Lines(ProjectFile("matching_res.txt")).size()), p.m_ComparisonStar);
        EXPECT_FALSE(Lines(ProjectFile("matching_info.txt")).empty());
    }

    // Position adjust: the offsets of the images are their pointing drifts.
    ASSERT_EQ(PositionAdjustPage(), 1);
    ASSERT_EQ(DoPositionAdjustStep(), 1);
    for (int i = 0; i < n; ++i) {
        const CfPoint& p0 = project.m_Image[0].m_Position;
        const CfPoint& pi = project.m_Image[i].m_Position;
        EXPECT_NEAR(pi.fx - p0.fx, field.frames[i].driftX, 0.1) << i;
        EXPECT_NEAR(pi.fy - p0.fy, field.frames[i].driftY, 0.1) << i;
    }
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(), [](const std::string& l) { return l.rfind("ADJ", 0) == 0; }),
              0);

    // Sky adjust: every image at the median of the skies, saved.
    double hint = -1.0;
    ASSERT_EQ(SkyLevelPage(&hint), 1);
    ASSERT_EQ(DoSkyAdjustStep(), 1);
    {
        std::vector<double> skies;
        for (const fixtures::SearchFrame& f : field.frames) {
            skies.push_back(f.sky);
        }
        const double sky = Median(skies);
        EXPECT_NEAR(project.m_Param.m_SkyMedian, sky, 1.0);
        for (int i = 0; i < n; ++i) {
            std::unique_ptr<COmbImage> image = OpenProjectImage(i);
            ASSERT_TRUE(image);
            double mean = 0.0;
            double deviation = 0.0;
            Statistics(*image, project.m_Param.m_SkyRect, &mean, &deviation);
            EXPECT_NEAR(mean, sky, 1.0) << i;
        }
    }

    // Mask pattern: the fixed stars removed, the images cropped to the area
    // all of them share.
    ASSERT_EQ(DoMaskPatternStep(), 1);
    {
        double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
        for (const fixtures::SearchFrame& f : field.frames) {
            minX = std::min(minX, f.driftX);
            maxX = std::max(maxX, f.driftX);
            minY = std::min(minY, f.driftY);
            maxY = std::max(maxY, f.driftY);
        }
        const CSize size = project.m_Param.m_MaskImageSize;
        EXPECT_NEAR(size.cx, field.options.width - (maxX - minX), 1.0);
        EXPECT_NEAR(size.cy, field.options.height - (maxY - minY), 1.0);
        for (const char* name : {"Temp/median.fts", "Temp/mask.fts"}) {
            EXPECT_TRUE(fs::exists(ProjectFile(name))) << name;
        }
        ASSERT_EQ(project.m_MaskImage.GetSize(), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_TRUE(fs::exists(ProjectFile("Mask/_" + field.frames[i].fileName))) << i;
        }
    }

    // First search: candidates at both bodies, within the reach of the
    // motion grid (Step pixels over the series), and nowhere else.
    FirstSearchPage(hint);
    ASSERT_EQ(DoFirstSearchStep(), 1);
    EXPECT_TRUE(fs::exists(ProjectFile("result.txt")));
    {
        std::vector<int> found(field.bodies.size(), 0);
        for (int i = 0; i < project.m_FirstResult.GetSize(); ++i) {
            double d = 0.0;
            const int b = NearestBody(project.m_FirstResult[i], &d);
            EXPECT_LT(d, project.m_Param.m_FirstSearch.m_Step) << i;
            found[static_cast<std::size_t>(b)] += d < project.m_Param.m_FirstSearch.m_Step ? 1 : 0;
        }
        for (std::size_t b = 0; b < found.size(); ++b) {
            EXPECT_GT(found[b], 0) << b;
        }
    }

    // Second search: the two bodies and nothing else.
    SecondSearchPage();
    ASSERT_EQ(DoSecondSearchStep(), 1);
    ASSERT_EQ(project.m_SecondResult.GetSize(), 2);
    std::vector<int> bodyOf;
    for (int i = 0; i < 2; ++i) {
        double d = 0.0;
        bodyOf.push_back(NearestBody(project.m_SecondResult[i], &d));
        EXPECT_LT(d, c.positionTolerance) << i;
        char cut[32];
        std::snprintf(cut, sizeof cut, "Temp/%s-%03d.fts", kId, i + 1);
        EXPECT_TRUE(fs::exists(ProjectFile(cut))) << cut;
    }
    ASSERT_NE(bodyOf[0], bodyOf[1]);
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& l) { return l.rfind("2ND detected object:", 0) == 0; }),
              2);
    for (const auto& entry : fs::directory_iterator(ProjectFile("Temp"))) {
        EXPECT_NE(entry.path().filename().string()[0], '~') << entry.path();
    }

    // result_pos.txt: each object's position in every image.
    {
        const std::vector<std::string> lines = Lines(ProjectFile("result_pos.txt"));
        int object = -1;
        int entries = 0;
        for (const std::string& line : lines) {
            if (line.size() > 2 && line[0] == '[') {
                char expected[32];
                std::snprintf(expected, sizeof expected, "[%s-%03d]", kId, ++object + 1);
                EXPECT_EQ(line, expected);
                continue;
            }
            int image = 0;
            char name[64];
            double jd = 0.0;
            double x = 0.0;
            double y = 0.0;
            if (std::sscanf(line.c_str(), "Image%d=%63[^,], %lf, %lf, %lf", &image, name, &jd, &x, &y) != 5) {
                continue;
            }
            ASSERT_GE(object, 0);
            ASSERT_GE(image, 1);
            ASSERT_LE(image, n);
            ++entries;
            EXPECT_EQ(std::string(name), field.frames[image - 1].fileName);
            EXPECT_NEAR(jd, field.frames[image - 1].midJd, 1e-6);
            double tx = 0.0;
            double ty = 0.0;
            field.BodyIndex(bodyOf[object], image - 1, &tx, &ty);
            EXPECT_NEAR(x, tx, c.positionTolerance) << object << " " << image;
            EXPECT_NEAR(y, ty, c.positionTolerance) << object << " " << image;
        }
        EXPECT_EQ(entries, 2 * n);
    }

    // obs.txt: two lines per object, at the first and the last image, or
    // an arc apart about the middle of the series.
    ASSERT_EQ(project.m_Param.m_bMeasureFirstLast, 0);
    AstrometryPage();
    ASSERT_EQ(DoAstrometryStep(), 1);
    {
        const double first = project.m_Image[0].m_Jd;
        const double span = project.m_Image[n - 1].m_Jd - first;
        const double arc = project.m_Param.m_AstrometryArc / 1440.0;
        const double correct = c.correctSec / 86400.0;
        if (!c.highPrec) {
            // 50 minutes of series: 8 minutes of arc.
            EXPECT_EQ(project.m_Param.m_AstrometryArc, static_cast<int>(std::lround(span * 240.0)));
        }
        const std::vector<std::string> lines = Lines(ProjectFile("obs.txt"));
        ASSERT_EQ(lines.size(), 4u);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const std::string& line = lines[k];
            SCOPED_TRACE(line);
            ASSERT_EQ(line.size(), 80u);
            const int object = static_cast<int>(k / 2);
            char designation[16];
            std::snprintf(designation, sizeof designation, "%s-%03d", kId, object + 1);
            EXPECT_EQ(line.substr(0, 12), std::string(designation) + std::string(12 - std::strlen(designation), ' '));
            EXPECT_EQ(line.substr(12, 3), "  C");
            // The time, the day to 1e-5 (the project file keeps Julian
            // dates to 1e-6).
            const bool second = k % 2 == 1;
            const double jd = c.highPrec ? field.frames[second ? n - 1 : 0].midJd
                                         : first + (span + (second ? arc : -arc)) / 2.0 + correct;
            const int year = std::atoi(line.substr(15, 4).c_str());
            const int month = std::atoi(line.substr(20, 2).c_str());
            const double day = std::atof(line.substr(23, 8).c_str());
            EXPECT_EQ(year, field.options.year);
            EXPECT_EQ(month, field.options.month);
            const double dayTruth = field.options.day + (jd - fixtures::JdOfDate(year, month, field.options.day));
            EXPECT_NEAR(day, dayTruth, 0.5e-5 + 0.5e-6);
            // RA and Dec against the body's position at that time.
            const double raH = std::atoi(line.substr(32, 2).c_str()) + std::atoi(line.substr(35, 2).c_str()) / 60.0 +
                               std::atof(line.substr(38, 5).c_str()) / 3600.0;
            const double decAbs = std::atoi(line.substr(45, 2).c_str()) + std::atoi(line.substr(48, 2).c_str()) / 60.0 +
                                  std::atof(line.substr(51, 4).c_str()) / 3600.0;
            const double dec = line[44] == '-' ? -decAbs : decAbs;
            double raTruth = 0.0;
            double decTruth = 0.0;
            field.BodySky(bodyOf[object], jd, &raTruth, &decTruth);
            EXPECT_NEAR((raH * 15.0 - raTruth) * std::cos(decTruth * kRad) * 3600.0, 0.0, 1.2);
            EXPECT_NEAR((dec - decTruth) * 3600.0, 0.0, 1.2);
            EXPECT_EQ(line.substr(55, 10), std::string(10, ' '));
            EXPECT_NEAR(std::atof(line.substr(65, 4).c_str()), field.bodies[bodyOf[object]].mag, 0.3);
            EXPECT_EQ(line.substr(69, 11), std::string(" ") + kBand + "      " + kObsCode);
        }
    }

    // The project file holds every step as done.
    CZelFile reopened;
    ASSERT_EQ(reopened.Open(projectPath.c_str()), 1);
    const CZelParam& r = reopened.m_Param;
    EXPECT_EQ(r.m_bMatching + r.m_bPositionAdjust + r.m_bSkyAdjust + r.m_bMaskPattern + r.m_bFirstSearch +
                  r.m_bSecondSearch + r.m_bAstrometry,
              7);
    EXPECT_EQ(answer.Count(), 0) << answer.Last().text;
}

// The generator's calendar, on which the times of the truth rest. Values
// from astropy: Time("YYYY-MM-DDT00:00:00", scale="utc").jd.
TEST(SearchFieldGenerator, CalendarDatesGiveTheirJulianDates)
{
    const struct {
        int year;
        int month;
        int day;
        double jd;
    } cases[] = {
        {1858, 11, 17, 2400000.5}, {1999, 12, 31, 2451543.5}, {2000, 1, 1, 2451544.5},
        {2024, 2, 29, 2460369.5},  {2025, 10, 15, 2460963.5}, {2100, 3, 1, 2488128.5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fixtures::JdOfDate(c.year, c.month, c.day), c.jd) << c.year << "-" << c.month << "-" << c.day;
    }
}

const ChainCase kChainCases[] = {
    {"FirstAndLast", 1, 0.0, 0.6},
    {"ArcAboutTheMiddle", 0, 12.5, 1.0},
};

INSTANTIATE_TEST_SUITE_P(Astrometry, SearchChainEndToEndTest, ::testing::ValuesIn(kChainCases),
                         [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

}  // namespace
