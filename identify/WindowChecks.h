// The checks that some orbit may link the objects of every few searches
// in a row of a combination, before the combination's own search for an
// orbit.
#pragma once

#include "CMPCObs.h"
#include "OrbitFitBound.h"

#include <array>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The records of the object that begins at record first of a sorted file.
void AppendObject(const CMPCObsArray& list, int first, std::vector<const CMPCObs*>& out);

// Whether some orbit may link the objects of every few searches in a row of
// a combination, each window checked once for all combinations that hold
// it (on any thread; a window's answer does not depend on who asks). A
// thread that asks for a window another thread is working out waits for
// its answer, so the threads of a job work out no window twice and the
// job takes the same processor time on any number of threads.
// Bodies moving in parallel a few minutes apart pass the check of every
// pair of neighbouring objects in any mix, and a mix of them over many
// searches would each run the whole search for an orbit; a window of four
// searches holding the change from one to the other rarely passes.
//
// A window spans at most the arc on which the check is known to find every
// true body (kLongestCheckedArc): where four searches in a row span more,
// the first three of them are checked instead, so runs up to thirty days
// apart are checked four at a time and runs up to forty-five days apart
// three at a time, whatever the days between them.
class WindowChecks {
public:
    static constexpr int kWidth = 4;
    static constexpr int kNarrowest = 3;
    static constexpr double kLongestDays = kLongestCheckedArc;

    WindowChecks(const std::vector<std::unique_ptr<CMPCObsArray>>& files, double limit)
        : m_files(files), m_limit(limit)
    {
    }

    // index: the first record of each file's object.
    bool MayFit(const int* index);

private:
    // The answer for the window of width searches from f, worked out once.
    bool Fits(int f, int width, const int* index, const std::vector<const CMPCObs*>& seq);

    enum class Answer : char { Working, Fits, Fails };
    const std::vector<std::unique_ptr<CMPCObsArray>>& m_files;
    double m_limit;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::map<std::array<int, kWidth + 2>, Answer> m_known;
};
