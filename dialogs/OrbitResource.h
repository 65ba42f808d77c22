// Resources of the orbit-determination dialog (CDlgZelOrbit).
#pragma once

#include "Win32Types.h"

constexpr UINT IDD_ZEL_ORBIT = 8089;
constexpr int IDC_ORBIT_LIMIT = 1056;
constexpr int IDC_ORBIT_LIMIT_SPIN = 1082;
constexpr int IDC_ORBIT_LIST = 1109;
constexpr int IDC_ORBIT_LIST_LABEL = 1111;
constexpr int IDC_ORBIT_LIMIT_LABEL = 1112;
constexpr int IDC_ORBIT_LIMIT_UNIT = 1113;
constexpr int IDC_ORBIT_NOTE = 1114;

// "観測値ファイル %s は存在しません。" (the text qpxd01 already holds as 8270).
constexpr UINT IDS_ORBIT_NO_OBS_FILE = 8270;
constexpr UINT IDS_ORBIT_NO_ROOT = 8271;
constexpr UINT IDS_ORBIT_NOT_IDENTIFIED = 8281;
constexpr UINT IDS_ORBIT_SAME_ID = 8288;
constexpr UINT IDS_ORBIT_ASK_RUN = 8289;
constexpr UINT IDS_ORBIT_SELECT_IDS = 8293;
constexpr UINT IDS_ORBIT_BAD_LIMIT = 8294;
// Ours: searches of the run that another program holds, refused before
// the run is asked for.
constexpr UINT IDS_ORBIT_SEARCHES_HELD = 8330;
