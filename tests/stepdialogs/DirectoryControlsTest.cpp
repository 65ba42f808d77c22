// The directory combo, the file list and the table box.
#include "CComboDirectory.h"
#include "CDialog.h"
#include "CFileListBox.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CDC.h"
#include "CTableBox.h"
#include "DialogTemplate.h"
#include "Kernel.h"
#include "QtTestApp.h"
#include "TempDir.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr UINT IDD_CONTROLS_TEST = 29401;
constexpr int IDC_TEST_COMBO = 1000;
constexpr int IDC_TEST_FILES = 1001;
constexpr int IDC_TEST_TABLE = 1002;

// Template ids tie each item to the SubclassDlgItem call in SetUp, so a changed id has to change
// in both places through the constants. The file list ends at 24 + 60 = 84 and the table starts at
// 90, inside a dialog 160 high.
const DialogItemTemplate kItems[] = {
    {IDC_TEST_COMBO, DialogItemKind::ComboBox, "", WS_VISIBLE | CBS_DROPDOWNLIST, 7, 7, 200, 80},
    {IDC_TEST_FILES, DialogItemKind::ListBox, "", WS_VISIBLE, 7, 24, 200, 60},
    {IDC_TEST_TABLE, DialogItemKind::ListBox, "", WS_VISIBLE, 7, 90, 200, 62},
};
const DialogTemplate kTemplates[] = {
    {IDD_CONTROLS_TEST, WS_POPUP | WS_CAPTION, 0, 0, 214, 160, "Controls", kItems},
};
// Registers the template during static initialisation, before any test runs. It has to stay below
// kTemplates, since objects in one source file are initialised in the order they are defined.
const CDialogTemplateRegistration registration(kTemplates);

// Builds a real dialog for each test and attaches the three controls to its items. Googletest
// makes a new fixture object per test, so control contents and the temporary folder don't carry
// over. The configuration folder and the key state source live outside the object, so TearDown has
// to reset them.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the registry at the temporary folder, so the values a test writes with
        // CRegistry::Write or UpdateReg stay out of the user's own settings.
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        // A failed ASSERT here ends SetUp and skips the test body, so no test runs with a control
        // that isn't attached. TearDown still runs.
        ASSERT_TRUE(host.Create(IDD_CONTROLS_TEST));
        ASSERT_TRUE(combo.SubclassDlgItem(IDC_TEST_COMBO, &host));
        ASSERT_TRUE(files.SubclassDlgItem(IDC_TEST_FILES, &host));
        ASSERT_TRUE(table.SubclassDlgItem(IDC_TEST_TABLE, &host));
        table.Initialize();
        host.ShowWindow(SW_SHOW);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Done here and not at the end of the test that installs a source, because a failed ASSERT
        // would leave that test early and the next one would see Ctrl held down.
        SetKeyStateSource(nullptr);
        CRegistry::SetConfigFolder("");
    }

    // Members are destroyed in reverse order: the controls go first, then the host dialog they are
    // attached to, and the temporary folder last.
    TempDir dir;
    CDialog host;
    CComboDirectory combo;
    CFileListBox files;
    CTableBox table;
};

// --- Directory combo -------------------------------------------------------------

TEST_F(ControlsTest, TheComboReadsUpToTheFirstMissingValue)
{
    CRegistry::Write("Dirs", "Out0", "/data/a/");
    CRegistry::Write("Dirs", "Out1", "/data/b/");
    CRegistry::Write("Dirs", "Out3", "/data/d/");
    // A last argument of 0 loads the list from the registry, and 1 stores it. Loading counts up
    // from Out0 and stops at the missing Out2, so Out3 is not reached and two entries remain.
    combo.UpdateReg("Dirs", "Out", 0);
    ASSERT_EQ(combo.GetCount(), 2);
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_EQ(std::string(combo.GetDirName()), "/data/a/");
}

TEST_F(ControlsTest, TheComboWritesItsFirstFiveWithTheSelectedOnTop)
{
    for (int i = 0; i < 7; ++i) {
        combo.AddDirectory(("/data/" + std::to_string(i) + "/").c_str());
    }
    // Entries now 6, 5, ..., 0; an old longer list left a value behind.
    combo.AddDirectory("/data/5/");
    // Adding a folder already in the list moves it to the top instead of duplicating it: the order
    // is now 5, 6, 4, 3, 2, 1, 0.
    ASSERT_EQ(combo.GetCount(), 7);
    EXPECT_EQ(std::string(combo.GetDirName()), "/data/5/");
    // Index 3 is /data/3/. Storing puts it first and keeps the others in their order, giving 3, 5,
    // 6, 4, 2; folders 1 and 0 fall outside the five.
    combo.SetCurSel(3);
    combo.UpdateReg("Dirs", "Out", 1);
    const char* expected[] = {"/data/3/", "/data/5/", "/data/6/", "/data/4/", "/data/2/"};
    for (int i = 0; i < 5; ++i) {
        CString value;
        CRegistry::Read("Dirs", ("Out" + std::to_string(i)).c_str(), "", value);
        EXPECT_EQ(std::string(value), expected[i]) << i;
    }
    CString sixth;
    CRegistry::Read("Dirs", "Out5", "", sixth);
    EXPECT_TRUE(sixth.IsEmpty());

    // Fewer entries later: the values after them go.
    combo.ResetContent();
    combo.AddDirectory("/only/");
    combo.UpdateReg("Dirs", "Out", 1);
    // ResetContent clears only the control, so the load below shows what was stored. Had the old
    // Out1 to Out4 survived, it would find five entries instead of one.
    combo.ResetContent();
    combo.UpdateReg("Dirs", "Out", 0);
    EXPECT_EQ(combo.GetCount(), 1);
}

TEST_F(ControlsTest, TheComboTakesAFolderFromTheBrowser)
{
    fs::create_directories(dir.file("chosen"));
    combo.AddDirectory("/start/");
    {
        // The prepared answer holds only inside this block, so the folder browser opened by
        // SelectDirectory is cancelled without user input.
        CScopedDialogAnswer answer(IDCANCEL);
        combo.SelectDirectory();
    }
    // Cancelled: the starting folder stays on top, once.
    EXPECT_EQ(combo.GetCount(), 1);
    EXPECT_EQ(std::string(combo.GetDirName()), "/start/");
}

// --- File list --------------------------------------------------------------------

TEST_F(ControlsTest, TheFileListCountsDotEntriesAndFolders)
{
    const std::string folder = dir.file("list");
    fs::create_directories(folder + "/sub");
    TempDir::WriteBytes(folder + "/b.fts", "x");
    TempDir::WriteBytes(folder + "/a.txt", "x");
    // The return value is 5 for ".", "..", "sub" and the two files, while the list box shows only
    // the files, sorted by name. Callers can't use it as the number of rows.
    EXPECT_EQ(files.Dir(folder.c_str()), 5);
    ASSERT_EQ(files.GetCount(), 2);
    CString name;
    files.GetText(0, name);
    EXPECT_EQ(std::string(name), "a.txt");
    CString path;
    files.GetFileName(1, path);
    EXPECT_EQ(std::string(path), folder + "/b.fts");

    // The filter ignores case and refreshes the list at once, without another Dir call. With it
    // on, Dir counts just the matching file, not the dot entries or the folder.
    files.Ext("FTS", 1);
    ASSERT_EQ(files.GetCount(), 1);
    EXPECT_EQ(files.Dir(folder.c_str()), 1);
    EXPECT_EQ(files.Dir(""), 0);
    EXPECT_EQ(files.GetCount(), 0);
    EXPECT_EQ(files.Dir((folder + "/missing").c_str()), 0);
}

TEST_F(ControlsTest, AFileDraggedOutCarriesItsPath)
{
    const std::string folder = dir.file("drag");
    fs::create_directories(folder);
    TempDir::WriteBytes(folder + "/m31.fts", "x");
    files.Dir(folder.c_str());
    // Dir selects nothing, so there is no path to drag until a row is chosen.
    EXPECT_TRUE(files.GetDragText().IsEmpty());
    files.SetCurSel(0);
    EXPECT_EQ(std::string(files.GetDragText()), folder + "/m31.fts");
}

// --- Table box ---------------------------------------------------------------------

TEST_F(ControlsTest, ColumnZeroAlsoFillsAnEmptyColumnThree)
{
    EXPECT_GT(table.GetCount(), 0);
    table.InsertString(2, 0, "/data/first.fts", 1);
    CString text;
    table.GetString(2, 3, text);
    EXPECT_EQ(std::string(text), "/data/first.fts");
    // Column 3 is filled only while empty, so this second insert leaves the first path there.
    // Inserting also makes the cell current and moves the list box selection to its row.
    table.InsertString(2, 0, "/data/second.fts", 1);
    table.GetString(2, 3, text);
    EXPECT_EQ(std::string(text), "/data/first.fts");
    EXPECT_EQ(table.GetCurRow(), 2);
    EXPECT_EQ(table.GetCurColumn(), 0);
    EXPECT_EQ(table.CListBox::GetCurSel(), 2);
    // Missing cells read empty.
    table.GetString(40, 1, text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(std::string(CTableBox::DisplayText("/data/first.fts")), "first.fts");
}

TEST_F(ControlsTest, ArrowKeysStopAtTheEdgesAndTheLastRow)
{
    const int rows = table.GetCount();
    ASSERT_GT(rows, 1);
    // Return values follow the Windows convention for list box keys: -2 means the key was fully
    // handled, -1 leaves it to the list's default action.
    EXPECT_EQ(table.VKeyToItemWith(37, false), -2);  // left at column 0
    EXPECT_EQ(table.GetCurColumn(), 0);
    EXPECT_EQ(table.VKeyToItemWith(38, false), -2);  // up at row 0
    EXPECT_EQ(table.GetCurRow(), 0);
    for (int i = 0; i < 6; ++i) {
        table.VKeyToItemWith(39, false);
    }
    EXPECT_EQ(table.GetCurColumn(), 3);
    // Five presses more than there are rows, so the cursor must stop at the last row rather than
    // wrap or run past it.
    for (int i = 0; i < rows + 5; ++i) {
        table.VKeyToItemWith(40, false);
    }
    EXPECT_EQ(table.GetCurRow(), rows - 1);
    EXPECT_EQ(table.CListBox::GetCurSel(), rows - 1);
    // Letters without Ctrl and other keys are the list's.
    EXPECT_EQ(table.VKeyToItemWith('C', false), -1);
    EXPECT_EQ(table.VKeyToItemWith('A', true), -1);
    EXPECT_EQ(table.VKeyToItemWith(13, false), -1);
}

TEST_F(ControlsTest, CopyPasteAndCut)
{
    table.InsertString(0, 1, "/data/m31.fts", 1);
    // Copy works on the current cell, which InsertString has just set to row 0, column 1.
    table.VKeyToItemWith('C', true);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "/data/m31.fts");
    table.SetCurSel(1, 2);
    table.VKeyToItemWith('V', true);
    CString text;
    table.GetString(1, 2, text);
    EXPECT_EQ(std::string(text), "/data/m31.fts");
    // Ctrl+X empties the cell and leaves the clipboard alone.
    QGuiApplication::clipboard()->setText("kept");
    table.VKeyToItemWith('X', true);
    table.GetString(1, 2, text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "kept");
    // Delete too; through the Ctrl key state for the list's own call.
    table.SetCurSel(0, 1);
    EXPECT_EQ(table.VKeyToItem(46, 0), -2);
    table.GetString(0, 1, text);
    EXPECT_TRUE(text.IsEmpty());
    SetKeyStateSource([](int key) { return key == VK_CONTROL; });
    table.InsertString(0, 2, "a", 1);
    EXPECT_EQ(table.VKeyToItem('X', 0), -2);
    table.GetString(0, 2, text);
    EXPECT_TRUE(text.IsEmpty());
    // An empty cell has no data to drag or copy.
    EXPECT_EQ(table.SaveText(0, 2), nullptr);
}

TEST_F(ControlsTest, DropsLandInTheCellUnderThePoint)
{
    const int width = table.GetColumnWidth();
    const int height = table.GetItemHeight();
    ASSERT_GT(width, 0);
    QMimeData data;
    data.setText("/frames/a.fts");
    // Three pixels into column 2 and two pixels into the second row, so the text lands in row 1,
    // column 2. The result is 1 when text was pasted and 0 when the data holds none.
    EXPECT_EQ(table.DoPasteTextAt(2 * width + 3, height + 2, &data), 1);
    CString text;
    table.GetString(1, 2, text);
    EXPECT_EQ(std::string(text), "/frames/a.fts");
    int row = 0;
    int column = 0;
    // A point far right of the table is clamped to the last column, 3.
    table.GetRowColumn(10 * width, 0, &row, &column);
    EXPECT_EQ(column, 3);
    QMimeData empty;
    EXPECT_EQ(table.DoPasteText(0, 0, &empty), 0);
    // A click makes the cell under it current and tells the parent.
    table.OnLButtonDown(width + 1, 1);
    EXPECT_EQ(table.GetCurRow(), 0);
    EXPECT_EQ(table.GetCurColumn(), 1);
}

TEST_F(ControlsTest, TheCurrentCellIsHighlighted)
{
    table.InsertString(0, 1, "/data/x.fts", 1);
    QImage picture(400, 20, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    CDC dc(&painter);
    // Four columns share 400 pixels, 100 each. The insert made column 1 current, so x = 150 is
    // highlighted and x = 350, in column 3, keeps the base colour. The line between columns 0 and
    // 1 is at x = 100, and the bottom line is the last pixel row, 19.
    table.DrawItem(&dc, 0, CRect(0, 0, 400, 20));
    painter.end();
    const QPalette palette = table.GetWidget()->palette();
    EXPECT_EQ(picture.pixelColor(150, 10), palette.color(QPalette::Highlight));
    EXPECT_EQ(picture.pixelColor(350, 10), palette.color(QPalette::Base));
    // Column lines and the bottom line in the text colour.
    EXPECT_EQ(picture.pixelColor(100, 5), palette.color(QPalette::Text));
    EXPECT_EQ(picture.pixelColor(50, 19), palette.color(QPalette::Text));
}

}  // namespace
