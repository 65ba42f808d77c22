/*
 * Carries out operations on a bound image, each as a guard, a wait cursor and a call into an image
 * class. Set must come first: on an unbound object every operation returns 0. Flip and DoInvert
 * demand equal width, height and planes through SameShape, while the quarter and half turns ask
 * only that both images exist.
 */
#include "CPymProc.h"

#include "CDocument.h"
#include "CFltPtrCtrl.h"
#include "CImgAutoLevel.h"
#include "CImgRotate.h"
#include "COmbImage.h"
#include "CPrcAutoLevel.h"
#include "CWaitCursor.h"
#include "Messages.h"
#include "ViewMessages.h"

// Only the pointers are kept, so the objects must outlive the calls that follow.
void CPymProc::Set(CDocument* doc, COmbImage* image, COmbImage* source)
{
    m_pDoc = doc;
    m_pImage = image;
    m_pSource = source;
}

bool CPymProc::SameShape() const
{
    return m_pImage && m_pSource && !m_pSource->IsEmpty() && m_pImage->GetWidth() == m_pSource->GetWidth() &&
           m_pImage->GetHeight() == m_pSource->GetHeight() && m_pImage->GetPlanes() == m_pSource->GetPlanes();
}

int CPymProc::Flip(int direction)
{
    if (!SameShape()) {
        return 0;
    }
    CWaitCursor wait;
    CImgFlip(*m_pImage).Do(direction, m_pSource, 1);
    m_pImage->InitStdPt();
    return 1;
}

int CPymProc::DoMirror()
{
    return Flip(1);
}

int CPymProc::DoUpdown()
{
    return Flip(0);
}

int CPymProc::DoColorMode()
{
    if (!m_pImage) {
        return 0;
    }
    CWaitCursor wait;
    // A missing source is no refusal here: the conversion then runs on the image alone.
    return m_pSource ? m_pImage->ToColor(m_pSource, 1) : m_pImage->ToColor();
}

int CPymProc::DoGrayMode()
{
    if (!m_pImage) {
        return 0;
    }
    CWaitCursor wait;
    return m_pSource ? m_pImage->ToGray(m_pSource, 1) : m_pImage->ToGray();
}

int CPymProc::DoRotate90C()
{
    if (!m_pImage || !m_pSource) {
        return 0;
    }
    CWaitCursor wait;
    const int result = CImgRotate(*m_pImage).Do90(1, m_pSource, 1);
    m_pImage->InitStdPt();
    return result;
}

int CPymProc::DoRotate90R()
{
    if (!m_pImage || !m_pSource) {
        return 0;
    }
    CWaitCursor wait;
    m_pImage->InitStdPt();
    return CImgRotate(*m_pImage).Do90(0, m_pSource, 1);
}

int CPymProc::DoRotate180()
{
    if (!m_pImage || !m_pSource) {
        return 0;
    }
    CWaitCursor wait;
    m_pImage->InitStdPt();
    CImgRotate(*m_pImage).Do180(m_pSource, 1);
    return 1;
}

int CPymProc::SetAutoLevel()
{
    if (!m_pImage || m_pImage->IsEmpty()) {
        return 0;
    }
    CWaitCursor wait;
    CRect area(0, 0, m_pImage->GetWidth(), m_pImage->GetHeight());
    // The rectangle starts as the whole image and the first view may overwrite it. SendMessage
    // returns only after the message is handled, so passing the address of a local is sound.
    if (m_pDoc && m_pDoc->GetViewCount() > 0) {
        ::SendMessage(m_pDoc->GetView(0), UM_VIEW_GET_SELECTION, reinterpret_cast<WPARAM>(&area), 0);
    }
    double low = 0.0;
    double high = 1.0;
    CImgAutoLevel(*m_pImage).Get(low, high, &area);
    CPrcAutoLevel::WriteReg(CFltPtrCtrl::V(low, 1e-6), CFltPtrCtrl::V(high, 1e-6));
    return 1;
}

int CPymProc::DoInvert(CRect* area)
{
    if (!SameShape()) {
        return 0;
    }
    // Works on a copy, so normalising (50, 40, 10, 20) to (10, 20, 50, 40) leaves the caller's
    // rectangle unchanged.
    CRect rc = area ? *area : CRect(0, 0, m_pImage->GetWidth(), m_pImage->GetHeight());
    rc.NormalizeRect();
    CWaitCursor wait;
    CImgInvert(*m_pImage).Do(m_pSource, &rc, 1);
    return 1;
}
