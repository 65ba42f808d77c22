// The dark/flat step dialog on camera-like frames made with astropy
// (tests/tools/darkflat_fixtures.py): the written images against numpy's
// calibration, the project's times against astropy's, and the dialog's
// checks, questions and settings.
#include "CDlgZelDarkFlat.h"
#include "CDocTemplate.h"
#include "CDocument.h"
#include "CMDIChildWnd.h"
#include "CMDIFrameWnd.h"
#include "CMultiDocTemplate.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CPymDoc.h"
#include "CPymSampleDialog.h"
#include "CReadParam.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CSliderCtrl.h"
#include "CSpinButtonCtrl.h"
#include "CView.h"
#include "CWinApp.h"
#include "CZelFile.h"
#include "CZelInfo.h"
#include "DbtResource.h"
#include "DcmResource.h"
#include "Kernel.h"
#include "MainWindowDouble.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "StringTable.h"
#include "FileioMsgBox.h"
#include "ImmutableFile.h"
#include "TempDir.h"
#include "ViewMessages.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

#include "DarkFlatExpected.inc"

// FindString may return null for an id that has no string. It is turned into an empty text here
// because building a std::string from a null pointer is undefined behaviour.
std::string Text(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

// The message box texts that begin like the string's text up to its first
// format field.
bool Asked(const CScopedMessageBoxAnswer& boxes, UINT id)
{
    std::string head = Text(id);
    // Box texts arrive with their fields filled in, so just the part before the first field can be
    // compared. A string such as "Size %d of %d" gives the head "Size "; without a percent sign
    // find returns npos and substr keeps the whole text. The string needs some text ahead of its
    // first field to tell one message from another.
    head = head.substr(0, head.find('%'));
    for (const MessageBoxRequest& r : boxes.Asked()) {
        if (r.text.compare(0, head.size(), head) == 0) {
            return true;
        }
    }
    return false;
}

// Reads a file as 32-bit floats (-32, the FITS code for them) whatever its own pixel type, so the
// tests can compare and sum pixels in one form. The file type has to be set from the path before
// the read. A failed read gives null, which callers check with ASSERT_TRUE before using the image.
std::unique_ptr<COmbImage> ReadImage(const std::string& path)
{
    auto image = std::make_unique<COmbImage>();
    CReadParam param;
    param.SetFileTypeDefaulted(path.c_str());
    int autoLevel = 0;
    if (!COmbImageIO::ReadFile(image.get(), path.c_str(), &param, -32, &autoLevel)) {
        return nullptr;
    }
    return image;
}

// The members are public because the check cases further down are lambdas outside the class that
// take the fixture by reference and change its files. GoogleTest builds a new fixture for each
// test, so a test may add, remove or overwrite frames without touching another test's.
class DarkFlatDialogTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // This must come before a dialog is built: the tests read and write the dialog's settings
        // through CRegistry and expect to meet just the values of their own run. The setting is
        // made by a static call and would outlast the fixture, so TearDown puts it back.
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        SetAppName("Varkolin");
        fs::create_directories(Lights());
        fs::create_directories(Calibration());
        const fs::path fixtures = fs::path(VK_FIXTURES_DIR) / "darkflat";
        for (const DarkFlatFrame& f : kDarkFlatFrames) {
            // Each test works on copies, so the fixture frames stay as they were. The folders are
            // created first because copy_file makes no parent directories and throws when it
            // cannot copy.
            fs::copy_file(fixtures / f.file, fs::path(Lights()) / f.file);
        }
        for (const char* name : {"dark.fits", "flat.fits", "flatdark.fits"}) {
            fs::copy_file(fixtures / name, fs::path(Calibration()) / name);
        }
        projectPath = std::string(CZelFile::MakeProjectFolder(dir.file("root").c_str(), "DF1"));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // project that was not created.
        ASSERT_FALSE(projectPath.empty());
        ASSERT_EQ(project.New(projectPath.c_str(), "DF1", "dark and flat"), 1);
        info.m_ImageDir = Lights().c_str();
    }
    void TearDown() override { CRegistry::SetConfigFolder(""); }

    std::string Lights() const { return dir.file("raw/lights"); }
    std::string Calibration() const { return dir.file("raw/cal"); }
    std::string Cal(const char* name) const { return Calibration() + "/" + name; }
    // The folder is asked from the project each time, so it has a meaning only after project.New
    // has succeeded in SetUp.
    std::string ImageFolder() const { return std::string(project.GetImagePathName()); }

    // Opens the dialog, lets setup fill it, presses Execute once, then
    // Close while it stays open. The result of DoModal.
    int Run(const std::function<void(CDlgZelDarkFlat&)>& setup)
    {
        CDlgZelDarkFlat dialog(&info, &project, &main);
        int round = 0;
        // The handler is called each time a dialog waits for a button, and its return value is the
        // button pressed. In round 0 it fills the dialog and returns IDOK. If the dialog refuses
        // and stays open, round 1 returns IDCANCEL. DoModal therefore gives IDOK for a run that
        // went through and IDCANCEL for one that was refused, and the tests rely on that
        // difference.
        CScopedDialogAnswer answer([&](CDialog& d) {
            // The template is compared before the cast below, which is valid for the dark/flat
            // dialog alone. Another dialog opened during the run is cancelled and does not use up
            // the round in which Execute is pressed.
            if (d.GetTemplateId() != IDD_ZEL_DARK_FLAT) {
                return IDCANCEL;
            }
            if (round++ > 0) {
                return IDCANCEL;
            }
            auto& df = static_cast<CDlgZelDarkFlat&>(d);
            if (setup) {
                setup(df);
            }
            return IDOK;
        });
        return dialog.DoModal();
    }

    // The four light frames, a dark and a flat (and the flat's dark).
    static void Standard(CDlgZelDarkFlat& df, const std::string& lights, const std::string& dark,
                         const std::string& flat, const std::string& flatDark)
    {
        df.m_lstTarget.AddFolder(lights.c_str());
        df.m_lstTarget.SortByDateHeader();
        if (!dark.empty()) {
            df.m_cmbDark.AddFile(dark.c_str());
        }
        if (!flat.empty()) {
            df.m_cmbFlat.AddFile(flat.c_str());
        }
        // The flat's dark needs both the file and its check mark. An empty path leaves the mark as
        // the dialog set it, so a caller can pass "" for each of the three calibration files it
        // does without.
        if (!flatDark.empty()) {
            df.m_cmbDarkOfFlat.AddFile(flatDark.c_str());
            df.m_bDarkOfFlat = 1;
        }
        // The order matters: UpdateData(FALSE) carries the members into the controls, and
        // UpdateStatus then works on controls that agree with them. Without the transfer, the next
        // read of the controls would replace m_bDarkOfFlat with the old state of the check box.
        df.UpdateData(FALSE);
        df.UpdateStatus();
    }

    TempDir dir;
    MainWindowDouble main;
    CZelInfo info;
    CZelFile project;
    std::string projectPath;
};

// --- The calibration against numpy and astropy ------------------------------------

struct CalibrationCase {
    const char* name;
    bool flatDark;
    int binning;  // 1 off, else the factor
    const int (*expected)[kDarkFlatW * kDarkFlatH];
};

class DarkFlatCalibrationTest : public DarkFlatDialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(DarkFlatCalibrationTest, WrittenImagesAndTimesMatchNumpyAndAstropy)
{
    const bool caseB = GetParam() == 1;
    CScopedMessageBoxAnswer boxes(IDYES);
    const int result = Run([&](CDlgZelDarkFlat& df) {
        Standard(df, Lights(), Cal("dark.fits"), Cal("flat.fits"), caseB ? Cal("flatdark.fits") : "");
        if (caseB) {
            df.m_bBinning = 1;
            // m_nBinning is the position in the list of factors, not the factor. Position 0 is
            // 2x2, which is why the expected width and height are halved and the project is
            // expected to hold 2.
            df.m_nBinning = 0;
            df.UpdateData(FALSE);
            df.UpdateStatus();
        }
    });
    ASSERT_EQ(result, IDOK) << (boxes.Count() ? boxes.Last().text : std::string());
    EXPECT_TRUE(Asked(boxes, IDS_DBT_DARK_FLAT_DONE));

    const int width = caseB ? kDarkFlatW / 2 : kDarkFlatW;
    const int height = caseB ? kDarkFlatH / 2 : kDarkFlatH;
    const int n = static_cast<int>(std::size(kDarkFlatFrames));
    // This check is fatal because the loop below indexes the project's list up to n - 1.
    ASSERT_EQ(project.m_Image.GetSize(), n);
    for (int i = 0; i < n; ++i) {
        const DarkFlatFrame& frame = kDarkFlatFrames[i];
        // In time order, named after the frame, at the mid-exposure time.
        EXPECT_EQ(std::string(project.m_Image[i].m_FileName), frame.written);
        // The tolerance is in days: 1e-6 day is about 0.09 seconds.
        EXPECT_NEAR(project.m_Image[i].m_Jd, frame.midJd, 1e-6) << frame.file;
        // The list keeps names and times, not the pixels: after the run no entry may still point
        // to an image in memory.
        EXPECT_EQ(project.m_Image[i].m_pImage, nullptr);
        const std::unique_ptr<COmbImage> image = ReadImage(ImageFolder() + "/" + frame.written);
        ASSERT_TRUE(image) << frame.written;
        // ReadImage converts to floats, so the pixel type has to be asked from what the image
        // remembers of its file: the frames must be written with 16 bits. Whole-number storage is
        // also why a difference of one count is accepted below.
        EXPECT_EQ(image->GetOrgBitsPixel(), 16);
        ASSERT_EQ(image->GetWidth(), width);
        ASSERT_EQ(image->GetHeight(), height);
        const int* expected = caseB ? kDarkFlatCaseB[i] : kDarkFlatCaseA[i];
        int worst = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double v = image->GetPixelGrayRaw(x, y, 0);
                // The expected values lie row by row, so pixel (x, y) is at y * width + x, with
                // the binned width in case B. The difference is rounded before it is compared: 1.4
                // becomes 1 and passes, 1.5 becomes 2 and fails. Keeping just the worst pixel
                // gives one failure for a bad frame instead of one for each pixel.
                worst = std::max(worst, static_cast<int>(std::lround(std::fabs(v - expected[y * width + x]))));
            }
        }
        EXPECT_LE(worst, 1) << frame.written;
    }
    // The observation's start and end are the mid-exposure times of the first and last frame, not
    // the opening and closing of the shutter.
    EXPECT_NEAR(project.m_Param.m_ObsStartJd, kDarkFlatFrames[0].midJd, 1e-6);
    EXPECT_NEAR(project.m_Param.m_ObsEndJd, kDarkFlatFrames[n - 1].midJd, 1e-6);

    // The project file holds the step, the binning and the list.
    CZelFile saved;
    // A second CZelFile is opened from the path so that the checks see what was saved and not what
    // the project object still holds in memory.
    ASSERT_EQ(saved.Open(projectPath.c_str()), 1);
    EXPECT_EQ(saved.m_Param.m_bDarkFlat, 1);
    EXPECT_EQ(saved.m_Param.m_Binning, caseB ? 2 : 1);
    ASSERT_EQ(saved.m_Image.GetSize(), n);
    EXPECT_NEAR(saved.m_Image[n - 1].m_Jd, kDarkFlatFrames[n - 1].midJd, 1e-6);
    EXPECT_EQ(main.Count(UM_PROJECT_CHANGED), 1);
    // The count above does not end the test when it fails, so this fatal check guards the call of
    // front(), which is undefined on an empty list.
    ASSERT_FALSE(main.Of(UM_PROJECT_CHANGED).empty());
    EXPECT_EQ(main.Of(UM_PROJECT_CHANGED).front().text, ImageFolder());
    // The reading order option is back off.
    int bottomUp = -1;
    // The default of -1 is neither on nor off. The expected 0 thus shows that the setting was
    // stored as off, and a setting that had never been written would fail.
    CRegistry::Read("IO", "FitsBottomUp", -1, &bottomUp, DATATYPE_FLAG);
    EXPECT_EQ(bottomUp, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DarkFlatCalibrationTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) {
                             // GoogleTest appends these names to the test's name, so they must be
                             // unique and made of letters, digits or underscores.
                             return p.param == 0 ? std::string("DarkAndFlat")
                                                 : std::string("FlatDarkAndBinning");
                         });

// --- Refusals -----------------------------------------------------------------------

TEST_F(DarkFlatDialogTest, AFrameWithoutTimeIsNamedBeforeAnythingIsAskedOrWritten)
{
    // A fifth frame without DATE-OBS, and a step done before (which asks).
    const std::unique_ptr<COmbImage> frame = ReadImage(Lights() + "/m31a.fits");
    ASSERT_TRUE(frame);
    CFitsHeader& header = frame->GetFitsHeader();
    // Find gives the card's position and DeleteAt removes it, leaving the other cards and the
    // pixels as they were. The frame can therefore be refused for its missing time and for nothing
    // else.
    header.DeleteAt(header.Find("DATE-OBS"));
    const std::string timeless = Lights() + "/m31e.fits";
    ASSERT_EQ(COmbImageIO::WriteImageFile(frame.get(), timeless.c_str(), 0), 1);
    project.m_Param.m_bDarkFlat = 1;
    ASSERT_EQ(project.Update(1), 1);
    // The bytes are taken after Update has saved the step flag, so the comparison at the end shows
    // changes made by the run and not those made by this set-up.
    const std::string before = TempDir::ReadBytes(projectPath);

    CScopedMessageBoxAnswer boxes(IDYES);
    EXPECT_EQ(Run([&](CDlgZelDarkFlat& df) { Standard(df, Lights(), Cal("dark.fits"), Cal("flat.fits"), ""); }),
              IDCANCEL);
    // The flag set above would bring up a question of its own. Exactly one box therefore proves
    // that the time check comes first, and the file checks below prove that it also comes before
    // any writing.
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(Asked(boxes, IDS_DBT_NO_TIME));
    EXPECT_NE(boxes.Last().text.find("m31e.fits"), std::string::npos) << boxes.Last().text;
    EXPECT_FALSE(fs::exists(ImageFolder() + "/m31a.fts"));
    EXPECT_EQ(TempDir::ReadBytes(projectPath), before);
}

// Two frames of one mid-exposure time: both named, with their time, before
// anything is asked or written.
TEST_F(DarkFlatDialogTest, FramesOfOneTimeAreNamedBeforeAnythingIsAskedOrWritten)
{
    // A plain copy has the same header and so the same mid-exposure time under another name.
    fs::copy_file(Lights() + "/m31c.fits", Lights() + "/m31c-copy.fits");
    project.m_Param.m_bDarkFlat = 1;
    ASSERT_EQ(project.Update(1), 1);
    const std::string before = TempDir::ReadBytes(projectPath);
    CScopedMessageBoxAnswer boxes(IDYES);
    EXPECT_EQ(Run([&](CDlgZelDarkFlat& df) { Standard(df, Lights(), Cal("dark.fits"), Cal("flat.fits"), ""); }),
              IDCANCEL);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(Asked(boxes, IDS_DBT_SAME_TIME));
    const std::string& text = boxes.Last().text;
    // The two spaces and the bracket tie the match to the place where the time follows the full
    // path, so a mention of the name without its time does not pass.
    EXPECT_NE(text.find(Lights() + "/m31c.fits  ("), std::string::npos) << text;
    EXPECT_NE(text.find(Lights() + "/m31c-copy.fits  ("), std::string::npos) << text;
    EXPECT_EQ(text.find("m31a"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(ImageFolder() + "/m31a.fts"));
    EXPECT_EQ(TempDir::ReadBytes(projectPath), before);
}

// The cards are the header lines that give the frame its time, and midJd is the expected middle of
// the exposure, converted with std::stod. The entries must stand in time order, because the test
// compares entry i of the project's list with entry i here.
struct SeriesFrame {
    const char* file;
    std::initializer_list<const char*> cards;
    const char* midJd;
};

// A night's frames, each with its time in another form, the first two in
// one second of DATE-OBS (tests/tools/observation_time_fixtures.py).
const SeriesFrame kSeriesFrames[] = {
#include "ObservationSeriesExpected.inc"
};

// Every form of the time in one series: the list is made in time order at
// the times astropy reads, to the millisecond, and every later step takes
// it.
TEST_F(DarkFlatDialogTest, EveryFormOfObservationTimeMakesTheListInTimeOrder)
{
    const std::unique_ptr<COmbImage> pixels = ReadImage(Lights() + "/m31a.fits");
    ASSERT_TRUE(pixels);
    for (const SeriesFrame& f : kSeriesFrames) {
        COmbImage frame(*pixels);
        CFitsHeader& header = frame.GetFitsHeader();
        for (const char* key : {"DATE-OBS", "TIME-OBS", "UT", "UTSTART", "MJD-OBS", "JD", "DATE-AVG", "EXPTIME",
                                "EXPOSURE"}) {
            // A header may hold a key more than once, so the search is repeated until Find returns
            // a negative position. A card left over from m31a could supply a time or an exposure
            // and hide a form that is not understood.
            for (int at = header.Find(key); at >= 0; at = header.Find(key)) {
                header.DeleteAt(at);
            }
        }
        for (const char* card : f.cards) {
            header.Add(card);
        }
        // The folder already holds the four fixture frames. The size check below holds only if the
        // series reuses their names and overwrites them, since the dialog takes in the whole
        // folder.
        ASSERT_EQ(COmbImageIO::WriteImageFile(&frame, (Lights() + "/" + f.file).c_str(), 0), 1);
    }
    CScopedMessageBoxAnswer boxes(IDYES);
    ASSERT_EQ(Run([&](CDlgZelDarkFlat& df) { Standard(df, Lights(), "", "", ""); }), IDOK)
        << (boxes.Count() ? boxes.Last().text : std::string());
    const int n = static_cast<int>(std::size(kSeriesFrames));
    ASSERT_EQ(project.m_Image.GetSize(), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(project.m_Image[i].m_FileName.str(), fs::path(kSeriesFrames[i].file).stem().string() + ".fts");
        // The tolerance is one millisecond in days, about 1.16e-8. A double near 2.46 million, the
        // Julian date of these years, has steps of about 4.7e-10 day or 40 microseconds, so the
        // number itself is fine enough for this check.
        EXPECT_NEAR(project.m_Image[i].m_Jd, std::stod(kSeriesFrames[i].midJd), 1.0 / 86400000.0)
            << kSeriesFrames[i].file;
    }
    EXPECT_EQ(project.m_Image.IsInTimeOrder(), 1);
    // As the project file holds it, too.
    CZelFile saved;
    ASSERT_EQ(saved.Open(projectPath.c_str()), 1);
    EXPECT_EQ(saved.m_Image.IsInTimeOrder(), 1);
}

// The frames of the image folder, as the add button lists them.
void AddFrames(CDlgZelDarkFlat& df)
{
    df.m_lstTarget.AddFolder(df.m_strImageDir);
    df.m_lstTarget.SortByDateHeader();
    df.UpdateStatus();
}

// One refusal: prepare changes the fixture's files before the dialog opens, fill sets the open
// dialog, and message is the string that must come up.
struct CheckCase {
    const char* name;
    std::function<void(DarkFlatDialogTest&)> prepare;
    std::function<void(CDlgZelDarkFlat&)> fill;
    UINT message;
};

// Removing m31b leaves three frames, which are too few, while the other tests run through with
// four. The cell size of 1 is one below the 2 at which the spin stops. The last case puts a file
// where the run would write m31c, which brings up a question.
const CheckCase kCheckCases[] = {
    {"ThreeFrames", [](DarkFlatDialogTest& t) { fs::remove(t.Lights() + "/m31b.fits"); },
     [](CDlgZelDarkFlat& df) { AddFrames(df); }, IDS_DBT_TOO_FEW},
    {"CellSize", [](DarkFlatDialogTest&) {},
     [](CDlgZelDarkFlat& df) {
         AddFrames(df);
         df.m_nCellSize = 1;
         df.UpdateData(FALSE);
     },
     IDS_DBT_BAD_CELL},
    {"WrittenBefore", [](DarkFlatDialogTest& t) { TempDir::WriteBytes(t.ImageFolder() + "/m31c.fts", "old"); },
     [](CDlgZelDarkFlat& df) { AddFrames(df); }, IDS_DBT_FILES_EXIST},
};

class DarkFlatCheckTest : public DarkFlatDialogTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(DarkFlatCheckTest, RefusedBeforeAnythingIsWritten)
{
    const CheckCase& c = GetParam();
    c.prepare(*this);
    // No refuses the question about existing files and merely closes a plain message, so one
    // answer serves all the cases.
    CScopedMessageBoxAnswer boxes(IDNO);
    EXPECT_EQ(Run(c.fill), IDCANCEL);
    EXPECT_TRUE(Asked(boxes, c.message));
    EXPECT_FALSE(Asked(boxes, IDS_DBT_DARK_FLAT_DONE));
    // m31a.fts is looked for because no case creates it; m31c.fts exists beforehand in the last
    // case and would prove nothing.
    EXPECT_FALSE(fs::exists(ImageFolder() + "/m31a.fts"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DarkFlatCheckTest, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& p) { return std::string(p.param.name); });

TEST_F(DarkFlatDialogTest, TheSpanCheckTakesTheEarliestAndLatestFrame)
{
    // A frame 13 hours later; the list keeps it in the middle.
    const std::unique_ptr<COmbImage> frame = ReadImage(Lights() + "/m31a.fits");
    ASSERT_TRUE(frame);
    CFitsHeader& header = frame->GetFitsHeader();
    // The card is replaced in place, so the exposure and the pixels stay those of m31a. That frame
    // starts at 15:20:07.25 on the 15th, which puts this one 13 h 9 min 52.75 s later.
    header.SetAt(header.Find("DATE-OBS"), "DATE-OBS= '2025-10-16T04:30:00.000'");
    ASSERT_EQ(COmbImageIO::WriteImageFile(frame.get(), (Lights() + "/late.fits").c_str(), 0), 1);

    CScopedMessageBoxAnswer boxes(IDNO);
    EXPECT_EQ(Run([&](CDlgZelDarkFlat& df) {
                  // First and last entries 30 minutes apart, the late frame
                  // between them.
                  for (const char* name : {"m31c.fits", "late.fits", "m31a.fits", "m31d.fits", "m31b.fits"}) {
                      // AddString appends without sorting, and SortByDateHeader is left out on
                      // purpose of the test: a check that took the last entry minus the first
                      // would see a short span and pass.
                      df.m_lstTarget.AddString((Lights() + "/" + name).c_str());
                  }
                  df.UpdateStatus();
              }),
              IDCANCEL);
    EXPECT_TRUE(Asked(boxes, IDS_DBT_LONG_SPAN));
    EXPECT_FALSE(fs::exists(ImageFolder() + "/m31a.fts"));
}

TEST_F(DarkFlatDialogTest, ADarkOfAnotherExposureAsksUnlessWithinTheTolerance)
{
    const std::unique_ptr<COmbImage> dark = ReadImage(Cal("dark.fits"));
    ASSERT_TRUE(dark);
    CFitsHeader& header = dark->GetFitsHeader();
    header.SetAt(header.Find("EXPTIME"), "EXPTIME =                 59.8");
    ASSERT_EQ(COmbImageIO::WriteImageFile(dark.get(), Cal("dark598.fits").c_str(), 0), 1);

    // The lights are exposed for 60 s and this dark for 59.8 s, a difference of 0.2 s or 200 ms. A
    // setting of 100 must bring up the question and one of 300 must not, so the setting counts
    // milliseconds.
    for (const int tolerance : {100, 300}) {
        SCOPED_TRACE(tolerance);
        CRegistry::Write("Dialog\\DarkFlat", "DarkDiffTime", tolerance);
        CScopedMessageBoxAnswer boxes([](const MessageBoxRequest& r) {
            // Just the exposure question gets No. A cancelled run can then be put down to that
            // question and not to another one.
            return r.text.find(Text(IDS_DBT_DARK_EXPOSURE).substr(0, 20)) == 0 ? IDNO : IDYES;
        });
        const int result =
            Run([&](CDlgZelDarkFlat& df) { Standard(df, Lights(), Cal("dark598.fits"), Cal("flat.fits"), ""); });
        EXPECT_EQ(Asked(boxes, IDS_DBT_DARK_EXPOSURE), tolerance == 100);
        EXPECT_EQ(result, tolerance == 100 ? IDCANCEL : IDOK);
    }
}

TEST_F(DarkFlatDialogTest, ADarkOfAnotherSizeStopsTheRun)
{
    COmbImage small(-32, 8, 8, 1, 1.0, 0.0, 1, nullptr, nullptr);
    ASSERT_EQ(COmbImageIO::WriteImageFile(&small, Cal("small.fits").c_str(), 0), 1);
    CScopedMessageBoxAnswer boxes(IDYES);
    // Every box is answered with Yes, so IDCANCEL comes from the run being stopped and not from a
    // refused question.
    EXPECT_EQ(Run([&](CDlgZelDarkFlat& df) { Standard(df, Lights(), Cal("small.fits"), "", ""); }), IDCANCEL);
    EXPECT_TRUE(Asked(boxes, IDS_DBT_DARK_SIZE));
    EXPECT_EQ(project.m_Image.GetSize(), 0);
}

// --- Settings, names and controls ----------------------------------------------------

TEST_F(DarkFlatDialogTest, BinningIsStoredAsItsFactorOrOne)
{
    CScopedMessageBoxAnswer boxes(IDYES);
    ASSERT_EQ(Run([&](CDlgZelDarkFlat& df) {
                  Standard(df, Lights(), "", "", "");
                  df.m_bBinning = 1;
                  df.m_nBinning = 1;  // "3x3"
                  df.UpdateData(FALSE);
                  df.UpdateStatus();
              }),
              IDOK);
    // Position 1 in the list becomes the factor 3, the position plus 2. The project and the stored
    // setting both hold the factor.
    EXPECT_EQ(project.m_Param.m_Binning, 3);
    int stored = 0;
    CRegistry::Read("Dialog\\DarkFlat", "Binning", 0, &stored);
    EXPECT_EQ(stored, 3);
    const std::unique_ptr<COmbImage> image = ReadImage(ImageFolder() + "/m31a.fts");
    ASSERT_TRUE(image);
    // Whole-number division: pixels that do not fill a last block are dropped, so a width of 16
    // would give 5.
    EXPECT_EQ(image->GetWidth(), kDarkFlatW / 3);
    EXPECT_EQ(image->GetHeight(), kDarkFlatH / 3);

    // Off: 1 in both.
    fs::remove_all(ImageFolder());
    ASSERT_EQ(Run([&](CDlgZelDarkFlat& df) {
                  // A new dialog turns the stored factor 3 back into a set check box and position
                  // 1. With binning off the factor is stored as 1, not 0.
                  EXPECT_EQ(df.m_bBinning, 1);
                  EXPECT_EQ(df.m_nBinning, 1);
                  Standard(df, Lights(), "", "", "");
                  df.m_bBinning = 0;
                  df.UpdateData(FALSE);
              }),
              IDOK);
    EXPECT_EQ(project.m_Param.m_Binning, 1);
    CRegistry::Read("Dialog\\DarkFlat", "Binning", 0, &stored);
    EXPECT_EQ(stored, 1);
}

// The project file that cannot be saved (as `chattr +i` makes it): the
// run says once that the project could not be saved, naming the file and
// why, and never that it is done; the step is not marked done, in the file
// or in the program.
TEST_F(DarkFlatDialogTest, AProjectFileThatCannotBeSavedGivesOneMessageAndNoDone)
{
    const std::string before = TempDir::ReadBytes(projectPath);
    ImmutableFile frozen(projectPath);
    // Setting the attribute needs rights and a file system that support it. Where it cannot be set
    // the test is skipped with the reason, since the save would then succeed.
    if (!frozen.Set()) {
        GTEST_SKIP() << frozen.Why();
    }
    CScopedMessageBoxAnswer boxes(IDYES);
    Run([&](CDlgZelDarkFlat& df) { Standard(df, Lights(), "", "", ""); });
    // The attribute is taken off before the checks, because an immutable file cannot be deleted
    // and the temporary folder has to be cleared away.
    frozen.Undo();
    int failures = 0;
    for (const MessageBoxRequest& r : boxes.Asked()) {
        // Writing to an immutable file fails with EPERM. A box counts when it holds both the path
        // and the system's text for that error, and the total must be one.
        failures += r.text.find(projectPath) != std::string::npos &&
                            r.text.find(FileioSystemErrorText(EPERM)) != std::string::npos
                        ? 1
                        : 0;
    }
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(Asked(boxes, IDS_DBT_DARK_FLAT_DONE));
    EXPECT_EQ(project.m_Param.m_bDarkFlat, 0);
    EXPECT_EQ(TempDir::ReadBytes(projectPath), before);
}

TEST_F(DarkFlatDialogTest, NewNamesKeepSerialExtensions)
{
    CDlgZelDarkFlat dialog(&info, &project, &main);
    CScopedDialogAnswer answer([&](CDialog&) {
        // The new name comes from the entry's text and the project's folder, so these files need
        // not exist. A numeric ending such as .001 or .12 is part of a series name and stays,
        // while .fit and .FITS are replaced whatever their case. Three of the entries thus share
        // m31.fts.
        for (const char* name : {"m31.001", "m31", "m31.fit", "m31.FITS", "field.12"}) {
            dialog.m_lstTarget.AddString((std::string("/data/") + name).c_str());
        }
        const std::string folder = ImageFolder();
        // AddString appends: entries in the order above.
        EXPECT_EQ(std::string(dialog.GetNewFileName(0)), folder + "/m31.001.fts");
        EXPECT_EQ(std::string(dialog.GetNewFileName(1)), folder + "/m31.fts");
        EXPECT_EQ(std::string(dialog.GetNewFileName(2)), folder + "/m31.fts");
        EXPECT_EQ(std::string(dialog.GetNewFileName(3)), folder + "/m31.fts");
        EXPECT_EQ(std::string(dialog.GetNewFileName(4)), folder + "/field.12.fts");
        return IDCANCEL;
    });
    dialog.DoModal();
}

TEST_F(DarkFlatDialogTest, ThresholdSpinAndSliderKeepTheirRanges)
{
    CDlgZelDarkFlat dialog(&info, &project, &main);
    CScopedDialogAnswer answer([&](CDialog&) {
        auto* spin = static_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(IDC_DF_THRESHOLD_SPIN));
        auto* slider = static_cast<CSliderCtrl*>(dialog.GetDlgItem(IDC_DF_THRESHOLD_SLIDER));
        dialog.m_bNoiseCut = 1;
        dialog.UpdateData(FALSE);
        dialog.UpdateStatus();
        EXPECT_DOUBLE_EQ(dialog.m_dThreshold, 10.0);
        EXPECT_EQ(slider->GetPos(), 10);
        // At one unit a click, twelve clicks from 10 would end at -2; the expected 0 shows that
        // the spin stops at its lower end.
        for (int i = 0; i < 12; ++i) {
            spin->ClickArrow(-1);
        }
        EXPECT_DOUBLE_EQ(dialog.m_dThreshold, 0.0);
        dialog.m_dThreshold = 99.0;
        dialog.UpdateData(FALSE);
        spin->ClickArrow(1);
        spin->ClickArrow(1);
        EXPECT_DOUBLE_EQ(dialog.m_dThreshold, 100.0);
        // The slider covers a shorter range than the spin: at a threshold of 100 it rests at its
        // end, 30. Moving it to 50 is cut to 30 as well and brings the threshold down with it.
        EXPECT_EQ(slider->GetPos(), 30);
        slider->MoveByUser(50);
        EXPECT_DOUBLE_EQ(dialog.m_dThreshold, 30.0);
        slider->MoveByUser(7);
        EXPECT_DOUBLE_EQ(dialog.m_dThreshold, 7.0);
        CString text;
        dialog.GetDlgItemText(IDC_DF_THRESHOLD, text);
        EXPECT_EQ(std::string(text), "7");
        // The sky-flat cell spin stops at 2 and 100.
        auto* cell = static_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(IDC_DF_CELL_SPIN));
        dialog.m_bSkyFlat = 1;
        dialog.m_nCellSize = 3;
        dialog.UpdateData(FALSE);
        dialog.UpdateStatus();
        cell->ClickArrow(-1);
        cell->ClickArrow(-1);
        EXPECT_EQ(dialog.m_nCellSize, 2);
        return IDCANCEL;
    });
    dialog.DoModal();
    double stored = 0.0;
    CRegistry::Read("Dialog\\DarkFlat", "Threshold", 0.0, &stored);
    // The dialog was closed with Cancel, yet the last threshold is stored: the settings are kept
    // whichever way it closes.
    EXPECT_DOUBLE_EQ(stored, 7.0);
}

TEST_F(DarkFlatDialogTest, ThePaneShowsTheSelectedFrameAndKeepsTheOtherControlsInPlace)
{
    CDlgZelDarkFlat dialog(&info, &project, &main);
    CScopedDialogAnswer answer([&](CDialog&) {
        // Hidden at first (DlgExtend 0).
        EXPECT_FALSE(dialog.IsPaneLaidOut());
        EXPECT_FALSE(dialog.GetDlgItem(IDC_SAMPLE_AREA)->IsWindowVisible());
        CRect list;
        dialog.GetDlgItem(IDC_DF_TARGETS)->GetWindowRect(&list);
        CRect window;
        dialog.GetWindowRect(&window);

        dialog.m_lstTarget.AddFolder(Lights().c_str());
        dialog.m_lstTarget.SortByDateHeader();
        // The list allows several selected entries, so all are cleared first; the preview needs
        // exactly one.
        dialog.m_lstTarget.SetSel(-1, FALSE);
        dialog.m_lstTarget.SetSel(0, TRUE);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DF_PANE_TOGGLE, BN_CLICKED), 0);
        EXPECT_TRUE(dialog.IsPaneLaidOut());
        EXPECT_TRUE(dialog.GetDlgItem(IDC_SAMPLE_AREA)->IsWindowVisible());
        CRect listShown;
        dialog.GetDlgItem(IDC_DF_TARGETS)->GetWindowRect(&listShown);
        CRect windowShown;
        dialog.GetWindowRect(&windowShown);
        EXPECT_EQ(listShown.left, list.left);
        // The window grows to the left: with an extension of 200, a window at 300 moves to 100 and
        // becomes 200 wider, leaving its right edge in place. These are screen positions, so the
        // list's unchanged left edge means that it did not move for the user.
        EXPECT_EQ(windowShown.left, window.left - dialog.GetExtensionWidth());
        EXPECT_EQ(windowShown.Width(), window.Width() + dialog.GetExtensionWidth());
        CString text;
        dialog.GetDlgItemText(IDC_DF_PANE_TOGGLE, text);
        EXPECT_EQ(std::string(text), Text(IDS_DBT_HIDE_PANE));

        // The earliest frame: 15:20:07.25 UT + 30 s.
        EXPECT_NE(dialog.GetPreviewImage(), nullptr);
        EXPECT_NE(dialog.GetSampleImage(), nullptr);
        dialog.GetDlgItemText(IDC_DF_MID_TIME, text);
        // The middle is 15:20:37.25, or 55237.25 s into the day. Divided by 86400 that is 0.63932,
        // the fraction shown after the day.
        EXPECT_EQ(std::string(text), " 2025/10/15.63932 UT");
        dialog.GetDlgItemText(IDC_DF_EXPOSURE, text);
        EXPECT_EQ(std::string(text), " 60 秒");
        // Two selected entries: no preview.
        dialog.m_lstTarget.SetSel(1, TRUE);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DF_TARGETS, LBN_SELCHANGE), 0);
        EXPECT_EQ(dialog.GetPreviewImage(), nullptr);
        dialog.GetDlgItemText(IDC_DF_MID_TIME, text);
        EXPECT_EQ(std::string(text), "");
        return IDCANCEL;
    });
    dialog.DoModal();
    int extend = 0;
    CRegistry::Read("Dialog\\DarkFlat", "DlgExtend", 0, &extend, DATATYPE_FLAG);
    EXPECT_EQ(extend, 1);
}

TEST_F(DarkFlatDialogTest, AListOfOpenImagesSkipsTheChecks)
{
    CDlgZelDarkFlat dialog(&info, &project, &main);
    CScopedDialogAnswer answer([&](CDialog&) {
        dialog.m_lstTarget.AddString("open image");
        // A nonzero item value marks the entry as an open image instead of a path. The 1 is no
        // real address, so CheckValue must return without following it.
        dialog.m_lstTarget.SetItemData(0, 1);
        CScopedMessageBoxAnswer boxes(IDNO);
        project.m_Param.m_bDarkFlat = 1;  // would ask
        EXPECT_EQ(dialog.CheckValue(), 1);
        EXPECT_EQ(boxes.Count(), 0);
        return IDCANCEL;
    });
    dialog.DoModal();
}

// --- Open images stay as they are ------------------------------------------------------

constexpr UINT IDR_DF_IMAGE = 32161;
// The text follows the MFC layout for document templates, with parts separated by line breaks. It
// has to be registered before the template that uses its id is created.
const StringTableEntry kStrings[] = {
    {IDR_DF_IMAGE, "\nImage\nImage\n\n\nDarkFlat.Image\nDarkFlat Image"},
};
const CStringTableRegistration kStringsRegistration(kStrings);

// The document owns its image, so closing the document frees it.
class CImageDoc : public CDocument {
public:
    std::unique_ptr<COmbImage> image;
};

class CImageView : public CView {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        auto* doc = static_cast<CImageDoc*>(GetDocument());
        if (message == UM_VIEW_SET_IMAGE) {
            // The message hands over ownership: the sender must not delete the image afterwards,
            // and an image held before is freed. The get message below lends the pointer through
            // the address in wParam and leaves ownership with the document.
            doc->image.reset(reinterpret_cast<COmbImage*>(wParam));
            return 0;
        }
        if (message == UM_VIEW_GET_IMAGE) {
            *reinterpret_cast<COmbImage**>(wParam) = doc->image.get();
            return 0;
        }
        return CView::WindowProc(message, wParam, lParam);
    }
};

TEST_F(DarkFlatDialogTest, OpenImagesAreCalibratedOnCopies)
{
    CWinApp app("vktest");
    auto* frame = new CMDIFrameWnd;
    ASSERT_TRUE(frame->LoadFrame(0, WS_OVERLAPPEDWINDOW));
    app.SetMainWnd(frame);
    app.AddDocTemplate(new CMultiDocTemplate(
        IDR_DF_IMAGE, [] { return new CImageDoc; }, [] { return new CMDIChildWnd; }, [] { return new CImageView; }));
    std::vector<COmbImage*> images;
    std::vector<double> sums;
    for (const DarkFlatFrame& f : kDarkFlatFrames) {
        CReadParam param;
        const std::string path = Lights() + "/" + f.file;
        param.SetFileTypeDefaulted(path.c_str());
        COmbImage* image = nullptr;
        ASSERT_EQ(CPymDoc::MakeNewDocument(path.c_str(), &param, nullptr, &image), 1);
        // These pointers are borrowed from the open documents and stay valid until
        // CloseAllDocuments, so the sums are compared before that call.
        images.push_back(image);
        double sum = 0.0;
        for (int y = 0; y < image->GetHeight(); ++y) {
            for (int x = 0; x < image->GetWidth(); ++x) {
                sum += image->GetPixelGrayRaw(x, y, 0);
            }
        }
        sums.push_back(sum);
    }
    {
        CScopedMessageBoxAnswer boxes(IDYES);
        EXPECT_EQ(Run([&](CDlgZelDarkFlat& df) {
                      df.m_lstTarget.CollectImage();
                      df.UpdateStatus();
                      // A failing ASSERT leaves this lambda and not the test; Run would still
                      // press Execute.
                      ASSERT_EQ(df.m_lstTarget.GetCount(), 4);
                      df.m_cmbDark.AddFile(Cal("dark.fits").c_str());
                      df.m_cmbFlat.AddFile(Cal("flat.fits").c_str());
                  }),
                  IDOK);
    }
    ASSERT_EQ(project.m_Image.GetSize(), 4);
    for (std::size_t i = 0; i < images.size(); ++i) {
        double sum = 0.0;
        for (int y = 0; y < images[i]->GetHeight(); ++y) {
            for (int x = 0; x < images[i]->GetWidth(); ++x) {
                sum += images[i]->GetPixelGrayRaw(x, y, 0);
            }
        }
        // The sums must agree exactly: the calibration may not alter a pixel of the open images,
        // not even by rounding.
        EXPECT_DOUBLE_EQ(sum, sums[i]) << i;
    }
    // The written frames are calibrated as the files are.
    const std::unique_ptr<COmbImage> written = ReadImage(ImageFolder() + "/" + kDarkFlatFrames[0].written);
    ASSERT_TRUE(written);
    EXPECT_NEAR(written->GetPixelGrayRaw(3, 2, 0), kDarkFlatCaseA[0][2 * kDarkFlatW + 3], 1.0);
    // The documents are closed while the frame window that holds their child windows still exists;
    // the frame goes last.
    app.CloseAllDocuments(TRUE);
    frame->DestroyWindow();
}

}  // namespace

namespace {

// With QPXDBT_SCREENSHOT naming a folder, saves a picture of the dialog
// with the frames listed and the first one in the image pane
// (darkflat.png). Run it on Xvfb to see the dialog as a user does
// (docs/screenshots.md).
TEST_F(DarkFlatDialogTest, ScreenshotWhenAsked)
{
    const char* folder = std::getenv("QPXDBT_SCREENSHOT");
    if (!folder || !*folder) {
        GTEST_SKIP() << "QPXDBT_SCREENSHOT not set";
    }
    // The setting is stored before the dialog is created, so that it opens with the image pane
    // already laid out.
    CRegistry::Write("Dialog\\DarkFlat", "DlgExtend", 1, DATATYPE_FLAG);
    CDlgZelDarkFlat dialog(&info, &project, &main);
    CScopedDialogAnswer answer([&](CDialog&) {
        Standard(dialog, Lights(), Cal("dark.fits"), Cal("flat.fits"), "");
        dialog.m_lstTarget.SetSel(-1, FALSE);
        dialog.m_lstTarget.SetSel(0, TRUE);
        dialog.m_bNoiseCut = 1;
        dialog.UpdateData(FALSE);
        dialog.UpdateStatus();
        // Selecting an entry from code sends no selection-change message, so the pane has to be
        // refreshed by hand.
        dialog.UpdateSampleImage();
        // Qt handles layout and painting as events. They are processed here so that the picture
        // shows the state just set.
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.GetWidget()->grab().save((std::string(folder) + "/darkflat.png").c_str()));
        return IDCANCEL;
    });
    dialog.DoModal();
}

}  // namespace
