// Resource and command numbers of the star-chart program vrkmap.
#pragma once

#include "Win32Types.h"

// Templates, menus, toolbars, dialogs.
constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDD_COMMAND = 101;
constexpr UINT IDR_CHARTTYPE = 201;  // document template, main menu
constexpr UINT IDR_OBJECTBAR = 309;  // display toolbar
constexpr UINT IDD_INFOBAR = 400;
// The chart's cursor (a cursor resource: its own numbering).
constexpr UINT IDC_CHART_CURSOR = 400;
constexpr UINT IDW_INFOBAR = 400;
constexpr UINT IDD_OBJECTINFO = 402;
constexpr UINT IDD_EPHEMERIS = 5000;
constexpr UINT IDW_OBJECTBAR = 0xE81A;  // the toolbar's control id

// Controls.
constexpr UINT IDC_COMMAND_TEXT = 1003;
constexpr UINT IDC_COMMAND_KEEP = 1004;
constexpr UINT IDC_COMMAND_REPLY = 1010;
constexpr UINT IDC_OBJECTINFO_TEXT = 1025;
constexpr UINT IDC_OBJECTINFO_COPY = 3;
constexpr UINT IDC_MAIN_PANE = 1001;
constexpr UINT IDC_EPH_START = 5001;
constexpr UINT IDC_EPH_STEP = 5002;
constexpr UINT IDC_EPH_COUNT = 5003;
constexpr UINT IDC_EPH_COMPUTE = 5004;
constexpr UINT IDC_EPH_CHART = 5005;
constexpr UINT IDC_EPH_TEXT = 5006;
constexpr UINT IDC_EPH_COPY = 5007;

// Commands.
constexpr UINT ID_ZOOM_IN = 32300;
constexpr UINT ID_ZOOM_OUT = 32301;
constexpr UINT ID_VIEW_UPRIGHT = 32415;
constexpr UINT ID_VIEW_TURN180 = 32416;
constexpr UINT ID_VIEW_MIRROR = 32417;
constexpr UINT ID_VIEW_UPSIDEDOWN = 32418;
constexpr UINT ID_SCROLL_UP = 32500;
constexpr UINT ID_SCROLL_DOWN = 32501;
constexpr UINT ID_SCROLL_LEFT = 32502;
constexpr UINT ID_SCROLL_RIGHT = 32503;
constexpr UINT ID_COMMAND_INPUT = 32212;
constexpr UINT ID_PLANET_NAMES = 32705;
constexpr UINT ID_DEEPSKY_MARKS = 32706;
constexpr UINT ID_DEEPSKY_NUMBERS = 32707;
constexpr UINT ID_RADEC_GRID = 32710;
constexpr UINT ID_FIELD_FRAME = 32712;
constexpr UINT ID_COMET_NAMES = 45003;
constexpr UINT ID_MINORPLANET_NAMES = 45004;
constexpr UINT ID_COMET_ADD = 45008;
constexpr UINT ID_COMET_EDIT = 45009;
constexpr UINT ID_COMET_DELETE = 45010;
constexpr UINT ID_MINORPLANET_ADD = 45011;
constexpr UINT ID_MINORPLANET_EDIT = 45012;
constexpr UINT ID_MINORPLANET_DELETE = 45013;
constexpr UINT ID_ELEMENT_UPDATE = 45014;
constexpr UINT ID_EPHEMERIS = 45015;
constexpr UINT ID_RESET_CHART = 45017;
constexpr UINT ID_RELOAD = 45018;
constexpr UINT ID_OBJECT_NAMES = 45019;

// Strings.
constexpr UINT IDS_SOCKET_INIT_FAILED = 200;
constexpr UINT IDS_OBJECTINFO_SECTION = 40115;
constexpr UINT IDS_WINDOWPOS = 40116;
constexpr UINT IDS_COMMAND_VALUE = 40106;
constexpr UINT IDS_RELEASE_CENTER_TRACK = 40200;
// The command dialog: statements the chart did not accept.
constexpr UINT IDS_COMMAND_REFUSED = 40130;
constexpr UINT IDS_CURSOR_POSITION = 40501;
constexpr UINT IDS_FILE_NOT_FOUND = 40700;
constexpr UINT IDS_FILE_UNKNOWN_FORMAT = 40701;
constexpr UINT IDS_CHART_TITLE = 40702;
constexpr UINT IDS_FILE_CANNOT_OPEN = 40703;
constexpr UINT IDS_ELEMENT_FIX_FAILED = 61701;
constexpr UINT IDS_ELEMENT_DELETE_FAILED = 61702;
constexpr UINT IDS_NO_OBSERVATIONS = 61703;
constexpr UINT IDS_MP_FILE_UNREADABLE = 61704;
constexpr UINT IDS_NO_TIMES = 61705;
constexpr UINT IDS_MP_CANCELLED = 61706;
constexpr UINT IDS_OBJECTINFO_CAPTION = 61707;
constexpr UINT IDS_NO_CENTER_RA = 61708;
constexpr UINT IDS_NO_CENTER_DECL = 61709;
constexpr UINT IDS_NO_START_TIME = 61710;
constexpr UINT IDS_NO_END_TIME = 61711;
constexpr UINT IDS_ORBIT_NO_OBJECT = 61712;
constexpr UINT IDS_OBS_NO_OBJECT = 61713;
constexpr UINT IDS_MP_RECORDS_REFUSED = 61714;
// Added to 61704 when the minor-planet element file is not there at all.
constexpr UINT IDS_MP_FILE_GET_BY_UPDATE = 61715;
// A project file whose ID is not its file's name (the main program asks the
// same).
constexpr UINT IDS_PROJECT_ID_MISMATCH = 61716;
constexpr UINT IDS_ORBIT_NOTE = 61720;
constexpr UINT IDS_ASTROMETRY_NOTE = 61721;
constexpr UINT IDS_FILTER_MESSAGE = 61722;
constexpr UINT IDS_COMET_EDIT_TITLE = 61723;
constexpr UINT IDS_MP_EDIT_TITLE = 61724;
constexpr UINT IDS_COMET_DELETE_TITLE = 61725;
constexpr UINT IDS_MP_DELETE_TITLE = 61726;

// The element editor's dialogs.
constexpr UINT IDD_ELEMENT_EDIT = 410;
constexpr UINT IDD_ELEMENT_SEARCH = 411;
constexpr UINT IDC_ELEMENT_TEXT = 1100;
constexpr UINT IDC_ELEMENT_LIST = 1101;
