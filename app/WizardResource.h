// Strings of the search wizard's driver in vrkapp: the reasons a run of
// the processing chain stops, shown on the processing page.
#pragma once

#include "Win32Types.h"

constexpr UINT IDS_CHAIN_READ_FAILED = 1750;
constexpr UINT IDS_CHAIN_NO_MEMORY = 1751;
constexpr UINT IDS_CHAIN_MATCHING_FAILED = 1752;
constexpr UINT IDS_CHAIN_POSITION_FAILED = 1753;
constexpr UINT IDS_CHAIN_SKY_FAILED = 1754;
constexpr UINT IDS_CHAIN_MASK_READ_FAILED = 1755;
constexpr UINT IDS_CHAIN_MEDIAN_FAILED = 1756;
constexpr UINT IDS_CHAIN_MASK_IMAGE_FAILED = 1757;
constexpr UINT IDS_CHAIN_MASK_FAILED = 1758;
constexpr UINT IDS_CHAIN_FIRST_READ_STOPPED = 1759;
constexpr UINT IDS_CHAIN_FIRST_NOTHING = 1760;
constexpr UINT IDS_CHAIN_FIRST_FAILED = 1761;
constexpr UINT IDS_CHAIN_SECOND_READ_STOPPED = 1762;
constexpr UINT IDS_CHAIN_SECOND_NOTHING = 1763;
constexpr UINT IDS_CHAIN_SECOND_FAILED = 1764;
constexpr UINT IDS_CHAIN_NO_SECOND_RESULT = 1765;
constexpr UINT IDS_CHAIN_ASTROMETRY_FAILED = 1766;
constexpr UINT IDS_CHAIN_NO_DISK_SPACE = 1767;
// The run reaches the first search, but the images span no time.
constexpr UINT IDS_CHAIN_NO_SPAN = 1769;
// The typical motion of the chosen kind of body cannot be had for the
// field (within 2 degrees of a pole, for example).
constexpr UINT IDS_CHAIN_NO_TYPICAL_MOTION = 1770;
