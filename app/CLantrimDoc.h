// The image document of vrkapp: one image with its read parameters, an
// undo image and a one-step undo whose kind each command chooses:
//   0  the operation writes into a fresh image of the same shape; the old
//      image becomes the undo image (undo swaps them back and forth);
//   1  the undo image is a copy of the image (undo swaps);
//   2  no undo;
//   3  the pen's own undo records;
//   4  the display levels of every plane are saved (undo exchanges them);
//   5  the kind of the main frame's "UndoDefault" setting.
// Opening a search project file (".qpx") through the document opens the
// project instead of an image. The document handles the image window's file
// commands: Save, Save As and Close (the last one the framework's). The document keeps the level bar of the main
// window in step while it is active.
#pragma once

#include "CDocument.h"
#include "FrameDefs.h"
#include "COmbImage.h"
#include "CPrcDrawing.h"
#include "CPrcSpuit.h"
#include "CReadParam.h"

class CCmdUI;

// Texts of the image document and view.
constexpr UINT IDS_UNDO = 1310;
constexpr UINT IDS_REDO = 1311;
constexpr UINT IDS_UNDO_NO_MEMORY = 1314;
constexpr UINT IDS_RENDERING = 1346;
constexpr UINT IDS_MAKING_DATA = 1353;
constexpr UINT IDS_NEW_IMAGE_FORMAT = 1359;
constexpr UINT IDS_CREATING_NEW_IMAGE = 1361;
constexpr UINT IDS_NO_MEMORY_TO_SHOW = 1363;
constexpr UINT IDS_FILLING_BACKGROUND = 1612;
constexpr UINT IDD_SAVE_QUESTION = 1022;
constexpr UINT IDC_SAVE_QUESTION_TEXT = 1023;
constexpr UINT IDC_NO_TO_ALL = 23015;

class CLantrimDoc : public CDocument {
public:
    CLantrimDoc();
    ~CLantrimDoc() override;

    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCTSTR path) override;
    BOOL OnSaveDocument(LPCTSTR path) override;
    BOOL SaveModified() override;
    void OnCloseDocument() override;
    BOOL PromptSaveFileName(CString& path) override;
    // Asks for a name in the writable formats and saves under it; FALSE
    // when the user cancelled or the save failed (File > Save As).
    BOOL SaveAsImage();
    // Saves under the document's path when the image came from a file of a
    // writable format, else as SaveAsImage (File > Save, Ctrl+S, and Yes to
    // the save question). FALSE when nothing was saved.
    BOOL SaveImage();

    // 1, or 0 when the undo copy cannot be made (nothing changed then).
    int PrepareUndo(int kind);
    // flag 1 from the undo command (a second undo redoes); 0 when a dialog
    // rolls its preview back (the undo image replaces the image for good).
    void Undo(int flag);
    // After a refused or failed operation: the image before it is back.
    void EndUndo();
    int IsUndoToggled() const { return m_bUndoToggled; }
    int CanUndo() const;

    void SetFitRequestAll();
    void SetLevelCapture() { m_bLevelCapture = 1; }
    int IsLevelCapture() const { return m_bLevelCapture; }
    double GetCaptureMin() const { return m_dCaptureMin; }
    double GetCaptureMax() const { return m_dCaptureMax; }
    // The capture of the level bar's range: taken from the current level
    // when asked for, or when the level has moved more than half the
    // captured range beyond either end of it.
    void CaptureLevels();
    // Called with the level capture for the slide: takes the current
    // levels of plane 0 when the capture is asked for.
    void CaptureLevelsForSlide();
    void SetRefreshPending(int on) { m_bRefreshPending = on; }
    int IsRefreshPending() const { return m_bRefreshPending; }

    COmbImage* GetImage() const { return m_pImage; }
    COmbImage* GetUndoImage() const { return m_pUndoImage; }
    CReadParam& GetReadParam() { return m_ReadParam; }
    CPrcSpuit& GetSpuit() { return m_spuit; }
    CPrcPen& GetPen() { return m_pen; }
    // Takes the image over (the previous one is deleted); null is ignored.
    void SetImage(COmbImage* image);
    // The selection in image coordinates; 0 when nothing is selected.
    int GetSelection(CRect* rect) const;

    // The undo-kind default of the main frame.
    static int UndoDefault();
    // Fills a new image with a colour at the level 0 .. 255: a grey image
    // with the truncated mean of red, green and blue.
    static void FillBackground(COmbImage& image, COLORREF colour);

private:
    void OnEditUndo();
    void OnUpdateEditUndo(CCmdUI* ui);
    void OnUpdateLevelSlider(CCmdUI* ui);
    void RefreshChildTitle();

    COmbImage* m_pImage;
    COmbImage* m_pUndoImage;
    CReadParam m_ReadParam;
    CPrcSpuit m_spuit;
    CPrcPen m_pen;
    int m_bPenUndoMode = 0;
    int m_bPenUndone = 0;
    int m_bUndoToggled = 0;
    double m_dUndoLevel[3][2] = {};
    int m_bLevelUndoMode = 0;
    int m_nUndoKind = 2;
    int m_bLevelCapture = 1;
    double m_dCaptureMin = 0.0;
    double m_dCaptureMax = 0.0;
    int m_bRefreshPending = 0;
};
