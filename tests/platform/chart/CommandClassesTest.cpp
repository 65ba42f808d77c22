// The statement classes the plug-ins call: words, name tables, the value
// exchange of COmbCmd, the line splitter, the file search and the name
// lookup.
#include "OmbCmd.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Checks how statement text becomes words, typed values and file paths; each test builds its own
// objects, so they run in any order. kTable serves the word test as pairs of name and id, closed
// by an entry with a null name. In the value test one COmbCmd passes from statement to statement:
// SetStatement supplies text, operator and operand, SetValue applies them to a variable, and
// GetRetValue gives the answer of a query. The queries at its end report what the earlier
// assignments left, so the order of those steps matters.
const tagOmbName kTable[] = {{"Visible", 3}, {"Name", 1}, {"地上光", 4}, {nullptr, 0}};

TEST(CommandClassesTest, WordsCompareSearchShiftAndConvert)
{
    CStkString w("ArtificialSatellite.NO2.Magnitude");
    EXPECT_EQ(w.GetCount(), 3);
    EXPECT_TRUE(w.SameP(0, "artificialsatellite"));
    EXPECT_FALSE(w.SameP(3, "x"));
    int id = 0;
    EXPECT_FALSE(w.TableSearchP(1, kTable, &id));
    // Word 1 here is "visible"; it matches the table's "Visible" because case does not count, and
    // gives that entry's id, 3.
    EXPECT_TRUE(CStkString("a.visible").TableSearchP(1, kTable, &id));
    EXPECT_EQ(id, 3);
    EXPECT_TRUE(CStkStr("地上光").TableSearch(kTable, &id));
    EXPECT_EQ(id, 4);
    EXPECT_EQ(w.GetParamP(1).GetString(), "NO2");
    w.ShiftP(1);
    EXPECT_EQ(w.GetCount(), 2);
    EXPECT_EQ(w.GetParamP(1).GetString(), "Magnitude");
    // Index 2 held "Magnitude" before the shift. It must now read as empty, not as a leftover of
    // the old word.
    EXPECT_TRUE(w.IsEmptyP(2));
    EXPECT_FALSE(w.IsEmptyP(1));
    CStkString n("X.12.-3");
    EXPECT_EQ(n.atoiP(1, 7), 12);
    EXPECT_EQ(n.atoiP(2, 7), -3);
    // The line has three words, so index 5 lies past the end and the default 7 comes back.
    EXPECT_EQ(n.atoiP(5, 7), 7);
    std::string many = "a";
    // Builds sixteen words, "a" and fifteen times "b". The count must stop at kMaxWords, so a
    // limit above sixteen would need a longer line here.
    for (int i = 0; i < 15; ++i) {
        many += ".b";
    }
    EXPECT_EQ(CStkString(many.c_str()).GetCount(), CStkString::kMaxWords);
}

TEST(CommandClassesTest, ALineSplitsIntoIntegerWords)
{
    // Leading blanks make no empty word, and a comma followed by a space separates only once: the
    // words are 12, 34 and 56, which puts 56 at index 2.
    const COmbCmd row("  12, 34\t56 ");
    EXPECT_EQ(row.atoi(0, -1), 12);
    EXPECT_EQ(row.atoi(2, -1), 56);
    EXPECT_EQ(row.atoi(3, -1), -1);
    EXPECT_EQ(COmbCmd("").atoi(0, 9), 9);
}

TEST(CommandClassesTest, SetValueMovesValuesBothWays)
{
    COmbCmd cmd;
    bool flag = false;
    int n = 4;
    double d = 0.5;
    COLORREF c = 0;
    unsigned long ul = 0;
    CString s = "old";

    cmd.SetStatement("X.Y = TRUE", COmbCmd::kAssign, "TRUE");
    EXPECT_EQ(cmd.SetValue(flag), 1);
    EXPECT_TRUE(flag);
    // A refused value returns 0 and leaves the variable alone; n keeps its 4 for the addition
    // further down.
    EXPECT_EQ(cmd.SetValue(n), 0) << "TRUE is no number";
    EXPECT_EQ(n, 4);
    cmd.SetStatement("X.Y = 3.47", COmbCmd::kAssign, "3.47");
    EXPECT_EQ(cmd.SetValue(d), 1);
    EXPECT_EQ(d, 3.47);
    EXPECT_EQ(cmd.SetValue(n), 0) << "an int takes whole numbers only";
    EXPECT_EQ(cmd.SetValue(flag), 0);
    cmd.SetStatement("X.Y = RGB(1,2,3)", COmbCmd::kAssign, "RGB(1,2,3)");
    EXPECT_EQ(cmd.SetValue(c), 1);
    // Red goes into the low byte: 1 + (2 << 8) + (3 << 16) = 0x030201. The unsigned long below
    // takes the same packed value.
    EXPECT_EQ(c, 0x030201u);
    EXPECT_EQ(cmd.SetValue(ul), 1);
    EXPECT_EQ(ul, 0x030201ul);
    cmd.SetStatement("X.Y = \"a b\"", COmbCmd::kAssign, "\"a b\"");
    EXPECT_EQ(cmd.SetValue(s), 1);
    EXPECT_EQ(s, "a b");
    cmd.SetStatement("X.Y += 2", COmbCmd::kAdd, "2");
    // The operator works on the variable's present value: 4 + 2 = 6. A bool has no sum, so the
    // same statement is refused for flag.
    EXPECT_EQ(cmd.SetValue(n), 1);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(cmd.SetValue(flag), 0);
    cmd.SetStatement("X.Y -= 99999999999", COmbCmd::kSubtract, "99999999999");
    // The operand does not fit a 32-bit int, whose largest value is 2147483647. The statement is
    // refused as a whole, and n is neither wrapped nor clamped.
    EXPECT_EQ(cmd.SetValue(n), 0);
    EXPECT_EQ(n, 6);

    // With kQuery the value travels the other way: SetValue formats the variable into the reply
    // text. Each call replaces the previous reply, so GetRetValue has to be read before the next
    // SetValue.
    cmd.SetStatement("? X.Y", COmbCmd::kQuery, "");
    EXPECT_EQ(cmd.SetValue(n), 1);
    EXPECT_EQ(cmd.GetRetValue(), "6");
    EXPECT_EQ(cmd.SetValue(d), 1);
    EXPECT_EQ(cmd.GetRetValue(), "3.47");
    EXPECT_EQ(cmd.SetValue(flag), 1);
    EXPECT_EQ(cmd.GetRetValue(), "TRUE");
    EXPECT_EQ(cmd.SetValue(c), 1);
    EXPECT_EQ(cmd.GetRetValue(), "RGB(1,2,3)");
    EXPECT_EQ(cmd.SetValue(s), 1);
    EXPECT_EQ(cmd.GetRetValue(), "a b");
    EXPECT_EQ(n, 6) << "a query leaves the variable as it was";
    EXPECT_EQ(cmd.GetCommandLineA(), "? X.Y");
    cmd.SetErr(COmbCmd::kErrBadProperty);
    EXPECT_EQ(cmd.GetErr(), 3);
    EXPECT_EQ(COmbCmd::GetMaxParam(), 10);
}

TEST(CommandClassesTest, FileSearchStaysInsideItsFolders)
{
    TempDir dir;
    TempDir::WriteBytes(dir.file("SkyColor.tbl"), "0 0 8\n");
    COmbPath path;
    path.SetExtPath(CString(dir.path().string()));
    CString found;
    // An assertion that stops the test, because the path in found is compared next.
    ASSERT_TRUE(path.OmbSearchFile("SkyColor.tbl", found));
    EXPECT_EQ(found.str(), dir.file("SkyColor.tbl"));
    EXPECT_FALSE(path.OmbSearchFile("../SkyColor.tbl", found));
    // This file exists on ordinary Unix systems, so a search that only tested for existence would
    // report it as found. The refusal has to come from the form of the name.
    EXPECT_FALSE(path.OmbSearchFile("/etc/passwd", found));
    EXPECT_FALSE(path.OmbSearchFile("..", found));
    EXPECT_FALSE(path.OmbSearchFile("missing.tbl", found));
    EXPECT_FALSE(path.OmbSearchFile("", found));
    EXPECT_FALSE(path.GetModulePath().IsEmpty());
    EXPECT_EQ(path.GetModulePath().str().back(), '/');
}

// The plug-in folder a message names is the folder as it is, not the path
// the program's run path reached the library by (vrkmap finds its
// libraries through "<its folder>/../bin").
TEST(CommandClassesTest, TheLibrarysFolderIsNamedPlainly)
{
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "build" / "bin");
    // The path below that goes through vrkmap/.. is resolved only if vrkmap exists; the case with
    // /no/such shows that a path through a missing folder comes back as written.
    std::filesystem::create_directories(dir.path() / "build" / "vrkmap");
    TempDir::WriteBytes(dir.file("build/bin/libquorvane.so"), "x");
    // Links are resolved too, so this comparison needs a temporary folder whose own path contains
    // no symbolic link.
    const std::string plain = (dir.path() / "build" / "bin").string() + "/";
    EXPECT_EQ(COmbPath::FolderOfFile(dir.file("build/vrkmap/../bin/libquorvane.so").c_str()), plain);
    EXPECT_EQ(COmbPath::FolderOfFile(dir.file("build/./bin/libquorvane.so").c_str()), plain);
    ASSERT_EQ(::symlink((dir.path() / "build" / "bin").c_str(), dir.file("linked").c_str()), 0);
    // Removing dots from the text would not be enough here: the name "linked" has to be followed
    // to build/bin.
    EXPECT_EQ(COmbPath::FolderOfFile(dir.file("linked/libquorvane.so").c_str()), plain);
    EXPECT_EQ(COmbPath::FolderOfFile("libquorvane.so"), "./");
    EXPECT_EQ(COmbPath::FolderOfFile("/no/such/../place/lib.so"), "/no/such/../place/");
    // The engine's own folder holds no "..", and its library is there.
    const std::string own = COmbPath().GetModulePath().str();
    EXPECT_EQ(own.find("/../"), std::string::npos) << own;
    EXPECT_EQ(own.find("/./"), std::string::npos) << own;
}

TEST(CommandClassesTest, LookUpRefusesATakenName)
{
    COmbLookUp lookUp;
    EXPECT_EQ(lookUp.CheckAndAdd("ISS (ZARYA)", 1, 0), 1);
    // The name alone causes the refusal, compared without regard to case; the different last
    // argument does not make it a new entry. Together with the refused empty name this leaves one
    // entry.
    EXPECT_EQ(lookUp.CheckAndAdd("iss (zarya)", 1, 5), 0);
    EXPECT_EQ(lookUp.CheckAndAdd("", 1, 0), 0);
    EXPECT_EQ(lookUp.Entries().size(), 1u);
}

}  // namespace
