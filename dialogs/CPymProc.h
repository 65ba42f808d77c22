// One-call operations on the image of an image document: mirror, flip,
// quarter and half turns, colour and grey mode, the negative of a
// rectangle, and measuring the automatic-level fractions of the selection.
// Bound with Set to the document, the image that changes and a second
// image, the source of the operation (usually the document's undo image,
// which the caller has prepared). Each operation runs under the wait cursor
// with progress and returns 1 when done; 0 when the source is missing or of
// another shape, so the caller can put its undo back.
#pragma once

#include "CRect.h"

class CDocument;
class COmbImage;

class CPymProc {
public:
    CPymProc() = default;
    virtual ~CPymProc() = default;

    void Set(CDocument* doc, COmbImage* image, COmbImage* source);

    int DoMirror();
    int DoUpdown();
    int DoColorMode();
    int DoGrayMode();
    int DoRotate90C();
    int DoRotate90R();
    int DoRotate180();
    // Measures the fractions of the present level over the selection of
    // the document's first view (the whole image without a view) and stores
    // them, cut to six decimals, as the automatic-level settings; the
    // per-plane flag stays.
    int SetAutoLevel();
    // The negative inside the rectangle (normalised; null: the whole image).
    int DoInvert(CRect* area);

protected:
    CDocument* m_pDoc = nullptr;
    COmbImage* m_pImage = nullptr;
    COmbImage* m_pSource = nullptr;

private:
    bool SameShape() const;
    int Flip(int direction);
};
