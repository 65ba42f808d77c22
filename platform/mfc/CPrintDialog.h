// The print dialog on Qt's print dialog. After OK, GetPrinterDC hands out a
// device context on the chosen printer.
//
// A test answers the dialog in place of a person with
// CScopedPrintDialogAnswer: the handler may send the output to a PDF file
// (PrintToPdf) and returns IDOK or IDCANCEL. Without a handler, on the
// offscreen platform, DoModal returns -1 at once.
#pragma once

#include "CString.h"
#include "Win32Types.h"

#include <functional>
#include <memory>

class CWnd;
class CPrinterDC;
class QPrinter;

constexpr DWORD PD_ALLPAGES = 0x00000000;
constexpr DWORD PD_SELECTION = 0x00000001;
constexpr DWORD PD_PAGENUMS = 0x00000002;
constexpr DWORD PD_NOSELECTION = 0x00000004;
constexpr DWORD PD_NOPAGENUMS = 0x00000008;
constexpr DWORD PD_PRINTTOFILE = 0x00000020;
constexpr DWORD PD_RETURNDC = 0x00000100;
constexpr DWORD PD_USEDEVMODECOPIES = 0x00040000;
constexpr DWORD PD_HIDEPRINTTOFILE = 0x00100000;

class CPrintDialog {
public:
    // printSetupOnly is accepted for the callers; the dialog always prints.
    explicit CPrintDialog(BOOL printSetupOnly, DWORD flags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS |
                                                              PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                          CWnd* parent = nullptr);
    ~CPrintDialog();
    CPrintDialog(const CPrintDialog&) = delete;
    CPrintDialog& operator=(const CPrintDialog&) = delete;

    // IDOK or IDCANCEL; -1 when nobody can answer.
    int DoModal();
    // A device context on the chosen printer, owned by the caller; null
    // before OK or when it was taken already.
    CPrinterDC* GetPrinterDC();

    DWORD GetFlags() const { return m_flags; }
    // For the handler of a test: the output goes to a PDF file.
    void PrintToPdf(const char* path);
    // A paper of that size in millimetres, without margins, as a user may
    // choose.
    void SetPaperSize(double widthMm, double heightMm);

private:
    DWORD m_flags;
    CWnd* m_pParent;
    std::unique_ptr<QPrinter> m_printer;
    bool m_bChosen = false;
};

using PrintDialogAnswerHandler = std::function<int(CPrintDialog& dialog)>;

// Answers print dialogs while it lives.
class CScopedPrintDialogAnswer {
public:
    explicit CScopedPrintDialogAnswer(PrintDialogAnswerHandler handler);
    ~CScopedPrintDialogAnswer();
    CScopedPrintDialogAnswer(const CScopedPrintDialogAnswer&) = delete;
    CScopedPrintDialogAnswer& operator=(const CScopedPrintDialogAnswer&) = delete;

    int Count() const { return count_; }

private:
    PrintDialogAnswerHandler previous_;
    int count_ = 0;
};
