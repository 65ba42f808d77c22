// The image information dialog: what is known about an open image as a
// list of text lines (CImageInfoText), a button that copies them to the
// clipboard and one that opens the FITS header editor on a copy of the
// image's header; the edited copy replaces the image's header only after
// the editor's OK. Holding Shift while it opens leaves out the pixel
// statistics.
#pragma once

#include "CDialog.h"
#include "CString.h"

#include <vector>

class COmbImage;

class CDlgImageInfo : public CDialog {
public:
    explicit CDlgImageInfo(CWnd* parent = nullptr);
    ~CDlgImageInfo() override;

    COmbImage* m_pImage = nullptr;  // not owned
    CString m_strTitle;
    HWND m_hMainWnd = nullptr;  // receives the progress messages; null: none

    BOOL OnInitDialog() override;

    void OnInformationCopy();
    void OnInformationHeader();

    // Puts the text on the clipboard as CF_TEXT in a moveable block, freed
    // again when the clipboard cannot be opened or does not take it; 1 on
    // success.
    static int CopyToClipboard(HWND owner, const CString& text);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

private:
    std::vector<CString> m_lines;
};
