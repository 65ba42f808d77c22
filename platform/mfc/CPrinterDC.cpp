#include "CPrinterDC.h"

#include "CFont.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

CPrinterDC::CPrinterDC(std::unique_ptr<QPrinter> printer)
    : m_printer(std::move(printer)), m_painter(std::make_unique<QPainter>()), m_font(std::make_unique<QFont>())
{
}

CPrinterDC::~CPrinterDC()
{
    if (m_painter->isActive()) {
        m_painter->end();
    }
}

int CPrinterDC::GetDeviceCaps(int index) const
{
    if (!m_printer) {
        return 0;
    }
    switch (index) {
    case HORZRES:
        return m_printer->width();
    case VERTRES:
        return m_printer->height();
    case LOGPIXELSX:
        return m_printer->logicalDpiX();
    case LOGPIXELSY:
        return m_printer->logicalDpiY();
    default:
        return 0;
    }
}

BOOL CPrinterDC::SelectFont(const LOGFONT& font)
{
    const QFont f = QFontFromLogFont(font, m_printer.get());
    *m_font = f;
    if (m_painter->isActive()) {
        m_painter->setFont(*m_font);
    }
    return TRUE;
}

BOOL CPrinterDC::GetTextMetrics(TEXTMETRIC* metrics) const
{
    if (!metrics || !m_printer) {
        return FALSE;
    }
    const QFontMetrics m(*m_font, m_printer.get());
    metrics->tmHeight = m.height();
    metrics->tmAscent = m.ascent();
    metrics->tmDescent = m.descent();
    metrics->tmInternalLeading = std::max(0, m.height() - m_font->pixelSize());
    metrics->tmExternalLeading = std::max(0, m.leading());
    metrics->tmAveCharWidth = m.averageCharWidth();
    metrics->tmMaxCharWidth = m.maxWidth();
    return TRUE;
}

int CPrinterDC::StartDoc(const char* docName)
{
    if (!m_printer || m_painter->isActive()) {
        return SP_ERROR;
    }
    m_printer->setDocName(QString::fromUtf8(docName ? docName : ""));
    m_nPages = 0;
    if (!m_painter->begin(m_printer.get())) {
        return SP_ERROR;
    }
    m_painter->setFont(*m_font);
    return 1;
}

int CPrinterDC::StartPage()
{
    if (!m_painter->isActive()) {
        return SP_ERROR;
    }
    // The painter opens the first page itself.
    if (m_nPages > 0 && !m_printer->newPage()) {
        return SP_ERROR;
    }
    ++m_nPages;
    return 1;
}

int CPrinterDC::EndPage()
{
    return m_painter->isActive() ? 1 : SP_ERROR;
}

int CPrinterDC::EndDoc()
{
    if (!m_painter->isActive()) {
        return SP_ERROR;
    }
    return m_painter->end() ? 1 : SP_ERROR;
}

int CPrinterDC::AbortDoc()
{
    if (!m_painter->isActive()) {
        return SP_ERROR;
    }
    m_printer->abort();
    m_painter->end();
    return 1;
}

BOOL CPrinterDC::TextOut(int x, int y, const char* text)
{
    if (!m_painter->isActive() || !text) {
        return FALSE;
    }
    const QFontMetrics m(m_painter->font(), m_printer.get());
    m_painter->drawText(x, y + m.ascent(), QString::fromUtf8(text));
    return TRUE;
}
