// The grammar of the chart engine's statements.
//
// One text carries one statement or several joined by ";" (the program
// writes "; ") or by line breaks (a saved script has one statement a line);
// semicolons inside quotation marks belong to a file name.
// Each statement is one of:
//   ? path                     a query, answered with the value as text
//   path = value               an assignment
//   path += number, -= number  a relative change of a numeric property
//   verb words...              a verb: "Show Ombrelar", "Initialize
//                              Ombrelar", "Save Ombrelar,Clipboard",
//                              "Default path = value"
// A path is words joined by full stops ("View.Center.Position.Eqt.RA");
// a word is never empty and holds no blank, quotation mark, parenthesis,
// comma, semicolon, "=" or "?". Words are compared without case by the
// engine, not here.
#pragma once

#include <string_view>
#include <vector>

enum class OmbStatementKind {
    Empty,
    Query,
    Assign,
    Add,
    Subtract,
    Verb,
};

struct OmbStatement {
    OmbStatementKind kind = OmbStatementKind::Empty;
    std::string_view text;   // the whole statement, trimmed
    std::string_view path;   // query and assignments
    std::string_view value;  // assignments: the text after the operator, trimmed
    std::string_view verb;   // verbs: the first word
    std::string_view args;   // verbs: the rest, trimmed
    std::vector<std::string_view> words;  // the path's words
};

// The statements of a text in order, each trimmed (empty ones dropped).
std::vector<std::string_view> OmbSplitStatements(std::string_view text);

// Classifies one statement; false when it fits no form (an empty path, a
// bad word, an operator without a path).
bool OmbParseStatement(std::string_view text, OmbStatement& out);

// The words of a path; false when a word is empty or holds a character that
// no word may hold, or when there are more than maxWords words.
bool OmbSplitPath(std::string_view path, std::vector<std::string_view>& words, size_t maxWords = 16);
