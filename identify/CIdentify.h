// The identification driver: links the detections of several search runs
// into objects. It reads the obs.txt of every search of a job, takes the
// searches in the order of time (whatever order the job lists them in),
// forms the combinations of one object per file, keeps those that one
// orbit explains within the job's residual limit, adds distances, motions
// and magnitude parameters, and hands the results to the result view.
//
// The combinations run on every core (SetThreadCount); each is worked alone
// and the results are committed in the order of enumeration, so a run gives
// the same results with one thread or many. Progress, message pumping and
// questions stay on the calling thread.
#pragma once

#include "CElmObs.h"
#include "CJobInfo.h"
#include "CObsCodeTable.h"
#include "IdentifyResultView.h"
#include "OrbitFitBound.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CDlgProgress;
class CWnd;
class CWorkPool;
struct tagCOMETPOS;
struct tagSUN;

class CIdentify {
public:
    // Settings of the driver: key "Dialog\Identify", value
    // "CombinationLimit" (default 1e7): above it a job asks before it starts.
    static constexpr const char* kSettingsKey = "Dialog\\Identify";
    static constexpr const char* kCombinationLimitValue = "CombinationLimit";
    static constexpr double kDefaultCombinationLimit = 1.0e7;

    explicit CIdentify(CWnd* parent);
    CIdentify(const CIdentify&) = delete;
    CIdentify& operator=(const CIdentify&) = delete;
    virtual ~CIdentify();

    // 1: done (the results were handed to the view); 2: cancelled in the
    // progress dialog or at the question before many combinations; 3:
    // failed (a message was shown, or no combination gave an orbit, which
    // shows none).
    int Doit(CJobInfo* job);

    // The view of this driver; by default the one set with
    // SetDefaultResultView when the driver was made. Without a view the
    // results are not shown (Doit still returns 1).
    void SetResultView(CIdentifyResultView* view) { m_pView = view; }
    static void SetDefaultResultView(CIdentifyResultView* view);
    static CIdentifyResultView* GetDefaultResultView();

    // Threads for the combinations; 0 (the default) uses every processor the
    // process may run on (DefaultThreadCount).
    static void SetThreadCount(int threads);
    // Whether objects of neighbouring searches that no orbit can link are
    // left out before the walk: by default when the combinations are many
    // enough for the checks to pay, or always, or never. The results are
    // the same; the measuring tool compares them.
    enum class Pruning { WhenItPays, Always, Off };
    static void SetPruning(Pruning mode);

    // The absolute magnitude of a minor planet (IAU H, G with G = 0.15) or
    // a comet from a magnitude seen at a position; NaN when the distances do
    // not allow one (a distance of 0, or the Sun behind the body).
    static double GetMagParamComet(const tagCOMETPOS* pos, const tagSUN* sun, double mag);
    static double GetMagParamMP(const tagCOMETPOS* pos, const tagSUN* sun, double mag);

    // The direction check of a sequence of observations: for every three in
    // a row, the sign of (RA_i - RA_i+1) (t_i - t_i+1) must repeat, the
    // right-ascension difference taken in the half turn and a product of 0
    // counting as negative. A step whose |dRA cos Dec| is below tolerance
    // (arcseconds) may go either way; and where orbitRa (the right
    // ascensions of an orbit at the same observations, degrees) is given, a
    // turn that the orbit makes there too passes.
    static bool RaDirectionsAgree(const CMPCObs* const* obs, int n, double tolerance = 0.0,
                                  const double* orbitRa = nullptr);
    // Whether an observed and a predicted position angle (degrees) lie
    // within 75 degrees of each other, across north.
    static bool PositionAnglesAgree(double observed, double predicted);

private:
    friend class CIdentifyTestAccess;

    int TryDetermineOrbit(CMPCObsArray& obs, CElmObsArray* results) const;
    // One orbit for the choice of the kept orbit: the result it would be
    // (copies of the observations with their residuals), its sum of squared
    // residual components and its mean residual (arcseconds).
    struct Candidate {
        std::unique_ptr<CElmObs> result;
        double squares = 0.0;
        double mean = 0.0;
    };
    // The orbit as a candidate, typed by its own eccentricity; without a
    // result when a residual component reaches the job's limit.
    Candidate MakeCandidate(CMPCObsArray& obs, const CCometElm& orbit, const CString& name, int fit) const;
    // The candidates of a combination: the three trials, each improved by
    // least squares where it can be, the distance scan's orbit, and the
    // orbit a search over the distances of the first and the last
    // observation finds, improved; ellipses gets the trials' and the scan's
    // own ellipses.
    void FindCandidates(CMPCObsArray& obs, const CString& name, std::vector<Candidate>* candidates,
                        std::vector<CCometElm>* ellipses) const;
    // The kept orbit of a combination (the rule is stated where it is
    // defined), with its use flags, mark and reasons; bestFit gets the
    // least-squares orbit of the least sum found (which may add to
    // candidates).
    std::unique_ptr<CElmObs> ChooseKeptOrbit(CMPCObsArray& obs, std::vector<Candidate>& candidates,
                                             const std::vector<CCometElm>& ellipses, CCometElm* bestFit) const;
    // What the window of the noise about a best orbit holds.
    struct WindowOrbit {
        CCometElm elm;
        double squares = 0.0;
    };
    struct KeptWindow {
        double within = 0.0;              // the largest sum of squares within it
        std::vector<WindowOrbit> orbits;  // orbits whose sum lies within it, the best first
        std::vector<CCometElm> starts;    // every orbit its walks found, within it or not
        CCometElm roundest;               // the roundest ellipse within it
        bool haveRoundest = false;
        CCometElm parabola;               // the parabola within it
        bool haveParabola = false;
        double spread = 0.0;              // how far its orbits part a month on (")
        bool boundAndUnbound = false;
    };
    // The orbits known to lie within the window (sums up to within) about
    // the best: the fitted candidates there, the valley along the first
    // observation's distance, one orbit either way along each axis of the
    // window, the roundest ellipse and the parabola, each checked on its
    // own sum; and how far they part.
    void ExploreWindow(CMPCObsArray& obs, const CCometElm& bestOrbit, double bestSquares, double within,
                       const std::vector<Candidate>& candidates, const std::vector<CCometElm>& ellipses,
                       KeptWindow* w) const;
    // The use flags of a result as its orbit uses its lines: every line of a
    // fitted orbit, the three of a trial, the first and the last of the
    // distance scan's orbit.
    static void MarkLinesUsed(CElmObs& result);
    // How far apart (arcseconds) the orbits show the body, seen from the
    // job's site, a month after the last observation (of those that give a
    // place then).
    double SpreadAfterAMonth(const CMPCObsArray& obs, const std::vector<CCometElm>& orbits) const;
    void CalcResidual(CMPCObsArray& obs, CCometElm* elm, double* maxResidual, double* meanResidual) const;
    // The sum of the squared residual components (arcseconds) of an orbit,
    // with CalcResidual's worst and mean; infinity where one is not finite.
    double SumOfSquares(CMPCObsArray& obs, CCometElm& elm, double* worst, double* mean) const;
    // The least eccentric ellipse fitted by least squares with e held whose
    // sum of squares stays within maxSquares, walked in steps of e from the
    // orbit start (from e 0.95 when start is no ellipse): false when none
    // of the ellipses walked does.
    bool LeastEccentricEllipse(CMPCObsArray& obs, const CCometElm& start, double maxSquares, CCometElm* out) const;
    // The same from the body placed at ends (frame gives the orbit record's
    // other fields).
    bool LeastEccentricEllipse(CMPCObsArray& obs, const OrbitEnds& ends, const CCometElm& frame, double maxSquares,
                               CCometElm* out) const;
    // The roundest ellipse of a minor planet's shape within maxSquares
    // walked from the body placed at the distances from the Sun of the
    // belt, the Hildas and the Trojans (on two nights the window's own
    // walks stay near the best's distance, which says little); false when
    // none is found.
    bool RoundestOfMinorPlanetShape(CMPCObsArray& obs, const CCometElm& frame, double maxSquares,
                                    CCometElm* out) const;
    // The position of an orbit at an observation, seen from its observatory
    // (the time record and the Sun from what the line's parse computed).
    bool PositionAt(const CMPCObs& obs, const CCometElm& elm, tagCOMETPOS* pos, tagSUN* sun) const;
    // Where an orbit puts the body at the first and the last observation in
    // time (heliocentric, when the light seen then left it).
    bool EndsOf(const CMPCObsArray& obs, const CCometElm& elm, OrbitEnds* ends) const;
    void Describe(CElmObs& result) const;
    // Results that share an object of a file (one detection) are ranked by
    // their mean residual, so that a true link comes before the mixed links
    // beside it; the others keep the order of enumeration. A result that
    // shares a detection with a better one is marked as such, or left out
    // when its mean residual is more than three times the better one's.
    // chosen holds the first record of each file's object per result (in
    // the results' order).
    static void RankSharedResults(CElmObsArray& results, const std::vector<std::vector<int>>& chosen);
    // For each pair of neighbouring files, per object of the first times
    // object of the second, whether some orbit may link the two within the
    // residual limit; starts holds each file's first record of each object.
    // The pool's workers check them while this thread calls tend; false
    // when tend stopped them.
    bool LinkablePairs(const std::vector<std::unique_ptr<CMPCObsArray>>& files,
                       const std::vector<std::vector<int>>& starts, CWorkPool& pool, const std::function<bool()>& tend,
                       std::vector<std::vector<char>>* pairs) const;

    CWnd* m_pParent;
    CJobInfo* m_pJob = nullptr;
    CObsCodeTable m_table;
    CIdentifyResultView* m_pView;
};
