// A device context on a printer, as the print dialog hands it out: device
// capabilities, one font, text metrics, and the document and page calls.
// Coordinates are the printer's pixels, from the top left corner of the
// printable area. Text is UTF-8; TextOut's y is the top of the character
// cell.
#pragma once

#include "LogFont.h"
#include "Win32Types.h"

#include <memory>

class QPrinter;
class QPainter;
class QFont;

// Device capabilities.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// The result of a failed document call.
constexpr int SP_ERROR = -1;

struct TEXTMETRIC {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
};

class CPrinterDC {
public:
    explicit CPrinterDC(std::unique_ptr<QPrinter> printer);
    ~CPrinterDC();
    CPrinterDC(const CPrinterDC&) = delete;
    CPrinterDC& operator=(const CPrinterDC&) = delete;

    int GetDeviceCaps(int index) const;
    // The font of the following text; a positive height is the cell
    // height, a negative one the character height, in printer pixels.
    BOOL SelectFont(const LOGFONT& font);
    BOOL GetTextMetrics(TEXTMETRIC* metrics) const;

    // A document of that name; a positive number on success, else
    // SP_ERROR.
    int StartDoc(const char* docName);
    int StartPage();
    int EndPage();
    int EndDoc();
    // Ends the document where it stands.
    int AbortDoc();
    BOOL TextOut(int x, int y, const char* text);

    // Pages started in the current or last document.
    int GetPageCount() const { return m_nPages; }

private:
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
    std::unique_ptr<QFont> m_font;
    int m_nPages = 0;
};
