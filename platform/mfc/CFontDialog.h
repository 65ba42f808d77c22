// The framework's font chooser, on Qt's font dialog placed inside a dialog
// of our own. Without a template of the caller the dialog holds the chooser
// and OK and Cancel; with CF_ENABLETEMPLATE and m_cf.nTemplateId the
// caller's template is shown, and a control of id IDC_FONT_CHOOSER in it
// marks where the chooser goes (the caller's other controls stay as they
// are). With CF_INITTOLOGFONTSTRUCT the chooser starts from the font record;
// without CF_EFFECTS it offers no underline or strike-out (the record keeps
// what it had). OK writes the chosen face, height, weight and slant into
// m_lf and into the record the caller passed.
//
// It runs through CDialog::DoModal, so a test answers it with
// CScopedDialogAnswer; SetCurrentFont chooses a font as the user would.
#pragma once

#include "CDialog.h"
#include "LogFont.h"

class CDC;
class QFontDialog;

constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_PRINTERFONTS = 0x00000002;
constexpr DWORD CF_SHOWHELP = 0x00000004;
constexpr DWORD CF_ENABLETEMPLATE = 0x00000010;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_EFFECTS = 0x00000100;
constexpr DWORD CF_APPLY = 0x00000200;

// The place of the chooser in a caller's template.
constexpr int IDC_FONT_CHOOSER = 1136;

struct CHOOSEFONT {
    DWORD Flags = 0;
    LOGFONT* lpLogFont = nullptr;
    UINT nTemplateId = 0;  // the caller's template, with CF_ENABLETEMPLATE
};

class CFontDialog : public CDialog {
public:
    explicit CFontDialog(LOGFONT* initial = nullptr, DWORD flags = CF_EFFECTS | CF_SCREENFONTS,
                         CDC* printerDC = nullptr, CWnd* parent = nullptr);
    ~CFontDialog() override;

    int DoModal() override;
    BOOL OnInitDialog() override;

    CHOOSEFONT m_cf;
    LOGFONT m_lf;

    // While the dialog is open: the font the chooser shows, and a choice as
    // the user makes it.
    void GetCurrentFont(LOGFONT* font) const;
    void SetCurrentFont(const LOGFONT& font);
    // Whether the chooser offers underline and strike-out.
    BOOL ShowsEffects() const { return (m_cf.Flags & CF_EFFECTS) ? TRUE : FALSE; }

protected:
    void OnOK() override;

private:
    QFontDialog* m_pChooser = nullptr;
};
