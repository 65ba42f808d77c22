/*
 * Reads fixed-column records of orbital elements into one contiguous block of sets, with a second
 * list that says which run of sets belongs to which object. Parse first collects the record lines
 * and the runs, then sizes the block once and fills it. Lookups return pointers into that block,
 * which hold only until the next Parse, and Confirm tells whether an address is one of them.
 */
#include "COmbElementFile.h"

#include "AstroCalendar.h"
#include "CLocale.h"
#include "OmbFile.h"

#include <algorithm>
#include <cstring>

namespace {

// Columns [start, start + width) of a record, blanks past its end.
std::string Column(const std::string& rec, size_t start, size_t width)
{
    // Starting from blanks gives the full width even for a short line, so callers can cut
    // substrings at fixed places.
    std::string s(width, ' ');
    for (size_t i = 0; i < width && start + i < rec.size(); ++i) {
        s[i] = rec[start + i];
    }
    return s;
}

bool IsBlank(const std::string& s)
{
    return s.find_first_not_of(' ') == std::string::npos;
}

std::string TrimBoth(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) {
        return std::string();
    }
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// The number in a field, atof-style; the default when the field is blank.
double Number(const std::string& rec, size_t start, size_t width, double blankDefault)
{
    const std::string f = Column(rec, start, width);
    // A blank field has to be told from a written 0: a blank equinox means 2000.0, for example,
    // where plain number reading would not supply that default.
    if (IsBlank(f)) {
        return blankDefault;
    }
    return clocale_io::AtoF(f.c_str());
}

// A date field: year in the first 4 characters, month in the next 2, the
// day with its fraction from the 7th character on.
double DateField(const std::string& rec, size_t start, size_t width, double blankDefault)
{
    const std::string f = Column(rec, start, width);
    if (IsBlank(f)) {
        return blankDefault;
    }
    // 20240315.50 gives year 2024, month 3 and day 15.5.
    const int year = clocale_io::AtoI(f.substr(0, 4).c_str());
    const int month = clocale_io::AtoI(f.substr(4, 2).c_str());
    const double day = clocale_io::AtoF(f.substr(6).c_str());
    return CalcJd(year, month, day);
}

void CopyText(char* out, size_t size, const std::string& text)
{
    // The text is cut to size - 1 bytes and the rest is zero, so the result ends in a null
    // character.
    std::memset(out, 0, size);
    std::memcpy(out, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

void COmbElementFile::ParseRecord(const std::string& rec, tagOmbOrbit& o)
{
    std::memset(&o, 0, sizeof o);
    o.type = rec.empty() ? ' ' : rec[0];
    CopyText(o.code, sizeof o.code, Column(rec, 2, 6));
    {
        std::string d = Column(rec, 9, 10);
        // Leading blanks go and blanks are added at the end, so the text is left-aligned at a
        // constant width; a field of blanks alone is first emptied and then refilled.
        d.erase(0, d.find_first_not_of(' ') == std::string::npos ? d.size() : d.find_first_not_of(' '));
        d.resize(10, ' ');
        CopyText(o.designation, sizeof o.designation, d);
    }
    CopyText(o.name, sizeof o.name, Column(rec, 20, 30));
    const std::string t = Column(rec, 51, 15);
    o.T = CalcJd(clocale_io::AtoI(t.substr(0, 4).c_str()), clocale_io::AtoI(t.substr(4, 2).c_str()),
                 clocale_io::AtoF(t.substr(6).c_str()));
    o.e = Number(rec, 67, 10, 0.0);
    o.q = Number(rec, 78, 11, 0.0);
    o.peri = Number(rec, 90, 10, 0.0);
    o.node = Number(rec, 101, 10, 0.0);
    o.incl = Number(rec, 112, 10, 0.0);
    o.equinox = Number(rec, 123, 6, 2000.0);
    o.H = Number(rec, 130, 6, 6.0);
    o.G = Number(rec, 137, 5, 10.0);
    o.A = Number(rec, 143, 4, 0.01);
    o.B = Number(rec, 148, 4, 0.01);
    o.C = Number(rec, 153, 3, 1.0);
    {
        std::string id = Column(rec, 188, 15);
        id.erase(0, id.find_first_not_of(' ') == std::string::npos ? id.size() : id.find_first_not_of(' '));
        id.resize(15, ' ');
        CopyText(o.identifier, sizeof o.identifier, id);
    }
    // Must follow the reading of T, which stands in for a blank epoch. Blank validity limits
    // become -1e30 and 1e30, so such a set covers any ordinary date.
    o.epoch = DateField(rec, 204, 15, o.T);
    o.validFrom = DateField(rec, 220, 15, -1e30);
    o.validTo = DateField(rec, 236, 15, 1e30);
    CopyText(o.note, sizeof o.note, Column(rec, 252, 60));
}

bool COmbElementFile::Load(const std::string& path)
{
    std::string text;
    if (!OmbReadRegularFile(path, kMaxFileSize, text)) {
        return false;
    }
    Parse(text);
    return true;
}

void COmbElementFile::Parse(const std::string& text)
{
    sets_.clear();
    objects_.clear();
    std::vector<std::string> records;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        const char kind = line[0];
        if (kind == 'C' || kind == 'M') {
            // The number of records so far is the index this one will get. Records M, +, +, C give
            // the runs {0, 3} and {3, 1}.
            objects_.push_back(Object{records.size(), 1});
            records.push_back(std::move(line));
        } else if (kind == '+' && !objects_.empty()) {
            ++objects_.back().count;
            records.push_back(std::move(line));
        }
    }
    // One allocation, filled once: the sets never move while loaded.
    sets_.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        ParseRecord(records[i], sets_[i]);
    }
    for (const Object& obj : objects_) {
        // The further sets were parsed with '+' as their type. They take the first set's type,
        // because CalcComet chooses the magnitude formula by it.
        for (size_t i = 1; i < obj.count; ++i) {
            sets_[obj.first + i].type = sets_[obj.first].type;
        }
    }
}

const tagOmbOrbit* COmbElementFile::SetAt(size_t object, double jd) const
{
    if (object >= objects_.size()) {
        return nullptr;
    }
    const Object& obj = objects_[object];
    for (size_t i = 0; i < obj.count; ++i) {
        const tagOmbOrbit& s = sets_[obj.first + i];
        // Both limits count as valid, so on a date shared by two sets the earlier one in the file
        // wins.
        if (s.validFrom <= jd && jd <= s.validTo) {
            return &s;
        }
    }
    // Each object has at least the set that started it, so this index exists.
    return &sets_[obj.first];
}

std::string COmbElementFile::Identifier(size_t object) const
{
    return object < objects_.size() ? TrimBoth(sets_[objects_[object].first].identifier) : std::string();
}

std::string COmbElementFile::Name(size_t object) const
{
    return object < objects_.size() ? TrimBoth(sets_[objects_[object].first].name) : std::string();
}

const tagOmbOrbit* COmbElementFile::Confirm(std::uintptr_t address) const
{
    if (sets_.empty()) {
        return nullptr;
    }
    // The address is compared as a number and is not read through, so it may be any value. With
    // 248-byte sets, base + 496 is set 2, while base + 500 falls inside a set and is refused.
    const auto base = reinterpret_cast<std::uintptr_t>(sets_.data());
    if (address < base) {
        return nullptr;
    }
    const std::uintptr_t offset = address - base;
    if (offset % sizeof(tagOmbOrbit) != 0 || offset / sizeof(tagOmbOrbit) >= sets_.size()) {
        return nullptr;
    }
    return &sets_[offset / sizeof(tagOmbOrbit)];
}
