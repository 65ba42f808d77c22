// Text ids of the image file library's string table. The texts are
// registered in the string-table chain when the library is loaded.
#pragma once

#include "Win32Types.h"

constexpr UINT IDS_IO_OPEN_IMAGE_TITLE = 3115;     // "画像ﾌｧｲﾙを開く"
constexpr UINT IDS_IO_SAVE_IMAGE_TITLE = 3116;     // "画像ﾌｧｲﾙの保存"
constexpr UINT IDS_IO_FITS_BITS_CHOICE = 3120;     // FITS depths that can be saved
constexpr UINT IDS_IO_SBIG_NOT_SBIG = 3128;        // image did not come from an SBIG file
constexpr UINT IDS_IO_SBIG_OTHER_KIND = 3129;      // extension of another SBIG kind
constexpr UINT IDS_IO_SBIG_DATA_CHANGED = 3130;    // data no longer fits the SBIG file
constexpr UINT IDS_IO_SBIG_COLOR = 3131;           // colour image as SBIG
constexpr UINT IDS_IO_FORMAT_FITS = 3135;          // "FITS"
constexpr UINT IDS_IO_FORMAT_MUTOH_BIN = 3136;     // "Mutoh BIN ﾌｫｰﾏｯﾄ"
constexpr UINT IDS_IO_FORMAT_MUTOH_MTF = 3137;     // "Mutoh MTF ﾌｫｰﾏｯﾄ"
constexpr UINT IDS_IO_MUTOH_COLOR = 3139;          // colour image as Mutoh
constexpr UINT IDS_IO_READING = 3146;              // "ファイルの読み込み中..."
constexpr UINT IDS_IO_SAVING = 3147;               // "ファイルの保存中..."
constexpr UINT IDS_IO_CHANGING_BITS = 3148;        // "ビット数変換中..."
constexpr UINT IDS_IO_READING_DARK = 3153;         // "ダークファイルの読み込み中..."
constexpr UINT IDS_IO_READING_FLAT = 3154;         // "フラットファイルの読み込み中..."
constexpr UINT IDS_IO_SAVE_NO_NAME = 3164;         // no file name to save under
constexpr UINT IDS_IO_SAVE_NOT_WRITABLE = 3165;    // the type cannot be written
constexpr UINT IDS_IO_SAVE_UNKNOWN_TYPE = 3166;    // the type cannot be told
constexpr UINT IDS_IO_CONVERTING = 3167;           // "データ変換中..."
constexpr UINT IDS_IO_OPEN_BY_FORMAT_TITLE = 3171; // "指定形式で画像ﾌｧｲﾙを開く"
constexpr UINT IDS_IO_PROJECT_FILTER = 3180;
constexpr UINT IDS_IO_PROJECT_TITLE = 3181;
constexpr UINT IDS_IO_STAR_LIST_FILTER = 3182;
constexpr UINT IDS_IO_STAR_LIST_TITLE = 3183;

// Number of entries in the table.
int GetIoStringCount();
