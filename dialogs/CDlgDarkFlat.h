// A dark-frame and flat-field calibration panel for the image of a
// document: subtract a dark frame, divide by a flat field, optionally with
// a dark frame of the flat. The three frames are picked from the open
// images and from image files (CComboImage). OK calibrates the bound image
// through the kit's processing dialog (undo image, area).
//
// The template (8002) is the library's own: a panel with the three check
// boxes, pickers and browse buttons.
//
// Settings under "Dialog\DarkFlat": "DarkFileCheck", "FlatFileCheck",
// "DarkFileForFlatCheck" and the window position; the pickers' files under
// "DarkFlat" ("DarkFile", "FlatFile", "DarkFileForFlat" and their numbered
// recent entries).
#pragma once

#include "CComboImage.h"
#include "CPymDialog.h"

class CDlgDarkFlat : public CPymDialog {
public:
    explicit CDlgDarkFlat(CWnd* parent);
    ~CDlgDarkFlat() override;

    void UpdateRegistry(int save, const char* key) override;
    int ImageProc(CRect* area, int final) override;

    void SetState();
    void OnBrowse(int buttonId);
    static int IsSameSize(const COmbImage* a, const COmbImage* b);
    // Subtracts the dark frame and moves every plane's display level down
    // by the dark frame's mean of that plane.
    static void DoDark(COmbImage* image, COmbImage* dark);

    CComboImage m_cmbDark;
    CComboImage m_cmbFlat;
    CComboImage m_cmbFlatDark;
    int m_bDark = 1;
    int m_bFlat = 1;
    int m_bFlatDark = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // A check box that is enabled and checked.
    bool IsOn(int id) const;
};
