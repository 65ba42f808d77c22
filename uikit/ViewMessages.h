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
// wParam: COmbImage* that the document takes over.
constexpr UINT UM_VIEW_SET_IMAGE = WM_USER + 19;
// wParam: CReadParam* whose values the document copies.
constexpr UINT UM_VIEW_SET_READPARAM = WM_USER + 20;
constexpr UINT UM_VIEW_LEVEL = WM_USER + 21;
