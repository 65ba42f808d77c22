/*
 * Walks and counts the choices of one object from each file that pass the filters. Prepare, run on
 * demand by First, Next and Count, turns the lists into tables: starts_ holds the objects of each
 * file and pairs_ the verdicts of the pair filter. First and Next share one position, object_,
 * which Advance moves as a backtracking search, while Count works on local data and leaves that
 * position alone. object_ holds object numbers; callers get record numbers through index_.
 */
#include "CObjectCombination.h"

#include <array>
#include <cstring>
#include <limits>
#include <map>

CObjectCombination::CObjectCombination(int files)
    : lists_(static_cast<std::size_t>(files > 0 ? files : 0), nullptr),
      object_(lists_.size(), 0),
      index_(lists_.size(), 0)
{
}

void CObjectCombination::SetList(int i, CMPCObsArray* array)
{
    // Only the pointer is kept, so the list has to outlive its use here; an index out of range
    // throws. Setting done_ makes Next return null until First starts a new walk.
    lists_.at(static_cast<std::size_t>(i)) = array;
    prepared_ = false;
    done_ = true;
}

void CObjectCombination::SetPairFilter(PairFilter filter)
{
    filter_ = std::move(filter);
    prepared_ = false;
}

void CObjectCombination::SetObjectFilter(ObjectFilter filter)
{
    // The prepared tables do not depend on this filter, which is asked during the walk and the
    // count, so prepared_ may stay as it is.
    objectFilter_ = std::move(filter);
}

void CObjectCombination::Prepare()
{
    if (prepared_) {
        return;
    }
    const std::size_t n = lists_.size();
    starts_.assign(n, {});
    for (std::size_t f = 0; f < n; ++f) {
        const CMPCObsArray* list = lists_[f];
        const int size = list ? list->GetSize() : 0;
        for (int r = 0; r < size; ++r) {
            // Equal first 12 bytes make one object: designations A, A, B, C, C give the starts 0,
            // 2, 3. A designation in two separate runs would count as two objects, hence the need
            // for sorted lists.
            if (r == 0 || std::memcmp((*list)[r]->m_szLine, (*list)[r - 1]->m_szLine, 12) != 0) {
                starts_[f].push_back(r);
            }
        }
    }
    pairs_.assign(n > 0 ? n - 1 : 0, {});
    for (std::size_t f = 0; f + 1 < n; ++f) {
        const std::size_t a = starts_[f].size();
        const std::size_t b = starts_[f + 1].size();
        // Object i of file f and object j of the next file share cell i * b + j; with b = 3 the
        // pair (1, 2) is cell 5. Without a filter the cells stay 1.
        pairs_[f].assign(a * b, 1);
        if (filter_) {
            for (std::size_t i = 0; i < a; ++i) {
                for (std::size_t j = 0; j < b; ++j) {
                    pairs_[f][i * b + j] = filter_(static_cast<int>(f), starts_[f][i], starts_[f + 1][j]) ? 1 : 0;
                }
            }
        }
    }
    prepared_ = true;
}

bool CObjectCombination::Compatible(int file, int objA, int objB) const
{
    const std::size_t b = starts_[static_cast<std::size_t>(file) + 1].size();
    return pairs_[static_cast<std::size_t>(file)][static_cast<std::size_t>(objA) * b +
                                                  static_cast<std::size_t>(objB)] != 0;
}

bool CObjectCombination::Fits(int level)
{
    const std::size_t at = static_cast<std::size_t>(level);
    return (level == 0 || Compatible(level - 1, object_[at - 1], object_[at])) &&
           (!objectFilter_ || objectFilter_(level, object_.data()));
}

// Reads the list directly and needs no Prepare; the list must have been set and first must be a
// valid record number.
int CObjectCombination::ObjectLength(int i, int first) const
{
    const CMPCObsArray* list = lists_.at(static_cast<std::size_t>(i));
    int end = first + 1;
    while (end < list->GetSize() && std::memcmp((*list)[end]->m_szLine, (*list)[first]->m_szLine, 12) == 0) {
        ++end;
    }
    return end - first;
}

// Depth first over the files: at each level the next object that fits the
// object of the level above; a level without one sends the search back up.
const int* CObjectCombination::Advance(int level, bool step)
{
    const int n = static_cast<int>(lists_.size());
    for (;;) {
        int& obj = object_[static_cast<std::size_t>(level)];
        // Without step the object already in place is tested first; with it the search moves past
        // that object. With two files of two objects and the pair (0, 0) ruled out, First gives
        // objects {0, 1}; Next then exhausts level 1, moves level 0 to 1, restarts level 1 at 0
        // and gives {1, 0}.
        if (step) {
            ++obj;
        }
        const int count = static_cast<int>(starts_[static_cast<std::size_t>(level)].size());
        while (obj < count && !Fits(level)) {
            ++obj;
        }
        if (obj >= count) {
            if (level == 0) {
                return nullptr;
            }
            --level;
            step = true;
            continue;
        }
        if (level == n - 1) {
            for (int f = 0; f < n; ++f) {
                index_[static_cast<std::size_t>(f)] =
                    starts_[static_cast<std::size_t>(f)][static_cast<std::size_t>(object_[static_cast<std::size_t>(f)])];
            }
            // The array belongs to this object and is overwritten when the next combination is
            // found.
            return index_.data();
        }
        ++level;
        object_[static_cast<std::size_t>(level)] = 0;
        step = false;
    }
}

const int* CObjectCombination::First()
{
    Prepare();
    if (lists_.empty()) {
        return nullptr;
    }
    object_.assign(lists_.size(), 0);
    const int* first = Advance(0, false);
    done_ = first == nullptr;
    return first;
}

const int* CObjectCombination::Next()
{
    Prepare();
    if (lists_.empty() || done_) {
        return nullptr;
    }
    const int* next = Advance(static_cast<int>(lists_.size()) - 1, true);
    done_ = next == nullptr;
    return next;
}

std::uint64_t CObjectCombination::Count()
{
    Prepare();
    const std::size_t n = lists_.size();
    if (n == 0) {
        return 0;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    if (objectFilter_) {
        // Forward over the files: per last three objects, how many
        // combinations of the files so far end in them (the filter reads
        // no further back).
        using Tail = std::array<int, kObjectFilterReach>;
        static_assert(kObjectFilterReach == 3, "the tail below keeps three objects");
        std::map<Tail, std::uint64_t> ways;
        std::vector<int> objects(n, 0);
        for (std::size_t i = 0; i < starts_[0].size(); ++i) {
            objects[0] = static_cast<int>(i);
            if (objectFilter_(0, objects.data())) {
                ways[{-1, -1, static_cast<int>(i)}] += 1;
            }
        }
        for (std::size_t f = 1; f < n; ++f) {
            std::map<Tail, std::uint64_t> next;
            for (const auto& [tail, count] : ways) {
                for (std::size_t j = 0; j < starts_[f].size(); ++j) {
                    if (!Compatible(static_cast<int>(f) - 1, tail[kObjectFilterReach - 1], static_cast<int>(j))) {
                        continue;
                    }
                    // Puts the tail back where the filter looks for it: f = 4 fills objects 1 to
                    // 3, f = 1 just object 0. Entries further back may belong to another
                    // combination, so the filter must keep to its reach.
                    for (int k = 0; k < kObjectFilterReach; ++k) {
                        const int back = static_cast<int>(f) - kObjectFilterReach + k;
                        if (back >= 0) {
                            objects[static_cast<std::size_t>(back)] = tail[static_cast<std::size_t>(k)];
                        }
                    }
                    objects[f] = static_cast<int>(j);
                    if (!objectFilter_(static_cast<int>(f), objects.data())) {
                        continue;
                    }
                    std::uint64_t& to = next[{tail[1], tail[2], static_cast<int>(j)}];
                    // Comparing with kMax - to before adding makes the sum stop at the maximum
                    // instead of wrapping.
                    to = count > kMax - to ? kMax : to + count;
                }
            }
            ways.swap(next);
        }
        std::uint64_t total = 0;
        for (const auto& [tail, count] : ways) {
            total = count > kMax - total ? kMax : total + count;
        }
        return total;
    }
    // Ways to complete the combination from each object of a file down to
    // the last file.
    std::vector<std::uint64_t> ways(starts_[n - 1].size(), 1);
    // f runs from n - 2 down to 0, and not at all for a single file. With files of 2 and 3 objects
    // and the pair (0, 0) ruled out, ways goes from {1, 1, 1} to {2, 3} and the total is 5.
    for (std::size_t f = n - 1; f-- > 0;) {
        std::vector<std::uint64_t> above(starts_[f].size(), 0);
        for (std::size_t i = 0; i < above.size(); ++i) {
            std::uint64_t sum = 0;
            for (std::size_t j = 0; j < ways.size(); ++j) {
                if (Compatible(static_cast<int>(f), static_cast<int>(i), static_cast<int>(j))) {
                    sum = ways[j] > kMax - sum ? kMax : sum + ways[j];
                }
            }
            above[i] = sum;
        }
        ways.swap(above);
    }
    std::uint64_t total = 0;
    for (std::uint64_t w : ways) {
        total = w > kMax - total ? kMax : total + w;
    }
    return total;
}
