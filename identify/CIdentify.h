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
#include "KeptOrbit.h"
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
    // The lines of a combination as the rules of the kept orbit see them.
    keptorbit::Lines LinesOf(CMPCObsArray& obs) const;
    // The candidates of a combination: the three trials, each improved by
    // least squares where it can be, the distance scan's orbit, and the
    // orbit a search over the distances of the first and the last
    // observation finds, improved; ellipses gets the trials' and the scan's
    // own ellipses.
    void FindCandidates(CMPCObsArray& obs, const CString& name, std::vector<keptorbit::Candidate>* candidates,
                        std::vector<CCometElm>* ellipses) const;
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
