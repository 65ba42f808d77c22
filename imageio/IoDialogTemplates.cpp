// The dialog templates of the image file library.
#include "DialogTemplate.h"
#include "IoDialogResource.h"
#include "WindowDefs.h"

namespace {

const DialogItemTemplate kSaveFitsItems[] = {
    {0xFFFF, DialogItemKind::Static, "データ型", WS_VISIBLE | SS_LEFTNOWORDWRAP, 7, 7, 60, 8},
    {IDC_SAVE_FITS_INTEGER, DialogItemKind::Button, "整数", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 14,
     19, 50, 10},
    {IDC_SAVE_FITS_REAL, DialogItemKind::Button, "実数", WS_VISIBLE | BS_AUTORADIOBUTTON, 14, 31, 50, 10},
    {0xFFFF, DialogItemKind::Static, "ビット数", WS_VISIBLE | SS_LEFTNOWORDWRAP | WS_GROUP, 80, 7, 60, 8},
    {IDC_SAVE_FITS_8, DialogItemKind::Button, "8", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 87, 19, 40,
     10},
    {IDC_SAVE_FITS_16, DialogItemKind::Button, "16", WS_VISIBLE | BS_AUTORADIOBUTTON, 87, 31, 40, 10},
    {IDC_SAVE_FITS_32, DialogItemKind::Button, "32", WS_VISIBLE | BS_AUTORADIOBUTTON, 87, 43, 40, 10},
    {IDC_SAVE_FITS_64, DialogItemKind::Button, "64", WS_VISIBLE | BS_AUTORADIOBUTTON, 87, 55, 40, 10},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 150, 7, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 150, 25, 50, 14},
};

const DialogItemTemplate kSaveSbigItems[] = {
    {0xFFFF, DialogItemKind::Static, "カメラ：", WS_VISIBLE | SS_LEFTNOWORDWRAP, 7, 9, 40, 8},
    {IDC_SAVE_SBIG_CAMERA, DialogItemKind::Static, "", WS_VISIBLE | SS_LEFTNOWORDWRAP, 50, 9, 80, 8},
    {IDC_SAVE_SBIG_COMPRESS, DialogItemKind::Button, "圧縮して保存する", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
     7, 25, 120, 10},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 140, 7, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 140, 25, 50, 14},
};

const DialogItemTemplate kChangeBitsItems[] = {
    {IDC_CHANGE_BITS_CLIP, DialogItemKind::Button, "指定ﾋﾞｯﾄ数におさまらないﾃﾞｰﾀを最大値、最小値に切りつめる",
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 7, 9, 230, 10},
    {IDC_CHANGE_BITS_COMPRESS, DialogItemKind::Button, "指定ﾋﾞｯﾄ数におさまるようにﾃﾞｰﾀ全体を圧縮する",
     WS_VISIBLE | BS_AUTORADIOBUTTON, 7, 23, 230, 10},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 130, 41, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 187, 41, 50, 14},
};

const DialogTemplate kTemplates[] = {
    {IDD_SAVE_FITS, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 207, 74,
     "FITS形式で保存", kSaveFitsItems},
    {IDD_SAVE_SBIG, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 197, 46,
     "SBIG形式で保存", kSaveSbigItems},
    {IDD_CHANGE_BITS, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 244, 62,
     "ビット数の変換", kChangeBitsItems},
};

const CDialogTemplateRegistration registration(kTemplates);

}  // namespace
