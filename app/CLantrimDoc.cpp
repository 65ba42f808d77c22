/*
 * Holds one image with its single undo step and carries it through creation, opening, saving and
 * closing. A process calls PrepareUndo before it changes the image; Undo then exchanges the
 * present state with the kept one, so that a second call redoes it, and EndUndo drops the step.
 * Saving runs from SaveImage or SaveAsImage through DoSave, and SaveModified asks first when a
 * changed document closes. A change of image or levels sets m_bLevelCapture, which makes the next
 * update of the level slider take a new range.
 */
#include "CLantrimDoc.h"

#include "CCmdUI.h"
#include "CDialog.h"
#include "CDocTemplate.h"
#include "CDlgCreateNew.h"
#include "CLantrimView.h"
#include "CLevelBar.h"
#include "CMDIChildWnd.h"
#include "CMainFrame.h"
#include "COmbImageIO.h"
#include "CPrcAutoLevel.h"
#include "CRegistry.h"
#include "CView.h"
#include "CVrkappApp.h"
#include "CWaitCursor.h"
#include "CWinApp.h"
#include "DialogTemplate.h"
#include "FileioMsgBox.h"
#include "LogFont.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "Messages.h"
#include "Resource.h"
#include "StringTable.h"
#include "ZelFileOps.h"

#include <cstdio>
#include <unistd.h>
#include <memory>
#include <new>

namespace {

const StringTableEntry kStrings[] = {
    {IDS_UNDO, "元に戻す(&U)\tCtrl+Z"},
    {IDS_REDO, "やり直し(&U)\tCtrl+Z"},
    {IDS_UNDO_NO_MEMORY, "メモリが不足しています。「環境設定」の仮想メモリの設定を確認してください。"},
    {IDS_RENDERING, "表示処理中..."},
    {IDS_MAKING_DATA, "データ作成中..."},
    {IDS_NEW_IMAGE_FORMAT, "(新規画像)"},
    {IDS_CREATING_NEW_IMAGE, "新規画像作成中..."},
    {IDS_NO_MEMORY_TO_SHOW, "メモリ不足で画像が表示できません。画像を保存して他のウィンドウを閉じてください。"},
    {IDS_FILLING_BACKGROUND, "背景色設定中..."},
};
const CStringTableRegistration kStringsRegistration(kStrings);

CString LoadText(UINT id)
{
    // Cleared first, so the result is an empty text if LoadString writes nothing.
    char buffer[512] = {};
    LoadString(id, buffer, sizeof buffer);
    return CString(buffer);
}

int OpenDocumentCount()
{
    CWinApp* app = AfxGetApp();
    int count = 0;
    for (int i = 0; app && i < app->GetDocTemplateCount(); ++i) {
        count += app->GetDocTemplate(i)->GetDocumentCount();
    }
    return count;
}

CLevelBar* FindLevelBar()
{
    // Looked up at each use and null without a main frame or such a bar, so callers test the
    // result.
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    if (!frame) {
        return nullptr;
    }
    for (CControlBar* bar : frame->GetControlBars()) {
        if (auto* level = dynamic_cast<CLevelBar*>(bar)) {
            return level;
        }
    }
    return nullptr;
}

}  // namespace

// Both images are owned and exist from here on. An empty m_pUndoImage, not a null one, means that
// no image is kept for undo.
CLantrimDoc::CLantrimDoc() : m_pImage(new COmbImage), m_pUndoImage(new COmbImage)
{
    m_pImage->SetProgressHandle(GetMainWindow());
    OnCommandId(ID_EDIT_UNDO, [this] { OnEditUndo(); });
    OnUpdateId(ID_EDIT_UNDO, [this](CCmdUI* ui) { OnUpdateEditUndo(ui); });
    OnUpdateId(ID_IMAGE_LEVEL_SLIDER, [this](CCmdUI* ui) { OnUpdateLevelSlider(ui); });
    OnCommandId(ID_FILE_SAVE, [this] { SaveImage(); });
    OnCommandId(ID_FILE_SAVE_AS, [this] { SaveAsImage(); });
    RegisterImageCommands();
}

CLantrimDoc::~CLantrimDoc()
{
    // OnUpdateLevelSlider gave the bar a pointer to this document, which must not outlive it.
    if (CLevelBar* bar = FindLevelBar()) {
        bar->ForgetDocument(this);
    }
    delete m_pImage;
    delete m_pUndoImage;
}

int CLantrimDoc::UndoDefault()
{
    // The main frame's current setting comes before the stored one; with neither, the kind is 2,
    // for which PrepareUndo keeps nothing.
    if (CMainFrame* frame = GetMainFrame()) {
        return frame->m_nUndoDefault;
    }
    int kind = 2;
    CRegistry::Read("General", "UndoDefault", 2, &kind);
    return kind;
}

// --- New, open, save --------------------------------------------------------

BOOL CLantrimDoc::OnNewDocument()
{
    CMainFrame* frame = GetMainFrame();
    CString name = frame ? frame->MakeNewImageTitle() : CString("New1.fts");
    if (!CDocument::OnNewDocument()) {
        return FALSE;
    }
    CDlgCreateNew dlg;
    dlg.m_strTitle = name;
    CRegistry::Read("IO", "CreateNewWidth", 640, &dlg.m_nWidth);
    CRegistry::Read("IO", "CreateNewHeight", 480, &dlg.m_nHeight);
    CRegistry::Read("IO", "CreateNewColor", 0, &dlg.m_bColor);
    if (dlg.DoModal() != IDOK) {
        // A cancelled dialog gives back its number in the count of new images.
        if (frame) {
            --frame->m_nNewImageCount;
        }
        return FALSE;
    }
    CRegistry::Write("IO", "CreateNewWidth", dlg.m_nWidth);
    CRegistry::Write("IO", "CreateNewHeight", dlg.m_nHeight);
    CRegistry::Write("IO", "CreateNewColor", dlg.m_bColor);
    name = dlg.m_strTitle;

    // The new image is made before the old one is deleted, so running out of memory leaves the
    // document with a valid image.
    COmbImage* image = nullptr;
    try {
        CWaitCursor wait;
        image = new COmbImage(-32, dlg.m_nWidth, dlg.m_nHeight, dlg.m_bColor ? 3 : 1, 1.0, 0.0, 1, GetMainWindow(),
                              LoadText(IDS_CREATING_NEW_IMAGE));
    } catch (const std::bad_alloc&) {
        AfxMessageBox(IDS_UNDO_NO_MEMORY);
        return FALSE;
    }
    delete m_pImage;
    m_pImage = image;

    SetPathName(name, FALSE);
    m_pImage->SetSaveableFormat(COmbImageIO::IsFileFormatSaveable(COmbImageIO::GetFileType(name)));
    // The name stands for no file on disk yet, so this makes SaveImage go to SaveAsImage and ask
    // for a place.
    m_pImage->SetSaveableFile(0);
    m_pImage->SetOrgFileName(name);
    m_pImage->SetOrgFileFormat(LoadText(IDS_NEW_IMAGE_FORMAT));
    m_pImage->SetOrgBitsPixel(m_pImage->GetBitsPixel());
    m_pImage->SetOrgPlanes(m_pImage->GetPlanes());

    FillBackground(*m_pImage, frame ? frame->m_BackgroundColor : RGB(0, 0, 0));
    // Marked as changed so that closing the new image asks whether to save it.
    SetModifiedFlag(TRUE);
    return TRUE;
}

void CLantrimDoc::FillBackground(COmbImage& image, COLORREF colour)
{
    CWaitCursor wait;
    const float r = GetRValue(colour);
    const float g = GetGValue(colour);
    const float b = GetBValue(colour);
    const int planes = image.GetPlanes();
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    // The range matches the colour bytes that are filled in below.
    for (int p = 0; p < planes; ++p) {
        image.SetLevel(p, 0.0, 255.0);
    }
    image.ShowProgressInit(1, static_cast<int>(IDS_FILLING_BACKGROUND), height);
    // With fewer than three planes RGB(10, 20, 31) fills 61 / 3 = 20; otherwise plane 0 gets red,
    // plane 1 green and the rest blue.
    for (int y = 0; y < height; ++y) {
        for (int p = 0; p < planes; ++p) {
            // Whole bytes: the grey of a colour is the truncated mean.
            const float value = planes < 3 ? static_cast<float>((static_cast<int>(r) + static_cast<int>(g) +
                                                                 static_cast<int>(b)) / 3)
                                           : (p == 0 ? r : (p == 1 ? g : b));
            float* row = image.GetPixelAdr(0, y, p);
            for (int x = 0; x < width; ++x) {
                row[x] = value;
            }
        }
        image.ShowProgress(y + 1);
    }
    image.ShowProgressEnd();
}

BOOL CLantrimDoc::OnOpenDocument(LPCTSTR path)
{
    const CString file = path ? path : "";
    // A .qpx file is a search project and not an image: the main frame takes it, and m_pImage
    // stays as it was.
    if (COmbImageIO::GetExtension(file).CompareNoCase(".qpx") == 0) {
        if (CMainFrame* frame = GetMainFrame()) {
            if (frame->OpenSearchProject(file)) {
                frame->UpdateCaption();
                frame->OpenSearchLog();
            }
        }
        return TRUE;
    }

    CString name = file;
    const int clipboard = file.Find("CLIPBOARD:");
    if (clipboard >= 0) {
        // Whatever stands before the mark is cut off: "/tmp/CLIPBOARD:1" becomes "CLIPBOARD:1".
        // There is no file for the base class to open, so its OnNewDocument prepares the document,
        // called by its full name to avoid the dialog of the override above. The image exists only
        // in memory, hence the modified flag.
        name = file.Mid(clipboard);
        CDocument::OnNewDocument();
        SetModifiedFlag(TRUE);
    } else if (!CDocument::OnOpenDocument(file)) {
        return FALSE;
    }

    // The application classified the file just before opening it; without
    // the application the type follows the extension.
    CReadParam param;
    if (CVrkappApp* app = GetVrkappApp()) {
        param = app->m_ReadParam;
    } else {
        param.SetFileTypeDefaulted(name.GetString());
    }
    int autoLevel = 0;
    if (!COmbImageIO::ReadFile(m_pImage, name, &param, -32, &autoLevel)) {
        return FALSE;
    }
    // Kept only after a successful read.
    m_ReadParam = param;
    // Levels that came with the file are kept; automatic ones are set only if there are none and
    // the reading asked for them.
    if (!m_pImage->HasOwnLevel() && autoLevel) {
        CPrcAutoLevel(m_pImage).Do(nullptr);
    }
    m_pImage->SetProgressHandle(GetMainWindow());
    m_bLevelCapture = 1;
    return TRUE;
}

BOOL CLantrimDoc::OnSaveDocument(LPCTSTR path)
{
    // A search project another program has (or this one shows only) is
    // refused before the format's questions.
    if (ZelRefusesChange(CString(path))) {
        return FALSE;
    }
    if (!COmbImageIO::WriteImageFile(m_pImage, path, 1)) {
        return FALSE;
    }
    // Cleared only after a successful write; SaveModified relies on this flag to tell whether the
    // save took place.
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CLantrimDoc::PromptSaveFileName(CString& path)
{
    char buffer[260] = {};
    // The proposal is the present path, or the title while the document has no path.
    std::snprintf(buffer, sizeof buffer, "%s", m_strPathName.IsEmpty() ? m_strTitle.GetString() : m_strPathName.GetString());
    if (!COmbImageIO::GetSaveImageFileName(buffer, static_cast<int>(sizeof buffer), m_pImage->IsSaveableFormat())) {
        return FALSE;
    }
    path = buffer;
    return TRUE;
}

BOOL CLantrimDoc::SaveAsImage()
{
    CString path;
    if (!PromptSaveFileName(path)) {
        return FALSE;
    }
    // A name that can neither be opened nor made is refused before anything
    // is written; nothing is created or changed by the check.
    bool usable = false;
    if (COmbImageIO::IsFileExist(path)) {
        usable = ::access(path, W_OK) == 0;
    } else {
        CString folder = COmbImageIO::GetPathName(path);
        // A bare file name lies in the current folder, so that is the one tested.
        if (folder.IsEmpty()) {
            folder = ".";
        }
        usable = COmbImageIO::IsDirectoryExist(folder) && ::access(folder, W_OK) == 0;
    }
    if (!usable) {
        FileioMsgBox(GetMainWindow(), FIO_NOT_FOUND, nullptr, COmbImageIO::GetFileName(path), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return DoSave(path, TRUE);
}

BOOL CLantrimDoc::SaveImage()
{
    // Writing straight to the present path needs a format that can be written, a file that may be
    // written and a path; a new image fails the second test.
    if (m_pImage->IsSaveableFormat() && m_pImage->IsSaveableFile() && !m_strPathName.IsEmpty()) {
        return DoSave(m_strPathName, TRUE);
    }
    return SaveAsImage();
}

BOOL CLantrimDoc::SaveModified()
{
    if (!IsModified()) {
        return TRUE;
    }
    CString name;
    // The path is shown only if its file type is known; otherwise the title stands in for it.
    if (!m_strPathName.IsEmpty() && COmbImageIO::GetFileType(m_strPathName) != 0) {
        name = m_strPathName;
    } else if (!m_strTitle.IsEmpty()) {
        name = m_strTitle;
    } else {
        name = "Untitled";
    }
    CString text;
    text.Format(AskToSaveFormat(), name.GetString());
    // A file dialog that was cancelled or a write that failed returns FALSE here, which keeps the
    // document open.
    auto save = [this]() -> BOOL { return SaveImage() && !IsModified() ? TRUE : FALSE; };

    CMainFrame* frame = GetMainFrame();
    // A document closed by itself gets the plain question; the one with "No to all" is for the
    // closing of the main window.
    if (!frame || !frame->IsClosing()) {
        switch (AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDCANCEL: return FALSE;
        case IDYES: return save();
        default: return TRUE;
        }
    }
    // An earlier document's "No to all" is remembered in the frame and answers for the ones after
    // it.
    if (frame->m_nSaveAnswer == static_cast<int>(IDC_NO_TO_ALL)) {
        return TRUE;
    }
    CDlgYesNoAll dlg(frame, text);
    dlg.m_bEnableNoAll = OpenDocumentCount() >= 2 ? 1 : 0;
    // A question that could not be shown answers nothing: the close stops.
    const int answer = dlg.DoModal() == -1 ? IDCANCEL : dlg.m_nResult;
    frame->m_nSaveAnswer = answer;
    switch (answer) {
    case IDYES: return save();
    case IDNO:
    case static_cast<int>(IDC_NO_TO_ALL): return TRUE;
    default:
        return FALSE;  // the frame stops closing when a document refuses
    }
}

void CLantrimDoc::OnCloseDocument()
{
    if (CMainFrame* frame = GetMainFrame()) {
        if (frame->GetStepDocument() == this) {
            // SendMessage returns after the message has been handled, so the step dialogs have
            // been told before the frame forgets the document.
            SendMessage(frame->GetSafeHwnd(), UM_END_STEP_DIALOGS, 7, 0);
            frame->SetStepDocument(nullptr);
        }
    }
    if (CLevelBar* bar = FindLevelBar()) {
        bar->ForgetDocument(this);
    }
    CDocument::OnCloseDocument();
}

void CLantrimDoc::SetImage(COmbImage* image)
{
    // Takes ownership and deletes the old image, so pointers to that one become invalid. Without
    // the test for the same image, the call would delete the image it is meant to keep.
    if (!image || image == m_pImage) {
        return;
    }
    delete m_pImage;
    m_pImage = image;
    m_bLevelCapture = 1;
}

int CLantrimDoc::GetSelection(CRect* rect) const
{
    CRect rc;
    if (!m_selectTracker.GetRect(&rc)) {
        if (rect) {
            rect->SetRectEmpty();
        }
        return 0;
    }
    // A selection dragged from (80, 60) to (20, 10) comes out as left 20, top 10, right 80, bottom
    // 60.
    rc.NormalizeRect();
    if (rect) {
        *rect = rc;
    }
    return 1;
}

// --- Undo -------------------------------------------------------------------

int CLantrimDoc::PrepareUndo(int kind)
{
    // The kind says what is kept: 0 moves the old image to m_pUndoImage and puts a newly created
    // one in its place, 1 keeps a copy, 3 leaves it to the pen, 4 keeps the levels, 5 stands for
    // the user's default, and others keep nothing. The result is 0 when memory runs out, and then
    // there is no image to undo to.
    if (kind == 5) {
        kind = UndoDefault();
    }
    m_nUndoKind = kind;
    if (kind != 3) {
        m_bPenUndoMode = 0;
    }
    // CanUndo and Undo look at the pen mode first, then the level mode, then the image, so a mode
    // left over from an earlier step would hide the new one.
    m_bLevelUndoMode = 0;
    m_bUndoToggled = 0;
    try {
        switch (kind) {
        case 0:
            // The exchange comes after the creation has succeeded, so a failure leaves m_pImage
            // untouched.
            if (!m_pUndoImage->Create(*m_pImage, GetMainWindow(), LoadText(IDS_MAKING_DATA))) {
                m_pUndoImage->Empty();
                return 0;
            }
            m_pImage->Swap(m_pUndoImage);
            break;
        case 1:
            m_pUndoImage->CopyImage(*m_pImage, GetMainWindow(), LoadText(IDS_MAKING_DATA));
            break;
        case 3:
            // Pen steps in a row share one record; it starts afresh after another kind of step or
            // after an undo.
            if (!m_bPenUndoMode || m_bPenUndone) {
                m_pen.InitUndo();
            }
            m_bPenUndoMode = 1;
            m_bPenUndone = 0;
            break;
        case 4:
            for (int p = 0; p < 3; ++p) {
                // An image with one plane fills the three entries from plane 0.
                const int plane = p < m_pImage->GetPlanes() ? p : 0;
                m_dUndoLevel[p][0] = m_pImage->GetLevelMin(plane);
                m_dUndoLevel[p][1] = m_pImage->GetLevelMax(plane);
            }
            m_bLevelUndoMode = 1;
            break;
        default:
            m_pUndoImage->Empty();
            break;
        }
    } catch (const std::bad_alloc&) {
        m_pUndoImage->Empty();
        return 0;
    }
    return 1;
}

int CLantrimDoc::CanUndo() const
{
    if (m_bPenUndoMode) {
        return m_pen.EnableUndo();
    }
    if (m_bLevelUndoMode) {
        return 1;
    }
    return m_pUndoImage->IsEmpty() ? 0 : 1;
}

void CLantrimDoc::Undo(int flag)
{
    if (m_bPenUndoMode) {
        m_pen.Undo(m_pImage);
        m_bUndoToggled = !m_bUndoToggled;
        m_bPenUndone = 1;
    } else if (m_bLevelUndoMode) {
        const int planes = m_pImage->GetPlanes();
        for (int p = 0; p < planes && p < 3; ++p) {
            const double minimum = m_pImage->GetLevelMin(p);
            const double maximum = m_pImage->GetLevelMax(p);
            // The levels are exchanged, not just restored: with 0 to 100 set and 10 to 50 kept,
            // the first call sets 10 to 50 and the next brings back 0 to 100.
            m_pImage->SetLevel(p, m_dUndoLevel[p][0], m_dUndoLevel[p][1]);
            m_dUndoLevel[p][0] = minimum;
            m_dUndoLevel[p][1] = maximum;
        }
        m_bUndoToggled = !m_bUndoToggled;
    } else if (!m_pUndoImage->IsEmpty()) {
        const int planesBefore = m_pImage->GetPlanes();
        // With a flag the two images change places and the step can be redone. Without it the
        // present image is deleted, and the new empty undo image leaves nothing to redo.
        if (flag) {
            m_pImage->Swap(m_pUndoImage);
        } else {
            delete m_pImage;
            m_pImage = m_pUndoImage;
            m_pUndoImage = new COmbImage;
        }
        m_bUndoToggled = !m_bUndoToggled;
        RefreshChildTitle();
        (void)planesBefore;  // the views make their bitmaps again on the update
        if (flag) {
            // The image that comes back may differ in size, so the views are asked to fit again.
            SetFitRequestAll();
        }
    }
    m_bLevelCapture = 1;
}

void CLantrimDoc::EndUndo()
{
    // For kind 0 the old image returns to its place and the new one is dropped. Kind 1 drops just
    // the copy and kind 4 just the mode, so the image and its levels stay as they are.
    switch (m_nUndoKind) {
    case 0:
    case 2:
        // After a failed PrepareUndo this image is empty, and an exchange would lose the
        // document's own.
        if (!m_pUndoImage->IsEmpty()) {
            m_pImage->Swap(m_pUndoImage);
        }
        m_pUndoImage->Empty();
        break;
    case 1: m_pUndoImage->Empty(); break;
    case 4: m_bLevelUndoMode = 0; break;
    default: break;
    }
    m_bUndoToggled = 0;
}

void CLantrimDoc::OnEditUndo()
{
    Undo(1);
    UpdateAllViews(nullptr);
}

void CLantrimDoc::OnUpdateEditUndo(CCmdUI* ui)
{
    // Undo and redo are one command; the text shows which of them the next call does.
    ui->SetText(LoadText(m_bUndoToggled ? IDS_REDO : IDS_UNDO));
    ui->Enable(CanUndo());
}

void CLantrimDoc::RefreshChildTitle()
{
    for (CView* view : GetViewObjects()) {
        if (CFrameWnd* frame = view->GetParentFrame()) {
            frame->OnUpdateFrameTitle(TRUE);
        }
    }
}

void CLantrimDoc::SetFitRequestAll()
{
    for (CView* view : GetViewObjects()) {
        // Views of other classes have no zoom to reset and are passed over.
        if (auto* image = dynamic_cast<CLantrimView*>(view)) {
            image->GetZoom().SetFitRequest();
        }
    }
}

// --- Level bar ----------------------------------------------------------------

void CLantrimDoc::CaptureLevels()
{
    const double minimum = m_pImage->GetLevelMin(0);
    const double maximum = m_pImage->GetLevelMax(0);
    if (m_bLevelCapture) {
        m_dCaptureMin = minimum;
        m_dCaptureMax = maximum;
        m_bLevelCapture = 0;
    }
    const double half = (m_dCaptureMax - m_dCaptureMin) * 0.5;
    // The captured range holds while the levels stay within half its width on either side.
    // Captured at 100 to 200, half is 50: levels of 60 to 240 keep it, while a minimum of 50 or
    // less or a maximum of 250 or more captures anew.
    if (m_dCaptureMin - half >= minimum || m_dCaptureMax + half <= maximum) {
        m_dCaptureMin = minimum;
        m_dCaptureMax = maximum;
    }
}

void CLantrimDoc::CaptureLevelsForSlide()
{
    // Takes a range only if one is due and, unlike CaptureLevels, does not follow levels that move
    // far out of it.
    if (m_bLevelCapture) {
        m_dCaptureMin = m_pImage->GetLevelMin(0);
        m_dCaptureMax = m_pImage->GetLevelMax(0);
        m_bLevelCapture = 0;
    }
}

void CLantrimDoc::OnUpdateLevelSlider(CCmdUI* ui)
{
    ui->Enable(TRUE);
    if (m_pImage->IsEmpty()) {
        return;
    }
    // Must come before SetLevels, which hands the bar the captured range together with the present
    // levels.
    CaptureLevels();
    if (CLevelBar* bar = FindLevelBar()) {
        bar->SetLevels(m_dCaptureMin, m_dCaptureMax, m_pImage->GetLevelMin(0), m_pImage->GetLevelMax(0));
        // The bar now holds this document, which is why closing and destruction both call
        // ForgetDocument.
        bar->SetDocument(this);
    }
}
