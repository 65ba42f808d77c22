// The first search's stacking of one row of one motion: the plain
// reference and the fast path, which give the same candidates.
#pragma once

#include "CRect.h"
#include "ZelStack.h"

#include <vector>

class COmbImage;

// Where entry i's values come from: its loaded image (whole or a part),
// placed at origin in the mask frame, and the mask-frame area where it
// holds values (right and bottom exclusive). Outside it a point takes the
// reference background.
struct EntrySource {
    const COmbImage* image = nullptr;
    int originX = 0;
    int originY = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
};

EntrySource SourceOf(const COmbImage* image, int originX, int originY, CSize maskSize);

// A pixel of the search frame whose clipped median stands above the
// background by more than the threshold.
struct Candidate {
    int y;
    int x;
    double peak;  // clipped median - background
};

// One motion's stacking: the entries' search rectangles and sources.
struct MotionStack {
    int count = 0;           // N
    double background = 0;   // B
    int wd = 0, hd = 0;      // search frame columns and rows
    int marginX = 0, marginY = 0;
    double k = 0.0;
    int repeat = 0;
    double threshold = 0.0;
    std::vector<CRect> rects;
    std::vector<EntrySource> sources;

    int FirstRow() const { return -marginY; }
    int EndRow() const { return hd + marginY; }
};

// For the tests: whether the AVX2 forms of the fast path and of the second
// search's cells may be taken (default: yes, when the processor has AVX2);
// without them the SSE2 and plain forms run.
void FirstSearchUseAvx2(bool use);
// Whether they are taken: allowed, and the processor has AVX2.
bool FirstSearchAvx2();


// The plain reference: every value fetched by its coordinates. Appends the
// candidates of row y in column order; values holds count doubles.
void ReferenceRow(const MotionStack& m, int y, std::vector<double>& values, std::vector<Candidate>& out);

// Scratch of one thread of the fast path.
struct RowScratch {
    std::vector<double> values;
    std::vector<float> rowMax;
    std::vector<int> from, to;            // per entry: columns x with values, [from, to)
    std::vector<int> shift;               // per entry: image column of x is x + shift
    std::vector<char> plain;              // per entry: a float row without scaling
    std::vector<const float*> floatRow;   // per entry: its float row at image column 0, or null
    std::vector<const float*> rows;       // per entry: its row at the first column read side by side
    std::vector<int> hitIndex;
    std::vector<float> hitMax;
};

// The fast path: the same candidates as ReferenceRow, appended in the same
// order. A pixel whose largest stacked value stands no more than the
// threshold above the background cannot pass (the clipped median is one of
// the values), so it is left before any sorting. The largest values are
// taken in floats, vectorised, with every entry's row side by side.
void FastRow(const MotionStack& m, int y, RowScratch& s, std::vector<Candidate>& out);
