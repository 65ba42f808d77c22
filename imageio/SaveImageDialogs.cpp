#include "SaveImageDialogs.h"

#include "CDlgChangeBits.h"
#include "CDlgSaveFits.h"
#include "CDlgSaveSbig.h"

int CSaveImageDialogs::ChooseFitsBitsPixel(int* bits)
{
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
    CDlgSaveSbig dlg;
    dlg.m_strCamera = cameraName ? cameraName : "";
    dlg.m_nCompress = *compress ? 1 : 0;
    if (dlg.DoModal() != IDOK) {
        return IDCANCEL;
    }
    *compress = dlg.m_nCompress;
    return IDOK;
}
