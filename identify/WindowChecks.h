// The checks that some orbit may link the objects of every few searches
// in a row of a combination, before the combination's own search for an
// orbit.
#pragma once

#include "CMPCObs.h"
#include "OrbitFitBound.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class CWorkPool;

// The records of the object that begins at record first of a sorted file.
void AppendObject(const CMPCObsArray& list, int first, std::vector<const CMPCObs*>& out);

// Whether some orbit may link the objects of every few searches in a row of
// a combination. Bodies moving in parallel a few minutes apart pass the
// check of every pair of neighbouring objects in any mix, and a mix of them
// over many searches would each run the whole search for an orbit; a
// window of four searches holding the change from one to the other rarely
// passes.
//
// A window spans at most the arc on which the check is known to find every
// true body (kLongestWindowArc, 185 days), measured over the searches' own
// spans: from each search the widest window of four or three searches
// within it (three only where the window from the search before was not
// four wide, since a window inside a checked one passes whenever that one
// does). Runs up to 61 days apart are so checked four at a time and runs
// up to 92 days apart three at a time. The
// windows that end at one search are all checked before any that ends at
// the next, each once, on the pool's workers: those of the objects a
// combination that passes every earlier check can hold, and whose last
// object leads through passing pairs to the last search. These are the
// windows a walk of the combinations meets, so the walk only looks up the
// answers, which depend on neither the threads nor the order they work in.
// Only the windows that pass are kept; a combination holding any other is
// left out.
class WindowChecks {
public:
    static constexpr int kWidth = 4;
    static constexpr int kNarrowest = 3;
    static constexpr double kLongestWindowArc = kLongestCheckedArc;

    // The searches' files (each sorted, an object a run of records of one
    // designation), the first record of each object of each, and per pair
    // of neighbouring searches whether objects i and j may be one body
    // (pairs[f][i * starts[f + 1].size() + j]); limit is the job's
    // residual limit (arcseconds).
    WindowChecks(const std::vector<std::unique_ptr<CMPCObsArray>>& files, const std::vector<std::vector<int>>& starts,
                 const std::vector<std::vector<char>>& pairs, double limit);

    // The width of the window checked from search f (0: none).
    int WidthFrom(int f) const { return m_width[static_cast<std::size_t>(f)]; }

    // Works out the windows, one search after another, each search's on
    // the pool's workers at once (CWorkPool::RunTended, tend called every
    // interval); false when the run was stopped before every window was
    // answered (the answers are then incomplete and Passes is not to be
    // asked).
    bool Check(CWorkPool& pool, std::chrono::milliseconds interval, const std::function<bool()>& tend);

    // Whether a combination whose objects of searches 0 .. file are
    // objects[0 .. file] (their numbers in each search) passes the window
    // that ends at search file; true where none ends there.
    bool Passes(int file, const int* objects) const;

    // The windows worked out, and of them those kept (the ones that pass).
    std::size_t Checked() const { return m_checked; }
    std::size_t Kept() const;

private:
    using Key = std::array<int, kWidth>;  // a window's objects, -1 after its last
    // The observations of the window from search f over the objects key.
    std::vector<const CMPCObs*> Observations(int f, const Key& key) const;

    const std::vector<std::unique_ptr<CMPCObsArray>>& m_files;
    const std::vector<std::vector<int>>& m_starts;
    const std::vector<std::vector<char>>& m_pairs;
    double m_limit;
    std::vector<int> m_width;      // per search, the width of the window from it
    std::vector<int> m_endsFrom;   // per search, the first search of the window that ends there (-1: none)
    std::vector<std::vector<Key>> m_kept;  // per search, the windows that end there and pass (sorted)
    std::size_t m_checked = 0;
};
