// Resource ids of qpxdcm: dialog templates, their controls, and the texts
// of the library's string table.
#pragma once

#include "Win32Types.h"

// Progress dialog: a pop-up window, and the same controls as a child page.
constexpr UINT IDD_PROGRESS = 7013;
constexpr UINT IDD_PROGRESS_PAGE = 7014;

constexpr int IDC_PROGRESS_CURRENT = 1005;        // bar 0, the current unit of work
constexpr int IDC_PROGRESS_OVERALL = 1006;        // bar 1, the whole task
constexpr int IDC_PROGRESS_MESSAGE = 1007;
constexpr int IDC_PROGRESS_REMAINING = 1008;
constexpr int IDC_PROGRESS_FILE_NAME = 1009;
constexpr int IDC_PROGRESS_DRAWING = 1010;
constexpr int IDC_PROGRESS_CURRENT_TITLE = 1011;
constexpr int IDC_PROGRESS_OVERALL_TITLE = 1012;

// Remaining time and the abort question of the progress dialog.
constexpr UINT IDS_REMAINING_UNDER_1_MINUTE = 7188;
constexpr UINT IDS_REMAINING_OVER_10_HOURS = 7189;
constexpr UINT IDS_REMAINING_HOURS_MINUTES = 7190;
constexpr UINT IDS_REMAINING_MINUTES = 7191;
constexpr UINT IDS_REMAINING_UNDER_30_SECONDS = 7192;
constexpr UINT IDS_CONFIRM_ABORT = 7193;
constexpr UINT IDS_REMAINING_UNKNOWN = 7194;

// The processing dialogs: progress texts of the undo buffer and the
// message of a failed run.
constexpr UINT IDS_PYM_MAKING_UNDO = 7102;
constexpr UINT IDS_PYM_PREPARING = 7103;
constexpr UINT IDS_PYM_NO_MEMORY = 7104;
// Section and value names of the identification of a parameter file.
constexpr UINT IDS_PARAM_SECTION_GENERAL = 7181;
constexpr UINT IDS_PARAM_FILE_ID = 7182;
constexpr UINT IDS_PARAM_FILE_VERSION = 7183;
constexpr UINT IDS_PARAM_FILE_OWNER = 7185;

// Stock dialogs: templates, controls and texts.
constexpr UINT IDD_NEW_IMAGE = 7005;
constexpr UINT IDD_NEW_IMAGE_WITH_SIZE = 7006;
constexpr UINT IDD_NEW_IMAGE_OR_ACTIVE = 7007;
constexpr UINT IDD_CREATE_NEW = 7008;
constexpr UINT IDD_MATCHING = 7010;
constexpr UINT IDD_SET_PEN = 7011;

constexpr int IDC_CREATE_NEW_COLOR = 1026;
constexpr int IDC_CREATE_NEW_MONO = 1027;
constexpr int IDC_CREATE_NEW_WIDTH = 1028;
constexpr int IDC_CREATE_NEW_HEIGHT = 1029;
constexpr int IDC_CREATE_NEW_TITLE = 1046;
constexpr int IDC_SET_PEN_FOREGROUND = 1394;
constexpr int IDC_SET_PEN_BACKGROUND = 1395;
constexpr int IDC_SET_PEN_MEAN = 1396;
constexpr int IDC_SET_PEN_MEDIAN = 1397;
constexpr int IDC_SET_PEN_MEAN_STRONG = 1398;
constexpr int IDC_SET_PEN_MEAN_STRONG_SPIN = 1399;
constexpr int IDC_SET_PEN_MEAN_STRONG_LABEL = 1400;
constexpr int IDC_SET_PEN_MEAN_GROUP = 1402;
constexpr int IDC_SET_PEN_MEAN_SMALL = 1403;
constexpr int IDC_SET_PEN_MEAN_MEDIUM = 1404;
constexpr int IDC_SET_PEN_MEAN_LARGE = 1405;
constexpr int IDC_SET_PEN_MEDIAN_GROUP = 1406;
constexpr int IDC_SET_PEN_MEDIAN_SMALL = 1407;
constexpr int IDC_SET_PEN_MEDIAN_MEDIUM = 1408;
constexpr int IDC_SET_PEN_MEDIAN_LARGE = 1409;
constexpr int IDC_NEW_IMAGE_TITLE = 1440;
constexpr int IDC_NEW_IMAGE_WIDTH = 1441;
constexpr int IDC_NEW_IMAGE_WIDTH_SPIN = 1442;
constexpr int IDC_NEW_IMAGE_HEIGHT = 1443;
constexpr int IDC_NEW_IMAGE_HEIGHT_SPIN = 1444;
constexpr int IDC_MATCHING_MAX_GAP = 1460;
constexpr int IDC_MATCHING_MAX_GAP_SPIN = 1461;
constexpr int IDC_MATCHING_SUBPIXEL = 1462;
constexpr int IDC_NEW_OR_ACTIVE_ACTIVE = 1466;
constexpr int IDC_NEW_OR_ACTIVE_NEW = 1467;
constexpr int IDC_NEW_OR_ACTIVE_TITLE_LABEL = 1468;

constexpr UINT IDS_CREATE_NEW_TITLE_EXISTS = 7098;
constexpr UINT IDS_CREATE_NEW_SIZE_NOT_POSITIVE = 7099;
constexpr UINT IDS_NEW_IMAGE_TITLE_EXISTS = 7100;
constexpr UINT IDS_NEW_IMAGE_SIZE_NOT_POSITIVE = 7101;
constexpr UINT IDS_MATCHING_MAX_GAP_RANGE = 7180;

// Capture of the line-profile graph: the caption of the size dialog and the
// camera text of the captured image.
constexpr UINT IDS_GRAPH2D_CAPTURE = 7162;
constexpr UINT IDS_GRAPH2D_CAMERA = 7179;

// Search-step dialogs: the header of the result lines copied or printed.
constexpr UINT IDS_ZEL_HEADER_SHIFT = 7186;
constexpr UINT IDS_ZEL_HEADER_EXTENT = 7187;
constexpr UINT IDS_ZEL_HEADER_MOTION = 7195;
// Preview dialogs: the progress text of restoring the unprocessed image.
constexpr UINT IDS_PREVIEW_RESTORING = 7107;

// The picker of one target of a list.
constexpr UINT IDD_ADD_LIST = 7012;
constexpr int IDC_ADD_LIST = 1233;
