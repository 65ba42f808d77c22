// The threads of the first search's fast path over whole images: motions
// are stacked ahead of the search, in units of a group of consecutive
// motions times a band of their rows, taken by the threads (the calling
// one included) one after another, so no thread waits for the others but
// the caller when a unit it must commit is still being stacked. The motions
// of a group are stacked row by row side by side, so each image row read
// serves every motion of the group while it is in the cache.
//
// The caller asks for the motions in increasing order, and within a motion
// for its bands in increasing order, and commits them in that order: the
// candidates and the order in which they arrive do not depend on the
// number of threads. Only a window of groups ahead of the one asked for
// is prepared, which bounds the memory the stacked candidates take.
#pragma once

#include "FirstSearchRows.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class FirstSearchEngine {
public:
    enum State {
        kRows = 0,    // the motion has rows to stack
        kNoRows = 1,  // nothing to stack: no candidates
        kFailed = 2,  // the motion cannot be stacked (the search fails there)
        kSkipped = 3, // not searched (the zero shift)
    };

    // prepare(k, stack) fills motion k's stack on the calling thread and
    // gives its State; it must not change anything the threads read.
    using Prepare = std::function<int(long long k, MotionStack* stack)>;

    // motions: the number of motion indexes; threads: all threads that
    // stack, the caller included (at least 1); readsPerMotion: about how
    // many values one motion reads (frame pixels times images), for the
    // size of the units.
    FirstSearchEngine(long long motions, int threads, long long readsPerMotion, Prepare prepare);
    ~FirstSearchEngine();
    FirstSearchEngine(const FirstSearchEngine&) = delete;
    FirstSearchEngine& operator=(const FirstSearchEngine&) = delete;

    // Motion k's state and stack. Motions are asked for in increasing
    // order; the groups before k's are released.
    int GetState(long long k);
    const MotionStack& GetStack(long long k);

    // The bands of motion k: band b holds its rows [BandStart(k, b),
    // BandStart(k, b + 1)), b from 0 to Bands().
    int Bands() const { return bands_; }
    int BandStart(long long k, int band);
    // Waits until band b of motion k is stacked, stacking other units in
    // the meantime; its candidates in row and column order. *outOfMemory
    // is set when the band's candidates could not all be kept.
    const std::vector<Candidate>& Band(long long k, int band, bool* outOfMemory);

private:
    struct MotionSlot {
        int state = kSkipped;
        MotionStack stack;
        std::vector<int> bandStart;
        std::vector<std::vector<Candidate>> found;  // per band
        std::vector<char> outOfMemory;              // per band
    };
    struct Group {
        long long first = 0;  // first motion index
        std::vector<MotionSlot> motions;
        std::vector<char> done;  // per band
        int doneCount = 0;
    };

    Group& GroupAt(long long g);  // a prepared group
    MotionSlot& Slot(long long k);
    void PrepareUpTo(long long groupEnd, std::unique_lock<std::mutex>& lock);
    bool TakeUnit(long long* group, int* band);  // under the lock
    void StackUnit(Group& group, int band, RowScratch& scratch);
    void FinishUnit(long long group, int band);  // under the lock
    // Takes and stacks one unit; false when none is free. Called with the
    // lock held; it is released while stacking.
    bool WorkOne(std::unique_lock<std::mutex>& lock, RowScratch& scratch);
    void Work();

    const long long motions_;
    const int groupSize_;
    int bands_ = 1;
    long long window_ = 1;  // groups prepared beyond the one asked for
    Prepare prepare_;

    std::mutex mutex_;
    std::condition_variable work_;  // units to take, or stop
    std::condition_variable done_;  // a unit is done
    std::deque<Group> groups_;      // prepared groups from front_
    long long front_ = 0;           // index of groups_.front()
    long long nextGroup_ = 0;       // the next unit to take: group and band
    int nextBand_ = 0;
    bool stop_ = false;
    RowScratch callerScratch_;
    std::vector<std::thread> threads_;
};
