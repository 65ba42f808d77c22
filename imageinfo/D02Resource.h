// Resource ids of qpxd02: dialog templates, their controls, icons and the
// texts of the library's string table.
#pragma once

#include "Win32Types.h"

constexpr UINT IDD_IMAGE_INFO = 9000;
constexpr UINT IDD_EDIT_HEADER = 9001;
constexpr UINT IDD_EDIT_HEADER_EDIT = 9002;
constexpr UINT IDD_TEXT_BOX = 9004;

// Image information.
constexpr int IDC_IMAGE_INFO_LIST = 1003;
constexpr int IDC_IMAGE_INFO_HEADER = 1040;
constexpr int IDC_IMAGE_INFO_COPY = 1041;

// Header editor and the card editor.
constexpr int IDC_EDIT_HEADER_EDIT = 3;
constexpr int IDC_EDIT_HEADER_DELETE = 4;
constexpr int IDC_EDIT_HEADER_UP = 5;
constexpr int IDC_EDIT_HEADER_NEW = 6;
constexpr int IDC_EDIT_HEADER_DOWN = 7;
constexpr int IDC_EDIT_HEADER_COPY = 8;
constexpr int IDC_EDIT_HEADER_LIST = 1023;
constexpr int IDC_EDIT_HEADER_CARD = 9003;
constexpr UINT IDI_EDIT_HEADER_UP = 9050;
constexpr UINT IDI_EDIT_HEADER_DOWN = 9051;

// Text and font.
constexpr int IDC_TEXT_BOX_ANTIALIAS = 1000;
constexpr int IDC_TEXT_BOX_TEXT = 1082;

constexpr UINT IDS_INFO_FILE_NAME = 9104;
constexpr UINT IDS_INFO_FILE_PLACE = 9105;
constexpr UINT IDS_INFO_FILE_HEADING = 9106;
constexpr UINT IDS_INFO_BITS_INTEGER = 9107;
constexpr UINT IDS_INFO_BITS_REAL = 9108;
constexpr UINT IDS_INFO_FILE_FORMAT = 9109;
constexpr UINT IDS_INFO_IMAGE_SIZE = 9110;
constexpr UINT IDS_INFO_IMAGE_HEADING = 9111;
constexpr UINT IDS_INFO_MODE_COLOR = 9112;
constexpr UINT IDS_INFO_MODE_MONO = 9113;
constexpr UINT IDS_INFO_LEVEL = 9114;
constexpr UINT IDS_INFO_LEVEL_R = 9115;
constexpr UINT IDS_INFO_LEVEL_G = 9116;
constexpr UINT IDS_INFO_LEVEL_B = 9117;
constexpr UINT IDS_INFO_PIXEL = 9118;
constexpr UINT IDS_INFO_PIXEL_R = 9119;
constexpr UINT IDS_INFO_PIXEL_G = 9120;
constexpr UINT IDS_INFO_PIXEL_B = 9121;
constexpr UINT IDS_HEADER_ADD = 9122;
constexpr UINT IDS_HEADER_EDIT = 9123;
constexpr UINT IDS_INFO_CREATED = 9124;
constexpr UINT IDS_INFO_WRITTEN = 9125;
constexpr UINT IDS_INFO_ACCESSED = 9126;
constexpr UINT IDS_INFO_READ_ONLY = 9127;
constexpr UINT IDS_INFO_SIZE_BYTES = 9128;
constexpr UINT IDS_INFO_SIZE_KB = 9129;
constexpr UINT IDS_INFO_SIZE_MB = 9130;
constexpr UINT IDS_INFO_REFERENCE_CENTRE = 9131;
constexpr UINT IDS_INFO_REFERENCE = 9132;
constexpr UINT IDS_INFO_SUNDAY = 9133;  // to 9139, Saturday
constexpr UINT IDS_INFO_PLANES = 9142;
constexpr UINT IDS_INFO_PROGRESS = 9143;
constexpr UINT IDS_INFO_CAPTURE_HEADING = 9144;
constexpr UINT IDS_INFO_START_LOCAL = 9145;
constexpr UINT IDS_INFO_START_UT = 9146;
constexpr UINT IDS_INFO_MIDDLE_LOCAL = 9147;
constexpr UINT IDS_INFO_MIDDLE_UT = 9148;
constexpr UINT IDS_INFO_EXPOSURE = 9150;
constexpr UINT IDS_INFO_EXPOSURE_COADD = 9151;
constexpr UINT IDS_INFO_CAMERA = 9152;
constexpr UINT IDS_INFO_SHUTTER = 9153;
constexpr UINT IDS_HEADER_ASCII_ONLY = 9160;
