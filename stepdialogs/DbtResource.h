// Resource ids of qpxdbt: dialog templates, their controls, and the texts
// of the library's string table.
#pragma once

#include "Win32Types.h"

// Templates.
constexpr UINT IDD_ZEL_DARK_FLAT = 11090;
constexpr UINT IDD_ZEL_POSITION_ADJUST = 11091;
constexpr UINT IDD_ZEL_SKY_ADJUST = 11092;
constexpr UINT IDD_ZEL_MASK_PATTERN = 11093;

// Dark/flat (11090).
constexpr int IDC_DF_DARK_CHECK = 1253;
// The numbers in this block follow no fixed spacing, so one id cannot be computed from another:
// the browse button is the dark field plus one (1254, 1255), but the flat-dark field plus three
// (1026, 1029).
constexpr int IDC_DF_DARK_LABEL = 1259;
constexpr int IDC_DF_DARK = 1254;
constexpr int IDC_DF_DARK_BROWSE = 1255;
constexpr int IDC_DF_FLAT_CHECK = 1256;
constexpr int IDC_DF_FLAT_LABEL = 1260;
constexpr int IDC_DF_FLAT = 1257;
constexpr int IDC_DF_FLAT_BROWSE = 1258;
constexpr int IDC_DF_FLAT_DARK_CHECK = 1589;
constexpr int IDC_DF_FLAT_DARK_LABEL = 1210;
constexpr int IDC_DF_FLAT_DARK = 1026;
constexpr int IDC_DF_FLAT_DARK_BROWSE = 1029;
constexpr int IDC_DF_NOISE_CHECK = 1261;
constexpr int IDC_DF_NOISE_LABEL = 1047;
constexpr int IDC_DF_THRESHOLD = 1326;
constexpr int IDC_DF_THRESHOLD_SPIN = 1327;
constexpr int IDC_DF_THRESHOLD_SLIDER = 1329;
constexpr int IDC_DF_NOISE_LABEL2 = 1048;
constexpr int IDC_DF_NOISE_LABEL3 = 1049;
constexpr int IDC_DF_COOL = 1492;
constexpr int IDC_DF_HOT = 1493;
constexpr int IDC_DF_BINNING_CHECK = 1262;
constexpr int IDC_DF_BINNING = 1100;
constexpr int IDC_DF_UNSIGNED = 1263;
constexpr int IDC_DF_BOTTOM_UP = 1264;
constexpr int IDC_DF_SKY_FLAT_CHECK = 1268;
constexpr int IDC_DF_CELL_LABEL = 1211;
constexpr int IDC_DF_CELL = 1330;
constexpr int IDC_DF_CELL_SPIN = 1331;
constexpr int IDC_DF_CELL_UNIT = 1212;
constexpr int IDC_DF_LIST_LABEL = 1139;
constexpr int IDC_DF_TARGETS = 1250;
constexpr int IDC_DF_DELETE = 1251;
constexpr int IDC_DF_DELETE_ALL = 1252;
constexpr int IDC_DF_ADD = 1014;
constexpr int IDC_DF_COUNT = 1011;
constexpr int IDC_DF_PANE_TOGGLE = 1035;
// The image pane.
constexpr int IDC_DF_PANE_GROUP = 1133;
constexpr int IDC_DF_PANE_TITLE = 1138;
constexpr int IDC_DF_MID_LABEL = 1531;
constexpr int IDC_DF_MID_TIME = 1053;
constexpr int IDC_DF_EXPOSURE_LABEL = 1532;
constexpr int IDC_DF_EXPOSURE = 1054;
// The mask dialog numbers its zoom controls in another order: fit comes just before zoom in here
// (1134, 1135) but well after it there (4163, 4043). Code that serves both dialogs needs the ids
// passed in.
constexpr int IDC_DF_ZOOM_IN = 1135;
constexpr int IDC_DF_ZOOM_TEXT = 1136;
constexpr int IDC_DF_ZOOM_OUT = 1137;
constexpr int IDC_DF_FIT = 1134;

// Position adjust (11091).
constexpr int IDC_PA_LABEL = 1600;
constexpr int IDC_PA_PIXEL = 1601;
constexpr int IDC_PA_PIXEL_SPIN = 1602;
constexpr int IDC_PA_UNIT = 1603;
constexpr int IDC_PA_AUTO = 1155;

// Sky level (11092).
constexpr int IDC_SKY_RECT_LABEL = 1106;
constexpr int IDC_SKY_RECT = 1626;
constexpr int IDC_SKY_MEDIAN_LABEL = 1107;
constexpr int IDC_SKY_MEDIAN = 1055;
constexpr int IDC_SKY_DEVIATION_LABEL = 1108;
constexpr int IDC_SKY_DEVIATION = 1056;
// IDC_MASK_MAKE has the value 3 too. The two can coincide because a control id is looked up within
// one dialog, but a handler shared by both dialogs could not tell these controls apart by id
// alone.
constexpr int IDC_SKY_AUTO = 3;

// Mask pattern (11093).
constexpr int IDC_MASK_VALUE_LABEL = 1604;
constexpr int IDC_MASK_VALUE = 1605;
constexpr int IDC_MASK_VALUE_SPIN = 1104;
constexpr int IDC_MASK_GROUP = 1094;
constexpr int IDC_MASK_MAKE = 3;
constexpr int IDC_MASK_LABEL1 = 1095;
constexpr int IDC_MASK_LABEL2 = 1096;
constexpr int IDC_MASK_LABEL3 = 1097;
constexpr int IDC_MASK_LABEL4 = 1098;
constexpr int IDC_MASK_LABEL5 = 1099;
constexpr int IDC_MASK_SKY_MEDIAN = 1627;
constexpr int IDC_MASK_SKY_DEVIATION = 1628;
constexpr int IDC_MASK_K = 1619;
constexpr int IDC_MASK_K_SPIN = 1103;
constexpr int IDC_MASK_CALC = 1044;
constexpr int IDC_MASK_PREVIEW_LABEL = 1101;
constexpr int IDC_MASK_SKY_FLAT = 1145;
constexpr int IDC_MASK_EACH = 1144;
constexpr int IDC_MASK_ZOOM_TEXT = 4042;
constexpr int IDC_MASK_ZOOM_IN = 4043;
constexpr int IDC_MASK_ZOOM_OUT = 4044;
constexpr int IDC_MASK_FIT = 4163;

// Texts.
constexpr UINT IDS_DBT_DARK_SIZE = 11124;
constexpr UINT IDS_DBT_FLAT_SIZE = 11125;
constexpr UINT IDS_DBT_DARK_EXPOSURE = 11130;
constexpr UINT IDS_DBT_NO_TIME = 11131;
constexpr UINT IDS_DBT_FILES_EXIST = 11136;
constexpr UINT IDS_DBT_COUNT = 11185;
// SidePane's constructor takes the hide text before the show text, the reverse of the order here.
// Both are plain UINT values, so swapping them compiles and gives the toggle the wrong label in
// both states.
constexpr UINT IDS_DBT_SHOW_PANE = 11186;
constexpr UINT IDS_DBT_HIDE_PANE = 11187;
constexpr UINT IDS_DBT_DESKTOP = 11188;
constexpr UINT IDS_DBT_IMAGE_FOLDER = 11189;
constexpr UINT IDS_DBT_SAVE_FOLDER = 11190;
constexpr UINT IDS_DBT_NO_REFERENCE = 11200;
constexpr UINT IDS_DBT_NO_SKY_RECT = 11201;
constexpr UINT IDS_DBT_DELETE_SELECTED = 11206;
constexpr UINT IDS_DBT_DELETE_ALL = 11207;
constexpr UINT IDS_DBT_BAD_SEARCH_BOX = 11216;
// Takes a double, for %.0f. An int given through a variable argument list is not converted, so it
// has to be cast by the caller.
constexpr UINT IDS_DBT_LARGE_K = 11217;
// Takes the image count and then the folder, as the sky and mask results do; IDS_DBT_POSITION_DONE
// takes the count alone.
constexpr UINT IDS_DBT_DARK_FLAT_DONE = 11220;
constexpr UINT IDS_DBT_POSITION_DONE = 11221;
constexpr UINT IDS_DBT_SKY_DONE = 11222;
constexpr UINT IDS_DBT_MASK_DONE = 11223;
constexpr UINT IDS_DBT_TOO_FEW = 11228;
constexpr UINT IDS_DBT_LONG_SPAN = 11229;
constexpr UINT IDS_DBT_MASK_WITHOUT = 11230;
constexpr UINT IDS_DBT_MASK_AGAIN = 11231;
// Takes year and month as int and the day with its fraction as double. The day is padded to eight
// characters with five decimals, so 2024, 3 and 5.25 give " 2024/03/05.25000 UT".
constexpr UINT IDS_DBT_MID_TIME = 11246;
constexpr UINT IDS_DBT_EXPOSURE = 11247;
constexpr UINT IDS_DBT_MASK_WITH = 11250;
constexpr UINT IDS_DBT_DARK_FLAT = 11252;
constexpr UINT IDS_DBT_DARK_FLAT_IMAGE = 11253;
constexpr UINT IDS_DBT_POSITION = 11254;
constexpr UINT IDS_DBT_SKY_LOADING = 11255;
constexpr UINT IDS_DBT_MASK_LOADING = 11256;
constexpr UINT IDS_DBT_MASK = 11257;
constexpr UINT IDS_DBT_SKY = 11258;
constexpr UINT IDS_DBT_NO_STAR = 11259;
constexpr UINT IDS_DBT_NO_SKY = 11260;
constexpr UINT IDS_DBT_PIXELS = 11267;
constexpr UINT IDS_DBT_DONE_BEFORE = 11268;
constexpr UINT IDS_DBT_BAD_CELL = 11269;
constexpr UINT IDS_DBT_NO_IMAGES = 11270;
constexpr UINT IDS_DBT_CANNOT_READ = 11271;
constexpr UINT IDS_DBT_BAD_THRESHOLD = 11272;
