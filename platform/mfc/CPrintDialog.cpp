#include "CPrintDialog.h"

#include "CPrinterDC.h"
#include "CWnd.h"

#include <QGuiApplication>
#include <QPrintDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QWidget>

#include <cstdio>

namespace {

PrintDialogAnswerHandler& Hook()
{
    static PrintDialogAnswerHandler hook;
    return hook;
}

bool CanShowWidgets()
{
    return QGuiApplication::instance() != nullptr && qobject_cast<QGuiApplication*>(QGuiApplication::instance());
}

}  // namespace

CScopedPrintDialogAnswer::CScopedPrintDialogAnswer(PrintDialogAnswerHandler handler) : previous_(Hook())
{
    Hook() = [this, handler = std::move(handler)](CPrintDialog& dialog) {
        ++count_;
        return handler(dialog);
    };
}

CScopedPrintDialogAnswer::~CScopedPrintDialogAnswer()
{
    Hook() = std::move(previous_);
}

CPrintDialog::CPrintDialog(BOOL, DWORD flags, CWnd* parent) : m_flags(flags), m_pParent(parent) {}

CPrintDialog::~CPrintDialog() = default;

int CPrintDialog::DoModal()
{
    m_bChosen = false;
    if (!CanShowWidgets()) {
        return -1;
    }
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const PrintDialogAnswerHandler hook = Hook();
    if (hook) {
        const int answer = hook(*this);
        m_bChosen = answer == IDOK;
        return answer == IDOK ? IDOK : IDCANCEL;
    }
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "print dialog: nobody can answer it on this display\n");
        return -1;
    }
    QPrintDialog dialog(m_printer.get(), m_pParent ? m_pParent->GetWidget() : nullptr);
    QAbstractPrintDialog::PrintDialogOptions options = dialog.options();
    options.setFlag(QAbstractPrintDialog::PrintToFile, (m_flags & PD_HIDEPRINTTOFILE) == 0);
    options.setFlag(QAbstractPrintDialog::PrintSelection, (m_flags & PD_NOSELECTION) == 0);
    options.setFlag(QAbstractPrintDialog::PrintPageRange, (m_flags & PD_NOPAGENUMS) == 0);
    dialog.setOptions(options);
    m_bChosen = dialog.exec() == QDialog::Accepted;
    return m_bChosen ? IDOK : IDCANCEL;
}

CPrinterDC* CPrintDialog::GetPrinterDC()
{
    if (!m_bChosen || !m_printer) {
        return nullptr;
    }
    return new CPrinterDC(std::move(m_printer));
}

void CPrintDialog::PrintToPdf(const char* path)
{
    if (!m_printer) {
        return;
    }
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(QString::fromUtf8(path ? path : ""));
}

void CPrintDialog::SetPaperSize(double widthMm, double heightMm)
{
    if (!m_printer) {
        return;
    }
    m_printer->setPageSize(QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter));
    m_printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}
