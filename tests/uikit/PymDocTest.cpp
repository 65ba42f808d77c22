#include "CDocTemplate.h"
#include "CDocument.h"
#include "CFitsHeader.h"
#include "CMDIChildWnd.h"
#include "CMDIFrameWnd.h"
#include "CMultiDocTemplate.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CPymDoc.h"
#include "CReadParam.h"
#include "CRegistry.h"
#include "CView.h"
#include "CWinApp.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "StringTable.h"
#include "TempDir.h"
#include "ViewMessages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr UINT IDR_TEST_IMAGE = 32150;

const StringTableEntry kStrings[] = {
    {IDR_TEST_IMAGE, "\nImage\nImage\n\n\nTest.Image\nTest Image"},
};
const CStringTableRegistration kStringsRegistration(kStrings);

// An image document as the program's: it owns the image its view hands it.
class CImageDoc : public CDocument {
public:
    std::unique_ptr<COmbImage> image;
    CReadParam param;
};

class CImageView : public CView {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        auto* doc = static_cast<CImageDoc*>(GetDocument());
        if (message == UM_VIEW_SET_IMAGE) {
            if (wParam) {
                doc->image.reset(reinterpret_cast<COmbImage*>(wParam));
            }
            return 0;
        }
        if (message == UM_VIEW_SET_READPARAM) {
            if (wParam) {
                doc->param = *reinterpret_cast<CReadParam*>(wParam);
            }
            return 0;
        }
        return CView::WindowProc(message, wParam, lParam);
    }
};

class PymDocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir_.path().string().c_str());
        frame_ = new CMDIFrameWnd;
        ASSERT_TRUE(frame_->LoadFrame(0, WS_OVERLAPPEDWINDOW));
        app_.SetMainWnd(frame_);
        app_.AddDocTemplate(new CMultiDocTemplate(
            IDR_TEST_IMAGE, [] { return new CImageDoc; }, [] { return new CMDIChildWnd; },
            [] { return new CImageView; }));
        app_.LoadStdProfileSettings(4);
    }
    void TearDown() override
    {
        app_.CloseAllDocuments(TRUE);
        if (frame_ && frame_->GetSafeHwnd()) {
            frame_->DestroyWindow();
        }
        CRegistry::SetConfigFolder("");
    }
    CDocTemplate* Template() const { return app_.GetDocTemplate(0); }

    // A 4 x 3 FITS file of floats.
    std::string WriteFits(const char* name)
    {
        COmbImage img(-32, 4, 3, 1, 1.0, 0.0, 1, nullptr, nullptr);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                img.SetPixelGrayRaw(x, y, static_cast<float>(10 * y + x), 0);
            }
        }
        const std::string path = dir_.file(name);
        EXPECT_EQ(COmbImageIO::WriteImageFile(&img, path.c_str(), 0), 1);
        return path;
    }

    TempDir dir_;
    CWinApp app_{"vktest"};
    CMDIFrameWnd* frame_ = nullptr;
};

TEST_F(PymDocTest, NewDocumentsGetUniqueTitles)
{
    const char* expected[] = {"NewImage.fts", "NewImage1.fts", "NewImage2.fts"};
    for (const char* title : expected) {
        CDocument* doc = nullptr;
        COmbImage* image = nullptr;
        ASSERT_EQ(CPymDoc::MakeNewDocument(-32, 4, 3, 1, &doc, &image, 1), 1);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetTitle(), title);
        EXPECT_TRUE(doc->IsModified());
        auto* imageDoc = dynamic_cast<CImageDoc*>(doc);
        ASSERT_NE(imageDoc, nullptr);
        EXPECT_EQ(imageDoc->image.get(), image);
        EXPECT_EQ(image->GetWidth(), 4);
        EXPECT_EQ(image->GetPixelGrayRaw(3, 2, 0), 0.0f);
        EXPECT_EQ(image->IsSaveableFormat(), 1);
        EXPECT_EQ(image->IsSaveableFile(), 0);
    }
    EXPECT_EQ(Template()->GetDocumentCount(), 3);
    EXPECT_EQ(CPymDoc::IsUniqueTitle("newimage1.FTS"), 0);
    EXPECT_EQ(CPymDoc::IsUniqueTitle("NewImage3.fts"), 1);
    // New images never enter the recent-file list.
    EXPECT_TRUE((*app_.m_pRecentFileList)[0].IsEmpty());
}

TEST_F(PymDocTest, TitlesFromNamesSuffixesAndExtensions)
{
    EXPECT_EQ(CPymDoc::MakeTitle("/data/m31.fts", "_r", ""), "/data/m31_r.fts");
    EXPECT_EQ(CPymDoc::MakeTitle("C:\\img\\m31.fts", "", ".tif"), "C:\\img\\m31.tif");
    EXPECT_EQ(CPymDoc::MakeTitle("noext", "", ""), "noext");
    // Taken titles are numbered without drive or folder; case is ignored.
    CDocument* doc = nullptr;
    ASSERT_EQ(CPymDoc::MakeNewDocument(-32, 2, 2, 1, "/data/M31_r.fts", &doc, nullptr, 0), 1);
    EXPECT_EQ(doc->GetTitle(), "M31_r.fts");  // the path name sets the title to the file name
    EXPECT_EQ(doc->GetPathName(), "/data/M31_r.fts");
    EXPECT_EQ(CPymDoc::IsUniquePathName("/DATA/m31_r.fts"), 0);
    EXPECT_EQ(CPymDoc::MakeTitle("/other/m31.fts", "_r", ""), "/other/m31_r.fts");
    EXPECT_EQ(CPymDoc::MakeTitle("m31.fts", "_r", ""), "m31_r1.fts");
    ASSERT_EQ(CPymDoc::MakeNewDocument(-32, 2, 2, 1, "m31_r1.fts", &doc, nullptr, 0), 1);
    EXPECT_EQ(CPymDoc::MakeTitle("m31.fts", "_r", ""), "m31_r2.fts");
}

TEST_F(PymDocTest, ImageShapedLikeAnother)
{
    COmbImage like(-32, 5, 2, 3, 1.0, 0.0, 1, nullptr, nullptr);
    COmbImage* image = nullptr;
    ASSERT_EQ(CPymDoc::MakeNewDocument(&like, nullptr, &image), 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 5);
    EXPECT_EQ(image->GetHeight(), 2);
    EXPECT_EQ(image->GetPlanes(), 3);
}

TEST_F(PymDocTest, FilesAreReadWithTheirParameters)
{
    const std::string path = WriteFits("star.fts");
    CReadParam param;
    param.SetFileType(IMAGE_FILE_FITS);
    CDocument* doc = nullptr;
    COmbImage* image = nullptr;
    ASSERT_EQ(CPymDoc::MakeNewDocument(path.c_str(), &param, &doc, &image), 1);
    EXPECT_EQ(doc->GetTitle(), "star.fts");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(image->GetPixelGrayRaw(3, 2, 0), 23.0f);
    EXPECT_EQ(dynamic_cast<CImageDoc*>(doc)->param.GetFileType(), IMAGE_FILE_FITS);
    EXPECT_EQ((*app_.m_pRecentFileList)[0], path.c_str());

    // Read as unsigned (type 8): not put on the recent-file list.
    const std::string other = WriteFits("other.fts");
    param.SetFileType(IMAGE_FILE_FITS_UNSIGNED);
    ASSERT_EQ(CPymDoc::MakeNewDocument(other.c_str(), &param, nullptr, nullptr), 1);
    EXPECT_EQ((*app_.m_pRecentFileList)[0], path.c_str());
}

TEST_F(PymDocTest, AFileThatDoesNotReadLeavesNoDocument)
{
    CScopedMessageBoxAnswer answer(IDOK);
    CReadParam param;
    param.SetFileType(IMAGE_FILE_FITS);
    CDocument* doc = nullptr;
    EXPECT_EQ(CPymDoc::MakeNewDocument(dir_.file("missing.fts").c_str(), &param, &doc, nullptr), 0);
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(Template()->GetDocumentCount(), 0);
    EXPECT_EQ(frame_->MDIGetActive(), nullptr);
}

TEST(PymDocEntryTest, ReadTypesInRecentFileEntries)
{
    struct Case {
        const char* entry;
        const char* name;
        int type;
    };
    const Case cases[] = {
        {"/data/a.fts<USF>", "/data/a.fts", IMAGE_FILE_FITS_UNSIGNED},
        {"/data/a.fts<usf>", "/data/a.fts", IMAGE_FILE_FITS_UNSIGNED},
        {"/data/a.fts<XYZ>", "/data/a.fts", 0},
        {"/data/a.FTS", "/data/a.FTS", IMAGE_FILE_FITS},
        {"/data/a.tif", "/data/a.tif", IMAGE_FILE_TIFF},
        {"CLIPBOARD:", "CLIPBOARD:", IMAGE_FILE_CLIPBOARD},
        {"/data/noext", "/data/noext", 0},
    };
    for (const Case& c : cases) {
        CString name = c.entry;
        CReadParam param;
        param.SetMag(3);  // reset to the defaults
        EXPECT_EQ(CPymDoc::GetFileNameAndPrm(name, &param), 1);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(param.GetFileType(), c.type) << c.entry;
        EXPECT_EQ(param.GetMag(), 1);
    }
    CReadParam param;
    param.SetFileType(IMAGE_FILE_FITS_UNSIGNED);
    EXPECT_EQ(CPymDoc::MakeFileNameAndPrm("/x/a.fts", &param), "/x/a.fts<USF>");
    param.SetFileType(IMAGE_FILE_FITS);
    EXPECT_EQ(CPymDoc::MakeFileNameAndPrm("/x/a.fts", &param), "/x/a.fts");
}

}  // namespace
