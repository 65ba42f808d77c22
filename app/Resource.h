// Ids of vrkapp: commands (menu items and toolbar buttons), strings,
// dialogs, menus, toolbars and the frame's bars.
#pragma once

#include "Win32Types.h"

// Menus, the document template and toolbars.
constexpr UINT IDR_MAINFRAME = 1100;
constexpr UINT IDR_VRKAPPTYPE = 1101;
constexpr UINT IDR_ZOOM_POPUP = 1125;
constexpr UINT IDR_FILEBAR = 1105;
constexpr UINT IDR_LEVELBAR = 1109;
constexpr UINT IDR_SEARCHBAR = 1112;
constexpr UINT IDR_WINDOWBAR = 1113;

// Control ids of the toolbars.
constexpr UINT IDW_FILEBAR = 1105;
constexpr UINT IDW_LEVELBAR = 1109;
constexpr UINT IDW_SEARCHBAR = 1111;
constexpr UINT IDW_WINDOWBAR = 1113;

// Dialogs.
constexpr UINT IDD_SPLASH = 1000;
constexpr UINT IDD_ABOUTBOX = 1002;
constexpr UINT IDD_PROJECTBAR = 131;
constexpr UINT IDD_LOGBAR = 132;

// Controls.
constexpr UINT IDC_SPLASH_PICTURE = 10801;
constexpr UINT IDC_ABOUT_UPDATER = 10001;
constexpr UINT IDC_ABOUT_NAME = 10002;
constexpr UINT IDC_ABOUT_VERSION = 10003;
constexpr UINT IDC_MEM_PHYSICAL = 10704;
constexpr UINT IDC_MEM_FREE = 10701;
constexpr UINT IDC_MEM_IMAGES = 10702;
constexpr UINT IDC_MEM_SWAP = 10703;
constexpr UINT IDC_PROJECTBAR_GRIPPER = 1801;
constexpr UINT IDC_LOGBAR_GRIPPER = 1810;
constexpr UINT IDC_LOGBAR_LOG = 1811;
constexpr UINT IDC_LOGBAR_RESULT = 1812;
constexpr UINT IDC_LOGBAR_CLEAR = 1813;
constexpr UINT IDC_LOGBAR_LOGEDIT = 1814;
constexpr UINT IDC_LOGBAR_RESULTEDIT = 1815;

// Bar identifiers of the two resizable bars.
constexpr UINT IDW_PROJECTBAR = 0xE900 + 31;
constexpr UINT IDW_LOGBAR = 0xE900 + 32;

// Commands of the application.
constexpr UINT ID_SEARCH_NEW = 25000;
constexpr UINT ID_SEARCH_OPEN = 25001;
constexpr UINT ID_SEARCH_CLOSE = 25002;
constexpr UINT ID_HOME_PAGE = 23099;

// Commands of the main frame.
constexpr UINT ID_VIEW_PROJECTBAR = 23020;
constexpr UINT ID_VIEW_LOGBAR = 23021;
constexpr UINT ID_ENV_SETTING = 22932;
constexpr UINT ID_PROJECT_REFRESH = 23019;
constexpr UINT ID_WINDOW_NEXT = 23016;
constexpr UINT ID_VIEW_FILEBAR = 22809;
constexpr UINT ID_VIEW_WINDOWBAR = 23024;
constexpr UINT ID_VIEW_LEVELBAR = 22896;
constexpr UINT ID_VIEW_SEARCHBAR = 22897;

// Commands of the image windows and the image menu.
constexpr UINT ID_ZOOM_IN = 22772;
constexpr UINT ID_ZOOM_OUT = 22773;
constexpr UINT ID_IMAGE_LEVEL = 22771;
constexpr UINT ID_IMAGE_AUTOLEVEL = 22832;
constexpr UINT ID_IMAGE_AUTOLEVEL_SETTING = 22833;
constexpr UINT ID_IMAGE_AUTOLEVEL_GET = 22887;
constexpr UINT ID_IMAGE_LEVEL_SLIDER = 22885;
constexpr UINT ID_IMAGE_INVERT = 22810;
constexpr UINT ID_IMAGE_MIRROR = 22798;
constexpr UINT ID_IMAGE_FLIP = 22799;
constexpr UINT ID_IMAGE_INFO = 22821;
constexpr UINT ID_IMAGE_BLINK = 22860;

// Commands of the search menu.
constexpr UINT ID_SEARCH_DARKFLAT = 22788;
constexpr UINT ID_SEARCH_MATCHING = 25150;
constexpr UINT ID_SEARCH_POSITIONADJUST = 25040;
constexpr UINT ID_SEARCH_SKYADJUST = 25050;
constexpr UINT ID_SEARCH_MASKPATTERN = 25070;
constexpr UINT ID_SEARCH_FIRST = 25090;
constexpr UINT ID_SEARCH_SECOND = 25100;
constexpr UINT ID_SEARCH_ASTROMETRY = 25120;
constexpr UINT ID_SEARCH_ORBIT = 25130;
constexpr UINT ID_SEARCH_STARCHART = 25170;
constexpr UINT ID_SEARCH_WIZARD = 25160;
constexpr UINT ID_SEARCH_SETTING = 25140;

// Strings.
constexpr UINT IDS_NEW_IMAGE_TITLE = 1316;
constexpr UINT IDS_COLOR = 1319;
constexpr UINT IDS_MONOCHROME = 1320;
constexpr UINT IDS_LEVELBAR_TITLE = 1301;
constexpr UINT IDS_FILEBAR_TITLE = 1329;
constexpr UINT IDS_SEARCHBAR_TITLE = 1334;
constexpr UINT IDS_WINDOWBAR_TITLE = 1367;
constexpr UINT IDS_UPDATER_NOTE = 1597;
constexpr UINT IDS_NO_MASK_PATTERN = 1702;
constexpr UINT IDS_SEARCH_IS_OPEN = 1768;
constexpr UINT IDS_STARCHART_FAILED = 1843;
constexpr UINT IDS_QUERY_CLOSE_SEARCH = 1847;
constexpr UINT IDS_SEARCH_READ_ONLY = 1848;
constexpr UINT IDS_LOG_TOO_LARGE = 1849;
constexpr UINT IDS_RECENT_SEARCH = 1850;
constexpr UINT IDS_LOG_CANNOT_OPEN = 1851;
constexpr UINT IDS_SEARCH_BAD_FORMAT = 1852;
constexpr UINT IDS_SEARCH_CREATED = 1853;
constexpr UINT IDS_SEARCH_NOT_IN_SEARCH = 1854;
constexpr UINT IDS_SEARCH_ID_MISMATCH = 1855;
// Asked before orbit determination without a personal code.
constexpr UINT IDS_NO_PERSONAL_CODE = 1856;
// Asked before a project folder that is open gets a new name.
constexpr UINT IDS_SEARCH_OPEN_RENAME = 1857;
// A project file that is not there (1858, the rename question, is the
// project tree's).
constexpr UINT IDS_SEARCH_CANNOT_READ = 1860;
// The main window asked to close while a step works on the project.
constexpr UINT IDS_CLOSE_WHILE_STEP_RUNS = 1861;
// The help menu: no home-page address set, a page the desktop did not
// open, no README beside the program.
constexpr UINT IDS_NO_HOME_PAGE = 1862;
constexpr UINT IDS_HOME_PAGE_FAILED = 1863;
constexpr UINT IDS_NO_README = 1864;
// A project that another program has open (shown only), and one whose
// folder cannot be locked on its file system.
constexpr UINT IDS_SEARCH_HELD_ELSEWHERE = 1865;
constexpr UINT IDS_SEARCH_CANNOT_LOCK = 1866;
