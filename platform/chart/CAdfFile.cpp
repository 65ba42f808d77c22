/*
 * Turns the text of an object file into a list of items, line by line. A polyline is gathered in a
 * local item while it is open and joins the list only when it is closed; marks and single points
 * join at once. A statement that cannot be read raises the skip count and parsing goes on, so one
 * bad line does not cost the rest of the file.
 */
#include "CAdfFile.h"

#include "OmbFile.h"
#include "OmbValue.h"

#include <string_view>

namespace {

constexpr size_t kMaxItems = 1000000;
constexpr size_t kMaxPoints = 4000000;

// Fields separated by commas outside quotation marks, each trimmed; false
// for an unbalanced quotation mark.
bool SplitFields(std::string_view text, std::vector<std::string_view>& fields)
{
    fields.clear();
    bool quoted = false;
    size_t start = 0;
    // The loop runs one step past the last character so that the final field is pushed too; empty
    // text gives one empty field. In 1, 2, mark 3, "A, B" the second comma of the name stays
    // inside its field, which leaves four fields.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '"') {
            quoted = !quoted;
        }
        if (i == text.size() || (text[i] == ',' && !quoted)) {
            fields.push_back(OmbTrim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    return !quoted;
}

// "word rest": the first word (to a blank) and the trimmed rest.
void FirstWord(std::string_view text, std::string_view& word, std::string_view& rest)
{
    const size_t blank = text.find_first_of(" \t");
    word = text.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : OmbTrim(text.substr(blank));
}

bool ParsePoint(std::string_view ra, std::string_view dec, CAdfFile::Point& p)
{
    if (!OmbParseNumber(ra, p.ra) || !OmbParseNumber(dec, p.dec) || p.dec < -90.0 || p.dec > 90.0 ||
        p.ra < 0.0 || p.ra > 24.0) {
        return false;
    }
    // 24 h is the same direction as 0 h; folding it keeps ra below 24, as Point states.
    if (p.ra == 24.0) {
        p.ra = 0.0;
    }
    return true;
}

}  // namespace

bool CAdfFile::Load(const std::string& path)
{
    std::string text;
    if (!OmbReadRegularFile(path, kMaxFileSize, text)) {
        return false;
    }
    Parse(text);
    return true;
}

void CAdfFile::Parse(const std::string& text)
{
    items_.clear();
    skipped_ = 0;
    size_t points = 0;
    bool inLine = false;
    Item line;
    // Ends the open polyline, if there is one. A polyline without points is dropped, so it takes
    // no item number, and the fresh Item clears what the move left behind.
    auto closeLine = [&] {
        if (inLine && !line.points.empty() && items_.size() < kMaxItems) {
            items_.push_back(std::move(line));
        }
        line = Item();
        inLine = false;
    };

    // These views point into text, which must stay unchanged while they are in use.
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view raw = OmbTrim(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (raw.empty() || raw.front() == '#') {
            continue;
        }
        std::string_view word;
        std::string_view rest;
        FirstWord(raw, word, rest);
        if (OmbSameWord(word, "line")) {
            // A new line statement also ends a polyline whose end line is absent. This comes
            // before the style is read, so a bad style cannot let later points run on into the old
            // polyline.
            closeLine();
            std::int64_t style = 0;
            if (!rest.empty() && !OmbParseInteger(rest, style)) {
                ++skipped_;
                continue;
            }
            inLine = true;
            line.kind = Item::Line;
            line.style = static_cast<int>(style);
            continue;
        }
        if (OmbSameWord(word, "end")) {
            if (OmbSameWord(rest, "line") && inLine) {
                closeLine();
            } else {
                ++skipped_;
            }
            continue;
        }
        // The point limit covers the whole file, not one polyline.
        if (!OmbSameWord(word, "Eqt") || !SplitFields(rest, fields) || fields.size() < 2 || points >= kMaxPoints) {
            ++skipped_;
            continue;
        }
        Point p;
        if (!ParsePoint(fields[0], fields[1], p)) {
            ++skipped_;
            continue;
        }
        if (fields.size() == 2) {
            ++points;
            if (inLine) {
                line.points.push_back(p);
            } else if (items_.size() < kMaxItems) {
                Item dot;
                dot.kind = Item::Dot;
                dot.points.push_back(p);
                items_.push_back(std::move(dot));
            }
            continue;
        }
        // Eqt ra, dec, mark n, "name"[, size]
        std::string_view markWord;
        std::string_view markRest;
        FirstWord(fields[2], markWord, markRest);
        std::int64_t style = 0;
        Item mark;
        mark.kind = Item::Mark;
        bool ok = OmbSameWord(markWord, "mark") && OmbParseInteger(markRest, style) && fields.size() <= 5;
        // The name is optional: with three fields it stays empty.
        if (ok && fields.size() >= 4) {
            ok = OmbParseFile(fields[3], mark.name);
        }
        std::int64_t size = 0;
        if (ok && fields.size() == 5) {
            // A given size must be 1 to 1000, which leaves 0 free to mean that the file gives
            // none.
            ok = OmbParseInteger(fields[4], size) && size > 0 && size <= 1000;
        }
        if (!ok || items_.size() >= kMaxItems) {
            ++skipped_;
            continue;
        }
        ++points;
        mark.style = static_cast<int>(style);
        mark.size = static_cast<int>(size);
        mark.points.push_back(p);
        items_.push_back(std::move(mark));
    }
    // The text may end inside a polyline; its points are kept.
    closeLine();
}
