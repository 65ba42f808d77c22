#include "Fftpack.h"

#include <fftw3.h>

#include <algorithm>
#include <list>
#include <memory>
#include <map>
#include <mutex>
#include <new>
#include <tuple>
#include <vector>

namespace {

// FFTW plans by transform shape and sign, made on the first call. The most
// recently used ones are kept, up to kMaxPlans: a program that meets many
// image sizes does not keep a plan for each of them for its whole life. A
// plan in use stays alive until its transform ends, even when it leaves the
// cache meanwhile.
using PlanKey = std::tuple<int, int, int, int, int>;
constexpr std::size_t kMaxPlans = 64;

// FFTW's planner, and the destruction of plans, must not run on two
// threads at once; running a plan may.
std::mutex& PlanMutex()
{
    static std::mutex m;
    return m;
}

struct Plan {
    fftwf_plan plan;
    explicit Plan(fftwf_plan p) : plan(p) {}
    ~Plan()
    {
        std::lock_guard<std::mutex> lock(PlanMutex());
        fftwf_destroy_plan(plan);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
};

struct PlanCache {
    std::list<std::pair<PlanKey, std::shared_ptr<Plan>>> plans;  // most recent first
    std::map<PlanKey, decltype(plans)::iterator> index;
};

PlanCache& Cache()
{
    static PlanCache cache;
    return cache;
}

std::shared_ptr<Plan> GetPlan(int n, int count, int stride, int dist, float* data, vkfft::Direction dir)
{
    const PlanKey key{n, count, stride, dist, static_cast<int>(dir)};
    std::vector<std::shared_ptr<Plan>> evicted;  // destroyed after the lock is let go
    std::unique_lock<std::mutex> lock(PlanMutex());
    PlanCache& cache = Cache();
    if (const auto it = cache.index.find(key); it != cache.index.end()) {
        cache.plans.splice(cache.plans.begin(), cache.plans, it->second);
        return it->second->second;
    }
    // FFTW_ESTIMATE plans without running trial transforms, so the data
    // itself may serve as the planning array: it is neither read nor
    // written. FFTW_UNALIGNED lets a plan run on any array and keeps the
    // result independent of where the data lies in memory (a plan for
    // aligned data could take other code paths and round differently).
    auto* c = reinterpret_cast<fftwf_complex*>(data);
    const int sign = dir == vkfft::kForward ? FFTW_FORWARD : FFTW_BACKWARD;
    const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
    fftwf_plan made = fftwf_plan_many_dft(1, &n, count, c, nullptr, stride, dist, c, nullptr, stride, dist, sign, flags);
    if (!made) {
        throw std::bad_alloc();
    }
    auto plan = std::make_shared<Plan>(made);
    cache.plans.emplace_front(key, plan);
    cache.index[key] = cache.plans.begin();
    while (cache.plans.size() > kMaxPlans) {
        cache.index.erase(cache.plans.back().first);
        evicted.push_back(std::move(cache.plans.back().second));
        cache.plans.pop_back();
    }
    lock.unlock();
    return plan;
}

}  // namespace

namespace vkfft {

void TransformMany(int n, int count, int stride, int dist, float* data, Direction dir)
{
    if (n < 1 || count < 1) {
        return;
    }
    const std::shared_ptr<Plan> plan = GetPlan(n, count, stride, dist, data, dir);
    auto* c = reinterpret_cast<fftwf_complex*>(data);
    fftwf_execute_dft(plan->plan, c, c);
}

std::size_t CachedPlanCount()
{
    std::lock_guard<std::mutex> lock(PlanMutex());
    return Cache().plans.size();
}

bool Transform2D(int nx, int ny, float* data, Direction dir, const std::function<bool(int pass, int done)>& step)
{
    if (nx < 1 || ny < 1) {
        return true;
    }
    const long long rowFloats = 2LL * nx;
    // Blocks small enough for progress at every 1/64 of a pass; columns go
    // in groups of up to 16 neighbours, which share cache lines.
    const int rowBlock = std::max(1, ny / 64);
    for (int y = 0; y < ny; y += rowBlock) {
        const int count = std::min(rowBlock, ny - y);
        TransformMany(nx, count, 1, nx, data + y * rowFloats, dir);
        if (step && !step(0, y + count)) {
            return false;
        }
    }
    // Columns are gathered into contiguous sequences first: a transform
    // that strides down a power-of-two row length thrashes the cache.
    const int colBlock = std::clamp(nx / 64, 1, 16);
    std::vector<float> columns(2 * static_cast<size_t>(ny) * static_cast<size_t>(colBlock));
    for (int x = 0; x < nx; x += colBlock) {
        const int count = std::min(colBlock, nx - x);
        for (int y = 0; y < ny; ++y) {
            const float* row = data + y * rowFloats + 2LL * x;
            for (int k = 0; k < count; ++k) {
                columns[2 * (static_cast<size_t>(k) * ny + y)] = row[2 * k];
                columns[2 * (static_cast<size_t>(k) * ny + y) + 1] = row[2 * k + 1];
            }
        }
        TransformMany(ny, count, 1, ny, columns.data(), dir);
        for (int y = 0; y < ny; ++y) {
            float* row = data + y * rowFloats + 2LL * x;
            for (int k = 0; k < count; ++k) {
                row[2 * k] = columns[2 * (static_cast<size_t>(k) * ny + y)];
                row[2 * k + 1] = columns[2 * (static_cast<size_t>(k) * ny + y) + 1];
            }
        }
        if (step && !step(1, x + count)) {
            return false;
        }
    }
    return true;
}

}  // namespace vkfft

// The table keeps its length in the first element; FFTW keeps the factors
// and twiddles in its plans, so the rest of the table is left zero.
void cffti(int n, float* wsave)
{
    if (n < 1 || !wsave) {
        return;
    }
    std::fill(wsave, wsave + 4LL * n + 15, 0.0f);
    wsave[0] = static_cast<float>(n);
}

void cfftf(int n, float* c, float* /*wsave*/)
{
    vkfft::TransformMany(n, 1, 1, n, c, vkfft::kForward);
}

void cfftb(int n, float* c, float* /*wsave*/)
{
    vkfft::TransformMany(n, 1, 1, n, c, vkfft::kBackward);
}
