#include "WindowChecks.h"

#include "CWorkPool.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

void AppendObject(const CMPCObsArray& list, int first, std::vector<const CMPCObs*>& out)
{
    for (int r = first; r < list.GetSize() && std::memcmp(list[r]->m_szLine, list[first]->m_szLine, 12) == 0; ++r) {
        out.push_back(list[r]);
    }
}

WindowChecks::WindowChecks(const std::vector<std::unique_ptr<CMPCObsArray>>& files,
                           const std::vector<std::vector<int>>& starts, const std::vector<std::vector<char>>& pairs,
                           double limit)
    : m_files(files), m_starts(starts), m_pairs(pairs), m_limit(limit)
{
    const int count = static_cast<int>(files.size());
    m_width.assign(files.size(), 0);
    m_endsFrom.assign(files.size(), -1);
    m_kept.assign(files.size(), {});
    if (count < kWidth) {
        return;  // the combination's own search looks at them all
    }
    // Each search's span.
    std::vector<double> first(files.size()), last(files.size());
    for (std::size_t f = 0; f < files.size(); ++f) {
        const CMPCObsArray& list = *files[f];
        first[f] = last[f] = list.GetSize() > 0 ? list[0]->m_dJdTT : 0.0;
        for (const CMPCObs* o : list) {
            first[f] = std::min(first[f], o->m_dJdTT);
            last[f] = std::max(last[f], o->m_dJdTT);
        }
    }
    auto span = [&](int f, int width) {
        double a = first[static_cast<std::size_t>(f)], b = last[static_cast<std::size_t>(f)];
        for (int k = f; k < f + width; ++k) {
            a = std::min(a, first[static_cast<std::size_t>(k)]);
            b = std::max(b, last[static_cast<std::size_t>(k)]);
        }
        return b - a;
    };
    // Whether the window from the search before was four wide (a narrower
    // one inside it passes whenever it does).
    bool coveredBefore = false;
    for (int f = 0; f + kNarrowest <= count; ++f) {
        int width = 0;
        for (int w = std::min(kWidth, count - f); w >= kNarrowest; --w) {
            if (w < kWidth && coveredBefore) {
                break;
            }
            if (span(f, w) <= kLongestWindowArc) {
                width = w;
                break;
            }
        }
        m_width[static_cast<std::size_t>(f)] = width;
        if (width > 0) {
            m_endsFrom[static_cast<std::size_t>(f + width - 1)] = f;
        }
        coveredBefore = width == kWidth;
    }
}

std::vector<const CMPCObs*> WindowChecks::Observations(int f, const Key& key) const
{
    std::vector<const CMPCObs*> seq;
    for (int k = 0; k < kWidth && key[static_cast<std::size_t>(k)] >= 0; ++k) {
        const std::size_t file = static_cast<std::size_t>(f + k);
        AppendObject(*m_files[file], m_starts[file][static_cast<std::size_t>(key[static_cast<std::size_t>(k)])], seq);
    }
    return seq;
}

namespace {

// A worker is woken for every so many windows of a search, and no worker
// for so few (a wake-up costs about what a check of a true body's window
// does; the calling thread checks them between its turns of the message
// loop).
constexpr std::size_t kPerWorker = 4;

}  // namespace

bool WindowChecks::Check(CWorkPool& pool, std::chrono::milliseconds interval, const std::function<bool()>& tend)
{
    const std::size_t count = m_files.size();
    m_checked = 0;
    for (std::vector<Key>& kept : m_kept) {
        kept.clear();
    }
    if (std::none_of(m_endsFrom.begin(), m_endsFrom.end(), [](int f) { return f >= 0; })) {
        return true;
    }
    auto pairs = [this](std::size_t f, int a, int b) {
        return m_pairs.empty() ||
               m_pairs[f][static_cast<std::size_t>(a) * m_starts[f + 1].size() + static_cast<std::size_t>(b)] != 0;
    };
    // The objects that lead through passing pairs to the last search.
    std::vector<std::vector<char>> leads(count);
    leads[count - 1].assign(m_starts[count - 1].size(), 1);
    for (std::size_t f = count - 1; f-- > 0;) {
        leads[f].assign(m_starts[f].size(), 0);
        for (std::size_t i = 0; i < m_starts[f].size(); ++i) {
            for (std::size_t j = 0; j < m_starts[f + 1].size() && !leads[f][i]; ++j) {
                leads[f][i] = leads[f + 1][j] && pairs(f, static_cast<int>(i), static_cast<int>(j)) ? 1 : 0;
            }
        }
    }
    // The last three objects (-1 before the first search) of the
    // combinations of the searches so far that pass every check so far.
    using State = std::array<int, 3>;
    std::vector<State> states;
    for (std::size_t i = 0; i < m_starts[0].size(); ++i) {
        if (leads[0][i]) {
            states.push_back({-1, -1, static_cast<int>(i)});
        }
    }
    for (std::size_t k = 1; k < count && !states.empty(); ++k) {
        struct Step {
            std::size_t state;
            int object;
        };
        std::vector<Step> steps;
        for (std::size_t s = 0; s < states.size(); ++s) {
            for (std::size_t j = 0; j < m_starts[k].size(); ++j) {
                if (leads[k][j] && pairs(k - 1, states[s][2], static_cast<int>(j))) {
                    steps.push_back({s, static_cast<int>(j)});
                }
            }
        }
        std::vector<char> passes(steps.size(), 1);
        const int from = m_endsFrom[k];
        if (from >= 0) {
            const int width = static_cast<int>(k) - from + 1;
            auto keyOf = [&](const Step& step) {
                const State& s = states[step.state];
                Key key{-1, -1, -1, -1};
                const int objects[kWidth] = {s[0], s[1], s[2], step.object};
                std::copy(objects + kWidth - width, objects + kWidth, key.begin());
                return key;
            };
            std::vector<Key> keys;
            keys.reserve(steps.size());
            for (const Step& step : steps) {
                keys.push_back(keyOf(step));
            }
            std::sort(keys.begin(), keys.end());
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            std::vector<char> answers(keys.size(), 0);
            std::atomic<std::size_t> next{0};
            std::atomic<std::size_t> answered{0};
            if (!keys.empty()) {
                pool.RunTended(
                    [&](int thread) {
                        while (pool.Going(thread)) {
                            const std::size_t i = next.fetch_add(1);
                            if (i >= keys.size()) {
                                return;
                            }
                            const std::vector<const CMPCObs*> seq = Observations(from, keys[i]);
                            answers[i] = AnyOrbitMayFit(seq.data(), static_cast<int>(seq.size()), m_limit) ? 1 : 0;
                            answered.fetch_add(1);
                        }
                    },
                    interval, tend,
                    keys.size() <= kPerWorker
                        ? CWorkPool::kCallingThread
                        : static_cast<int>(std::min<std::size_t>((keys.size() + kPerWorker - 1) / kPerWorker, INT_MAX)));
            }
            if (answered.load() != keys.size()) {
                return false;
            }
            m_checked += keys.size();
            std::vector<Key>& kept = m_kept[k];
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (answers[i]) {
                    kept.push_back(keys[i]);
                }
            }
            for (std::size_t c = 0; c < steps.size(); ++c) {
                passes[c] = std::binary_search(kept.begin(), kept.end(), keyOf(steps[c])) ? 1 : 0;
            }
        }
        std::vector<State> next;
        for (std::size_t c = 0; c < steps.size(); ++c) {
            if (passes[c]) {
                const State& s = states[steps[c].state];
                next.push_back({s[1], s[2], steps[c].object});
            }
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        states.swap(next);
    }
    return true;
}

bool WindowChecks::Passes(int file, const int* objects) const
{
    const int from = m_endsFrom[static_cast<std::size_t>(file)];
    if (from < 0) {
        return true;
    }
    Key key{-1, -1, -1, -1};
    std::copy(objects + from, objects + file + 1, key.begin());
    const std::vector<Key>& kept = m_kept[static_cast<std::size_t>(file)];
    return std::binary_search(kept.begin(), kept.end(), key);
}

std::size_t WindowChecks::Kept() const
{
    std::size_t kept = 0;
    for (const std::vector<Key>& k : m_kept) {
        kept += k.size();
    }
    return kept;
}
