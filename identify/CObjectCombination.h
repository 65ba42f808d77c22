// The combinations of one object per observation file: an odometer over
// the files with the last one fastest. Each file is sorted by designation,
// so an object is a run of records of one designation and every object of
// every file is visited once.
//
// A pair filter may declare objects of neighbouring files unable to belong
// to one body, and an object filter the objects of a few files in a row;
// combinations holding such objects are skipped without being walked, and
// Count counts only the others.
#pragma once

#include "CMPCObs.h"

#include <cstdint>
#include <functional>
#include <vector>

class CObjectCombination {
public:
    // (file, first record of an object in it, first record of an object in
    // the next file) -> whether the two may be one body.
    using PairFilter = std::function<bool(int file, int first, int next)>;

    explicit CObjectCombination(int files);
    CObjectCombination(const CObjectCombination&) = delete;
    CObjectCombination& operator=(const CObjectCombination&) = delete;
    virtual ~CObjectCombination() = default;

    // (file, the objects of files 0 .. file, by their numbers in each file)
    // -> whether the objects so far may be one body. It reads no more than
    // the last kObjectFilterReach + 1 of them, and is asked only where the
    // pair filter passed.
    using ObjectFilter = std::function<bool(int file, const int* objects)>;
    static constexpr int kObjectFilterReach = 3;

    void SetList(int i, CMPCObsArray* array);
    void SetPairFilter(PairFilter filter);
    void SetObjectFilter(ObjectFilter filter);

    // The index of the first record of each file's current object; null
    // when there is no (further) combination. First starts over.
    const int* First();
    const int* Next();

    // How many combinations First and Next visit (saturating at the
    // largest 64-bit value).
    std::uint64_t Count();

    int GetFileCount() const { return static_cast<int>(lists_.size()); }
    // The records of the object that begins at record first of file i.
    int ObjectLength(int i, int first) const;

private:
    void Prepare();
    bool Compatible(int file, int objA, int objB) const;
    // Whether the current objects of files 0 .. level pass both filters.
    bool Fits(int level);
    const int* Advance(int level, bool step);

    std::vector<CMPCObsArray*> lists_;
    std::vector<std::vector<int>> starts_;  // per file, the first record of each object
    std::vector<std::vector<char>> pairs_;  // per file pair (i, i+1), objects of i x objects of i+1
    std::vector<int> object_;               // per file, the current object
    std::vector<int> index_;                // per file, the first record of the current object
    PairFilter filter_;
    ObjectFilter objectFilter_;
    bool prepared_ = false;
    bool done_ = true;  // no combination current: Next gives null
};
