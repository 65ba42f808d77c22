// String ids of the search engine's string table.
#pragma once

#include "Win32Types.h"

constexpr UINT IDS_USNO_INSERT_DISC = 13042;
