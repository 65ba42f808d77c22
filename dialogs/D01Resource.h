// Resource ids of qpxd01: dialog templates, their controls, and the texts
// of the library's string table.
#pragma once

#include "Win32Types.h"

// Templates.
constexpr UINT IDD_DARK_FLAT_PANEL = 8002;
constexpr UINT IDD_ZEL_NEW = 8086;
constexpr UINT IDD_ZEL_ASTROMETRY = 8087;
constexpr UINT IDD_ZEL_SELECT_SEARCH = 8090;
// Ties the dialog class to its layout: the constructor of CDlgZelSetting passes this id and the
// template table registers under it, so both must use the same constant.
constexpr UINT IDD_ZEL_SETTING = 8091;
constexpr UINT IDD_ZEL_MATCHING = 8092;

// Search settings (8091).
constexpr int IDC_SETTING_ROOT = 1050;
// Control ids need to be unique only within one dialog, since GetDlgItem searches a single window.
// Values do repeat between the groups of this header: 1050 is a field in the settings, new project
// and matching dialogs alike.
constexpr int IDC_SETTING_BROWSE = 1903;
constexpr int IDC_SETTING_OBS_CODE = 1052;
constexpr int IDC_SETTING_OBS_NAME = 1067;
// The two buttons of each pair have neighbouring ids, but the value stored by DDX_Radio is the
// position within the group, not a difference of ids.
constexpr int IDC_SETTING_EAST = 7013;
constexpr int IDC_SETTING_WEST = 7014;
constexpr int IDC_SETTING_NORTH = 7015;
constexpr int IDC_SETTING_SOUTH = 7016;
constexpr int IDC_SETTING_LON_DEG = 1058;
constexpr int IDC_SETTING_LON_MIN = 1059;
constexpr int IDC_SETTING_LON_SEC = 1060;
constexpr int IDC_SETTING_LAT_DEG = 1061;
constexpr int IDC_SETTING_LAT_MIN = 1062;
constexpr int IDC_SETTING_LAT_SEC = 1063;
// The arrow ids alternate between longitude and latitude (1083 and 1084 degrees, 1085 and 1086
// minutes, 1087 and 1088 seconds), while the edit ids run through longitude first. No fixed offset
// links an arrow to its field, so OnDeltaposSpin maps them with a switch.
constexpr int IDC_SETTING_LON_DEG_SPIN = 1083;
constexpr int IDC_SETTING_LON_MIN_SPIN = 1085;
constexpr int IDC_SETTING_LON_SEC_SPIN = 1087;
constexpr int IDC_SETTING_LAT_DEG_SPIN = 1084;
constexpr int IDC_SETTING_LAT_MIN_SPIN = 1086;
constexpr int IDC_SETTING_LAT_SEC_SPIN = 1088;
constexpr int IDC_SETTING_HEIGHT = 1066;
constexpr int IDC_SETTING_HEIGHT_SPIN = 1089;
constexpr int IDC_SETTING_TELESCOPE = 1056;
constexpr int IDC_SETTING_BAND = 1100;
constexpr int IDC_SETTING_OBSERVER = 1055;
constexpr int IDC_SETTING_MEASURER = 1068;
// Also the value of IDC_ASTRO_SPAN and IDC_MATCHING_STAR_COUNT; use each name only with its own
// dialog, because the compiler cannot notice a mix-up.
constexpr int IDC_SETTING_PERSONAL_CODE = 1053;
constexpr int IDC_SETTING_PERSONAL_NO = 1054;
constexpr int IDC_SETTING_CONTACT_NAME = 1057;
constexpr int IDC_SETTING_CONTACT_ADDRESS = 1064;
constexpr int IDC_SETTING_CONTACT_MAIL = 1065;

// Astrometry (8087).
constexpr int IDC_ASTRO_OFFSET_LABEL = 1105;
constexpr int IDC_ASTRO_OFFSET = 1116;
constexpr int IDC_ASTRO_OFFSET_SPIN = 1117;
constexpr int IDC_ASTRO_OFFSET_UNIT = 1118;
constexpr int IDC_ASTRO_FIRST_LAST = 1129;
constexpr int IDC_ASTRO_ARC_LABEL = 1106;
constexpr int IDC_ASTRO_ARC = 1904;
constexpr int IDC_ASTRO_ARC_SPIN = 1081;
constexpr int IDC_ASTRO_ARC_UNIT = 1107;
constexpr int IDC_ASTRO_SPAN_LABEL = 1108;
constexpr int IDC_ASTRO_SPAN = 1053;

// New project (8086).
constexpr int IDC_NEW_ID = 1050;
// Shares 1051 with IDC_MATCHING_HEIGHT, which belongs to another dialog.
constexpr int IDC_NEW_NOTE = 1051;

// Search chooser (8090).
constexpr int IDC_SELECT_SEARCH_LIST = 1052;
constexpr int IDC_SELECT_SEARCH_NOTE = 1549;
constexpr int IDC_SELECT_SEARCH_SPAN = 1550;

// Dark/flat panel (8002).
constexpr int IDC_PANEL_DARK_CHECK = 1022;
constexpr int IDC_PANEL_FLAT_CHECK = 1032;
constexpr int IDC_PANEL_FLAT_DARK_CHECK = 1589;
// In each of the three rows the browse id is the field id plus 3: 1025 and 1028, 1036 and 1039,
// 1026 and 1029. The check box ids follow no such step, so a loop over the rows needs a table.
constexpr int IDC_PANEL_DARK = 1025;
constexpr int IDC_PANEL_FLAT = 1036;
constexpr int IDC_PANEL_FLAT_DARK = 1026;
constexpr int IDC_PANEL_DARK_BROWSE = 1028;
constexpr int IDC_PANEL_FLAT_BROWSE = 1039;
constexpr int IDC_PANEL_FLAT_DARK_BROWSE = 1029;
constexpr int IDC_PANEL_DARK_LABEL = 1208;
constexpr int IDC_PANEL_FLAT_LABEL = 1209;
constexpr int IDC_PANEL_FLAT_DARK_LABEL = 1210;

// Matching (8092).
constexpr int IDC_MATCHING_RA_H = 1043;
constexpr int IDC_MATCHING_RA_M = 1044;
// The seconds fall outside the run of hours and minutes (1043, 1044, then 1049), and the
// declination does the same (1045, 1046, then 1050), so these fields cannot be walked by counting
// ids upwards.
constexpr int IDC_MATCHING_RA_S = 1049;
constexpr int IDC_MATCHING_DEC_PLUS = 1906;
constexpr int IDC_MATCHING_DEC_MINUS = 1907;
constexpr int IDC_MATCHING_DEC_D = 1045;
constexpr int IDC_MATCHING_DEC_M = 1046;
constexpr int IDC_MATCHING_DEC_S = 1050;
constexpr int IDC_MATCHING_WIDTH = 1047;
constexpr int IDC_MATCHING_HEIGHT = 1051;
constexpr int IDC_MATCHING_UNIT = 1900;
constexpr int IDC_MATCHING_GSC = 1120;
constexpr int IDC_MATCHING_USNO = 1122;
constexpr int IDC_MATCHING_EXTERNAL = 1121;
constexpr int IDC_MATCHING_USNO_LABEL = 1108;
constexpr int IDC_MATCHING_USNO_PATH = 1109;
constexpr int IDC_MATCHING_USNO_BROWSE = 1256;
// The ids from 1062 to 1064 serve the external catalogue rows here but latitude and contact
// address fields in the settings dialog.
constexpr int IDC_MATCHING_EXT_NAME_LABEL = 1063;
constexpr int IDC_MATCHING_EXT_NAME = 1048;
constexpr int IDC_MATCHING_EXT_FILE_LABEL = 1064;
constexpr int IDC_MATCHING_EXT_FILE = 1062;
constexpr int IDC_MATCHING_EXT_BROWSE = 1255;
constexpr int IDC_MATCHING_LIMIT_MAG = 1052;
constexpr int IDC_MATCHING_MAX_RESIDUAL = 1067;
constexpr int IDC_MATCHING_STAR_COUNT = 1053;
constexpr int IDC_MATCHING_DISTORTION = 6003;
constexpr int IDC_MATCHING_STATE = 1054;
constexpr int IDC_MATCHING_COMPARISON = 1066;
constexpr int IDC_MATCHING_ERROR_RA = 1055;
constexpr int IDC_MATCHING_ERROR_DEC = 1059;
constexpr int IDC_MATCHING_SCALE = 1060;
constexpr int IDC_MATCHING_ANGLE = 1065;
constexpr int IDC_MATCHING_ZOOM_TEXT = 4042;
constexpr int IDC_MATCHING_ZOOM_IN = 4043;
constexpr int IDC_MATCHING_ZOOM_OUT = 4044;
constexpr int IDC_MATCHING_FIT = 4163;
// Up-down controls of the matching fields.
constexpr int IDC_MATCHING_RA_H_SPIN = 1301;
// The arrows run without a gap from 1301 to 1311, in the order hours to seconds, degrees to
// seconds, width, height, limiting magnitude, residual, star count. Their fields are not numbered
// that way.
constexpr int IDC_MATCHING_RA_M_SPIN = 1302;
constexpr int IDC_MATCHING_RA_S_SPIN = 1303;
constexpr int IDC_MATCHING_DEC_D_SPIN = 1304;
constexpr int IDC_MATCHING_DEC_M_SPIN = 1305;
constexpr int IDC_MATCHING_DEC_S_SPIN = 1306;
constexpr int IDC_MATCHING_WIDTH_SPIN = 1307;
constexpr int IDC_MATCHING_HEIGHT_SPIN = 1308;
constexpr int IDC_MATCHING_LIMIT_MAG_SPIN = 1309;
constexpr int IDC_MATCHING_MAX_RESIDUAL_SPIN = 1310;
constexpr int IDC_MATCHING_STAR_COUNT_SPIN = 1311;

// Texts.
constexpr UINT IDS_D01_DARK_SIZE = 8124;
constexpr UINT IDS_D01_FLAT_SIZE = 8125;
constexpr UINT IDS_D01_PREPARING = 8188;
constexpr UINT IDS_D01_NO_DIRECTORY = 8250;
constexpr UINT IDS_D01_CANNOT_MAKE_DIRECTORY = 8251;
constexpr UINT IDS_D01_PROJECT_EXISTS = 8252;
// Loaded together with the next text by CDlgZelSetting::OnBrowse and handed to the folder chooser.
constexpr UINT IDS_D01_DESKTOP = 8253;
constexpr UINT IDS_D01_SELECT_FOLDER = 8254;
constexpr UINT IDS_D01_SEARCH_SPAN = 8255;
constexpr UINT IDS_D01_BAD_ARC = 8257;
constexpr UINT IDS_D01_DONE = 8261;
constexpr UINT IDS_D01_NOT_DONE = 8262;
constexpr UINT IDS_D01_NO_OBJECTS = 8264;
constexpr UINT IDS_D01_STAR_DETECTION = 8265;
constexpr UINT IDS_D01_MATCHING = 8266;
constexpr UINT IDS_D01_PAIRING = 8267;
constexpr UINT IDS_D01_NO_STAR_LIST = 8270;
constexpr UINT IDS_D01_BAD_LONGITUDE = 8274;
constexpr UINT IDS_D01_BAD_LATITUDE = 8275;
constexpr UINT IDS_D01_BAD_RA = 8276;
constexpr UINT IDS_D01_BAD_DEC = 8277;
constexpr UINT IDS_D01_BAD_FIELD = 8278;
constexpr UINT IDS_D01_FIELD_TOO_LARGE = 8279;
// A format text: CheckValue fills in the lower and upper limit as two integers, 0 and 10000, so
// the string needs two matching places.
constexpr UINT IDS_D01_BAD_HEIGHT = 8280;
constexpr UINT IDS_D01_DISCARD_MATCHING = 8282;
constexpr UINT IDS_D01_ASTROMETRY_DONE = 8284;
// Stands after 8284, so the list is not strictly in numeric order; search all of it before giving
// out a new number.
constexpr UINT IDS_D01_NO_ID = 8283;
constexpr UINT IDS_D01_BAD_OBS_CODE = 8285;
constexpr UINT IDS_D01_BAD_PERSONAL_CODE = 8286;
constexpr UINT IDS_D01_MATCHING_DONE = 8290;
constexpr UINT IDS_D01_OBS_EXISTS = 8291;
constexpr UINT IDS_D01_MATCHING_LOADING = 8292;
constexpr UINT IDS_D01_NO_ROOT = 8295;
// A format text that receives the search file's name as a string, and is asked as a yes or no
// question.
constexpr UINT IDS_D01_ROOT_CHANGED = 8296;
constexpr UINT IDS_D01_NO_OBS_NAME = 8297;
// Shown when all three longitude parts are zero, whereas IDS_D01_BAD_LONGITUDE reports a part out
// of range. The latitude texts divide in the same way.
constexpr UINT IDS_D01_NO_LONGITUDE = 8298;
constexpr UINT IDS_D01_NO_LATITUDE = 8299;
constexpr UINT IDS_D01_NO_OBSERVER = 8300;
constexpr UINT IDS_D01_NO_TELESCOPE = 8301;
constexpr UINT IDS_D01_NO_CONTACT_NAME = 8302;
constexpr UINT IDS_D01_NO_CONTACT_ADDRESS = 8303;
constexpr UINT IDS_D01_NO_MAIL = 8304;
constexpr UINT IDS_D01_BAD_MAX_RESIDUAL = 8305;
constexpr UINT IDS_D01_BAD_ID = 8306;
constexpr UINT IDS_D01_BAD_OBS_NAME = 8307;
constexpr UINT IDS_D01_BAD_TELESCOPE = 8308;
constexpr UINT IDS_D01_BAD_OBSERVER = 8309;
// The measurer has no matching text for an empty field, because CheckValue lets it stay blank.
constexpr UINT IDS_D01_BAD_MEASURER = 8310;
constexpr UINT IDS_D01_BAD_CONTACT_NAME = 8311;
constexpr UINT IDS_D01_BAD_CONTACT_ADDRESS = 8312;
constexpr UINT IDS_D01_BAD_MAIL = 8313;
constexpr UINT IDS_D01_BAD_OFFSET = 8314;
