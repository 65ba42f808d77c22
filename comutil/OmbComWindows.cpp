// Rectangles, window positions, the half caption bar, metafile resources
// and the system menu.
#include "OmbCom.h"

#include "CDC.h"
#include "CMenu.h"
#include "CWnd.h"
#include "Resources.h"

#include <QWidget>

#include <algorithm>

namespace {

CWnd* WindowOf(HWND window)
{
    CWnd* w = CWnd::FromHandle(window);
    return (w && w->GetWidget()) ? w : nullptr;
}

bool PointIn(const RECT& r, LONG x, LONG y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Keeps a coordinate of a window of the given size on a screen of the
// given size: not past the far edge, then not negative.
int KeepOnScreen(int position, int size, int screen)
{
    position = std::min(position, screen - size);
    return std::max(position, 0);
}

void Move(CWnd* w, int x, int y, BOOL repaint)
{
    CRect rect;
    w->GetWindowRect(&rect);
    w->MoveWindow(x, y, rect.Width(), rect.Height(), repaint);
}

void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    const RECT r{left, top, right, bottom};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

}  // namespace

OMBCOM_API void GetScreenRect(RECT* rect)
{
    if (rect) {
        *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
}

OMBCOM_API void ClientToScreenRect(HWND window, RECT* rect)
{
    CWnd* w = WindowOf(window);
    if (w && rect) {
        w->ClientToScreen(rect);
    }
}

OMBCOM_API void ScreenToClientRect(HWND window, RECT* rect)
{
    CWnd* w = WindowOf(window);
    if (w && rect) {
        w->ScreenToClient(rect);
    }
}

OMBCOM_API POINT MAKEPOINT(DWORD value)
{
    return POINT{static_cast<SHORT>(value & 0xFFFF), static_cast<SHORT>((value >> 16) & 0xFFFF)};
}

OMBCOM_API void MakeRect(RECT* rect, int x1, int y1, int x2, int y2)
{
    if (rect) {
        *rect = RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    }
}

OMBCOM_API void NormalizeRect(RECT* rect)
{
    if (rect) {
        MakeRect(rect, rect->left, rect->top, rect->right, rect->bottom);
    }
}

OMBCOM_API int RectInRect(const RECT* outer, const RECT* inner)
{
    if (!outer || !inner) {
        return 0;
    }
    return (PointIn(*outer, inner->left, inner->top) && PointIn(*outer, inner->right, inner->bottom)) ? 1 : 0;
}

OMBCOM_API int CenterOnScreen(HWND window)
{
    CWnd* w = WindowOf(window);
    if (!w) {
        return 0;
    }
    CRect rect;
    w->GetWindowRect(&rect);
    // The left edge on a multiple of 8 pixels.
    const int x = ((GetSystemMetrics(SM_CXSCREEN) - rect.Width()) / 2 + 4) & ~7;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - rect.Height()) / 2;
    w->MoveWindow(x, y, rect.Width(), rect.Height(), FALSE);
    return 1;
}

OMBCOM_API int CenterOnParentWindow(HWND window)
{
    CWnd* w = WindowOf(window);
    CWnd* parent = w ? w->GetParent() : nullptr;
    if (!parent) {
        return 0;
    }
    CRect rect;
    CRect outer;
    w->GetWindowRect(&rect);
    parent->GetWindowRect(&outer);
    const int x = outer.left + (outer.Width() - rect.Width()) / 2;
    const int y = outer.top + (outer.Height() - rect.Height()) / 2;
    Move(w, KeepOnScreen(x, rect.Width(), GetSystemMetrics(SM_CXSCREEN)),
         KeepOnScreen(y, rect.Height(), GetSystemMetrics(SM_CYSCREEN)), FALSE);
    return 1;
}

OMBCOM_API int CascadeOnParentWindow(HWND window)
{
    CWnd* w = WindowOf(window);
    CWnd* parent = w ? w->GetParent() : nullptr;
    if (!parent) {
        return 0;
    }
    CRect outer;
    CRect client;
    parent->GetWindowRect(&outer);
    w->GetClientRect(&client);
    const int step = GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
    Move(w, KeepOnScreen(outer.left + step, client.Width(), GetSystemMetrics(SM_CXSCREEN)),
         KeepOnScreen(outer.top + step, client.Height(), GetSystemMetrics(SM_CYSCREEN)), FALSE);
    return 1;
}

OMBCOM_API int MoveWindowNear(HWND window, POINT point, int offset)
{
    CWnd* w = WindowOf(window);
    if (!w) {
        return 0;
    }
    CRect rect;
    w->GetWindowRect(&rect);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    int x = point.x;
    if (x + rect.Width() > screenWidth) {
        x = screenWidth - rect.Width();
    }
    int y = point.y + offset;
    if (y + rect.Height() > screenHeight) {
        y = point.y - rect.Height() - offset;
    }
    Move(w, x, y, TRUE);
    return 1;
}

OMBCOM_API int DrawHalfCaptionBar(HWND window, HDC dc)
{
    CWnd* w = WindowOf(window);
    if (!w || !GdiSurface(dc)) {
        return 0;
    }
    CRect client;
    w->GetClientRect(&client);
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    const int h = caption / 2;
    const bool focused = w->GetWidget()->hasFocus();
    Fill(dc, h, 0, client.right, h, GetSysColor(focused ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    Fill(dc, 0, 0, h, h, RGB(0xC0, 0xC0, 0xC0));
    // The small bar in the square: a white line with a black one below and
    // to the right of it.
    const int x0 = (h + 2) / 4;
    const int x1 = 3 * x0;
    const int y = caption / 4;
    Fill(dc, x0, y, x1, y + 1, RGB(255, 255, 255));
    Fill(dc, x0 + 1, y + 1, x1 + 1, y + 2, RGB(0, 0, 0));
    // The line that closes the square and the one along the bottom.
    Fill(dc, h, 0, h + 1, h, RGB(0, 0, 0));
    Fill(dc, 0, h - 1, client.right, h, RGB(0, 0, 0));
    return 1;
}

OMBCOM_API int DrawMetaResource(HINSTANCE, HDC dc, int a, int b, int c, int d, UINT id, int erase)
{
    if (!GdiSurface(dc)) {
        return 0;
    }
    if (erase) {
        Fill(dc, a, b, c + 1, d + 1, GetSysColor(COLOR_WINDOW));
    }
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    if (!FindResourceData("METAFILE", id, &data, &size) || (size & 0xFFFF) == 0) {
        return 0;
    }
    // The placeable header (key, bounding box, units per inch, checksum)
    // is passed over; the mapping comes from the caller's rectangle.
    constexpr std::size_t kPlaceableHeader = 22;
    if (size <= kPlaceableHeader || size - kPlaceableHeader > 0xFFFFFFFFu) {
        return 0;
    }
    HMETAFILE metafile = SetMetaFileBitsEx(static_cast<UINT>(size - kPlaceableHeader), data + kPlaceableHeader);
    if (!metafile) {
        return 0;
    }
    const int saved = SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrgEx(dc, a - 1, b - 1, nullptr);
    SetViewportExtEx(dc, c + 1, d + 1, nullptr);
    EnumMetaFile(dc, metafile, EnumMetaFileProc, 0);
    RestoreDC(dc, saved);
    DeleteMetaFile(metafile);
    return 1;
}

OMBCOM_API int EnumMetaFileProc(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM)
{
    // Escapes are passed over; every other record is played.
    if (record && record->rdFunction != META_ESCAPE) {
        PlayMetaFileRecord(dc, table, record, objects > 0 ? static_cast<UINT>(objects) : 0);
    }
    return 1;
}

OMBCOM_API HMENU CreateSystemMenu(HWND window)
{
    if (!WindowOf(window)) {
        return nullptr;
    }
    HMENU menu = CreatePopupMenuHandle();
    CMenu* m = MenuFromHandle(menu);
    if (!m) {
        return nullptr;
    }
    // The texts of the window-menu items Move and Close.
    m->AppendMenu(MF_STRING, 100, "移動(&M)");
    m->AppendMenu(MF_STRING, 101, "閉じる(&C)");
    return menu;
}
