// The whole search chain on a synthetic field, run through the step classes
// in the order and with the calls of the search wizard's processing chain
// (matching, position adjust, sky adjust, mask pattern, first search,
// second search, astrometry), with the values the wizard's pages put into
// the project; and the comparison of what it reports with the generator's
// truth. Shared by the end-to-end test and the measuring tool
// (measure_search_chain).
//
// The caller provides what a test's set-up provides: a settings folder
// (CRegistry::SetConfigFolder) and an answer to every message box.
#pragma once

#include "CWnd.h"
#include "CZelFile.h"
#include "Messages.h"
#include "SearchFieldGenerator.h"

#include <memory>
#include <string>
#include <vector>

class COmbImage;

namespace fixtures {

// A framework window over a recording window.
class RecordingFrame : public CWnd {
public:
    RecordingFrame() { m_hWnd = recorder.GetSafeHwnd(); }
    ~RecordingFrame() override { m_hWnd = nullptr; }
    CRecordingWindow recorder;
};

class SearchChain {
public:
    // Writes the field's catalogue into root/gsc and its project
    // root/Search/<id>, and opens the project. Ready() tells whether that
    // worked.
    SearchChain(const SearchField& field, const std::string& root, const std::string& id = "SYN");
    // Opens the project of the field that an earlier chain left under root
    // (or a copy of it), with its results, to run its later steps again.
    struct Existing {};
    SearchChain(Existing, const SearchField& field, const std::string& root, const std::string& id = "SYN");
    ~SearchChain();
    SearchChain(const SearchChain&) = delete;
    SearchChain& operator=(const SearchChain&) = delete;

    bool Ready() const { return ready_; }
    const SearchField& Field() const { return field_; }
    const std::string& ProjectPath() const { return projectPath_; }
    std::string ProjectFile(const std::string& name) const;
    // A project image read as the image documents of the step pages read it.
    std::unique_ptr<COmbImage> OpenProjectImage(int n);

    // --- Values the wizard's pages put into the project ----------------------
    // The user's guess of the field: the centre 30" off, the field 10 %
    // larger.
    void MatchingPage();
    // The reference star proposed on the first image from the matching
    // results.
    int PositionAdjustPage();
    // The sky rectangle proposed on the first image; *hint is the
    // threshold hint from the deviation the page shows for it.
    int SkyLevelPage(double* hint);
    // Step, threshold and reject scope from the project's formulas; the
    // motion range the user entered (arcminutes per day).
    void FirstSearchPage(double hint, double motionRange = 30.0);
    // Scope and reject extent from the project's formulas.
    void SecondSearchPage(int highPrec);
    // First and last image with sub-pixel results, else an arc about the
    // middle of the series.
    void AstrometryPage(double correctSec);

    // --- The steps of the processing chain ------------------------------------
    int DoMatchingStep();
    int DoPositionAdjustStep();
    int DoSkyAdjustStep();
    int DoMaskPatternStep();
    int DoFirstSearchStep();
    // Runs the second search and renumbers its objects and cut-outs as the
    // wizard does.
    int DoSecondSearchStep();
    int DoAstrometryStep();

    // Where the first search's threshold comes from: the wizard's hint
    // (SkySigma times twice the sky deviation of the first image over the
    // square root of the number of images), or the default of the
    // first-search dialog (SkySigma times SkyStddevMedian, CalcThreshold).
    enum class Threshold { kWizardHint, kDialog };
    // Pages and steps from matching to the first search; the name of the
    // step that failed, or an empty text.
    std::string RunToFirstSearch(double motionRange = 30.0, Threshold threshold = Threshold::kWizardHint);
    // The second search and the astrometry report; the failed step or "".
    std::string RunSecondSearchAndReport(int highPrec, double correctSec);

    CZelFile project;
    RecordingFrame mainFrame;      // the log lines
    RecordingFrame page;           // the processing page: the plate solver's progress
    std::vector<std::string> logs;  // "<tag> <text>"

private:
    SearchChain(Existing, const SearchField& field, const std::string& root, const std::string& id, bool write);

    SearchField field_;
    std::string gscPath_;
    std::string projectPath_;
    bool ready_ = false;
};

// --- Comparison with the truth ---------------------------------------------------

// One line of obs.txt as read back.
struct ObsLine {
    std::string designation;
    double jd = 0.0;
    double ra = 0.0;   // degrees
    double dec = 0.0;  // degrees
    double mag = 0.0;
    char band = ' ';
    std::string text;
};
// The observation lines of a file ("----------" separators skipped).
std::vector<ObsLine> ReadObsLines(const std::string& path);

// A search result's point in image i's own frame (sub-pixel forms).
void ResultInImage(const CZelFile& project, const CZelSearchResultItem& result, int image, double* x, double* y);

// The planted body whose track lies nearest to a search result (first and
// last image), and that distance (pixels, the larger of the two).
int NearestBody(const SearchField& field, const CZelFile& project, const CZelSearchResultItem& result,
                double* distance);

// What the chain reported for one planted body.
struct BodyScore {
    bool firstFound = false;      // a first-search candidate within reach
    double firstError = 0.0;      // that candidate's distance (pixels, first/last image)
    int objects = 0;              // objects of obs.txt whose lines lie near it
    std::vector<double> errorsPx;      // per line: distance from the truth, pixels of the first image
    std::vector<double> errorsAxisPx;  // per line: the larger error along the pixel axes
    std::vector<double> errorsArcsec;  // per line: on the sky
    // per line: the signed error along the body's motion (positive ahead
    // of it) and across it (positive to the left of the motion in pixel
    // coordinates), pixels of the first image
    std::vector<double> alongPx;
    std::vector<double> acrossPx;
    std::vector<double> resultErrorsPx;  // per object: result_pos.txt, worst image
    std::vector<double> shiftErrorsPx;   // per object: the shift over the series
    // Measurement of the body's light and motion.
    std::vector<double> magOffsets;    // per line: magnitude reported minus planted
    std::vector<double> motionRatios;  // per object: length of its shift over the true one's
};

struct ChainScore {
    std::vector<BodyScore> bodies;
    double alignErrorPx = 0.0;  // worst error of the images' offsets (position adjust)
    int objects = 0;       // objects in obs.txt
    int falseLines = 0;    // lines with no planted body within falseRadius
    int falseObjects = 0;  // objects none of whose lines has a planted body within falseRadius
    // Objects that follow a body only in part (some lines within
    // falseRadius of a body, not all of the same one), and the objects
    // beyond the first that report one body: a body under a second
    // designation.
    int echoes = 0;
    int lines = 0;
    // The plate solution's zero magnitude (matching_info.txt) minus the
    // generator's zero point; 0 when there is no solution.
    double zeroPointError = 0.0;
};

// Scores obs.txt, result.txt's lists and result_pos.txt against the truth.
// A line belongs to the body nearest to it at its time when that lies
// within falseRadius arcseconds; an object to a body when both its lines
// do. A first-search candidate is within reach of a body when its first
// and last image points lie within reach pixels of the body's.
ChainScore ScoreChain(const SearchChain& chain, double falseRadius, double reach);

}  // namespace fixtures
