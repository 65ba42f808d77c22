#include "CButton.h"
#include "CDialog.h"
#include "CFileDialog.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "IoDialogResource.h"
#include "IoStrings.h"
#include "IoTestSupport.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "SaveImageDialogs.h"
#include "StringTable.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The multi-selection form: folder NUL (name NUL)* NUL.
std::vector<std::string> SplitForm(const char* buf)
{
    std::vector<std::string> parts;
    for (const char* p = buf; *p; p += std::strlen(p) + 1) {
        parts.emplace_back(p);
    }
    return parts;
}

CString Setting(const char* name)
{
    CString value;
    CRegistry::Read("IO", name, "", value);
    return value;
}

int IntSetting(const char* name)
{
    int value = -99;
    CRegistry::Read("IO", name, -99, &value);
    return value;
}

using FileDialogTest = IoTest;

TEST_F(FileDialogTest, ImageOpenGivesTheFolderAndNamesAndRemembersThem)
{
    const std::string folder = dir.path().string();
    char buf[256];
    {
        CScopedFileDialogAnswer answer([&](CFileDialog& d) {
            d.SetCurrentFolder(folder.c_str());
            d.SetCurrentFileName("a.fts");
            return IDOK;
        });
        ASSERT_EQ(COmbImageIO::GetOpenImageFileName(buf, sizeof buf, 0, nullptr, 0, nullptr), 1);
    }
    EXPECT_EQ(SplitForm(buf), (std::vector<std::string>{folder, "a.fts"}));
    EXPECT_EQ(buf[folder.size() + 1 + 6], '\0');  // the final extra NUL
    EXPECT_STREQ(Setting("FileOpenDir"), folder.c_str());
    EXPECT_EQ(IntSetting("OpenFilterIndex"), 1);

    // The next dialog starts there; a file type chosen is remembered.
    CString startFolder;
    CScopedFileDialogAnswer answer([&](CFileDialog& d) {
        startFolder = d.GetCurrentFolder();
        d.SelectFilter(3);
        d.SetCurrentFileName("\"b.fts\" \"c.fts\"");
        return IDOK;
    });
    ASSERT_EQ(COmbImageIO::GetOpenImageFileName(buf, sizeof buf, 0, nullptr, 0, nullptr), 1);
    EXPECT_STREQ(startFolder, folder.c_str());
    EXPECT_EQ(SplitForm(buf), (std::vector<std::string>{folder, "b.fts", "c.fts"}));
    EXPECT_EQ(IntSetting("OpenFilterIndex"), 3);
    EXPECT_EQ(IntSetting("OpenFilterIndexUSFits"), -99);
}

TEST_F(FileDialogTest, AChoiceThatDoesNotFitTheBufferIsNotWritten)
{
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    CScopedFileDialogAnswer answer([](CFileDialog& d) {
        d.SetCurrentFolder("/tmp/some/long/folder");
        d.SetCurrentFileName("frame.fts");
        return IDOK;
    });
    EXPECT_EQ(COmbImageIO::GetOpenImageFileName(buf, 10, 0, nullptr, 0, nullptr), 0);
    for (char c : buf) {
        EXPECT_EQ(c, 'x');
    }
    EXPECT_TRUE(Setting("FileOpenDir").IsEmpty());
}

TEST_F(FileDialogTest, OpenByFormatGivesTheTypeOfTheChosenFilter)
{
    char buf[256];
    CString title;
    CScopedFileDialogAnswer answer([&](CFileDialog& d) {
        title = d.GetWidget() ? CString(d.GetWidget()->windowTitle().toUtf8().toStdString()) : CString();
        d.SetCurrentFolder("/data");
        d.SelectFilter(2);  // Mutoh MTF
        d.SetCurrentFileName("x.raw");
        return IDOK;
    });
    int type = -1;
    ASSERT_EQ(COmbImageIO::GetOpenImageFileName(buf, sizeof buf, 0, "/data", 1, &type), 1);
    EXPECT_EQ(type, IMAGE_FILE_MUTOH_MTF);
    EXPECT_STREQ(title, FindString(IDS_IO_OPEN_BY_FORMAT_TITLE));
    EXPECT_TRUE(Setting("FileOpenDir").IsEmpty());  // a folder was given
}

TEST_F(FileDialogTest, CancelGivesNothingAndStoresNothing)
{
    char buf[64] = "keep";
    CScopedFileDialogAnswer answer([](CFileDialog&) { return IDCANCEL; });
    EXPECT_EQ(COmbImageIO::GetOpenImageFileName(buf, sizeof buf, 8, nullptr, 0, nullptr), 0);
    EXPECT_EQ(COmbImageIO::GetOpenZelFileName(buf, sizeof buf), 0);
    EXPECT_EQ(COmbImageIO::GetSaveImageFileName(buf, sizeof buf, 1), 0);
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(IntSetting("OpenFilterIndexUSFits"), -99);
    EXPECT_TRUE(Setting("VuskFileOpenDir").IsEmpty());
}

TEST_F(FileDialogTest, ProjectFileStartsAtTheLastOneChosen)
{
    char buf[256];
    {
        CScopedFileDialogAnswer answer([](CFileDialog& d) {
            d.SetCurrentFolder("/search/M31");
            d.SetCurrentFileName("M31.qpx");
            return IDOK;
        });
        ASSERT_EQ(COmbImageIO::GetOpenZelFileName(buf, sizeof buf), 1);
    }
    EXPECT_STREQ(buf, "/search/M31/M31.qpx");
    EXPECT_STREQ(Setting("VuskFileOpenDir"), "/search/M31/M31.qpx");

    CString folder;
    CString name;
    QStringList filters;
    QString shownName;
    CScopedFileDialogAnswer answer([&](CFileDialog& d) {
        folder = d.GetCurrentFolder();
        name = d.GetCurrentFileName();
        if (auto* qt = qobject_cast<QFileDialog*>(d.GetWidget())) {
            filters = qt->nameFilters();
            if (auto* edit = qt->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                shownName = edit->text();
            }
        }
        return IDOK;
    });
    ASSERT_EQ(COmbImageIO::GetOpenZelFileName(buf, sizeof buf), 1);
    EXPECT_STREQ(folder, "/search/M31");
    EXPECT_STREQ(name, "M31.qpx");
    // The Qt dialog shows the system's filter with its patterns, and the name.
    EXPECT_EQ(filters, QStringList{QString::fromUtf8("探索IDﾌｧｲﾙ(*.qpx) (*.qpx *.QPX)")});
    EXPECT_EQ(shownName, QStringLiteral("M31.qpx"));
    EXPECT_EQ(COmbImageIO::GetOpenCatFileName(buf, 5), 0);  // does not fit
    EXPECT_TRUE(Setting("CatFileOpenDir").IsEmpty());
}

// With nothing remembered the dialogs start at the search root the start
// folder source gives (the project dialog in its Search folder where there
// is one), not in the working folder; a remembered folder still comes
// first.
TEST_F(FileDialogTest, DialogsThatRememberNoFolderStartAtTheSearchRoot)
{
    const std::string root = dir.path().string() + "/root";
    const std::string bare = dir.path().string() + "/bare";
    std::filesystem::create_directories(root + "/Search");
    std::filesystem::create_directories(bare);
    std::string given;
    const COmbImageIO::StartFolderSource previous =
        COmbImageIO::SetStartFolderSource([&given] { return CString(given); });
    struct Case {
        const char* dialog;
        std::string source;
        std::string expected;
    };
    const Case cases[] = {
        {"project", root, root + "/Search"},
        {"project", bare, bare},
        {"image", root, root},
        {"save", root, root},
        {"image", "", QDir::currentPath().toStdString()},
    };
    for (const Case& c : cases) {
        given = c.source;
        std::string folder;
        CScopedFileDialogAnswer answer([&folder](CFileDialog& d) {
            folder = d.GetCurrentFolder().str();
            return IDCANCEL;
        });
        char buf[256] = "new.fts";
        const std::string dialog = c.dialog;
        if (dialog == "project") {
            COmbImageIO::GetOpenZelFileName(buf, sizeof buf);
        } else if (dialog == "image") {
            COmbImageIO::GetOpenImageFileName(buf, sizeof buf, 0, nullptr, 0, nullptr);
        } else {
            COmbImageIO::GetSaveImageFileName(buf, sizeof buf, 1);
        }
        EXPECT_EQ(folder, c.expected) << c.dialog << " with " << c.source;
    }
    // Remembered folders are kept.
    given = root;
    CRegistry::Write("IO", "FileOpenDir", bare.c_str());
    CRegistry::Write("IO", "VuskFileOpenDir", (bare + "/X.qpx").c_str());
    for (const bool project : {false, true}) {
        std::string folder;
        CScopedFileDialogAnswer answer([&folder](CFileDialog& d) {
            folder = d.GetCurrentFolder().str();
            return IDCANCEL;
        });
        char buf[256] = "";
        if (project) {
            COmbImageIO::GetOpenZelFileName(buf, sizeof buf);
        } else {
            COmbImageIO::GetOpenImageFileName(buf, sizeof buf, 0, nullptr, 0, nullptr);
        }
        EXPECT_EQ(folder, bare) << project;
    }
    COmbImageIO::SetStartFolderSource(previous);
}

TEST_F(FileDialogTest, SaveFollowsTheTypeAndRefusesNamesItCannotWrite)
{
    CScopedMessageBoxAnswer boxes(IDOK);
    char path[256] = "/images/m31.fts";
    std::vector<CString> seen;
    int round = 0;
    CScopedFileDialogAnswer answer([&](CFileDialog& d) {
        seen.push_back(d.GetCurrentFileName());
        switch (round++) {
        case 0:
            EXPECT_EQ(d.GetCurrentFilterIndex(), 1u);
            EXPECT_STREQ(d.GetCurrentFolder(), "/images");
            d.SelectFilter(2);  // Mutoh MTF: the extension follows
            seen.push_back(d.GetCurrentFileName());
            d.SelectFilter(1);
            seen.push_back(d.GetCurrentFileName());
            d.SetCurrentFileName("");  // refused with a message
            break;
        case 1:
            d.SetCurrentFileName("frame");  // gets the type's extension and stays
            break;
        case 2:
            d.SetCurrentFileName("a.tif");  // a type that cannot be written
            break;
        case 3:
            d.SetCurrentFileName("a.xyz");  // a type that cannot be told
            break;
        default:
            d.SetCurrentFileName("done.mtf");
            break;
        }
        return IDOK;
    });
    ASSERT_EQ(COmbImageIO::GetSaveImageFileName(path, sizeof path, 1), 1);
    EXPECT_EQ(round, 5);
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_STREQ(seen[0], "m31.fts");
    EXPECT_STREQ(seen[1], "m31.mtf");
    EXPECT_STREQ(seen[2], "m31.fts");
    EXPECT_STREQ(seen[4], "frame.fts");
    ASSERT_EQ(boxes.Count(), 3);
    EXPECT_EQ(boxes.Asked()[0].text, FindString(IDS_IO_SAVE_NO_NAME));
    EXPECT_EQ(boxes.Asked()[1].text, FindString(IDS_IO_SAVE_NOT_WRITABLE));
    EXPECT_EQ(boxes.Asked()[2].text, FindString(IDS_IO_SAVE_UNKNOWN_TYPE));
    EXPECT_STREQ(path, "/images/done.mtf");
    EXPECT_STREQ(Setting("FileSaveDir"), "/images");
    EXPECT_EQ(IntSetting("SaveFilterIndex"), 2);
}

TEST_F(FileDialogTest, SaveStartsAtTheRememberedTypeAndFolderOrWithNoType)
{
    CRegistry::Write("IO", "SaveFilterIndex", 3);
    CRegistry::Write("IO", "FileSaveDir", "/saved");
    DWORD filter = 99;
    CString folder;
    CScopedFileDialogAnswer answer([&](CFileDialog& d) {
        filter = d.GetCurrentFilterIndex();
        folder = d.GetCurrentFolder();
        return IDCANCEL;
    });
    char path[64] = "noext";
    EXPECT_EQ(COmbImageIO::GetSaveImageFileName(path, sizeof path, 1), 0);
    EXPECT_EQ(filter, 3u);
    EXPECT_STREQ(folder, "/saved");
    EXPECT_EQ(COmbImageIO::GetSaveImageFileName(path, sizeof path, 0), 0);
    EXPECT_EQ(filter, 0u);

    // A choice longer than the buffer is refused, not cut.
    CScopedFileDialogAnswer ok([](CFileDialog& d) {
        d.SetCurrentFolder("/a/rather/long/folder/name");
        d.SetCurrentFileName("image.fts");
        return IDOK;
    });
    char small[16] = "x.fts";
    EXPECT_EQ(COmbImageIO::GetSaveImageFileName(small, sizeof small, 1), 0);
    EXPECT_STREQ(small, "x.fts");
}

// --- save choices ------------------------------------------------------------

class SaveDialogTest : public IoTest {
protected:
    void SetUp() override
    {
        IoTest::SetUp();
        previous = SetSaveImageChoices(&dialogs);
    }
    void TearDown() override
    {
        SetSaveImageChoices(previous);
        IoTest::TearDown();
    }
    static bool Checked(CDialog& d, int id) { return d.IsDlgButtonChecked(id) == BST_CHECKED; }
    static bool Enabled(CDialog& d, int id) { return d.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    static void Click(CDialog& d, int id) { static_cast<QAbstractButton*>(d.GetDlgItem(id)->GetWidget())->click(); }

    CSaveImageDialogs dialogs;
    ISaveImageChoices* previous = nullptr;
};

TEST_F(SaveDialogTest, FitsDepthPresetsAndDataTypeRules)
{
    struct Case {
        int preset;
        int type;
        int bits;
    };
    const Case cases[] = {
        {8, IDC_SAVE_FITS_INTEGER, IDC_SAVE_FITS_8},   {16, IDC_SAVE_FITS_INTEGER, IDC_SAVE_FITS_16},
        {32, IDC_SAVE_FITS_INTEGER, IDC_SAVE_FITS_32}, {-32, IDC_SAVE_FITS_REAL, IDC_SAVE_FITS_32},
        {-64, IDC_SAVE_FITS_REAL, IDC_SAVE_FITS_64},   {12, IDC_SAVE_FITS_REAL, IDC_SAVE_FITS_32},
    };
    for (const Case& c : cases) {
        int bits = c.preset;
        CScopedDialogAnswer answer([&](CDialog& d) {
            EXPECT_TRUE(Checked(d, c.type)) << c.preset;
            EXPECT_TRUE(Checked(d, c.bits)) << c.preset;
            const bool integer = c.type == IDC_SAVE_FITS_INTEGER;
            EXPECT_EQ(Enabled(d, IDC_SAVE_FITS_64), !integer) << c.preset;
            EXPECT_EQ(Enabled(d, IDC_SAVE_FITS_8), integer) << c.preset;
            return IDOK;
        });
        ASSERT_EQ(dialogs.ChooseFitsBitsPixel(&bits), IDOK);
        EXPECT_EQ(bits, c.preset == 12 ? -32 : c.preset);
    }

    // Real moves a checked 8 to 32; integer moves a checked 64 to 32.
    int bits = 8;
    CScopedDialogAnswer answer([&](CDialog& d) {
        Click(d, IDC_SAVE_FITS_REAL);
        EXPECT_TRUE(Checked(d, IDC_SAVE_FITS_32));
        EXPECT_FALSE(Enabled(d, IDC_SAVE_FITS_16));
        Click(d, IDC_SAVE_FITS_64);
        Click(d, IDC_SAVE_FITS_INTEGER);
        EXPECT_TRUE(Checked(d, IDC_SAVE_FITS_32));
        EXPECT_TRUE(Checked(d, IDC_SAVE_FITS_INTEGER));
        Click(d, IDC_SAVE_FITS_REAL);
        Click(d, IDC_SAVE_FITS_64);
        return IDOK;
    });
    ASSERT_EQ(dialogs.ChooseFitsBitsPixel(&bits), IDOK);
    EXPECT_EQ(bits, -64);
}

TEST_F(SaveDialogTest, FitsDepthThatFitsCannotHoldKeepsTheDialogOpen)
{
    CScopedMessageBoxAnswer boxes(IDOK);
    int bits = -32;
    int round = 0;
    CScopedDialogAnswer answer([&](CDialog& d) {
        if (round++ == 0) {
            d.CheckDlgButton(IDC_SAVE_FITS_32, BST_UNCHECKED);
            d.CheckDlgButton(IDC_SAVE_FITS_16, BST_CHECKED);  // real 16, past the rule
            return IDOK;
        }
        return IDCANCEL;
    });
    EXPECT_EQ(dialogs.ChooseFitsBitsPixel(&bits), IDCANCEL);
    EXPECT_EQ(round, 2);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().text, FindString(IDS_IO_FITS_BITS_CHOICE));
    EXPECT_EQ(bits, -32);
}

TEST_F(SaveDialogTest, WritingAsksTheDialogsAndKeepsTheChoices)
{
    COmbImage image(-32, 3, 1, 1, 1.0, 0.0, 1, nullptr, nullptr);
    image.SetPixelGrayRaw(0, 0, -70000.0f, 0);
    image.SetPixelGrayRaw(2, 0, 70000.0f, 0);
    std::vector<UINT> asked;
    CScopedDialogAnswer answer([&](CDialog& d) {
        asked.push_back(d.GetTemplateId());
        if (d.GetTemplateId() == IDD_SAVE_FITS) {
            Click(d, IDC_SAVE_FITS_INTEGER);
            Click(d, IDC_SAVE_FITS_16);
        } else if (d.GetTemplateId() == IDD_CHANGE_BITS) {
            EXPECT_FALSE(Checked(d, IDC_CHANGE_BITS_CLIP));  // no choice stored yet
            EXPECT_FALSE(Checked(d, IDC_CHANGE_BITS_COMPRESS));
            Click(d, IDC_CHANGE_BITS_COMPRESS);
        }
        return IDOK;
    });
    CRegistry::Write("IO", "ChangeBitsMode", -1);
    ASSERT_EQ(COmbImageIO::WriteImageFile(&image, Path("w.fts").c_str(), 1), 1);
    EXPECT_EQ(asked, (std::vector<UINT>{IDD_SAVE_FITS, IDD_CHANGE_BITS}));
    EXPECT_EQ(image.GetOrgBitsPixel(), 16);
    EXPECT_EQ(IntSetting("SaveFitsBitsPixel"), 16);
    EXPECT_EQ(IntSetting("ChangeBitsMode"), 1);
    CRegistry::Placement placement;
    EXPECT_TRUE(CRegistry::ReadPlacement("Dialog\\SaveFits", "Position", &placement));
}

TEST_F(SaveDialogTest, ReductionWithoutAChoiceClipsAndCancelIsCancel)
{
    int mode = 5;
    {
        CScopedDialogAnswer answer(IDOK);
        ASSERT_EQ(dialogs.ChooseChangeBitsMode(&mode), IDOK);
        EXPECT_EQ(mode, 0);
    }
    mode = 1;
    CScopedDialogAnswer answer([](CDialog& d) {
        EXPECT_TRUE(d.IsDlgButtonChecked(IDC_CHANGE_BITS_COMPRESS) == BST_CHECKED);
        return IDCANCEL;
    });
    EXPECT_EQ(dialogs.ChooseChangeBitsMode(&mode), IDCANCEL);
    EXPECT_EQ(mode, 1);
}

TEST_F(SaveDialogTest, SbigCompressionShowsTheCameraAndTakesTheCheck)
{
    int compress = 0;
    CString camera;
    CScopedDialogAnswer answer([&](CDialog& d) {
        d.GetDlgItemText(IDC_SAVE_SBIG_CAMERA, camera);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_SAVE_SBIG_COMPRESS), static_cast<UINT>(BST_UNCHECKED));
        d.CheckDlgButton(IDC_SAVE_SBIG_COMPRESS, BST_CHECKED);
        return IDOK;
    });
    ASSERT_EQ(dialogs.ChooseSbigCompression("ST-7", &compress), IDOK);
    EXPECT_STREQ(camera, "ST-7");
    EXPECT_EQ(compress, 1);
}

}  // namespace
