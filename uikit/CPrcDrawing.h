// Drawing into an image with the user's colours: the pen, which keeps undo
// records of the pixels it wrote, and the shapes (rectangle and ellipse).
//
// Colours are on the 0-255 display scale per channel (red, green, blue); a
// plane p of the image takes channel p through that plane's display level.
// Everything is drawn only inside the drawing rectangle: the selection of
// the document's first view, cut to the image.
//
// Pen settings, each its own key with the value name "PymPen": "PenType"
// (0 foreground, 1 background, 2 mean, 3 median), "MeanStrong" (1.0),
// "MeanR" and "MedianR" (size codes 0-2 of CImgFilter). Shape setting: key
// "Fill", value name "PymShape" (0 outline, 1 filled).
#pragma once

#include "CObject.h"
#include "CRect.h"
#include "Win32Types.h"

#include <vector>

class CDocument;
class COmbImage;

class CPrcDrawing : public CObject {
public:
    CPrcDrawing() = default;
    CPrcDrawing(const CPrcDrawing&) = default;
    CPrcDrawing& operator=(const CPrcDrawing&) = default;
    ~CPrcDrawing() override = default;

    // which 0 sets the foreground, 1 the background. A COLORREF gives red
    // in bits 0-7, green in 8-15 and blue in 16-23.
    void SetColor(const float rgb[3], int which);
    void SetColor(COLORREF color, int which);
    const float* GetColor(int which) const { return which == 0 ? m_fore : m_back; }

    // The selection of the document's first view cut to the image; the
    // whole image without a document or view.
    static void GetDrawingRect(CDocument* doc, COmbImage* image, CRect* out);
    // Within clip (and the image): the pixel of a plane := value on the
    // plane's display scale (SetPixelGray256f), or value itself (Raw).
    static void SetPixelGray256f(COmbImage* image, int x, int y, float value, int plane, const CRect* clip);
    static void SetPixelGrayRaw(COmbImage* image, int x, int y, float value, int plane, const CRect* clip);

protected:
    float m_fore[3] = {255.0f, 255.0f, 255.0f};
    float m_back[3] = {0.0f, 0.0f, 0.0f};
};

// The value of planes 0, 1 and 2 at (x, y) before the pen wrote.
struct PenUndoRecord {
    int x;
    int y;
    float value[3];
};

class CPrcPen : public CPrcDrawing {
public:
    // Reads the settings; the destructor writes them.
    CPrcPen();
    // A copy has the settings and colours, not the records.
    CPrcPen(const CPrcPen& other);
    CPrcPen& operator=(const CPrcPen& other);
    ~CPrcPen() override;

    // Writes one pixel by the pen type in every plane and records the
    // values it had. A point outside the image changes and records nothing;
    // a point in the image but outside the drawing rectangle changes
    // nothing and is recorded.
    void SetPixel(CDocument* doc, COmbImage* image, CPoint point);

    // The pen dialog with the four settings; OK keeps them. The dialog's
    // result.
    int Dialog();

    void InitUndo() { m_records.clear(); }
    int EnableUndo() const { return m_records.empty() ? 0 : 1; }
    // Swaps every record's values with the pixels' present values, record
    // by record in the order drawn; a second Undo writes the pen's values
    // back. Records outside the image are passed over.
    void Undo(COmbImage* image);
    const std::vector<PenUndoRecord>& GetRecords() const { return m_records; }

    int GetType() const { return m_nType; }
    void SetType(int type) { m_nType = type; }
    double GetMeanStrong() const { return m_dMeanStrong; }
    void SetMeanStrong(double strength) { m_dMeanStrong = strength; }
    int GetMeanR() const { return m_nMeanR; }
    void SetMeanR(int size) { m_nMeanR = size; }
    int GetMedianR() const { return m_nMedianR; }
    void SetMedianR(int size) { m_nMedianR = size; }

    void UpdateRegistry(int save);

private:
    int m_nType = 0;
    double m_dMeanStrong = 1.0;
    int m_nMeanR = 0;
    int m_nMedianR = 0;
    std::vector<PenUndoRecord> m_records;
};

class CPrcShape : public CPrcDrawing {
public:
    // Reads the setting; the destructor writes it.
    CPrcShape();
    CPrcShape(const CPrcShape& other) = default;
    CPrcShape& operator=(const CPrcShape& other) = default;
    ~CPrcShape() override;

    // The outline (or, filled, the whole) of the rectangle's columns
    // left .. right - 1 and rows top .. bottom - 1 in the foreground colour.
    // An empty or inverted rectangle draws nothing.
    void Rectangle(CDocument* doc, COmbImage* image, CRect rect);
    // The ellipse within the rectangle (centre and half-axes by integer
    // division) in the foreground colour. An empty or inverted rectangle
    // draws nothing; one of a single pixel draws that pixel.
    void Ellipse(CDocument* doc, COmbImage* image, CRect rect);

    int GetFill() const { return m_bFill; }
    void SetFill(int fill) { m_bFill = fill; }

    void UpdateRegistry(int save);

private:
    int m_bFill = 0;
};
