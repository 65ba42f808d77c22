// The results of the first and the second search: the
// candidates and objects, each a CZelSearchResultItem, kept in the project
// folder's result.txt (INI, one section per search).
#pragma once

#include "CArray.h"
#include "CString.h"
#include "CfPoint.h"
#include "CfSize.h"

class CZelSearchResultItem {
public:
    CZelSearchResultItem();
    CZelSearchResultItem(const CZelSearchResultItem&) = default;
    CZelSearchResultItem& operator=(const CZelSearchResultItem&) = default;
    virtual ~CZelSearchResultItem();

    // Equal when the double pairs of shift and position are equal; the
    // other members do not count.
    bool operator==(const CZelSearchResultItem& other) const;
    bool operator!=(const CZelSearchResultItem& other) const { return !(*this == other); }

    // Reads (0) or writes (1) the entry's key: "%d, %.1f, %.1f, %.1f, %.1f,
    // %d, %5.2f, %d, %d" of number, shift x and y, position x and y (double
    // pairs), peak, extent, condensation and count. Reading starts from the
    // default entry ("0, 0.0, 0.0, 0.0, 0.0, 0, 0.0, -1, 0" when the key is
    // missing): nine pieces at most, missing ones keep the default, the
    // whole pairs are the double pairs truncated toward zero, and the sort
    // value is 0.
    void UpdateValue(const CString& file, const CString& section, const CString& key, int save);

    int m_Number = 0;          // object number; 0 for a first-search candidate
    CfSize m_Shift;            // signed shift of the motion over the series, pixels
    CfPoint m_Pos;             // the body's point in the search frame of that motion
    int m_Peak = 0;            // clipped median above the reference background
    double m_Extent = 0.0;     // second search
    int m_Condensation = -1;   // second search; -1 not measured
    int m_Count = 0;           // second search
    double m_SortValue = 0.0;  // working value of the first search's merge
};

class CZelResult : public CArray<CZelSearchResultItem> {
public:
    // Three-way comparison of the sorts: negative, 0 or positive.
    using CompareFunc = int (*)(const CZelSearchResultItem& a, const CZelSearchResultItem& b);

    CZelResult() = default;
    CZelResult(const CZelResult& other);
    CZelResult& operator=(const CZelResult& other);
    ~CZelResult() override;

    // Writing (1) replaces the whole section: "Count" and one "Object%03d"
    // key per entry, numbered from 1. Reading (0) empties the list, reads
    // "Count" (default 0, no more than the entries present) and that many
    // entries. The file is read once, or written whole in one step: 0 when
    // it cannot be written (the user is told; the old file stays), else 1.
    int Update(const CString& file, const CString& section, int save);

    // Stable sort with a three-way comparison (equal entries keep their
    // order).
    void SortByPeak(CompareFunc compare = &CZelResult::Compare);
    // By peak, highest first; equal peaks compare equal. A strict weak
    // order.
    static int Compare(const CZelSearchResultItem& a, const CZelSearchResultItem& b);
};
