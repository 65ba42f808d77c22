/*
 * Exercises a list box and a combo box whose entries are image files or open documents, and the
 * picker built on the list. Files are small FITS images written to a temporary folder, with header
 * cards that set the dates used for sorting. TargetTest creates both controls on a host dialog and
 * reads their entries back as strings. DocumentTargetTest adds an application, a main frame and a
 * view that hands over its document's image by message, so entries can refer to documents.
 * Remembered entries pass through CRegistry from one combo to the next.
 */
#include "CComboImage.h"
#include "CDlgAddList.h"
#include "CDocTemplate.h"
#include "CDocument.h"
#include "CFileDialog.h"
#include "CListTarget.h"
#include "CMDIChildWnd.h"
#include "CMDIFrameWnd.h"
#include "CMultiDocTemplate.h"
#include "COmbImage.h"
#include "CPymDoc.h"
#include "CView.h"
#include "CWinApp.h"
#include "StringTable.h"
#include "ViewMessages.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "DialogTemplate.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr UINT IDD_TARGET_TEST = 29401;
// Item 1254 is the combo that ATemplatesComboBecomesTheImageCombo takes over, so its id must match
// the one used there.
const DialogItemTemplate kItems[] = {
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | BS_DEFPUSHBUTTON, 7, 7, 40, 14},
    {1254, DialogItemKind::ComboBox, "", WS_VISIBLE | CBS_DROPDOWNLIST, 7, 30, 100, 60},
};
const DialogTemplate kTemplates[] = {
    {IDD_TARGET_TEST, WS_POPUP | WS_CAPTION, 0, 0, 200, 120, "Targets", kItems},
};
// Registers the template during static initialization, before a test can ask for it by id.
const CDialogTemplateRegistration registration(kTemplates);

// A FITS file of 2 x 2 bytes with the given header cards.
void WriteFits(const std::string& path, const std::vector<std::string>& cards)
{
    // These cards come first because FITS fixes their order. Each value ends in column 30, as the
    // fixed format asks of numbers and logicals.
    std::vector<std::string> all = {"SIMPLE  =                    T", "BITPIX  =                    8",
                                    "NAXIS   =                    2", "NAXIS1  =                    2",
                                    "NAXIS2  =                    2"};
    // Placed after the mandatory cards and before END, since a reader stops at END.
    all.insert(all.end(), cards.begin(), cards.end());
    all.push_back("END");
    std::string header;
    // Copied rather than referenced, because the card is padded in place.
    for (std::string card : all) {
        // A card is exactly 80 characters. The padding also means that callers can pass short
        // strings.
        card.resize(80, ' ');
        header += card;
    }
    // FITS headers come in blocks of 2880 bytes, which is 36 cards. Five mandatory cards and END
    // leave room for 30 from the caller, and more would be cut off here.
    header.resize(2880, ' ');
    // The four pixel bytes are padded to a full block as well.
    std::string data(2880, '\0');
    data[0] = 1;
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary) << header << data;
}

// Makes an unpadded card. WriteFits and DocumentTargetTest::Open bring it to 80 characters.
std::string Date(const char* value)
{
    return std::string("DATE-OBS= '") + value + "'";
}

// Gives each test an empty list and an empty combo as children of a dialog that is created but
// never run modally.
class TargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir.path().c_str());
        // The host comes first, as both controls need it as their parent. A failed assertion in
        // SetUp keeps the test body from running.
        ASSERT_TRUE(host.Create(IDD_TARGET_TEST));
        ASSERT_TRUE(list.Create(WS_VISIBLE, CRect(0, 0, 150, 100), &host, 1000));
        ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 100, 150, 120), &host, 1001));
    }
    void TearDown() override { CRegistry::SetConfigFolder(""); }

    std::string File(const std::string& name) { return dir.file(name); }
    // Copies the entries from top to bottom, so a whole list can be compared in one expectation.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        for (int i = 0; i < list.GetCount(); ++i) {
            CString text;
            list.GetText(i, text);
            lines.emplace_back(static_cast<const char*>(text));
        }
        return lines;
    }
    std::vector<std::string> ComboLines()
    {
        std::vector<std::string> lines;
        for (int i = 0; i < combo.GetCount(); ++i) {
            CString text;
            combo.GetLBText(i, text);
            lines.emplace_back(static_cast<const char*>(text));
        }
        return lines;
    }

    TempDir dir;
    CScopedMessageBoxAnswer quiet{IDOK};  // the readers' messages of unreadable files
    // Declared before list and combo, so it is destroyed after them and the children go while
    // their parent still exists.
    CDialog host{IDD_TARGET_TEST};
    CListTarget list;
    CComboImage combo;
};

TEST_F(TargetTest, SortByDateOrdersByMidExposureThenNameAndKeepsReadTypesAndSelection)
{
    // The sort key is the start plus half the exposure: 10:00:00 and 60 s give 10:00:30, the same
    // as D.fts, which starts at 10:00:30 with no exposure. The tie is what brings the name into
    // play.
    WriteFits(File("a.fts"), {Date("2024-01-01T10:00:00"), "EXPTIME =                 60.0"});
    WriteFits(File("b.fts"), {Date("2024-01-01T09:00:00"), "EXPTIME =                 60.0"});
    WriteFits(File("D.fts"), {Date("2024-01-01T10:00:30"), "EXPTIME =                  0.0"});
    WriteFits(File("c.fts"), {});
    // The suffix on c.fts and the file that doesn't exist are there to show that neither is lost
    // or altered by sorting.
    for (const char* entry : {"a.fts", "D.fts", "b.fts", "c.fts<USF>", "missing.fts"}) {
        list.AddString(File(entry).c_str());
    }
    list.SetCurSel(2);  // b
    list.SortByDate();
    // No date first (by name), then 09:00:30, then a and D both at 10:00:30
    // (by name without regard to case).
    const std::vector<std::string> expected = {File("c.fts<USF>"), File("missing.fts"), File("b.fts"),
                                               File("a.fts"), File("D.fts")};
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_TRUE(list.IsFile(0));
    // The path leaves out the read suffix that the entry's text still carries.
    EXPECT_EQ(std::string(list.GetPathName(0)), File("c.fts"));

    // The second sorting method has to agree with the first, so running it on the sorted list
    // changes nothing.
    list.SortByDateHeader();
    EXPECT_EQ(Lines(), expected);
}

// SelectFile opens the file dialog when its second argument is 0 and the folder browser when it is
// 1. It returns 1 after a choice that added files and 0 when the user cancels.
TEST_F(TargetTest, ChosenFilesOfAKnownTypeAreAdded)
{
    WriteFits(File("a.fts"), {});
    WriteFits(File("b.fit"), {});
    std::ofstream(File("notes.txt")) << "not an image\n";
    {
        CScopedFileDialogAnswer answer([&](CFileDialog& dlg) {
            dlg.SetCurrentFolder(dir.path().c_str());
            // Two quoted names form a multiple selection. The text file is chosen too but never
            // reaches the list.
            dlg.SetCurrentFileName("\"notes.txt\" \"a.fts\"");
            return IDOK;
        });
        EXPECT_EQ(list.SelectFile(dir.path().c_str(), 0), 1);
        EXPECT_EQ(answer.Count(), 1);
    }
    EXPECT_EQ(Lines(), std::vector<std::string>{File("a.fts")});
    {
        // The whole folder the browser starts in: a.fts comes to the top again.
        CScopedDialogAnswer answer(IDOK);
        EXPECT_EQ(list.SelectFile(dir.path().c_str(), 1), 1);
    }
    // Entries are put in at the top, so b.fit, added after a.fts, ends above it. The a.fts already
    // listed is moved and not doubled.
    EXPECT_EQ(Lines(), (std::vector<std::string>{File("b.fit"), File("a.fts")}));
    {
        CScopedFileDialogAnswer answer([](CFileDialog&) { return IDCANCEL; });
        EXPECT_EQ(list.SelectFile(dir.path().c_str(), 0), 0);
        CScopedDialogAnswer folder(IDCANCEL);
        EXPECT_EQ(list.SelectFile(dir.path().c_str(), 1), 0);
    }
    EXPECT_EQ(list.GetCount(), 2);
}

// The text with its suffix is what counts as the same entry. After three additions the list reads
// one<USF>, two, one. Adding one again lifts it from the bottom to the top, and one<USF> stays as
// an entry of its own.
TEST_F(TargetTest, AddingAFileAlreadyListedMovesItToTheTop)
{
    list.AddFile("/x/one.fts");
    list.AddFile("/x/two.fts");
    list.AddFile("/x/one.fts<USF>");
    list.AddFile("/x/one.fts");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"/x/one.fts", "/x/one.fts<USF>", "/x/two.fts"}));
    EXPECT_EQ(list.GetCurSel(), 0);

    // Deleting the last entry moves the selection up to the new last one, from 2 to 1. Deleting
    // the first leaves the selection at 0, on the entry that moved up.
    list.SetCurSel(2);
    list.DeleteFile();
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetCurSel(), 1);
    list.SetCurSel(0);
    list.DeleteFile();
    EXPECT_EQ(Lines(), std::vector<std::string>{"/x/one.fts<USF>"});
    EXPECT_EQ(list.GetCurSel(), 0);
}

// The extent is the widest text plus 5. It grows when a longer entry is inserted and has to shrink
// again when that entry is deleted.
TEST_F(TargetTest, TheHorizontalExtentFollowsTheWidestEntry)
{
    const char* const longText = "/a/rather/long/folder/name/with/an/image/file/inside.fts";
    list.AddString("short.fts");
    const int shortWidth = list.GetTextWidth("short.fts");
    EXPECT_EQ(list.GetHorizontalExtent(), shortWidth + 5);
    list.InsertString(0, longText);
    EXPECT_EQ(list.GetHorizontalExtent(), list.GetTextWidth(longText) + 5);
    list.DeleteString(0);
    EXPECT_EQ(list.GetHorizontalExtent(), shortWidth + 5);
}

TEST_F(TargetTest, AFileEntryIsReadIntoTheListsOwnImage)
{
    WriteFits(File("a.fts"), {Date("2024-01-01T10:00:00")});
    // AddFile inserts at the top, so after the next line gone.fts is entry 0 and a.fts is entry 1.
    list.AddFile(File("a.fts").c_str());
    list.AddFile(File("gone.fts").c_str());
    // A non-null marker that is never dereferenced. It shows that GetImage itself clears the
    // pointer, even when it fails.
    CDocument* doc = reinterpret_cast<CDocument*>(1);
    EXPECT_EQ(list.GetImage(0, FALSE, &doc, TRUE), nullptr);
    EXPECT_EQ(doc, nullptr);
    COmbImage* image = list.GetImage(1, FALSE, nullptr, FALSE);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 2);
    // The list keeps the image it has read and hands out the same pointer again, so the caller
    // must not delete it.
    EXPECT_EQ(list.GetImage(1, FALSE, nullptr, TRUE), image);
    EXPECT_EQ(list.GetImage(7, FALSE, nullptr, TRUE), nullptr);

    // Unlike the image above, the header object belongs to the caller, hence the unique_ptr.
    std::unique_ptr<COmbImage> header(list.GetImageHeader(1));
    ASSERT_NE(header, nullptr);
    double jd = 0;
    EXPECT_TRUE(header->GetFitsHeader().GetMidDateTime(&jd));
    EXPECT_EQ(list.GetImageHeader(0), nullptr);
}

// The picker sorts its own copy by date, so late.fts is entry 1 there although it is entry 0 in
// the source list. The returned index counts in the picker's order.
TEST_F(TargetTest, ThePickerShowsASortedCopyAndReturnsTheChoice)
{
    WriteFits(File("late.fts"), {Date("2024-01-02T00:00:00")});
    WriteFits(File("early.fts"), {Date("2024-01-01T00:00:00")});
    list.AddString(File("late.fts").c_str());
    list.AddString(File("early.fts").c_str());
    CDlgAddList picker(&list);
    // The callback works through picker rather than its argument, since GetList belongs to the
    // derived class.
    CScopedDialogAnswer answer([&](CDialog&) {
        EXPECT_EQ(picker.GetList().GetCount(), 2);
        EXPECT_EQ(picker.GetList().GetCurSel(), 0);
        picker.GetList().SetCurSel(1);
        return IDOK;
    });
    ASSERT_EQ(picker.DoModal(), IDOK);
    int index = -1;
    // Starts non-null, so the null expected below must have been written by GetSelectedItem for a
    // file entry.
    CDocument* doc = reinterpret_cast<CDocument*>(1);
    CString text;
    picker.GetSelectedItem(&index, &doc, &text);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(std::string(text), File("late.fts"));
    EXPECT_EQ(Lines()[0], File("late.fts"));  // the source list is unchanged
}

TEST_F(TargetTest, ATemplatesComboBecomesTheImageCombo)
{
    CWnd* made = host.GetDlgItem(1254);
    ASSERT_NE(made, nullptr);
    // Saved now because made loses its handle when bound takes over the window.
    const HWND hwnd = made->GetSafeHwnd();
    {
        CComboImage bound;
        ASSERT_TRUE(bound.SubclassDlgItem(1254, &host));
        // The item already belongs to bound, so a second attempt fails and leaves the binding as
        // it was.
        EXPECT_FALSE(bound.SubclassDlgItem(1254, &host));
        EXPECT_EQ(host.GetDlgItem(1254), &bound);
        EXPECT_EQ(bound.GetSafeHwnd(), hwnd);
        EXPECT_EQ(CWnd::FromHandle(hwnd), &bound);
        EXPECT_EQ(made->GetSafeHwnd(), nullptr);
        bound.AddFile("/x/dark.fts");
        EXPECT_EQ(bound.GetPathName(), "/x/dark.fts");
    }
    // The object went first: its window went with it.
    EXPECT_EQ(host.GetDlgItem(1254), nullptr);
    EXPECT_FALSE(IsWindow(hwnd));
}

// Saves six entries, then a shorter list over them, then restores into a third combo after one of
// the files has been deleted.
TEST_F(TargetTest, TheComboRemembersTheFilesAmongItsFirstFiveEntries)
{
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(File("f" + std::to_string(i) + ".fts"));
        WriteFits(files.back(), {});
    }
    // Added from last to first, because each addition goes to the top. The combo ends up in the
    // order f0 to f5.
    for (int i = 5; i >= 0; --i) {
        combo.AddFile(files[static_cast<size_t>(i)].c_str());
    }
    combo.SetCurSel(3);
    // The last argument is 1 for saving and 0 for loading. Entry 3 is moved up before the write,
    // which gives f3, f0, f1, f2, f4, so Flat4 holds f4 and f5 is left out.
    combo.UpdateReg("Dialog\\ComboTest", "Flat", 1);
    // The selected file moved to the top; only five are kept.
    EXPECT_EQ(ComboLines()[0], files[3]);
    CString value;
    CRegistry::Read("Dialog\\ComboTest", "Flat4", "", value);
    EXPECT_EQ(std::string(value), files[4]);
    // The name without a number is for a selected document's title. Reading it with the default
    // "x" shows that an empty value was really stored for a file.
    CRegistry::Read("Dialog\\ComboTest", "Flat", "x", value);
    EXPECT_TRUE(value.IsEmpty());

    // A shorter list later removes the values after it.
    CComboImage shorter;
    ASSERT_TRUE(shorter.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 0, 100, 20), &host, 1002));
    shorter.AddFile((files[1] + "<USF>").c_str());
    shorter.AddFile(files[0].c_str());
    shorter.UpdateReg("Dialog\\ComboTest", "Flat", 1);
    // Two entries now fill Flat0 and Flat1. The default coming back means that Flat2 from the
    // longer list was deleted and can't return on the next load.
    CRegistry::Read("Dialog\\ComboTest", "Flat2", "none", value);
    EXPECT_EQ(std::string(value), "none");

    // f0 is the first remembered entry, so the restore has to skip a missing file and go on to the
    // next one.
    std::remove(files[0].c_str());
    CComboImage restored;
    ASSERT_TRUE(restored.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 0, 100, 20), &host, 1003));
    restored.UpdateReg("Dialog\\ComboTest", "Flat", 0);
    // The missing file is dropped; the entry with its read suffix stays.
    ASSERT_EQ(restored.GetCount(), 1);
    CString text;
    restored.GetLBText(0, text);
    EXPECT_EQ(std::string(text), files[1] + "<USF>");
    EXPECT_EQ(restored.GetCurSel(), 0);
    EXPECT_EQ(std::string(restored.GetPathName()), files[1]);
    EXPECT_EQ(restored.GetDocument(), nullptr);
}

TEST_F(TargetTest, AnEmptyRememberedValueEndsTheList)
{
    WriteFits(File("p.fts"), {});
    WriteFits(File("q.fts"), {});
    CRegistry::Write("Dialog\\ComboTest", "Dark0", File("p.fts").c_str());
    CRegistry::Write("Dialog\\ComboTest", "Dark1", File("q.fts").c_str());
    CRegistry::Write("Dialog\\ComboTest", "Dark2", "");
    // Lies behind the value that ends the list, so it must not be read. The expected two entries
    // show that loading stopped at Dark2.
    CRegistry::Write("Dialog\\ComboTest", "Dark3", File("p.fts").c_str());
    combo.UpdateReg("Dialog\\ComboTest", "Dark", 0);
    EXPECT_EQ(ComboLines(), (std::vector<std::string>{File("p.fts"), File("q.fts")}));
    EXPECT_EQ(CComboImage::FileExist(""), 0);
    EXPECT_EQ(CComboImage::FileExist(File("p.fts").c_str()), 1);
}

// ---------------------------------------------------------------------------
// Open documents as targets

constexpr UINT IDR_TARGET_IMAGE = 32151;
// The template finds its names through this id. The fields are separated by newlines, so their
// order and number matter.
const StringTableEntry kStrings[] = {
    {IDR_TARGET_IMAGE, "\nImage\nImage\n\n\nTarget.Image\nTarget Image"},
};
const CStringTableRegistration kStringsRegistration(kStrings);

// Holds the image that the list and the combo hand out for a document entry.
class CTargetDoc : public CDocument {
public:
    // Null until the view receives UM_VIEW_SET_IMAGE.
    std::unique_ptr<COmbImage> image;
};

// Links the image messages to the document, so that code knowing just the view can store and fetch
// the image.
class CTargetView : public CView {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Valid because the template in DocumentTargetTest pairs this view with CTargetDoc.
        auto* doc = static_cast<CTargetDoc*>(GetDocument());
        if (message == UM_VIEW_SET_IMAGE) {
            // wParam carries the image itself, and the document becomes its owner. An earlier
            // image is deleted.
            doc->image.reset(reinterpret_cast<COmbImage*>(wParam));
            return 0;
        }
        // Here wParam is the address of a pointer to fill in. The document keeps ownership, and
        // the result is null when it has no image.
        if (message == UM_VIEW_GET_IMAGE) {
            *reinterpret_cast<COmbImage**>(wParam) = doc->image.get();
            return 0;
        }
        return CView::WindowProc(message, wParam, lParam);
    }
};

class DocumentTargetTest : public TargetTest {
protected:
    void SetUp() override
    {
        TargetTest::SetUp();
        frame = new CMDIFrameWnd;
        ASSERT_TRUE(frame->LoadFrame(0, WS_OVERLAPPEDWINDOW));
        // Set before a document is opened, so the application already has its main window when
        // child frames are created.
        app.SetMainWnd(frame);
        app.AddDocTemplate(new CMultiDocTemplate(
            IDR_TARGET_IMAGE, [] { return new CTargetDoc; }, [] { return new CMDIChildWnd; },
            [] { return new CTargetView; }));
    }
    void TearDown() override
    {
        // Documents go first, with their child windows, while the main frame is still there.
        app.CloseAllDocuments(TRUE);
        // The frame is null or has no window when SetUp stopped early.
        if (frame && frame->GetSafeHwnd()) {
            frame->DestroyWindow();
        }
        TargetTest::TearDown();
    }
    // A new document titled title whose image was taken at date.
    CDocument* Open(const char* title, const char* date)
    {
        CDocument* doc = nullptr;
        COmbImage* image = nullptr;
        // EXPECT is used because ASSERT can't leave a function that returns a value. The null
        // check below covers the failure.
        EXPECT_EQ(CPymDoc::MakeNewDocument(-32, 2, 2, 1, title, &doc, &image, 1), 1);
        // A null date leaves the image without DATE-OBS, for tests where the order by date plays
        // no part.
        if (image && date) {
            std::string card = Date(date);
            card.resize(80, ' ');
            image->GetFitsHeader().Add(card.c_str());
        }
        return doc;
    }

    CWinApp app{"vktest"};
    CMDIFrameWnd* frame = nullptr;
};

// The documents are opened with the later date first, so finding early at index 0 proves that
// collecting sorts them.
TEST_F(DocumentTargetTest, OpenDocumentsAreCollectedByDateAndGiveTheirOwnImages)
{
    CDocument* late = Open("late.fts", "2024-03-01T00:00:00");
    CDocument* early = Open("early.fts", "2024-02-01T00:00:00");
    list.CollectImage();
    ASSERT_EQ(list.GetCount(), 2);
    // The item data of a document entry is the document's address, which ties the entry to the
    // object rather than to its title.
    EXPECT_EQ(list.GetItemData(0), reinterpret_cast<std::uintptr_t>(early));
    EXPECT_EQ(list.GetItemData(1), reinterpret_cast<std::uintptr_t>(late));
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_TRUE(list.IsDocument(1));
    CDocument* out = nullptr;
    EXPECT_EQ(list.GetImage(1, FALSE, &out, TRUE), static_cast<CTargetDoc*>(late)->image.get());

    // A file entry opened as a document.
    WriteFits(File("file.fts"), {});
    list.AddFile(File("file.fts").c_str());
    // The TRUE in second place opens the file as a document of its own instead of reading it into
    // the list's image. That brings the template's count from two to three.
    COmbImage* opened = list.GetImage(0, TRUE, &out, TRUE);
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(static_cast<CTargetDoc*>(out)->image.get(), opened);
    EXPECT_EQ(app.GetDocTemplate(0)->GetDocumentCount(), 3);
}

TEST_F(DocumentTargetTest, TheComboSelectsTheGivenOrTheRememberedDocument)
{
    Open("first.fts", nullptr);
    CDocument* second = Open("second.fts", nullptr);
    // The argument names the document to select. The later call with null falls back on the
    // remembered title.
    combo.CollectImage(second);
    ASSERT_EQ(combo.GetCount(), 2);
    EXPECT_EQ(combo.GetDocument(), second);
    EXPECT_EQ(combo.GetImage(FALSE), static_cast<CTargetDoc*>(second)->image.get());
    // With a document selected, the name without a number receives its title.
    combo.UpdateReg("Dialog\\ComboTest", "Source", 1);
    CString title;
    CRegistry::Read("Dialog\\ComboTest", "Source", "", title);
    EXPECT_EQ(std::string(title), "second.fts");

    // The same title in capitals, to show that the remembered document is found without regard to
    // case.
    CRegistry::Write("Dialog\\ComboTest", "Source", "SECOND.FTS");
    CComboImage other;
    ASSERT_TRUE(other.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 0, 100, 20), &host, 1004));
    // Loading comes before collecting, because CollectImage needs the remembered title to choose
    // its selection.
    other.UpdateReg("Dialog\\ComboTest", "Source", 0);
    other.CollectImage(nullptr);
    EXPECT_EQ(other.GetDocument(), second);
}

}  // namespace
