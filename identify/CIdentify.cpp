#include "CIdentify.h"
#include "CWorkPool.h"

#include "AngleMath.h"
#include "AstroTime.h"
#include "CDiffCorrection.h"
#include "CDlgProgress.h"
#include "CLocale.h"
#include "CObjectCombination.h"
#include "CRegistry.h"
#include "CWaitCursor.h"
#include "DcmResource.h"
#include "IdentifyReports.h"
#include "IdentifyResource.h"
#include "KeptOrbit.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "OrbitFitBound.h"
#include "OrbitTrials.h"
#include "SolarSystem.h"
#include "WindowChecks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kRad = 0.017453292519943295;

CIdentifyResultView* g_defaultView = nullptr;
std::atomic<int> g_threads{0};
std::atomic<CIdentify::Pruning> g_pruning{CIdentify::Pruning::WhenItPays};
// The Sun's radius (AU).
constexpr double kSunRadius = 0.00465;
// A check of two objects costs about as much as this many combinations (a
// combination no trial fits runs the same search over all its objects).
constexpr double kPairCheckCost = 1.0;
using keptorbit::kClearlyBetter;
// A result whose mean residual is more than this many times that of a
// better result it shares a detection with is left out.
constexpr double kFarWorse = 3.0;

CString Text(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

void ShowMessage(UINT id, const char* path, const char* detail = nullptr)
{
    CString text;
    text.Format(Text(id).GetString(), path);
    if (detail && *detail) {
        text += "\n";
        text += detail;
    }
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

CString JoinPath(const CString& folder, const char* name)
{
    CString path = folder;
    if (!path.IsEmpty() && path[path.GetLength() - 1] != '/' && path[path.GetLength() - 1] != '\\') {
        path += "/";
    }
    return path + name;
}

// The workers of identification, kept from one job to the next: starting
// and ending a thread costs wake-ups of its own, and a job of a fraction of
// a second would spend as many on its threads as on its work. A job uses
// as many of them as its thread count says (more are started when it asks
// for more); a job that finds them lent, one started from the message loop
// of another, starts workers of its own.
class WorkersLease {
public:
    explicit WorkersLease(int workers)
    {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            if (!s_lent) {
                if (!s_pool || s_pool->Threads() < workers + 1) {
                    s_pool.reset();
                    s_pool = std::make_unique<CWorkPool>(workers + 1);
                }
                s_lent = true;
                m_pool = s_pool.get();
            }
        }
        if (!m_pool) {
            m_own = std::make_unique<CWorkPool>(workers + 1);
            m_pool = m_own.get();
        }
        m_pool->Use(workers + 1);
    }
    ~WorkersLease()
    {
        if (!m_own) {
            std::lock_guard<std::mutex> lock(s_mutex);
            s_lent = false;
        }
    }
    WorkersLease(const WorkersLease&) = delete;
    WorkersLease& operator=(const WorkersLease&) = delete;
    CWorkPool& Pool() { return *m_pool; }

private:
    static inline std::mutex s_mutex;
    static inline std::unique_ptr<CWorkPool> s_pool;
    static inline bool s_lent = false;
    CWorkPool* m_pool = nullptr;
    std::unique_ptr<CWorkPool> m_own;
};

// How often the calling thread tends while the pool's workers work: the
// message loop turns, the progress shows and a stop is seen.
constexpr std::chrono::milliseconds kTendEvery{100};
// The combinations a worker takes at once: as many as take about
// kChunkTime, so that the workers seldom meet at the walk's lock however
// little a combination costs, and a few where each takes long.
constexpr double kChunkTime = 0.005;
constexpr std::size_t kMostInChunk = 256;

// The observations of one combination: for each file, copies of the records
// of the chosen object.
void BuildCombination(const std::vector<std::unique_ptr<CMPCObsArray>>& files, const int* index, CMPCObsArray& out)
{
    for (std::size_t f = 0; f < files.size(); ++f) {
        const CMPCObsArray& list = *files[f];
        const int first = index[f];
        for (int r = first; r < list.GetSize() && std::memcmp(list[r]->m_szLine, list[first]->m_szLine, 12) == 0;
             ++r) {
            out.Add(new CMPCObs(*list[r]));
        }
    }
}

// The first record of each object of a sorted file.
std::vector<int> ObjectStarts(const CMPCObsArray& list)
{
    std::vector<int> starts;
    for (int r = 0; r < list.GetSize(); ++r) {
        if (r == 0 || std::memcmp(list[r]->m_szLine, list[r - 1]->m_szLine, 12) != 0) {
            starts.push_back(r);
        }
    }
    return starts;
}

}  // namespace

CIdentify::CIdentify(CWnd* parent) : m_pParent(parent), m_pView(g_defaultView) {}

CIdentify::~CIdentify() = default;

void CIdentify::SetDefaultResultView(CIdentifyResultView* view)
{
    g_defaultView = view;
}

CIdentifyResultView* CIdentify::GetDefaultResultView()
{
    return g_defaultView;
}

void CIdentify::SetThreadCount(int threads)
{
    g_threads = std::max(threads, 0);
}

void CIdentify::SetPruning(Pruning mode)
{
    g_pruning = mode;
}

bool CIdentify::RaDirectionsAgree(const CMPCObs* const* obs, int n, double tolerance, const double* orbitRa)
{
    // The sign of a step, with a product of 0 counting as negative.
    auto sign = [obs](double ra0, double ra1, int i) {
        const double p = degmal2(ra0 - ra1) * (obs[i]->m_dJdTT - obs[i + 1]->m_dJdTT);
        return p > 0.0 ? 1 : -1;
    };
    auto observed = [&](int i) { return sign(obs[i]->m_dRa, obs[i + 1]->m_dRa, i); };
    // A step below the tolerance may go either way.
    auto small = [&](int i) {
        return std::fabs(degmal2(obs[i]->m_dRa - obs[i + 1]->m_dRa)) * std::cos(obs[i]->m_dDec * kRad) * 3600.0 <
               tolerance;
    };
    for (int i = 0; i + 2 < n; ++i) {
        if (observed(i) == observed(i + 1) || small(i) || small(i + 1)) {
            continue;
        }
        // A turn the orbit makes at the same observations.
        if (orbitRa && sign(orbitRa[i], orbitRa[i + 1], i) == observed(i) &&
            sign(orbitRa[i + 1], orbitRa[i + 2], i + 1) == observed(i + 1)) {
            continue;
        }
        return false;
    }
    return true;
}

bool CIdentify::PositionAnglesAgree(double observed, double predicted)
{
    return std::fabs(degmal2(observed - predicted)) <= 75.0;
}

double CIdentify::GetMagParamMP(const tagCOMETPOS* pos, const tagSUN* sun, double mag)
{
    const double delta = pos->delta;
    const double r = std::sqrt(pos->vector[0] * pos->vector[0] + pos->vector[1] * pos->vector[1] +
                               pos->vector[2] * pos->vector[2]);
    const double R = sun->distance;
    if (!(delta > 0.0) || !(r > 0.0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double s = std::clamp((R * R - (r - delta) * (r - delta)) / (4.0 * r * delta), 0.0, 1.0);
    const double alpha = 2.0 * std::asin(std::sqrt(s));
    const double t = std::tan(alpha / 2.0);
    const double phi1 = std::exp(-3.33 * std::pow(t, 0.63));
    const double phi2 = std::exp(-1.87 * std::pow(t, 1.22));
    const double H = mag - 5.0 * std::log10(r * delta) + 2.5 * std::log10(0.85 * phi1 + 0.15 * phi2);
    return std::isfinite(H) ? H : std::numeric_limits<double>::quiet_NaN();
}

double CIdentify::GetMagParamComet(const tagCOMETPOS* pos, const tagSUN* /*sun*/, double mag)
{
    const double delta = pos->delta;
    const double r = std::sqrt(pos->vector[0] * pos->vector[0] + pos->vector[1] * pos->vector[1] +
                               pos->vector[2] * pos->vector[2]);
    if (!(delta > 0.0) || !(r > 0.0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return mag - 5.0 * std::log10(delta) - 10.0 * std::log10(r);
}

keptorbit::Lines CIdentify::LinesOf(CMPCObsArray& obs) const
{
    return keptorbit::Lines(obs, m_pJob->m_Site, m_pJob->m_dResidualLimit);
}

void CIdentify::FindCandidates(CMPCObsArray& obs, const CString& name, std::vector<keptorbit::Candidate>* candidates,
                               std::vector<CCometElm>* ellipses) const
{
    const keptorbit::Lines lines = LinesOf(obs);
    const int n = obs.GetSize();
    const double limit = m_pJob->m_dResidualLimit;
    CCometElm elm;
    CDiffCorrection correction;
    auto consider = [&](int fit) {
        keptorbit::Candidate c = keptorbit::MakeCandidate(lines, elm, name, fit);
        if (c.result) {
            candidates->push_back(std::move(c));
        }
    };
    auto fitted = [](const keptorbit::Candidate& c) { return c.result->m_nFit == CElmObs::kFitted; };
    auto improved = [&]() {
        return correction.ImproveOrbitOrUniversal(obs, elm) ? CElmObs::kFitted : CElmObs::kTrialOnly;
    };
    // The ellipses of the trials and the scan as they come: starts for the
    // roundest ellipse within the noise.
    auto keepEllipse = [&]() {
        if (elm.e > 0.0 && elm.e < 1.0) {
            ellipses->push_back(elm);
        }
    };
    if (TryEllipticOrbit(obs, elm)) {
        keepEllipse();
        consider(improved());
    }
    if (TryParabolicOrbit(obs, elm)) {
        consider(improved());
    }
    if (TryGaussOrbit(obs, elm)) {
        keepEllipse();
        consider(improved());
    }
    std::vector<ObsSummary> summaries(static_cast<std::size_t>(n));
    double meanJd = 0.0;
    auto trialFrame = [&elm, &meanJd]() {
        elm.equinox = 2000.0;
        elm.epoch = TrialEpoch(meanJd);
        elm.validFrom = -1.0e30;
        elm.validTo = 1.0e30;
    };
    for (int i = 0; i < n; ++i) {
        const CMPCObs& o = *obs[i];
        summaries[static_cast<std::size_t>(i)] = {o.m_dJdUtc, o.m_dJdTT, o.m_dRa, o.m_dDec,
                                                  {o.m_dSun[0], o.m_dSun[1], o.m_dSun[2]}};
        meanJd += o.m_dJdUtc;
    }
    meanJd /= n;
    if (ScanDistanceOrbitCoarse(summaries.data(), n, elm) || ScanDistanceOrbitFine(summaries.data(), n, elm)) {
        trialFrame();
        keepEllipse();
        consider(CElmObs::kAssumedDistance);
    }
    // Least squares start once more from an orbit that a search over the
    // distances of the first and the last observation finds: when least
    // squares fitted no candidate within the limit, an orbit within it;
    // otherwise one that fits all lines clearly better than the best
    // fitted one. A trial can settle on a wrong branch, from which the
    // correction runs away or which it improves only to the nearest of
    // several orbits, while the search starts from every distance.
    double leastFitted = std::numeric_limits<double>::infinity();
    for (const keptorbit::Candidate& c : *candidates) {
        if (fitted(c)) {
            leastFitted = std::min(leastFitted, c.squares);
        }
    }
    OrbitBoundState state;
    if (std::isfinite(leastFitted)) {
        if (FindOrbitBelowRms(obs.GetData(), n, std::sqrt(leastFitted / (2.0 * n)) / kClearlyBetter, &state) &&
            orbitbound::ElementsOf(state, elm)) {
            trialFrame();
            // The search refined its orbit by least squares over every
            // line in its own right: it counts as fitted where the
            // correction fails on it (as it can beside e = 1).
            correction.ImproveOrbitOrUniversal(obs, elm);
            consider(CElmObs::kFitted);
        }
        return;
    }
    // No candidate within the limit yet: the search goes on past an orbit
    // below the limit in root mean square that the correction does not
    // bring within it in every residual (the first such orbit is often
    // the nearest of several minima, the lines' own lying further on; the
    // body would be linked at one limit and not at a larger one). Its
    // first orbit may graze the Sun (the kept orbit's rule then finds the
    // body's shape within the window about it); going on, and the long way
    // round, it takes none that does: two nights of two decoys fit one at
    // a wide limit. None passes inside the Sun.
    bool first = true;
    FindOrbitBelow(obs.GetData(), n, limit, &state, [&](const OrbitBoundState& found) {
        const bool firstShortWay = first && !found.longWay;
        first = false;
        if (!orbitbound::ElementsOf(found, elm)) {
            return false;
        }
        trialFrame();
        correction.ImproveOrbitOrUniversal(obs, elm);
        if (!(elm.q >= (firstShortWay ? kSunRadius : keptorbit::kSunGrazingQ))) {
            return false;
        }
        const std::size_t before = candidates->size();
        consider(CElmObs::kFitted);
        return candidates->size() > before;
    });
}

int CIdentify::TryDetermineOrbit(CMPCObsArray& obs, CElmObsArray* results) const
{
    const int n = obs.GetSize();
    if (n == 0) {
        return 0;
    }
    // The lines in the order of time: the same lines give the same orbit
    // and the same name whichever folder holds which night (the trials
    // choose their three lines, and the fits start, by their places in the
    // list; the name joins the designations in the order they are seen).
    SortObservationsByTime(obs);
    CString name = clocale_io::Format("%-12.12s", obs[0]->GetDesignation().GetString());
    CString last = obs[0]->GetDesignation();
    for (int i = 1; i < n; ++i) {
        const CString designation = obs[i]->GetDesignation();
        if (designation != last) {
            name += clocale_io::Format(" = %-12.12s", designation.GetString());
            last = designation;
        }
    }
    std::vector<keptorbit::Candidate> candidates;
    std::vector<CCometElm> ellipses;
    FindCandidates(obs, name, &candidates, &ellipses);
    if (candidates.empty()) {
        return 0;
    }
    CCometElm bestFit;
    const keptorbit::Lines lines = LinesOf(obs);
    std::unique_ptr<CElmObs> candidate = keptorbit::ChooseKeptOrbit(lines, candidates, ellipses, &bestFit);
    const double limit = m_pJob->m_dResidualLimit;
    // The checks of the link run on the best fit, which the lines fix
    // whatever the prior keeps. It at every observation:
    const CMPCObsArray& kept = candidate->m_Obs;
    std::vector<tagCOMETPOS> at(static_cast<std::size_t>(n));
    std::vector<double> orbitRa(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        tagSUN sun{};
        if (!lines.PositionAt(*kept[i], bestFit, &at[static_cast<std::size_t>(i)], &sun)) {
            return 0;
        }
        orbitRa[static_cast<std::size_t>(i)] = at[static_cast<std::size_t>(i)].ra;
    }
    // The observations must move one way in right ascension, except by
    // steps the residual limit allows either way (twice the limit: each
    // end may be off by it), and where the best fit itself turns.
    if (!RaDirectionsAgree(kept.GetData(), n, 2.0 * m_pJob->m_dResidualLimit, orbitRa.data())) {
        return 0;
    }
    // The best fit must move the way the observations move, pair by pair,
    // except by steps the residual limit allows in any direction (twice
    // the limit: each end may be off by it), as a body near its
    // stationary point takes within a night.
    for (int i = 0; i + 1 < n; ++i) {
        const tagCOMETPOS& p0 = at[static_cast<std::size_t>(i)];
        const tagCOMETPOS& p1 = at[static_cast<std::size_t>(i) + 1];
        double paObserved = 0.0, paPredicted = 0.0, step = 0.0, dist = 0.0;
        AdToPaDist(tagAD{kept[i]->m_dRa, kept[i]->m_dDec}, tagAD{kept[i + 1]->m_dRa, kept[i + 1]->m_dDec},
                   &paObserved, &step);
        AdToPaDist(tagAD{p0.ra, p0.dec}, tagAD{p1.ra, p1.dec}, &paPredicted, &dist);
        if (step * 3600.0 >= 2.0 * limit && !PositionAnglesAgree(paObserved, paPredicted)) {
            return 0;
        }
    }
    results->Add(candidate.release());
    return 1;
}

void CIdentify::Describe(CElmObs& result) const
{
    const keptorbit::Lines describing = LinesOf(result.m_Obs);
    CCometElm& elm = result.m_Elm;
    double sumMP = 0.0, sumComet = 0.0;
    int countMP = 0, countComet = 0;
    for (CMPCObs* o : result.m_Obs) {
        tagCOMETPOS pos{};
        tagSUN sun{};
        if (!describing.PositionAt(*o, elm, &pos, &sun)) {
            continue;
        }
        o->m_dDelta = pos.delta;
        if (elm.H < 0.0 && elm.G < 0.0) {
            CString magText = o->GetMagnitudeText();
            magText.TrimRight();
            if (!magText.IsEmpty()) {
                char* end = nullptr;
                const double m = clocale_io::StrToD(magText.GetString(), &end);
                const char band = o->GetBand();
                if (end != magText.GetString() && std::isfinite(m)) {
                    if (band == 'T' || band == 'N') {
                        const double H = GetMagParamComet(&pos, &sun, m);
                        if (std::isfinite(H)) {
                            sumComet += H;
                            ++countComet;
                        }
                    } else if (band == 'V' || band == 'B') {
                        const double H = GetMagParamMP(&pos, &sun, m);
                        if (std::isfinite(H)) {
                            sumMP += H;
                            ++countMP;
                        }
                    }
                }
            }
        }
        // The motion over the hour before, seen from the same observatory.
        const double before = o->m_dJdUtc - 1.0 / 24.0;
        tagATIME t{};
        SetATimeJd(before, 0.0, &m_pJob->m_Site, &t);
        const CString code = o->GetObsCode();
        m_table.SetObserver(t, code, before);
        tagSUN sunBefore{};
        CalcSun(&t, &sunBefore);
        tagCOMETPOS posBefore{};
        if (CalcComet(&t, &elm, &sunBefore, &posBefore)) {
            o->m_dMotionRa = degmal2(pos.ra - posBefore.ra) * 3600.0;
            o->m_dMotionDec = (pos.dec - posBefore.dec) * 3600.0;
        }
    }
    if (countMP > 0) {
        elm.H = sumMP / countMP;
        elm.G = 0.15;
    } else if (countComet > 0) {
        elm.H = sumComet / countComet;
        elm.G = 10.0;
    }
}

void CIdentify::RankSharedResults(CElmObsArray& results, const std::vector<std::vector<int>>& chosen)
{
    // Results joined, directly or through others, by a shared object of a
    // file form a group (union-find over the results).
    const std::size_t n = static_cast<std::size_t>(results.GetSize());
    std::vector<std::size_t> parent(n);
    for (std::size_t i = 0; i < n; ++i) {
        parent[i] = i;
    }
    std::function<std::size_t(std::size_t)> root = [&](std::size_t i) {
        return parent[i] == i ? i : parent[i] = root(parent[i]);
    };
    std::map<std::pair<std::size_t, int>, std::size_t> owner;  // (file, object) -> first result holding it
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t f = 0; f < chosen[i].size(); ++f) {
            const auto [it, inserted] = owner.emplace(std::make_pair(f, chosen[i][f]), i);
            if (!inserted) {
                parent[root(i)] = root(it->second);
            }
        }
    }
    auto shares = [&chosen](std::size_t a, std::size_t b) {
        for (std::size_t f = 0; f < chosen[a].size() && f < chosen[b].size(); ++f) {
            if (chosen[a][f] == chosen[b][f]) {
                return true;
            }
        }
        return false;
    };
    // Within a group, the places its results hold go to them by mean
    // residual (equal ones in the order of enumeration). A result that
    // shares a detection with a better one kept before it is marked, or
    // left out when its mean residual is far above the best of those.
    std::map<std::size_t, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < n; ++i) {
        groups[root(i)].push_back(i);
    }
    std::vector<CElmObs*> ranked(results.GetData(), results.GetData() + n);
    for (auto& [key, members] : groups) {
        std::vector<std::size_t> order = members;
        std::stable_sort(order.begin(), order.end(), [&results](std::size_t a, std::size_t b) {
            return results[static_cast<int>(a)]->m_dMeanResidual < results[static_cast<int>(b)]->m_dMeanResidual;
        });
        std::vector<std::size_t> kept;
        for (std::size_t k = 0; k < order.size(); ++k) {
            CElmObs* result = results[static_cast<int>(order[k])];
            double better = std::numeric_limits<double>::infinity();
            for (std::size_t other : kept) {
                if (shares(order[k], other)) {
                    better = std::min(better, results[static_cast<int>(other)]->m_dMeanResidual);
                }
            }
            if (std::isfinite(better) && result->m_dMeanResidual > kFarWorse * better) {
                delete result;
                ranked[members[k]] = nullptr;
                continue;
            }
            result->m_bSharesDetection = std::isfinite(better);
            kept.push_back(order[k]);
            ranked[members[k]] = result;
        }
    }
    results.RemoveAll();
    for (CElmObs* result : ranked) {
        if (result) {
            results.Add(result);
        }
    }
}

bool CIdentify::LinkablePairs(const std::vector<std::unique_ptr<CMPCObsArray>>& files,
                              const std::vector<std::vector<int>>& starts, CWorkPool& pool,
                              const std::function<bool()>& tend, std::vector<std::vector<char>>* pairs) const
{
    pairs->assign(files.size() > 0 ? files.size() - 1 : 0, {});
    struct Task {
        std::size_t file;
        std::size_t index;
        int first;
        int next;
    };
    std::vector<Task> tasks;
    for (std::size_t f = 0; f + 1 < files.size(); ++f) {
        const std::vector<int>& a = starts[f];
        const std::vector<int>& b = starts[f + 1];
        (*pairs)[f].assign(a.size() * b.size(), 1);
        for (std::size_t i = 0; i < a.size(); ++i) {
            for (std::size_t j = 0; j < b.size(); ++j) {
                tasks.push_back({f, i * b.size() + j, a[i], b[j]});
            }
        }
    }
    const double residualLimit = m_pJob->m_dResidualLimit;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> answered{0};
    if (tasks.empty()) {
        return true;
    }
    pool.RunTended(
        [&](int thread) {
            while (pool.Going(thread)) {
                const std::size_t i = next.fetch_add(1);
                if (i >= tasks.size()) {
                    return;
                }
                const Task& task = tasks[i];
                std::vector<const CMPCObs*> seq;
                AppendObject(*files[task.file], task.first, seq);
                AppendObject(*files[task.file + 1], task.next, seq);
                (*pairs)[task.file][task.index] =
                    AnyOrbitMayFit(seq.data(), static_cast<int>(seq.size()), residualLimit) ? 1 : 0;
                answered.fetch_add(1);
            }
        },
        kTendEvery, tend, static_cast<int>(std::min<std::size_t>(tasks.size(), INT_MAX)));
    return answered.load() == tasks.size();
}

int CIdentify::Doit(CJobInfo* job)
{
    std::optional<CWaitCursor> wait(std::in_place);
    m_pJob = job;
    if (!m_table.LoadObsCodes(job->m_strObsCodeFile)) {
        wait.reset();
        ShowMessage(IDS_IDENTIFY_CODE_FILE_FAILED, job->m_strObsCodeFile);
        return 3;
    }
    m_table.SetOwnSite(job->m_Site);

    // Each search's lines, with the span of its observations and its
    // folder's name.
    struct Search {
        std::unique_ptr<CMPCObsArray> list;
        double first = 0.0;
        double last = 0.0;
        CString id;
    };
    std::vector<Search> searches;
    for (int i = 0; i < CJobInfo::kMaxSearches && !job->m_strSearchId[i].IsEmpty(); ++i) {
        const CString path = JoinPath(JoinPath(job->m_strSearchFolder, job->m_strSearchId[i]), "obs.txt");
        auto list = std::make_unique<CMPCObsArray>();
        CString reason;
        if (ReadObservationFile(*list, path, m_table, &reason) < 1) {
            wait.reset();
            ShowMessage(IDS_IDENTIFY_OBS_FILE_FAILED, path, reason);
            m_table.RemoveAll();
            return 3;
        }
        SortObservations(*list);
        Search search;
        search.first = search.last = (*list)[0]->m_dJdTT;
        for (const CMPCObs* o : *list) {
            search.first = std::min(search.first, o->m_dJdTT);
            search.last = std::max(search.last, o->m_dJdTT);
        }
        search.list = std::move(list);
        search.id = job->m_strSearchId[i];
        searches.push_back(std::move(search));
    }
    // The searches in the order of time, whatever order the user listed
    // their folders in: the checks of neighbouring searches and of windows
    // of searches in a row take them so, and the combinations come in the
    // same order (searches of the same span by their folders' names).
    std::sort(searches.begin(), searches.end(), [](const Search& a, const Search& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        if (a.last != b.last) {
            return a.last < b.last;
        }
        return std::strcmp(a.id.GetString(), b.id.GetString()) < 0;
    });
    std::vector<std::unique_ptr<CMPCObsArray>> files;
    for (Search& search : searches) {
        files.push_back(std::move(search.list));
    }
    searches.clear();
    if (files.empty()) {
        wait.reset();
        AfxMessageBox(IDS_IDENTIFY_NO_OBS_FILE, MB_OK | MB_ICONEXCLAMATION);
        m_table.RemoveAll();
        return 3;
    }

    const int fileCount = static_cast<int>(files.size());
    CObjectCombination combination(fileCount);
    for (int f = 0; f < fileCount; ++f) {
        combination.SetList(f, files[static_cast<std::size_t>(f)].get());
    }

    CElmObsArray results;
    std::vector<std::vector<int>> chosen;  // per result, the first record of each file's object
    {
        CDlgProgress progress;
        progress.Create(0, m_pParent, IDD_PROGRESS);
        progress.SetMessage(Text(IDS_IDENTIFY_PROGRESS));
        progress.SetProgressPos(0, 0);

        const int configured = g_threads.load();
        const int threads = configured > 0 ? configured : DefaultThreadCount();
        // The workers work; this thread tends the progress window meanwhile.
        WorkersLease lease(threads);
        CWorkPool& pool = lease.Pool();
        bool canceled = false;
        auto tendStop = [&progress, &canceled]() {
            progress.MessagingProcess();
            canceled = canceled || progress.IsCanceled();
            return !canceled;
        };

        // Objects of neighbouring searches that no orbit can link within
        // the limit are never combined: their combinations could give no
        // result, so they are not walked.
        std::vector<std::vector<char>> pairs;
        const Pruning pruning = g_pruning.load();
        std::vector<std::vector<int>> starts(files.size());
        for (std::size_t f = 0; f < files.size(); ++f) {
            starts[f] = ObjectStarts(*files[f]);
        }
        double checks = 0.0;
        for (std::size_t f = 0; f + 1 < files.size(); ++f) {
            checks += static_cast<double>(starts[f].size() * starts[f + 1].size());
        }
        const bool prune = pruning == Pruning::Always ||
                           (pruning == Pruning::WhenItPays &&
                            static_cast<double>(combination.Count()) > kPairCheckCost * checks);
        if (prune && !LinkablePairs(files, starts, pool, tendStop, &pairs)) {
            progress.DestroyWindow();
            m_table.RemoveAll();
            return 2;
        }
        if (!pairs.empty()) {
            combination.SetPairFilter([&pairs, &starts](int f, int first, int next) {
                const std::vector<int>& a = starts[static_cast<std::size_t>(f)];
                const std::vector<int>& b = starts[static_cast<std::size_t>(f) + 1];
                const auto i = std::lower_bound(a.begin(), a.end(), first) - a.begin();
                const auto j = std::lower_bound(b.begin(), b.end(), next) - b.begin();
                return pairs[static_cast<std::size_t>(f)][static_cast<std::size_t>(i) * b.size() +
                                                          static_cast<std::size_t>(j)] != 0;
            });
        }
        // Combinations that hold the objects of a few searches in a row
        // that no orbit can link are not walked either.
        WindowChecks windows(files, starts, pairs, m_pJob->m_dResidualLimit);
        if (prune) {
            if (!windows.Check(pool, kTendEvery, tendStop)) {
                progress.DestroyWindow();
                m_table.RemoveAll();
                return 2;
            }
            combination.SetObjectFilter(
                [&windows](int file, const int* objects) { return windows.Passes(file, objects); });
        }
        const std::uint64_t total = combination.Count();
        double limit = kDefaultCombinationLimit;
        CRegistry::Read(kSettingsKey, kCombinationLimitValue, kDefaultCombinationLimit, &limit);
        if (static_cast<double>(total) > limit) {
            CString question;
            question.Format(Text(IDS_IDENTIFY_MANY_COMBINATIONS).GetString(), IdentifyReports::WithDigitGroups(total).GetString());
            wait.reset();
            const int answer = AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION);
            wait.emplace();
            if (answer != IDYES) {
                progress.DestroyWindow();
                m_table.RemoveAll();
                return 2;
            }
        }

        // The walk: each worker takes a few combinations at a time in the
        // order of enumeration, numbered, and keeps what it finds with
        // their numbers; the results are put in that order at the end.
        struct Found {
            std::uint64_t number;
            std::unique_ptr<CElmObs> result;
            std::vector<int> chosen;
        };
        std::vector<std::vector<Found>> found(static_cast<std::size_t>(pool.Threads()));
        std::mutex walk;
        const int* index = combination.First();
        std::uint64_t taken = 0;
        std::atomic<std::uint64_t> done{0};
        int shown = 0;
        pool.RunTended(
            [&](int thread) {
                std::size_t chunk = 1;
                std::vector<std::vector<int>> mine;
                while (pool.Going(thread)) {
                    std::uint64_t first = 0;
                    {
                        std::lock_guard<std::mutex> lock(walk);
                        first = taken;
                        mine.clear();
                        for (; index && mine.size() < chunk; index = combination.Next()) {
                            mine.emplace_back(index, index + fileCount);
                        }
                        taken += mine.size();
                    }
                    if (mine.empty()) {
                        return;
                    }
                    const auto start = std::chrono::steady_clock::now();
                    for (std::size_t i = 0; i < mine.size() && (i == 0 || pool.Going(thread)); ++i) {
                        CMPCObsArray obs;
                        BuildCombination(files, mine[i].data(), obs);
                        CElmObsArray one;
                        if (TryDetermineOrbit(obs, &one)) {
                            found[static_cast<std::size_t>(thread)].push_back(
                                {first + i, std::unique_ptr<CElmObs>(one[0]), std::move(mine[i])});
                            one.RemoveAll();
                        }
                        // A new percent: the progress shows it at once.
                        const std::uint64_t now = done.fetch_add(1, std::memory_order_relaxed) + 1;
                        if (now * 100 / std::max<std::uint64_t>(total, 1) !=
                            (now - 1) * 100 / std::max<std::uint64_t>(total, 1)) {
                            pool.Nudge();
                        }
                    }
                    // The next chunk as large as takes about kChunkTime.
                    const double seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    if (seconds < kChunkTime / 2.0) {
                        chunk = std::min(chunk * 2, kMostInChunk);
                    } else if (seconds > kChunkTime * 2.0 && chunk > 1) {
                        chunk /= 2;
                    }
                }
            },
            kTendEvery,
            [&]() {
                const int percent =
                    static_cast<int>(done.load(std::memory_order_relaxed) * 100 / std::max<std::uint64_t>(total, 1));
                if (percent != shown) {
                    shown = percent;
                    progress.SetProgressPos(0, percent);
                }
                return tendStop();
            });
        if (canceled) {
            m_table.RemoveAll();
            return 2;
        }
        // In the order of enumeration.
        std::vector<Found> all;
        for (std::vector<Found>& mine : found) {
            std::move(mine.begin(), mine.end(), std::back_inserter(all));
        }
        std::sort(all.begin(), all.end(), [](const Found& a, const Found& b) { return a.number < b.number; });
        for (Found& f : all) {
            results.Add(f.result.release());
            chosen.push_back(std::move(f.chosen));
        }
        progress.DestroyWindow();
    }
    if (results.IsEmpty()) {
        m_table.RemoveAll();
        return 3;
    }
    RankSharedResults(results, chosen);
    for (CElmObs* result : results) {
        Describe(*result);
    }
    wait.reset();
    if (m_pView) {
        m_pView->ShowResults(m_pParent, *job, results, fileCount);
    }
    results.DeleteAll();
    files.clear();
    m_table.RemoveAll();
    return 1;
}
