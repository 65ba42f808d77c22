// String ids of the orbit determination and identification library.
#pragma once

#include "Win32Types.h"

// Identification driver (CIdentify).
constexpr UINT IDS_IDENTIFY_CODE_FILE_FAILED = 12016;
constexpr UINT IDS_IDENTIFY_OBS_FILE_FAILED = 12017;
constexpr UINT IDS_IDENTIFY_NO_OBS_FILE = 12018;
constexpr UINT IDS_IDENTIFY_PROGRESS = 12024;
// Ours: the question before a job of very many combinations.
constexpr UINT IDS_IDENTIFY_MANY_COMBINATIONS = 12100;

// Result dialog (CDlgIdentify), template 12000.
constexpr UINT IDD_IDENTIFY = 12000;
constexpr int IDC_IDENTIFY_TEXT = 1000;
constexpr int IDC_IDENTIFY_LIST = 1001;
constexpr int IDC_IDENTIFY_LABEL_NAME = 1002;
constexpr int IDC_IDENTIFY_LABEL_OBJECTS = 1003;
constexpr int IDC_IDENTIFY_CHECKER = 1004;
constexpr int IDC_IDENTIFY_CLEAR_NAMES = 1005;
constexpr int IDC_IDENTIFY_EDIT_NAME = 1006;
constexpr int IDC_IDENTIFY_SET_NAMES = 1007;
constexpr int IDC_IDENTIFY_ALL_ON = 1008;
constexpr int IDC_IDENTIFY_ALL_OFF = 1009;
constexpr int IDC_IDENTIFY_PRINT = 1010;
constexpr int IDC_IDENTIFY_COPY = 1011;
constexpr int IDC_IDENTIFY_LABEL_ECCENTRICITY = 1012;
constexpr int IDC_IDENTIFY_LABEL_RESIDUAL = 1013;
constexpr int IDC_IDENTIFY_FRAME = 1014;
// Ours: what the marks of column 0 of the rows mean.
constexpr int IDC_IDENTIFY_LEGEND = 1020;

// Object-name dialog (CDlgIdentifyEditName), template 12001.
constexpr UINT IDD_IDENTIFY_EDIT_NAME = 12001;
constexpr int IDC_EDIT_NAME_IDENTIFICATION = 1015;
constexpr int IDC_EDIT_NAME_NAME = 1016;
constexpr int IDC_EDIT_NAME_MINOR_PLANET = 1017;
constexpr int IDC_EDIT_NAME_COMET = 1018;

// Texts of the result dialog, the reports and the checker.
constexpr UINT IDS_IDENTIFY_ASK_CHECKER = 12011;
constexpr UINT IDS_IDENTIFY_CHECKER_FAILED = 12012;
constexpr UINT IDS_IDENTIFY_UNNAMED_ROW = 12013;
constexpr UINT IDS_IDENTIFY_NOTHING_TO_SAVE = 12014;
constexpr UINT IDS_IDENTIFY_CANNOT_MAKE_FOLDER = 12019;
constexpr UINT IDS_IDENTIFY_CANNOT_CREATE_FILE = 12020;
constexpr UINT IDS_IDENTIFY_CANNOT_WRITE_FILE = 12021;
constexpr UINT IDS_IDENTIFY_SAVED = 12022;
constexpr UINT IDS_IDENTIFY_REPORT_FILE = 12023;
constexpr UINT IDS_IDENTIFY_NAME_CHARACTERS = 12025;
constexpr UINT IDS_IDENTIFY_NUMBER_DIGITS = 12041;
// Ours: names refused before anything is written, lines that would not
// be 80 columns, the checker's wait.
constexpr UINT IDS_IDENTIFY_BAD_NAME = 12101;
constexpr UINT IDS_IDENTIFY_NAME_TOO_LONG = 12102;
constexpr UINT IDS_IDENTIFY_NAME_TWICE = 12103;
constexpr UINT IDS_IDENTIFY_SAME_DESIGNATION = 12104;
constexpr UINT IDS_IDENTIFY_BAD_LINE = 12106;
constexpr UINT IDS_IDENTIFY_CHECKER_RUNNING = 12107;
// Ours: 天体名設定 without a personal code names no object.
constexpr UINT IDS_IDENTIFY_NO_PERSONAL_CODE = 12108;
// Ours: why an observation file does not read (the detail of 12017).
constexpr UINT IDS_OBS_LINE_NUMBER = 12110;
constexpr UINT IDS_OBS_SHORT_LINE = 12111;
constexpr UINT IDS_OBS_DATE_UNREADABLE = 12112;
constexpr UINT IDS_OBS_NOT_A_DATE = 12113;
constexpr UINT IDS_OBS_RA_UNREADABLE = 12114;
constexpr UINT IDS_OBS_RA_OUT_OF_RANGE = 12115;
constexpr UINT IDS_OBS_DEC_UNREADABLE = 12116;
constexpr UINT IDS_OBS_DEC_OUT_OF_RANGE = 12117;
constexpr UINT IDS_OBS_UNKNOWN_CODE = 12118;
constexpr UINT IDS_OBS_OWN_CODE_FILE = 12119;
constexpr UINT IDS_OBS_CANNOT_OPEN = 12120;
constexpr UINT IDS_OBS_NOT_REGULAR = 12121;
constexpr UINT IDS_OBS_NO_LINE_END = 12122;
// Ours: why an orbit is uncertain and which orbit was kept (the lines under
// the mean residual of the orbit text).
constexpr UINT IDS_ORBIT_TRIAL_ONLY = 12130;
constexpr UINT IDS_ORBIT_ASSUMED_DISTANCE = 12131;
constexpr UINT IDS_ORBIT_SPREAD = 12132;
constexpr UINT IDS_ORBIT_UNBOUNDED = 12133;
constexpr UINT IDS_ORBIT_UNBOUND_FITS_TOO = 12134;
constexpr UINT IDS_ORBIT_ELLIPSE_FITS_TOO = 12135;
constexpr UINT IDS_ORBIT_KEPT_BEST = 12136;
constexpr UINT IDS_ORBIT_KEPT_ROUNDEST = 12137;
constexpr UINT IDS_ORBIT_KEPT_PARABOLA = 12138;
constexpr UINT IDS_ORBIT_KEPT_ASTEROID = 12139;
// Ours: an identification's files not saved (none of them changed), or a
// save cut short by the disk, which the next save finishes.
constexpr UINT IDS_IDENTIFY_NOT_SAVED = 12140;
constexpr UINT IDS_IDENTIFY_NOT_FINISHED = 12141;
