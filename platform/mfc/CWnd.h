// The framework's window: a Qt widget with a handle in the message layer
// (Messages.h), so numbered messages sent or posted to the handle reach the
// object's WindowProc. Derived classes handle messages by overriding
// WindowProc (or the handlers it calls) and pass what they do not handle to
// their base.
//
// Coordinates are pixels. Screen coordinates are the desktop's; client
// coordinates start at the top left corner of a window's client area. A
// child window's window rectangle is its rectangle in the parent's client
// area, given in screen coordinates. A top-level window's window rectangle
// is its client area in screen coordinates: the frame that the window
// system draws around it is not counted, because it is not known before
// the window is shown and differs from one window system to the next.
// MoveWindow takes a top-level window's rectangle in screen coordinates and
// a child's in its parent's client coordinates, so GetWindowRect,
// ScreenToClient and MoveWindow compose as the system's layout code
// expects, before and after the window is shown.
//
// The window and the object are separate: the window exists from Create (or
// a dialog's creation) to DestroyWindow; the object may live longer. All
// calls on an object without a window do nothing and return 0 or FALSE.
// Everything runs on the user-interface thread.
#pragma once

#include "CObject.h"
#include "CRect.h"
#include "CString.h"
#include "Messages.h"
#include "Win32Types.h"
#include "WindowDefs.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QTimer;
class QWidget;
class CDataExchange;
class CFont;
class CScrollBar;
class CWndWidget;

class CWnd : public CObject, public CMessageTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The handle in the message layer; null while no window exists.
    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The window object of a handle, or null when the handle is not a
    // framework window (or is gone).
    static CWnd* FromHandle(HWND hwnd);
    // The window object whose widget this is, or null.
    static CWnd* FromWidget(const QWidget* widget);

    // The widget behind the window, for the framework and for code that
    // draws; null while no window exists.
    QWidget* GetWidget() const { return m_pWidget; }

    // A plain window: a child (WS_CHILD, rect in the parent's client area)
    // or a top-level window (rect in screen coordinates). The class name is
    // not used.
    virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id);
    // Sends WM_DESTROY to the window, then destroys its child windows, then
    // the window itself; PostNcDestroy comes last.
    virtual BOOL DestroyWindow();

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Relations. A popup window's parent is its owner.
    CWnd* GetParent() const { return m_pParent; }
    CWnd* GetDlgItem(int id) const;
    // This object becomes the window of the parent's control id (one made
    // from a template): the same handle, widget and place among the
    // siblings, its messages now handled here; the template's object lets
    // it go. FALSE when there is no such control or this object already has
    // a window.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    int GetDlgCtrlID() const { return static_cast<int>(m_nID); }
    // GW_CHILD: the first child; GW_HWNDNEXT, GW_HWNDPREV: the next or
    // previous sibling in creation order.
    CWnd* GetWindow(UINT relation) const;
    // The creation style with WS_VISIBLE and WS_DISABLED as they are now.
    DWORD GetStyle() const;

    // Text: a top-level window's caption, a control's text (UTF-8).
    void SetWindowText(LPCTSTR text);
    void GetWindowText(CString& text) const;
    // Copies at most maxCount - 1 bytes, never a partial character, and
    // terminates; returns the bytes copied.
    int GetWindowText(LPTSTR buffer, int maxCount) const;
    int GetWindowTextLength() const;

    // State. EnableWindow and ShowWindow return the previous state
    // (EnableWindow: TRUE when the window was disabled; ShowWindow: TRUE
    // when it had the visible style).
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;

    // Geometry.
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
    void GetWindowRect(RECT* rect) const;
    void GetClientRect(RECT* rect) const;
    void ScreenToClient(POINT* point) const;
    void ScreenToClient(RECT* rect) const;
    void ClientToScreen(POINT* point) const;
    void ClientToScreen(RECT* rect) const;
    // A child is centred in its parent's client area. A top-level window is
    // centred over alternateOwner, else its owner, else the main window,
    // else the screen, and kept inside the screen's work area.
    void CenterWindow(CWnd* alternateOwner = nullptr);
    void Invalidate(BOOL erase = TRUE);
    // Invalidates a rectangle of the client area.
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    void UpdateWindow();
    // FALSE holds the window's repainting back (many changes at once),
    // TRUE lets it repaint again.
    void SetRedraw(BOOL redraw = TRUE);

    // The mouse: while a window has captured it, the window gets every
    // mouse event, wherever the pointer is, until ReleaseCapture. The
    // previous capture window, or null.
    CWnd* SetCapture();
    static CWnd* GetCapture();

    // The font of the window's text. SetFont does not take the font object:
    // it must live while the window shows text in it (the system's dialogs
    // keep their fonts as members). GetFont describes the font in use; the
    // object belongs to the window and stays valid until the next GetFont.
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;

    // Child items by id.
    void SetDlgItemText(int id, LPCTSTR text);
    int GetDlgItemText(int id, CString& text) const;
    int GetDlgItemText(int id, LPTSTR buffer, int maxCount) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    // The item's text as a whole decimal number (blanks around it allowed);
    // 0 and *translated FALSE when it is not one or does not fit.
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    // Checks checkId and clears every other button with an id from firstId
    // to lastId.
    void CheckRadioButton(int firstId, int lastId, int checkId);

    // Data exchange between the window's controls and the object's members:
    // saveAndValidate TRUE reads the controls. FALSE when an exchange
    // failed (the failing exchange has told the user why).
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Timers: every elapse milliseconds (at least 1) the window receives
    // WM_TIMER with the id while the Qt event loop runs. Setting an id again
    // restarts it with the new interval. A destroyed window's timers stop.
    // The id, or 0 without a window.
    std::uintptr_t SetTimer(std::uintptr_t id, UINT elapse);
    BOOL KillTimer(std::uintptr_t id);

protected:
    // Every message to the window arrives here. The base routes WM_COMMAND
    // to OnCommand, WM_CLOSE to OnClose, WM_DESTROY to OnDestroy and the
    // scroll bars' WM_HSCROLL and WM_VSCROLL to OnHScroll and OnVScroll, and
    // answers everything else with DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND from a control or a key; TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // The window is asked to close; the base destroys it.
    virtual void OnClose();
    virtual void OnDestroy();
    // A scroll bar child reports its code and position; the base ignores it.
    virtual void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    virtual void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    // WM_TIMER; the base does nothing.
    virtual void OnTimer(std::uintptr_t id);
    // After the window is gone; a window object that lives on the heap may
    // delete itself here.
    virtual void PostNcDestroy();
    virtual void DoDataExchange(CDataExchange* pDX);

    // A dialog key (VK_ESCAPE, VK_RETURN) that no control took; TRUE when
    // handled. Windows answer no keys; dialogs do.
    virtual BOOL OnDialogKey(UINT virtualKey);

    // For the framework's window classes: makes widget this object's window
    // with a new handle. The widget's Qt parent must already be set.
    void AttachWidget(QWidget* widget, CWnd* parent, UINT id, DWORD style);
    // Keeps a child window object (a control made from a template) until
    // this window is destroyed.
    void AdoptChild(std::unique_ptr<CWnd> child);
    // TRUE when a QApplication exists, so widgets can be made.
    static BOOL CanCreateWidgets();

private:
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) final;
    void Destroy(bool deleteWidget);

    friend class CWndWidget;

    QWidget* m_pWidget = nullptr;
    CWnd* m_pParent = nullptr;
    UINT m_nID = 0;
    DWORD m_dwStyle = 0;
    bool m_bDestroying = false;
    std::vector<CWnd*> m_children;                       // in creation order
    std::vector<std::unique_ptr<CWnd>> m_ownedChildren;  // controls made from a template
    mutable std::unique_ptr<CFont> m_pFontInUse;          // what GetFont hands out
    std::vector<std::pair<std::uintptr_t, QTimer*>> m_timers;
};
