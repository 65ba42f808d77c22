/*
 * Cuts a text into statements and sorts each into a query, an assignment, a relative change or a
 * verb by its punctuation alone. OmbSplitStatements yields the pieces; OmbParseStatement takes
 * one, looks for an operator and has OmbSplitPath check and split the path. The results are views
 * into the text passed in, so that text must outlive them.
 */
#include "OmbStatement.h"

#include "OmbValue.h"

namespace {

// The characters a word may hold: anything printable (UTF-8 bytes too) but
// blanks and the statement's punctuation.
struct WordChars {
    bool ok[256];
    constexpr WordChars() : ok()
    {
        for (int c = 0x21; c < 256; ++c) {
            ok[c] = c != 0x7F;
        }
        // The full stop is barred because OmbSplitPath cuts at it; a verb such as "A.B" is refused
        // for the same reason.
        for (unsigned char c : {'"', '(', ')', ',', ';', '=', '?', '.'}) {
            ok[c] = false;
        }
    }
};
constexpr WordChars kWordChars;

bool IsWordChar(char c)
{
    // Where char is signed, a UTF-8 byte such as 0xE5 would be a negative index without the cast.
    return kWordChars.ok[static_cast<unsigned char>(c)];
}

bool HasBlank(std::string_view text)
{
    for (const char c : text) {
        if (c == ' ' || c == '\t') {
            return true;
        }
    }
    return false;
}

// Position of the first assignment operator's "=" outside quotation marks
// and parentheses, or npos.
size_t FindOperator(std::string_view text)
{
    // In "F(a=1) = 2" the first "=" stands at depth 1 and is passed over; the second is returned.
    bool quoted = false;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == '=' && depth == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::vector<std::string_view> OmbSplitStatements(std::string_view text)
{
    std::vector<std::string_view> out;
    // Most texts are one statement without quotation marks.
    bool plain = true;
    // Only these characters can end a statement or shield a semicolon, so without them the trimmed
    // text is the one statement.
    for (const char c : text) {
        if (c == ';' || c == '"' || c == '\n' || c == '\r') {
            plain = false;
            break;
        }
    }
    if (plain) {
        const std::string_view one = OmbTrim(text);
        if (!one.empty()) {
            out.push_back(one);
        }
        return out;
    }
    bool quoted = false;
    size_t start = 0;
    // Runs one step past the end to close the last statement, which needs no separator. CR LF ends
    // two parts, the second empty and dropped.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '"') {
            quoted = !quoted;
        }
        // A line break always ends a statement, so an unclosed quotation
        // mark spoils one line of a script, not the rest.
        const bool lineEnd = i < text.size() && (text[i] == '\n' || text[i] == '\r');
        if (lineEnd) {
            quoted = false;
        }
        if (i == text.size() || lineEnd || (text[i] == ';' && !quoted)) {
            const std::string_view part = OmbTrim(text.substr(start, i - start));
            if (!part.empty()) {
                out.push_back(part);
            }
            start = i + 1;
        }
    }
    return out;
}

// On failure words keeps those found before the bad one, so it is complete only after true.
// "View." fails because the piece after its full stop is empty.
bool OmbSplitPath(std::string_view path, std::vector<std::string_view>& words, size_t maxWords)
{
    words.clear();
    size_t start = 0;
    while (true) {
        const size_t dot = path.find('.', start);
        const std::string_view word = path.substr(start, dot == std::string_view::npos ? path.npos : dot - start);
        if (word.empty() || words.size() >= maxWords) {
            return false;
        }
        for (char c : word) {
            if (!IsWordChar(c)) {
                return false;
            }
        }
        words.push_back(word);
        if (dot == std::string_view::npos) {
            return true;
        }
        start = dot + 1;
    }
}

// Writes out only on success. A blank text succeeds too, with kind Empty.
bool OmbParseStatement(std::string_view text, OmbStatement& out)
{
    OmbStatement s;
    text = OmbTrim(text);
    s.text = text;
    if (text.empty()) {
        out = s;
        return true;
    }
    std::vector<std::string_view>& words = s.words;
    if (text.front() == '?') {
        s.kind = OmbStatementKind::Query;
        s.path = OmbTrim(text.substr(1));
        if (!OmbSplitPath(s.path, words)) {
            return false;
        }
        out = std::move(s);
        return true;
    }
    const size_t eq = FindOperator(text);
    std::string_view left = eq == std::string_view::npos ? text : text.substr(0, eq);
    if (eq != std::string_view::npos) {
        s.kind = OmbStatementKind::Assign;
        // "Zoom += 2" leaves "Zoom +" before the "=": the sign picks the kind and is cut off, and
        // the value stays "2".
        if (!left.empty() && (left.back() == '+' || left.back() == '-')) {
            s.kind = left.back() == '+' ? OmbStatementKind::Add : OmbStatementKind::Subtract;
            left.remove_suffix(1);
        }
        left = OmbTrim(left);
        if (!HasBlank(left)) {
            s.path = left;
            s.value = OmbTrim(text.substr(eq + 1));
            if (!OmbSplitPath(s.path, words) || s.value.empty()) {
                return false;
            }
            out = std::move(s);
            return true;
        }
        // "Default path = value": a verb whose arguments hold an assignment.
    }
    // Overrides a kind set above when the left side held a blank. Only the verb's characters are
    // checked; the arguments pass on as written.
    s.kind = OmbStatementKind::Verb;
    words.clear();
    const size_t blank = text.find_first_of(" \t");
    s.verb = text.substr(0, blank);
    s.args = blank == std::string_view::npos ? std::string_view() : OmbTrim(text.substr(blank));
    for (char c : s.verb) {
        if (!IsWordChar(c)) {
            return false;
        }
    }
    out = std::move(s);
    return true;
}
