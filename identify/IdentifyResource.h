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
