#include "WindowChecks.h"

#include <algorithm>
#include <cstring>

void AppendObject(const CMPCObsArray& list, int first, std::vector<const CMPCObs*>& out)
{
    for (int r = first; r < list.GetSize() && std::memcmp(list[r]->m_szLine, list[first]->m_szLine, 12) == 0; ++r) {
        out.push_back(list[r]);
    }
}

bool WindowChecks::MayFit(const int* index)
{
    const int count = static_cast<int>(m_files.size());
    if (count < kWidth) {
        return true;
    }
    // Whether the widest window that began at the search before was
    // checked (a narrower one inside it would pass whenever it did).
    bool coveredBefore = false;
    for (int f = 0; f + kNarrowest <= count; ++f) {
        int checked = 0;  // the width checked from f
        for (int width = std::min(kWidth, count - f); width >= kNarrowest && checked == 0; --width) {
            if (width < kWidth && coveredBefore) {
                break;
            }
            std::vector<const CMPCObs*> seq;
            for (int k = 0; k < width; ++k) {
                AppendObject(*m_files[static_cast<std::size_t>(f + k)], index[f + k], seq);
            }
            double first = seq.front()->m_dJdTT, last = first;
            for (const CMPCObs* o : seq) {
                first = std::min(first, o->m_dJdTT);
                last = std::max(last, o->m_dJdTT);
            }
            if (last - first > kLongestDays) {
                continue;
            }
            checked = width;
            if (!Fits(f, width, index, seq)) {
                return false;
            }
        }
        coveredBefore = checked == kWidth;
    }
    return true;
}

bool WindowChecks::Fits(int f, int width, const int* index, const std::vector<const CMPCObs*>& seq)
{
    std::array<int, kWidth + 2> key{};
    key.fill(-1);
    key[0] = f;
    key[1] = width;
    std::copy(index + f, index + f + width, key.begin() + 2);
    {
        // Known, or being worked out by another thread: its answer; else
        // this thread marks it as its own work.
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            const auto [it, mine] = m_known.emplace(key, Answer::Working);
            if (mine) {
                break;
            }
            if (it->second != Answer::Working) {
                return it->second == Answer::Fits;
            }
            m_answered.wait(lock);
        }
    }
    bool fits = false;
    try {
        fits = AnyOrbitMayFit(seq.data(), static_cast<int>(seq.size()), m_limit);
    } catch (...) {
        // Unmarked, so that a thread waiting for it works it out itself.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_known.erase(key);
        }
        m_answered.notify_all();
        throw;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_known[key] = fits ? Answer::Fits : Answer::Fails;
    }
    m_answered.notify_all();
    return fits;
}
