/*
 * Opens a document window in the first document template and fills it with an image built in
 * memory or read from a file. The short MakeNewDocument forms forward to the longest one, which
 * creates document, frame and image in that order and then passes the image to the document's
 * first view by message; failures on that path undo what was made before them. The title and path
 * tests look through the template's open documents, and the last two functions carry a read type
 * in and out of a name.
 */
#include "CPymDoc.h"

#include "CDocTemplate.h"
#include "CDocument.h"
#include "CFrameWnd.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CPrcAutoLevel.h"
#include "CReadParam.h"
#include "CWaitCursor.h"
#include "CWinApp.h"
#include "MessageBox.h"
#include "Messages.h"
#include "StringTable.h"
#include "ViewMessages.h"

#include <new>

namespace {

constexpr UINT IDS_PYM_CREATING_IMAGE = 7105;
constexpr UINT IDS_PYM_NO_MEMORY_VIRTUAL = 7106;

const StringTableEntry kPymDocStrings[] = {
    {IDS_PYM_CREATING_IMAGE, "画像作成中..."},
    {IDS_PYM_NO_MEMORY_VIRTUAL, "メモリが不足しています。「環境設定」の仮想メモリの 設定を確認してください。"},
};
const CStringTableRegistration pymDocRegistration(kPymDocStrings);

// The framework's own message for a document that could not be made.
constexpr const char* kFailedToCreateDocument = "Failed to create empty document.";

constexpr const char* kUnsignedSuffix = "<USF>";

CDocTemplate* FirstTemplate()
{
    CWinApp* app = AfxGetApp();
    if (!app || app->GetDocTemplateCount() == 0) {
        return nullptr;
    }
    return app->GetDocTemplate(0);
}

CString LoadText(UINT id)
{
    char buffer[512] = {};
    LoadString(id, buffer, sizeof buffer);
    return CString(buffer);
}

}  // namespace

int CPymDoc::MakeNewDocument(int bits, int width, int height, int planes, CString name, CReadParam* param,
                             int fromFile, CDocument** doc, COmbImage** image, int zeroFill)
{
    CWaitCursor wait;
    CDocTemplate* tmpl = FirstTemplate();
    if (!tmpl) {
        return 0;
    }
    CDocument* document = tmpl->CreateNewDocument();
    if (!document) {
        AfxMessageBox(kFailedToCreateDocument);
        return 0;
    }
    // In MFC a frame that fails to be created takes its view away, and a document left without
    // views deletes itself when auto-delete is on. With the flag off the document survives for the
    // cleanup below. The old value is put back at once, so that closing the document later frees
    // it as usual.
    const BOOL autoDelete = document->m_bAutoDelete;
    document->m_bAutoDelete = FALSE;
    CFrameWnd* frame = tmpl->CreateNewFrame(document, nullptr);
    document->m_bAutoDelete = autoDelete;
    if (!frame) {
        AfxMessageBox(kFailedToCreateDocument);
        // No window exists to close the document through, so it is deleted here. The later
        // failures call OnCloseDocument, which also closes the frame.
        tmpl->RemoveDocument(document);
        delete document;
        return 0;
    }

    if (name.IsEmpty()) {
        name = "NewImage.fts";
    }
    const CString title = MakeTitle(name, "", "");
    document->SetTitle(title);
    document->SetModifiedFlag(FALSE);

    CReadParam defaults;
    // param then points to a local object. That holds because the SendMessage that passes it on
    // returns before this function does.
    if (fromFile && !param) {
        defaults.SetFileTypeDefaulted(name);
        param = &defaults;
    }
    const CString progressText = LoadText(IDS_PYM_CREATING_IMAGE);
    COmbImage* img = nullptr;
    try {
        if (!fromFile) {
            img = new COmbImage(bits, width, height, planes, 1.0, 0.0, 1, GetMainWindow(), progressText);
            document->SetModifiedFlag(TRUE);
            img->SetSaveableFile(0);
            img->SetSaveableFormat(COmbImageIO::IsFileFormatSaveable(COmbImageIO::GetFileType(title)));
            // A pixel size of -32 means float pixels, which the row pointer needs; with other
            // sizes zeroFill has no effect here.
            if (zeroFill && img->GetBitsPixel() == -32) {
                for (int p = 0; p < img->GetPlanes(); ++p) {
                    for (int y = 0; y < img->GetHeight(); ++y) {
                        float* row = img->GetPixelAdr(0, y, p);
                        for (int x = 0; x < img->GetWidth(); ++x) {
                            row[x] = 0.0f;
                        }
                    }
                }
            }
        } else {
            img = new COmbImage;
            int autoLevel = 0;
            if (!COmbImageIO::ReadFile(img, name, param, -32, &autoLevel)) {
                // The reader has told the user.
                delete img;
                document->OnCloseDocument();
                return 0;
            }
            // Levels are computed when the image brought none of its own and the reader asked for
            // it through autoLevel.
            if (!img->HasOwnLevel() && autoLevel) {
                CPrcAutoLevel(img).Do(nullptr);
            }
        }
    } catch (const std::bad_alloc&) {
        // img is still null when its own allocation threw, and deleting null does nothing. When
        // reading ran out of memory, this frees the partly read image.
        delete img;
        AfxMessageBox(IDS_PYM_NO_MEMORY_VIRTUAL);
        document->OnCloseDocument();
        return 0;
    }
    img->SetProgressHandle(GetMainWindow());

    // The flag asks MFC to list the path among the recent files. A FITS file read as unsigned is
    // left out, because the bare path would lose that read type. fromFile is tested first, since
    // param may be null without it.
    document->SetPathName(title, fromFile && param->GetFileType() != IMAGE_FILE_FITS_UNSIGNED ? TRUE : FALSE);

    // The document's view takes the image over; a document without a view
    // could not own it, so nothing is left open then.
    if (document->GetViewCount() == 0) {
        delete img;
        document->OnCloseDocument();
        return 0;
    }
    // From here on the view owns img, so it must not be deleted below. Image and read parameters
    // go in before InitialUpdateFrame, so the view's first update finds them.
    SendMessage(document->GetView(0), UM_VIEW_SET_IMAGE, reinterpret_cast<WPARAM>(img), 0);
    if (param) {
        SendMessage(document->GetView(0), UM_VIEW_SET_READPARAM, reinterpret_cast<WPARAM>(param), 0);
    }
    tmpl->InitialUpdateFrame(frame, document, TRUE);

    if (doc) {
        *doc = document;
    }
    if (image) {
        *image = img;
    }
    return 1;
}

int CPymDoc::MakeNewDocument(CString path, CReadParam* param, CDocument** doc, COmbImage** image)
{
    return MakeNewDocument(0, 0, 0, 0, path, param, 1, doc, image, 0);
}

int CPymDoc::MakeNewDocument(int bits, int width, int height, int planes, CDocument** doc, COmbImage** image,
                             int zeroFill)
{
    return MakeNewDocument(bits, width, height, planes, CString(), nullptr, 0, doc, image, zeroFill);
}

// Takes pixel size and shape from like, but no pixels, scale or levels, and does not ask for zero
// filling.
int CPymDoc::MakeNewDocument(COmbImage* like, CDocument** doc, COmbImage** image)
{
    if (!like) {
        return 0;
    }
    return MakeNewDocument(like->GetBitsPixel(), like->GetWidth(), like->GetHeight(), like->GetPlanes(), CString(),
                           nullptr, 0, doc, image, 0);
}

int CPymDoc::MakeNewDocument(int bits, int width, int height, int planes, CString title, CDocument** doc,
                             COmbImage** image, int zeroFill)
{
    return MakeNewDocument(bits, width, height, planes, title, nullptr, 0, doc, image, zeroFill) ? 1 : 0;
}

CString CPymDoc::MakeTitle(CString name, CString suffix, CString ext)
{
    // Drive, folder, base name and extension.
    CString drive;
    int start = 0;
    if (name.GetLength() >= 2 && name[1] == ':') {
        drive = name.Left(2);
        start = 2;
    }
    // Stays below start when the name has no separator, which gives an empty folder. Example: for
    // "C:\pics\a.fts" start is 2 and the last separator 7, so folder is "\pics\" and file "a.fts".
    // With suffix "_b" the first candidate is "C:\pics\a_b.fts" and the next "a_b1.fts".
    int lastSeparator = -1;
    for (int i = start; i < name.GetLength(); ++i) {
        if (name[i] == '/' || name[i] == '\\') {
            lastSeparator = i;
        }
    }
    const CString folder = lastSeparator >= start ? name.Mid(start, lastSeparator + 1 - start) : CString();
    const CString file = name.Mid(lastSeparator >= start ? lastSeparator + 1 : start);
    // Searched in the file part alone, so a dot in a folder name does not start an extension.
    const int dot = file.ReverseFind('.');
    const CString ownExt = dot >= 0 ? file.Mid(dot) : CString();
    CString base = dot >= 0 ? file.Left(dot) : file;
    base += suffix;
    if (ext.IsEmpty()) {
        ext = ownExt;
    }

    CString candidate = drive + folder + base + ext;
    for (int n = 1; !IsUniqueTitle(candidate); ++n) {
        candidate.Format("%s%d%s", base.GetString(), n, ext.GetString());
        if (n == 1000) {
            break;
        }
    }
    return candidate;
}

int CPymDoc::IsUniqueTitle(CString title)
{
    if (CDocTemplate* tmpl = FirstTemplate()) {
        for (CDocument* document : tmpl->GetDocuments()) {
            if (document->GetTitle().CompareNoCase(title) == 0) {
                return 0;
            }
        }
    }
    return 1;
}

int CPymDoc::IsUniquePathName(CString path)
{
    if (CDocTemplate* tmpl = FirstTemplate()) {
        for (CDocument* document : tmpl->GetDocuments()) {
            if (document->GetPathName().CompareNoCase(path) == 0) {
                return 0;
            }
        }
    }
    return 1;
}

CString CPymDoc::MakeFileNameAndPrm(CString name, CReadParam* param)
{
    if (param && param->GetFileType() == IMAGE_FILE_FITS_UNSIGNED) {
        name += kUnsignedSuffix;
    }
    return name;
}

int CPymDoc::GetFileNameAndPrm(CString& name, CReadParam* param)
{
    // A Windows file name cannot hold '<', so the first one starts the suffix. Example: in
    // "a.fts<USF>" it is at 5, name becomes "a.fts" and the type FITS unsigned.
    const int cut = name.Find('<');
    CReadParam fresh;
    if (cut < 0) {
        fresh.SetFileType(COmbImageIO::GetFileType(name));
    } else {
        const CString suffix = name.Mid(cut);
        name = name.Left(cut);
        if (suffix.CompareNoCase(kUnsignedSuffix) == 0) {
            fresh.SetFileType(IMAGE_FILE_FITS_UNSIGNED);
        }
    }
    if (param) {
        *param = fresh;
    }
    return 1;
}
