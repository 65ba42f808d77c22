// The framework's colour chooser, on Qt's colour dialog placed inside a
// dialog of our own, with sixteen custom colours that the caller keeps
// (m_cc.lpCustColors; the framework's own set when the caller gives none).
// With CC_RGBINIT the chooser starts from m_cc.rgbResult. OK takes the
// chosen colour into m_cc.rgbResult and the custom colours into the
// caller's array, then asks OnColorOK (nonzero keeps the dialog open).
//
// It runs through CDialog::DoModal, so a test answers it with
// CScopedDialogAnswer; SetCurrentColor and SetCustomColor choose as the
// user would.
#pragma once

#include "CDialog.h"

class QColorDialog;

constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;
constexpr DWORD CC_PREVENTFULLOPEN = 0x00000004;
constexpr DWORD CC_SHOWHELP = 0x00000008;

constexpr int kCustomColorCount = 16;

struct CHOOSECOLOR {
    DWORD Flags = 0;
    COLORREF rgbResult = 0;
    COLORREF* lpCustColors = nullptr;  // 16 colours
};

class CColorDialog : public CDialog {
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    ~CColorDialog() override;

    BOOL OnInitDialog() override;

    COLORREF GetColor() const { return m_cc.rgbResult; }
    // The framework's own custom colours (all white at the start).
    static COLORREF* GetSavedCustomColors();

    CHOOSECOLOR m_cc;

    // While the dialog is open: the colour and a custom colour as the
    // chooser shows them, and choices as the user makes them.
    COLORREF GetCurrentColor() const;
    void SetCurrentColor(COLORREF color);
    COLORREF GetCustomColor(int index) const;
    void SetCustomColor(int index, COLORREF color);

protected:
    void OnOK() override;
    // The user pressed OK and the results are taken; nonzero keeps the
    // dialog open. The base returns 0.
    virtual BOOL OnColorOK();

private:
    QColorDialog* m_pChooser = nullptr;
};
