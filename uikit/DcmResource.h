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
