#include "SaveImageDialogs.h"

#include "CDlgChangeBits.h"
#include "CDlgSaveFits.h"
#include "CDlgSaveSbig.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

// The writer shows the wait cursor while it works; a question shows the
// ordinary cursor while it is open.
class CNormalCursor {
public:
    CNormalCursor() : shown_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (shown_) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
        }
    }
    ~CNormalCursor()
    {
        if (shown_ && QCoreApplication::instance()) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
    CNormalCursor(const CNormalCursor&) = delete;
    CNormalCursor& operator=(const CNormalCursor&) = delete;

private:
    bool shown_;
};

}  // namespace

int CSaveImageDialogs::ChooseFitsBitsPixel(int* bits)
{
    CNormalCursor cursor;
    CDlgSaveFits dlg;
    dlg.m_nBitsPixel = *bits;
    if (dlg.DoModal() != IDOK) {
        return IDCANCEL;
    }
    *bits = dlg.m_nBitsPixel;
    return IDOK;
}

int CSaveImageDialogs::ChooseChangeBitsMode(int* mode)
{
    CNormalCursor cursor;
    CDlgChangeBits dlg;
    dlg.m_nMode = (*mode == 0 || *mode == 1) ? *mode : -1;
    if (dlg.DoModal() != IDOK) {
        return IDCANCEL;
    }
    *mode = dlg.m_nMode;
    return IDOK;
}

int CSaveImageDialogs::ChooseSbigCompression(const char* cameraName, int* compress)
{
    CNormalCursor cursor;
    CDlgSaveSbig dlg;
    dlg.m_strCamera = cameraName ? cameraName : "";
    dlg.m_nCompress = *compress ? 1 : 0;
    if (dlg.DoModal() != IDOK) {
        return IDCANCEL;
    }
    *compress = dlg.m_nCompress;
    return IDOK;
}
