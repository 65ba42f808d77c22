// The statement grammar: splitting a text into statements and telling
// queries, assignments, relative changes and verbs apart.
#include "OmbStatement.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StatementTest, TextSplitsAtSemicolonsOutsideQuotes)
{
    const auto parts = OmbSplitStatements("Clickdata.Mark.Visible = TRUE; Show Ombrelar");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], "Clickdata.Mark.Visible = TRUE");
    EXPECT_EQ(parts[1], "Show Ombrelar");

    const auto quoted = OmbSplitStatements("AdfSystem.#36.File = \"/tmp/a;b.adf\"; Show Ombrelar");
    ASSERT_EQ(quoted.size(), 2u);
    EXPECT_EQ(quoted[0], "AdfSystem.#36.File = \"/tmp/a;b.adf\"");

    EXPECT_EQ(OmbSplitStatements(" ; ;View.Angle = 3;; ").size(), 1u);

    // A saved script: one statement a line; an open quotation mark spoils
    // only its own line.
    const auto script = OmbSplitStatements("View.Angle = 3 \r\nX.File = \"a;b\nView.Trace = TRUE \n");
    ASSERT_EQ(script.size(), 3u);
    EXPECT_EQ(script[1], "X.File = \"a;b");
    EXPECT_EQ(script[2], "View.Trace = TRUE");
    EXPECT_TRUE(OmbSplitStatements("").empty());
}

struct ParseCase {
    const char* text;
    bool ok;
    OmbStatementKind kind;
    const char* path;   // or the verb
    const char* value;  // or the verb's arguments
};

const ParseCase kCases[] = {
    {"? View.Center.Position.Eqt.RA", true, OmbStatementKind::Query, "View.Center.Position.Eqt.RA", ""},
    {"?View.Angle", true, OmbStatementKind::Query, "View.Angle", ""},
    {"? AdfSystem.#36.No2.Name", true, OmbStatementKind::Query, "AdfSystem.#36.No2.Name", ""},
    {"View.Angle = 3.00", true, OmbStatementKind::Assign, "View.Angle", "3.00"},
    {"View.Center = Eqt(5.5, *)", true, OmbStatementKind::Assign, "View.Center", "Eqt(5.5, *)"},
    {"Star.AutoMagnitudeLimit.Minimum += 1.5", true, OmbStatementKind::Add, "Star.AutoMagnitudeLimit.Minimum", "1.5"},
    {"View.Angle -= 2", true, OmbStatementKind::Subtract, "View.Angle", "2"},
    {"X.File = \"a=b\"", true, OmbStatementKind::Assign, "X.File", "\"a=b\""},
    {"Show Ombrelar", true, OmbStatementKind::Verb, "Show", "Ombrelar"},
    {"Initialize Ombrelar", true, OmbStatementKind::Verb, "Initialize", "Ombrelar"},
    {"Save Ombrelar,Clipboard", true, OmbStatementKind::Verb, "Save", "Ombrelar,Clipboard"},
    {"Default View.Angle = 5", true, OmbStatementKind::Verb, "Default", "View.Angle = 5"},
    {"? ", false, OmbStatementKind::Empty, "", ""},
    {"? View..Angle", false, OmbStatementKind::Empty, "", ""},
    {"? View.An gle", false, OmbStatementKind::Empty, "", ""},
    {"? View.Angle.", false, OmbStatementKind::Empty, "", ""},
    {"= 3", false, OmbStatementKind::Empty, "", ""},
    {"View.Angle =", false, OmbStatementKind::Empty, "", ""},
    {"View.(Angle) = 3", false, OmbStatementKind::Empty, "", ""},
};

TEST(StatementTest, FormsAreToldApart)
{
    for (const ParseCase& c : kCases) {
        OmbStatement s;
        const bool ok = OmbParseStatement(c.text, s);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (!ok || !c.ok) {
            continue;
        }
        EXPECT_EQ(s.kind, c.kind) << c.text;
        if (s.kind == OmbStatementKind::Verb) {
            EXPECT_EQ(s.verb, c.path) << c.text;
            EXPECT_EQ(s.args, c.value) << c.text;
        } else {
            EXPECT_EQ(s.path, c.path) << c.text;
            EXPECT_EQ(s.value, c.value) << c.text;
        }
    }
}

TEST(StatementTest, PathSplitsIntoWordsAndRefusesTooMany)
{
    std::vector<std::string_view> words;
    ASSERT_TRUE(OmbSplitPath("Constellation.No88.Boundary.Visible", words));
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[1], "No88");
    std::string longPath = "a";
    for (int i = 0; i < 20; ++i) {
        longPath += ".a";
    }
    EXPECT_FALSE(OmbSplitPath(longPath, words));
}

}  // namespace
