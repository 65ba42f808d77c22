// Messages that the kit sends to the image views of a document. Numbers are
// fixed across the system; every one is sent with SendMessage, so the
// view's answer comes back at once.
#pragma once

#include "Win32Types.h"

// wParam: RECT* to receive the part of the image to render again, or 0 for
// the whole view.
constexpr UINT UM_VIEW_UPDATE_RECT = WM_USER + 5;
// wParam: the band factor (0 means 100); starts a band refresh.
constexpr UINT UM_VIEW_START_PREVIEW = WM_USER + 6;
// wParam: RECT* to receive the next band; nonzero while more bands follow.
constexpr UINT UM_VIEW_NEXT_PREVIEW_RECT = WM_USER + 7;
// wParam: COmbImage** to receive the document's image.
constexpr UINT UM_VIEW_GET_IMAGE = WM_USER + 8;
// wParam: RECT* to receive the selection in image coordinates (the whole
// image when nothing is selected).
constexpr UINT UM_VIEW_GET_SELECTION = WM_USER + 10;
// wParam: 1 zoom in, 2 zoom out.
constexpr UINT UM_VIEW_ZOOM = WM_USER + 11;
// wParam: 1 left, 2 right, 4 up, 8 down.
constexpr UINT UM_VIEW_SCROLL = WM_USER + 12;
// wParam: 1 sets the display minimum, 0 the maximum, from the level bar;
// lParam: the level in percent of the captured range (-25 .. 125).
constexpr UINT UM_VIEW_LEVEL_SLIDE = WM_USER + 13;
// One band of a running band refresh, posted in idle time; the answer is 1
// when the view took part.
constexpr UINT UM_VIEW_IDLE_STEP = WM_USER + 14;
// wParam: 0 render the display bitmap again, 1 make and render the spare
// bitmap, 2 empty the spare bitmap, 3 render a new stored frame at index
// lParam, 4 empty every stored frame.
constexpr UINT UM_VIEW_RENDER = WM_USER + 15;
// lParam: the index of a stored frame to show in the view.
constexpr UINT UM_VIEW_SHOW_FRAME = WM_USER + 16;
// wParam: CReadParam** to receive the document's read parameters.
constexpr UINT UM_VIEW_GET_READPARAM = WM_USER + 18;
// wParam: COmbImage* that the document takes over.
constexpr UINT UM_VIEW_SET_IMAGE = WM_USER + 19;
// wParam: CReadParam* whose values the document copies.
constexpr UINT UM_VIEW_SET_READPARAM = WM_USER + 20;
// wParam: 1, 2, 4 or 8; the view ignores it.
constexpr UINT UM_VIEW_LEVEL = WM_USER + 21;
