// Ids of qpxwiz: the page templates, their controls and the strings. The
// pages also show texts of the step-dialog libraries (qpxdbt 11200-11267,
// qpxd01 8265-8314), found through the chain of string tables of the
// running program; their ids are named here too.
#pragma once

#include "Win32Types.h"

// Templates (all pages share the frame of the base template).
constexpr UINT IDD_WIZARD = 4000;
constexpr UINT IDD_WIZARD_POSITIONADJUST = 4001;
constexpr UINT IDD_WIZARD_INTRO = 4003;
constexpr UINT IDD_WIZARD_DOPROCESS = 4005;
constexpr UINT IDD_WIZARD_READY = 4006;
constexpr UINT IDD_WIZARD_SKYLEVEL = 4007;
constexpr UINT IDD_WIZARD_MASKPATTERN = 4008;
constexpr UINT IDD_WIZARD_MATCHING = 4009;
constexpr UINT IDD_WIZARD_SELPROC = 4010;
constexpr UINT IDD_WIZARD_FIRSTSEARCH = 4011;
constexpr UINT IDD_WIZARD_SECONDSEARCH = 4012;
constexpr UINT IDD_WIZARD_ASTROMETRY = 4013;
// The progress dialog embedded in the processing page (child template of
// qpxdcm).
constexpr UINT IDD_WIZARD_EMBEDDED_PROGRESS = 7014;

// Frame of every page.
constexpr int IDC_WIZ_BACK = 4000;
constexpr int IDC_WIZ_TITLE = 4001;
constexpr int IDC_WIZ_DESCRIPTION = 4002;
constexpr int IDC_WIZ_HELP = 9;

// Step selection.
constexpr int IDC_WIZ_SEL_CHECK0 = 4020;  // .. 4026
constexpr int IDC_WIZ_SEL_DONE0 = 4027;   // .. 4033
// Ready page: the names of the steps to run.
constexpr int IDC_WIZ_READY_STEP0 = 4034;  // .. 4040
// Matching.
constexpr int IDC_WIZ_MT_UNIT = 1900;
constexpr int IDC_WIZ_MT_SIGN_PLUS = 1906;
constexpr int IDC_WIZ_MT_SIGN_MINUS = 1907;
constexpr int IDC_WIZ_MT_RA_H = 1043;
constexpr int IDC_WIZ_MT_RA_M = 1044;
constexpr int IDC_WIZ_MT_RA_S = 1049;
constexpr int IDC_WIZ_MT_DEC_D = 1045;
constexpr int IDC_WIZ_MT_DEC_M = 1046;
constexpr int IDC_WIZ_MT_DEC_S = 1050;
constexpr int IDC_WIZ_MT_WIDTH = 1047;
constexpr int IDC_WIZ_MT_HEIGHT = 1051;
constexpr int IDC_WIZ_MT_LIMIT = 1052;
constexpr int IDC_WIZ_MT_STARS = 1053;
constexpr int IDC_WIZ_MT_SPIN_RA_H = 1091;
constexpr int IDC_WIZ_MT_SPIN_DEC_D = 1092;
constexpr int IDC_WIZ_MT_SPIN_RA_M = 1093;
constexpr int IDC_WIZ_MT_SPIN_DEC_M = 1094;
constexpr int IDC_WIZ_MT_SPIN_RA_S = 1095;
constexpr int IDC_WIZ_MT_SPIN_LIMIT = 1096;
constexpr int IDC_WIZ_MT_SPIN_DEC_S = 1097;
constexpr int IDC_WIZ_MT_SPIN_WIDTH = 1098;
constexpr int IDC_WIZ_MT_SPIN_HEIGHT = 1099;
constexpr int IDC_WIZ_MT_SPIN_STARS = 1100;
// Position adjust.
constexpr int IDC_WIZ_PA_PIXEL = 1601;
constexpr int IDC_WIZ_PA_SPIN = 1602;
constexpr int IDC_WIZ_PA_AUTO = 1155;
// Sky level.
constexpr int IDC_WIZ_SKY_AUTO = 3;
constexpr int IDC_WIZ_SKY_RECT = 1626;
constexpr int IDC_WIZ_SKY_MEDIAN = 1055;
constexpr int IDC_WIZ_SKY_DEVIATION = 1056;
// Mask pattern.
constexpr int IDC_WIZ_MSK_EACH = 1144;
constexpr int IDC_WIZ_MSK_MEDIAN = 1145;
// First search.
constexpr int IDC_WIZ_FS_MOTION = 1121;
constexpr int IDC_WIZ_FS_MBA = 1122;
constexpr int IDC_WIZ_FS_EKBO = 1123;
constexpr int IDC_WIZ_FS_SKY = 1112;
constexpr int IDC_WIZ_FS_THRESHOLD = 1623;
constexpr int IDC_WIZ_FS_FACTOR = 1619;
constexpr int IDC_WIZ_FS_CALC = 1115;
constexpr int IDC_WIZ_FS_RA_MIN = 1622;
constexpr int IDC_WIZ_FS_RA_MAX = 1625;
constexpr int IDC_WIZ_FS_DC_MIN = 1627;
constexpr int IDC_WIZ_FS_DC_MAX = 1628;
constexpr int IDC_WIZ_FS_SPIN_FACTOR = 1107;
constexpr int IDC_WIZ_FS_SPIN_THRESHOLD = 1109;
constexpr int IDC_WIZ_FS_SPIN_RA_MIN = 1113;
constexpr int IDC_WIZ_FS_SPIN_RA_MAX = 1117;
constexpr int IDC_WIZ_FS_SPIN_DC_MIN = 1118;
constexpr int IDC_WIZ_FS_SPIN_DC_MAX = 1119;
constexpr int IDC_WIZ_FS_MOTION_LABEL0 = 1133;  // .. 1140, captions of the motion group
// Second search.
constexpr int IDC_WIZ_SS_HIGH_PREC = 1129;
constexpr int IDC_WIZ_SS_REJECT = 1054;
constexpr int IDC_WIZ_SS_SPIN_REJECT = 1107;
constexpr int IDC_WIZ_SS_DEFAULT = 3;
// Astrometry.
constexpr int IDC_WIZ_AM_OFFSET = 1048;
constexpr int IDC_WIZ_AM_SPIN = 1090;
// Processing page.
constexpr int IDC_WIZ_DO_MARK0 = 4004;  // .. 4010
constexpr int IDC_WIZ_DO_NAME0 = 4011;  // .. 4017
constexpr int IDC_WIZ_DO_COMPLETED = 4018;
constexpr int IDC_WIZ_DO_ABORTED = 4019;
constexpr int IDC_WIZ_DO_REASON = 4020;
constexpr int IDC_WIZ_DO_ELAPSED = 4041;

// Strings of qpxwiz.
constexpr UINT IDS_WIZ_DONE = 24000;
constexpr UINT IDS_WIZ_CURRENT = 24001;
constexpr UINT IDS_WIZ_STEP0 = 24011;  // .. 24017, the names of the seven steps
constexpr UINT IDS_WIZ_ELAPSED_HMS = 24020;
constexpr UINT IDS_WIZ_ELAPSED_MS = 24021;
constexpr UINT IDS_WIZ_ELAPSED_S = 24022;
constexpr UINT IDS_WIZ_COMPLETED = 24025;
constexpr UINT IDS_WIZ_ABORTED = 24026;
constexpr UINT IDS_WIZ_QUERY_CANCEL = 24027;
constexpr UINT IDS_WIZ_FINISH = 24028;
constexpr UINT IDS_WIZ_CLOSE = 24029;
constexpr UINT IDS_WIZ_SELECT_STEP = 24030;
constexpr UINT IDS_WIZ_NOT_FROM_START = 24031;
constexpr UINT IDS_WIZ_NOT_CONTIGUOUS = 24032;
// The processing page's title once the run has ended.
constexpr UINT IDS_WIZ_TITLE_COMPLETED = 24033;
constexpr UINT IDS_WIZ_TITLE_ABORTED = 24034;

// Texts of qpxdbt.
constexpr UINT IDS_WIZ_NO_REFERENCE = 11200;
constexpr UINT IDS_WIZ_NO_SKY_RECT = 11201;
constexpr UINT IDS_WIZ_NO_SHIFT = 11209;
constexpr UINT IDS_WIZ_LARGE_THRESHOLD = 11212;
constexpr UINT IDS_WIZ_BAD_SCOPE = 11214;
constexpr UINT IDS_WIZ_BAD_SEARCH_BOX = 11216;
constexpr UINT IDS_WIZ_NO_STAR = 11259;
constexpr UINT IDS_WIZ_NO_SKY = 11260;
constexpr UINT IDS_WIZ_LOW_THRESHOLD = 11263;
constexpr UINT IDS_WIZ_LARGE_MOTION = 11266;
constexpr UINT IDS_WIZ_PIXELS = 11267;
constexpr UINT IDS_WIZ_FIRST_LOADING = 11240;
constexpr UINT IDS_WIZ_FIRST_CURRENT = 11241;
constexpr UINT IDS_WIZ_FIRST_ALL = 11242;
constexpr UINT IDS_WIZ_SECOND_LOADING = 11243;
constexpr UINT IDS_WIZ_SECOND_CURRENT = 11244;
constexpr UINT IDS_WIZ_SECOND_ALL = 11245;
constexpr UINT IDS_WIZ_POSITION = 11254;
constexpr UINT IDS_WIZ_SKY_LOADING = 11255;
constexpr UINT IDS_WIZ_MASK_LOADING = 11256;
constexpr UINT IDS_WIZ_MASK = 11257;
// Texts of qpxd01.
constexpr UINT IDS_WIZ_STAR_DETECTION = 8265;
constexpr UINT IDS_WIZ_MATCHING = 8266;
constexpr UINT IDS_WIZ_PAIRING = 8267;
constexpr UINT IDS_WIZ_BAD_RA = 8276;
constexpr UINT IDS_WIZ_BAD_DEC = 8277;
constexpr UINT IDS_WIZ_BAD_FIELD = 8278;
constexpr UINT IDS_WIZ_FIELD_TOO_LARGE = 8279;
constexpr UINT IDS_WIZ_BAD_OFFSET = 8314;
constexpr UINT IDS_WIZ_OBS_EXISTS = 8291;
constexpr UINT IDS_WIZ_MATCHING_LOADING = 8292;
