// An object file of the chart engine ("ADF"): the user's own objects that a
// slot of "AdfSystem" shows. Text, one statement per line:
//
//   # text                      a comment (the chart program writes the
//                               object's name or the project's ID here)
//   line [style]                starts a polyline item; style is a number
//   Eqt ra, dec                 inside a line: a point of it; outside: a
//                               point item. ra in hours, dec in degrees,
//                               J2000
//   Eqt ra, dec, mark n, "name"[, size]
//                               a mark item of style n with a name and an
//                               optional label size
//   end line                    ends the polyline item
//
// Items are counted from 1 in file order; a polyline is one item without a
// name. Words are matched without case; blank lines are skipped; a line
// that fits no form is skipped and counted. CR LF and LF both end a line.
#pragma once

#include <string>
#include <vector>

class CAdfFile {
public:
    struct Point {
        double ra = 0.0;   // hours, 0 <= ra < 24
        double dec = 0.0;  // degrees
    };

    struct Item {
        enum Kind { Line, Mark, Dot } kind = Dot;
        int style = 0;
        std::vector<Point> points;  // a line's points, or the one point
        std::string name;           // empty: an unnamed item
        int size = 0;               // label size; 0 when the file gives none
    };

    // Largest file the engine reads, bytes.
    static constexpr long long kMaxFileSize = 64LL * 1024 * 1024;

    // Reads a file; false (and nothing kept) when it cannot be opened, is
    // not a regular file or is larger than kMaxFileSize.
    bool Load(const std::string& path);
    // Reads the text of a file.
    void Parse(const std::string& text);

    const std::vector<Item>& Items() const { return items_; }
    int SkippedLines() const { return skipped_; }

private:
    std::vector<Item> items_;
    int skipped_ = 0;
};
