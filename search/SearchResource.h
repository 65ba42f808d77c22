// String ids of the search engine's string table.
#pragma once

#include "Win32Types.h"

// First search (CFirstSearch).
constexpr UINT IDS_FIRST_SEARCH_PROGRESS = 13001;
constexpr UINT IDS_FIRST_SEARCH_LIMIT = 13003;
constexpr UINT IDS_FIRST_SEARCH_NO_MEMORY = 13043;
// Matching step (CMatching).
constexpr UINT IDS_MATCHING_CONVERT = 13005;
constexpr UINT IDS_MATCHING = 13006;
constexpr UINT IDS_MATCHING_BAR_CURRENT = 13007;
constexpr UINT IDS_MATCHING_BAR_ALL = 13008;
constexpr UINT IDS_MATCHING_NO_STARS = 13010;
constexpr UINT IDS_MATCHING_STOPPED = 13011;
constexpr UINT IDS_MATCHING_FAILED = 13012;
// Second search (CSecondSearch).
constexpr UINT IDS_SECOND_SEARCH_PROGRESS = 13002;
constexpr UINT IDS_SECOND_SEARCH_LIMIT = 13004;
// Sky adjust step (CSkyAdjust).
constexpr UINT IDS_SKY_ADJUST = 13020;
constexpr UINT IDS_SKY_ADJUST_SAVE = 13021;
// Mask pattern step (CMaskPattern).
constexpr UINT IDS_MASK_MEDIAN = 13030;
constexpr UINT IDS_MASK_SKYFLAT = 13031;
constexpr UINT IDS_MASK_PATTERN = 13032;
constexpr UINT IDS_ZEL_CANNOT_READ_IMAGE = 13040;
constexpr UINT IDS_ZEL_DISK_SHORT = 13041;
constexpr UINT IDS_USNO_INSERT_DISC = 13042;
// Ours: names of a project that would become unsafe path parts (CZelNames.h).
constexpr UINT IDS_ZEL_INVALID_ID = 13100;
constexpr UINT IDS_ZEL_INVALID_FILE_NAME = 13101;
// Ours: refusals of the mask pattern and sky adjust steps.
constexpr UINT IDS_ZEL_IMAGE_SIZE_DIFFERS = 13120;
constexpr UINT IDS_ZEL_MASK_TOO_SMALL = 13121;
constexpr UINT IDS_ZEL_NO_SKY_RECT = 13122;
constexpr UINT IDS_ZEL_IMAGE_MASKED = 13123;
constexpr UINT IDS_SECOND_SEARCH_BAD_SCOPE = 13124;
// Ours: the refusal, before any question and the first change, of a step
// run on an image list that is not in time order (%s, %s: the first two
// images out of order; CZelImage::RefuseOutOfTimeOrder), and of a search
// on a list of fewer than two times (CZelImage::RefuseNoTimeSeries).
constexpr UINT IDS_ZEL_IMAGES_NOT_IN_TIME_ORDER = 13140;
constexpr UINT IDS_ZEL_NO_TIME_SPAN = 13141;
// Ours: the second search's failure on an image that is not the one its
// masked image was made of (%s: the image file).
constexpr UINT IDS_SECOND_SEARCH_NOT_MASKED = 13129;
// Ours: a first-search grid that would never end.
constexpr UINT IDS_FIRST_SEARCH_BAD_GRID = 13102;
// Ours: a journal of the second search's save that was not carried out
// (SecondSearchFiles.h).
constexpr UINT IDS_ZEL_JOURNAL_SET_ASIDE = 13103;
constexpr UINT IDS_ZEL_JOURNAL_NOT_FINISHED = 13104;
// Ours: a project that another program has open or is saving
// (SecondSearchFiles.h).
constexpr UINT IDS_ZEL_PROJECT_IN_USE = 13105;
// Ours: refusals of the astrometry report (CAstrometry), made before
// obs.txt is touched.
constexpr UINT IDS_ASTROMETRY_BAD_OBS_CODE = 13130;
constexpr UINT IDS_ASTROMETRY_BAD_DESIGNATION = 13132;
constexpr UINT IDS_ASTROMETRY_BAD_MAGNITUDE = 13133;
constexpr UINT IDS_ASTROMETRY_BAD_LINE = 13134;
constexpr UINT IDS_ASTROMETRY_NO_SOLUTION = 13135;
