// Resource ids of the image file library's dialogs: templates, controls,
// and the texts of the file dialogs (filters of the string table).
#pragma once

#include "Win32Types.h"

// FITS depth.
constexpr UINT IDD_SAVE_FITS = 3002;
constexpr int IDC_SAVE_FITS_8 = 1010;
constexpr int IDC_SAVE_FITS_16 = 1011;
constexpr int IDC_SAVE_FITS_32 = 1012;
constexpr int IDC_SAVE_FITS_INTEGER = 1013;
constexpr int IDC_SAVE_FITS_REAL = 1014;
constexpr int IDC_SAVE_FITS_64 = 1015;

// SBIG compression.
constexpr UINT IDD_SAVE_SBIG = 3006;
constexpr int IDC_SAVE_SBIG_COMPRESS = 1022;
constexpr int IDC_SAVE_SBIG_CAMERA = 1023;

// Reduction of values that do not fit the depth.
constexpr UINT IDD_CHANGE_BITS = 3011;
constexpr int IDC_CHANGE_BITS_CLIP = 1048;
constexpr int IDC_CHANGE_BITS_COMPRESS = 1049;

// Filters: image open (3100 to 3104 joined), open by format (3105 to
// 3109), unsigned FITS, save (3110 to 3114).
constexpr UINT IDS_IO_OPEN_FILTER_FIRST = 3100;
constexpr UINT IDS_IO_OPEN_FILTER_LAST = 3104;
constexpr UINT IDS_IO_FORMAT_FILTER_FIRST = 3105;
constexpr UINT IDS_IO_FORMAT_FILTER_LAST = 3109;
constexpr UINT IDS_IO_SAVE_FILTER_FIRST = 3110;
constexpr UINT IDS_IO_SAVE_FILTER_LAST = 3114;
constexpr UINT IDS_IO_UNSIGNED_FITS_FILTER = 3138;
