/*
 * Converts values between the text of statements and the typed OmbValue, in both directions.
 * OmbParseValue picks a parser by the expected kind; compound forms such as RGB(...) and JST(...)
 * are taken apart by SplitCall and their fields go to the number parsers. OmbFormatReply and
 * OmbFormatStatement go the other way and differ only for file names. The public parsers write
 * their result only when they succeed, so a refused text leaves the caller's value as it was.
 */
#include "OmbValue.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 characters stay intact.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Splits "Word(a,b,...)" into the word and its arguments; false when the
// text is not of that shape or holds a nested parenthesis or quotation mark.
bool SplitCall(std::string_view text, std::string_view& word, std::vector<std::string_view>& args)
{
    text = OmbTrim(text);
    const size_t open = text.find('(');
    if (open == std::string_view::npos || text.empty() || text.back() != ')') {
        return false;
    }
    word = OmbTrim(text.substr(0, open));
    // The last character is ")" and lies after open, so the length cannot wrap. "RGB(1,2,3)" has
    // size 10 and open 3, which leaves 5 characters: "1,2,3".
    std::string_view inner = text.substr(open + 1, text.size() - open - 2);
    if (inner.find_first_of("()\"") != std::string_view::npos) {
        return false;
    }
    args.clear();
    size_t start = 0;
    // Empty arguments are kept: "Mode()" gives one empty argument, not none, and "RGB(1,,3)" gives
    // three. The callers rely on the count and then refuse the empty field.
    while (true) {
        const size_t comma = inner.find(',', start);
        args.push_back(OmbTrim(inner.substr(start, comma == std::string_view::npos ? inner.npos : comma - start)));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return !word.empty();
}

// Compares in 64 bits before narrowing to int. Whole numbers in other spellings, such as "5.0",
// pass as well.
bool ParseIntRange(std::string_view text, int lo, int hi, int& out)
{
    std::int64_t v = 0;
    if (!OmbParseInteger(text, v) || v < lo || v > hi) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

// Reads "Eqt(a,b)" and the like, where "*" stands for a coordinate to leave alone: "Hrz(*,30)"
// gives only b. Numbers need only be finite; no range is applied here.
bool ParsePosition(std::string_view text, OmbPosition& out)
{
    std::string_view word;
    std::vector<std::string_view> args;
    if (!SplitCall(text, word, args) || args.size() != 2) {
        return false;
    }
    OmbPosition p;
    if (OmbSameWord(word, "Eqt")) {
        p.system = OmbSystem::Eqt;
    } else if (OmbSameWord(word, "Hrz")) {
        p.system = OmbSystem::Hrz;
    } else if (OmbSameWord(word, "Ecl")) {
        p.system = OmbSystem::Ecl;
    } else if (OmbSameWord(word, "Gal")) {
        p.system = OmbSystem::Gal;
    } else {
        return false;
    }
    double* coords[2] = {&p.a, &p.b};
    bool* has[2] = {&p.hasA, &p.hasB};
    // Only "*" writes a flag, so a coordinate given as a number relies on OmbPosition starting
    // with both flags set.
    for (int i = 0; i < 2; ++i) {
        if (args[i] == "*") {
            *has[i] = false;
        } else if (!OmbParseNumber(args[i], *coords[i])) {
            return false;
        }
    }
    if (!p.hasA && !p.hasB) {
        return false;  // nothing to change
    }
    out = p;
    return true;
}

bool ParseTime(std::string_view text, OmbCivilTime& out)
{
    std::string_view word;
    std::vector<std::string_view> args;
    if (!SplitCall(text, word, args) || args.size() != 6 || !OmbSameWord(word, "JST")) {
        return false;
    }
    OmbCivilTime t;
    // Each field is checked by itself. The seconds may have a fraction, so the upper bound is
    // exclusive: 59.999 passes and 60 does not.
    if (!ParseIntRange(args[0], -4000, 9999, t.year) || !ParseIntRange(args[1], 1, 12, t.month) ||
        !ParseIntRange(args[2], 1, 31, t.day) || !ParseIntRange(args[3], 0, 23, t.hour) ||
        !ParseIntRange(args[4], 0, 59, t.minute) || !OmbParseNumber(args[5], t.second) || t.second < 0.0 ||
        t.second >= 60.0) {
        return false;
    }
    out = t;
    return true;
}

bool ParseMode(std::string_view text, std::string& out)
{
    std::string_view word;
    std::vector<std::string_view> args;
    if (!SplitCall(text, word, args) || args.size() != 1 || !OmbSameWord(word, "Mode")) {
        return false;
    }
    // Stores the spelling from this list, not the caller's: "mode(eqt)" gives "EQT". Later code
    // can then rely on upper case.
    for (const char* m : {"EQT", "HRZ", "ECL", "GAL"}) {
        if (OmbSameWord(args[0], m)) {
            out = m;
            return true;
        }
    }
    return false;
}

std::string FormatPosition(const OmbPosition& p)
{
    // Indexed by the value of OmbSystem, so the order here must follow the enumerators, and a new
    // system needs its word here and in ParsePosition.
    static const char* const kWords[] = {"Eqt", "Hrz", "Ecl", "Gal"};
    std::string s = kWords[static_cast<int>(p.system)];
    s += '(';
    s += p.hasA ? OmbFormatNumber(p.a) : std::string("*");
    s += ',';
    s += p.hasB ? OmbFormatNumber(p.b) : std::string("*");
    s += ')';
    return s;
}

}  // namespace

OmbValue OmbValue::Flag(bool v)
{
    OmbValue r;
    r.kind = OmbKind::Bool;
    r.flag = v;
    return r;
}

OmbValue OmbValue::Integer(std::int64_t v)
{
    OmbValue r;
    r.kind = OmbKind::Int;
    r.integer = v;
    return r;
}

OmbValue OmbValue::Number(double v)
{
    OmbValue r;
    r.kind = OmbKind::Double;
    r.number = v;
    return r;
}

OmbValue OmbValue::FileName(std::string path)
{
    OmbValue r;
    r.kind = OmbKind::File;
    r.text = std::move(path);
    return r;
}

// Makes a value that can be shown but not set from a statement, since OmbParseValue refuses the
// Text kind.
OmbValue OmbValue::Label(std::string text)
{
    OmbValue r;
    r.kind = OmbKind::Text;
    r.text = std::move(text);
    return r;
}

OmbValue OmbValue::Colour(std::uint32_t colorref)
{
    OmbValue r;
    r.kind = OmbKind::Color;
    // Keeps the three colour bytes and drops the top one: 0x12345678 becomes 0x345678.
    r.color = colorref & 0xFFFFFFu;
    return r;
}

OmbValue OmbValue::Place(OmbPosition p)
{
    OmbValue r;
    r.kind = OmbKind::Position;
    r.position = p;
    return r;
}

OmbValue OmbValue::Civil(OmbCivilTime t)
{
    OmbValue r;
    r.kind = OmbKind::Time;
    r.time = t;
    return r;
}

// Takes the bare word, such as "EQT", without checking it; OmbFormatReply puts "Mode(" and ")"
// around it.
OmbValue OmbValue::ModeWord(std::string word)
{
    OmbValue r;
    r.kind = OmbKind::Mode;
    r.text = std::move(word);
    return r;
}

OmbValue OmbValue::NameWord(std::string word)
{
    OmbValue r;
    r.kind = OmbKind::Name;
    r.text = std::move(word);
    return r;
}

std::string OmbLower(std::string_view text)
{
    std::string s(text);
    for (char& c : s) {
        c = Lower(c);
    }
    return s;
}

// Compares byte by byte without ASCII case. It does not trim, so callers strip blanks first.
bool OmbSameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view OmbTrim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool OmbParseFlag(std::string_view text, bool& out)
{
    text = OmbTrim(text);
    if (OmbSameWord(text, "TRUE")) {
        out = true;
        return true;
    }
    if (OmbSameWord(text, "FALSE")) {
        out = false;
        return true;
    }
    return false;
}

bool OmbParseNumber(std::string_view text, double& out)
{
    text = OmbTrim(text);
    // from_chars takes no leading "+", so it is removed here. The second sign is tested because
    // "+-5" would otherwise read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            return false;
        }
    }
    if (text.empty()) {
        return false;
    }
    double v = 0.0;
    // Unlike strtod, from_chars ignores the locale, so the decimal point is always a full stop. It
    // stops at the first character it cannot use, so the end pointer must be checked to refuse
    // "12abc". It also reads "inf" and "nan", which the finite test turns away.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) {
        return false;
    }
    out = v;
    return true;
}

// Goes through double, so "1e3" reads as 1000 and "3.0" as 3, while "2.5" is refused. The limit is
// the same on both sides, so -2147483648 is refused too, and each accepted value fits a 32-bit
// int.
bool OmbParseInteger(std::string_view text, std::int64_t& out)
{
    double v = 0.0;
    if (!OmbParseNumber(text, v) || v != std::floor(v) || std::fabs(v) > 2147483647.0) {
        return false;
    }
    out = static_cast<std::int64_t>(v);
    return true;
}

bool OmbParseColor(std::string_view text, std::uint32_t& out)
{
    std::string_view word;
    std::vector<std::string_view> args;
    if (!SplitCall(text, word, args) || args.size() != 3 || !OmbSameWord(word, "RGB")) {
        return false;
    }
    int c[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (!ParseIntRange(args[i], 0, 255, c[i])) {
            return false;
        }
    }
    out = OmbRgb(c[0], c[1], c[2]);
    return true;
}

bool OmbParseFile(std::string_view text, std::string& out)
{
    text = OmbTrim(text);
    // The size test comes first because a single quotation mark is both the first and the last
    // character. An empty pair of marks is accepted and gives an empty name; blanks inside the
    // marks are kept.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        return false;
    }
    std::string_view inner = text.substr(1, text.size() - 2);
    // A quotation mark inside would end the name early for any reader of
    // the statement; control characters are no part of a path we write.
    for (char c : inner) {
        if (c == '"' || static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    out.assign(inner);
    return true;
}

// Fills only the field that belongs to kind, in a local value moved to out at the end. The names
// list serves the Name kind alone, which fails when the list is null.
bool OmbParseValue(OmbKind kind, std::string_view text, const std::vector<std::string>* names, OmbValue& out)
{
    OmbValue v;
    v.kind = kind;
    switch (kind) {
    case OmbKind::Bool:
        if (!OmbParseFlag(text, v.flag)) {
            return false;
        }
        break;
    case OmbKind::Int:
        if (!OmbParseInteger(text, v.integer)) {
            return false;
        }
        break;
    case OmbKind::Double:
        if (!OmbParseNumber(text, v.number)) {
            return false;
        }
        break;
    case OmbKind::File:
        if (!OmbParseFile(text, v.text)) {
            return false;
        }
        break;
    case OmbKind::Text:
        return false;  // texts are read-only
    case OmbKind::Color:
        if (!OmbParseColor(text, v.color)) {
            return false;
        }
        break;
    case OmbKind::Position:
        if (!ParsePosition(text, v.position)) {
            return false;
        }
        break;
    case OmbKind::Time:
        if (!ParseTime(text, v.time)) {
            return false;
        }
        break;
    case OmbKind::Mode:
        if (!ParseMode(text, v.text)) {
            return false;
        }
        break;
    case OmbKind::Name: {
        if (!names) {
            return false;
        }
        const std::string_view word = OmbTrim(text);
        bool found = false;
        for (const std::string& n : *names) {
            if (OmbSameWord(word, n)) {
                // Takes the list's spelling, not the caller's, so the stored name matches its
                // entry exactly. The first match wins if two entries differ only in case.
                v.text = n;
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
        break;
    }
    }
    out = std::move(v);
    return true;
}

std::string OmbFormatNumber(double v)
{
    // Replies stay readable by OmbParseNumber, which refuses "inf" and "nan".
    if (!std::isfinite(v)) {
        return "0";
    }
    if (v == 0.0) {
        v = 0.0;  // no "-0"
    }
    // Fifteen significant digits: every decimal of up to fifteen digits reads
    // back as written, and a computed 29.999999999999996 reads as 30.
    char buf[64];
    // Fifteen digits with sign, point and exponent fit well within the buffer, so the error code
    // is not tested. Large values come out as "1e+20", which OmbParseNumber reads back.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

std::string OmbFormatReply(const OmbValue& value)
{
    switch (value.kind) {
    case OmbKind::Bool:
        return value.flag ? "TRUE" : "FALSE";
    case OmbKind::Int:
        return std::to_string(value.integer);
    case OmbKind::Double:
        return OmbFormatNumber(value.number);
    case OmbKind::File:
    case OmbKind::Text:
    case OmbKind::Name:
        return value.text;
    case OmbKind::Color:
        // Red is the lowest byte: 0x102030 gives "RGB(48,32,16)". OmbParseColor reads this form
        // back.
        return "RGB(" + std::to_string(value.color & 0xFF) + "," + std::to_string((value.color >> 8) & 0xFF) + "," +
               std::to_string((value.color >> 16) & 0xFF) + ")";
    case OmbKind::Position:
        return FormatPosition(value.position);
    case OmbKind::Time: {
        const OmbCivilTime& t = value.time;
        return "JST(" + std::to_string(t.year) + "," + std::to_string(t.month) + "," + std::to_string(t.day) + "," +
               std::to_string(t.hour) + "," + std::to_string(t.minute) + "," + OmbFormatNumber(t.second) + ")";
    }
    case OmbKind::Mode:
        return "Mode(" + value.text + ")";
    }
    return std::string();
}

// The form a statement can carry: a file name needs its quotation marks, or OmbParseFile would
// refuse it. The other kinds read the same as in a reply.
std::string OmbFormatStatement(const OmbValue& value)
{
    if (value.kind == OmbKind::File) {
        return "\"" + value.text + "\"";
    }
    return OmbFormatReply(value);
}
