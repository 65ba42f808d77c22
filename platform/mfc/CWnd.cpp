/*
 * Puts the window API of the message layer on top of Qt widgets. A window object gets its handle
 * and widget together in AttachWidget and is then found through a shared handle map; messages
 * enter at OnWindowMessage, and WindowProc spreads them over the On... handlers. Destruction may
 * start from the object, from a WM_CLOSE or from Qt deleting the widget, and runs through Destroy
 * each time, which cuts the links between object, handle, parent and widget. Methods that need a
 * widget test m_pWidget first, so they stay callable before creation and after destruction.
 */
#include "CWnd.h"

#include "CButton.h"
#include "CDataExchange.h"
#include "CFont.h"
#include "CScrollBar.h"
#include "CStatic.h"
#include "CWinApp.h"
#include "CWndWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

// Live windows by handle. AttachWidget adds an entry, SubclassDlgItem points it at another object,
// and Destroy removes it.
std::unordered_map<HWND, CWnd*>& HandleMap()
{
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

QString FromUtf8(const char* text)
{
    return QString::fromUtf8(text ? text : "");
}

// The text as the window API reports it: UTF-8 bytes, taken from whatever property the kind of
// widget shows. Widgets of no listed kind give their window title.
std::string WidgetText(const QWidget* w)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        text = CStatic::LabelText(label);
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
        text = edit->text();
    } else if (const auto* lines = qobject_cast<const QPlainTextEdit*>(w)) {
        // A multi-line edit control holds its lines with CR LF.
        text = lines->toPlainText().replace('\n', "\r\n");
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        text = button->text();
    } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        text = combo->currentText();
    } else {
        text = w->windowTitle();
    }
    return text.toUtf8().toStdString();
}

// Counterpart of WidgetText, with the same order of widget kinds. A combo box without an edit
// field ignores the text.
void SetWidgetText(QWidget* w, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        CStatic::SetLabelText(label, text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // A text limit restricts the user's typing, never the program's text.
        if (text.size() > edit->maxLength()) {
            // QLineEdit::setText cuts its text at maxLength, so the limit has to grow first: with
            // a limit of 5, a text of 8 characters raises it to 8.
            edit->setMaxLength(static_cast<int>(text.size()));
        }
        edit->setText(text);
    } else if (auto* lines = qobject_cast<QPlainTextEdit*>(w)) {
        QString plain = text;
        plain.replace("\r\n", "\n");
        lines->setPlainText(plain);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable()) {
            combo->setEditText(text);
        }
    } else {
        w->setWindowTitle(text);
    }
}

// The work area of the screen that holds a point, else of the primary screen.
QRect WorkAreaAt(const QPoint& p)
{
    QScreen* screen = QGuiApplication::screenAt(p);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    // Without any screen the result is an empty rectangle, which CenterWindow tests for before it
    // limits a position.
    return screen ? screen->availableGeometry() : QRect();
}

// Whole decimal number with blanks around it; false when the text is not one
// or the value does not fit.
bool ParseWholeNumber(const std::string& text, bool isSigned, long long* out)
{
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    // An unsigned number takes no minus sign at all, so even "-0" is refused.
    if (!isSigned && *p == '-') {
        return false;
    }
    // strtoll would itself skip further white space such as a line break; this test leaves only
    // the blanks and tabs skipped above.
    if (!((*p >= '0' && *p <= '9') || *p == '-' || *p == '+')) {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE) {
        return false;
    }
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    if (*end != '\0') {
        return false;
    }
    // The limits are those of the 32-bit result: unsigned text "4294967295" passes and
    // "4294967296" fails, signed text ends at 2147483647. On failure *out keeps its value.
    if (isSigned ? (v < INT_MIN || v > INT_MAX) : (v < 0 || v > static_cast<long long>(UINT_MAX))) {
        return false;
    }
    *out = v;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// CWndWidget

CWndWidget::CWndWidget(CWnd* owner, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), owner_(owner) {}

// Destroy gets false because the widget is already being deleted and must not be scheduled for
// deletion again. Clearing owner_ first keeps later events of this widget away from the object
// that is winding down.
CWndWidget::~CWndWidget()
{
    // Qt destroys the widget (its parent went away): the window object
    // runs its destruction while the widget and its children still exist.
    if (CWnd* owner = owner_) {
        owner_ = nullptr;
        owner->Destroy(false);
    }
}

// WM_CLOSE reaches CWnd::OnClose, whose base version destroys the window. An override that does
// not do so leaves the window open, since the event was ignored.
void CWndWidget::closeEvent(QCloseEvent* event)
{
    // The window object decides; the widget never closes by itself.
    event->ignore();
    if (owner_ && owner_->m_hWnd) {
        ::SendMessage(owner_->m_hWnd, WM_CLOSE, 0, 0);
    }
}

// Offers plain Escape and Enter to the owner's OnDialogKey before Qt sees them. A key that is not
// taken goes to QWidget, which passes it on to the parent widget.
void CWndWidget::keyPressEvent(QKeyEvent* event)
{
    UINT key = 0;
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Enter on the numeric keypad carries KeypadModifier, so the test for Enter masks that bit
        // out; with Shift, Ctrl or Alt held, neither key counts.
        key = VK_ESCAPE;
    } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
               (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        key = VK_RETURN;
    }
    if (key != 0 && owner_ && owner_->OnDialogKey(key)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// WS_CAPTION consists of two bits, and WS_BORDER is one of them, so both must be set before the
// window gets a title bar. CustomizeWindowHint turns off Qt's default decorations; a caption
// without WS_SYSMENU therefore has a title but no close button.
Qt::WindowFlags TopLevelWindowFlags(unsigned long style, bool dialog)
{
    Qt::WindowFlags flags = dialog ? Qt::Dialog : Qt::Window;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (style & WS_SYSMENU) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        }
    } else {
        flags |= Qt::FramelessWindowHint;
    }
    return flags;
}

// ---------------------------------------------------------------------------
// CWnd

CWnd::CWnd() = default;

void CWnd::SetFont(CFont* font, BOOL redraw)
{
    if (!m_pWidget || !font || !font->GetQFont()) {
        return;
    }
    // The widget keeps its own copy of the QFont, so the CFont may go after the call.
    m_pWidget->setFont(*font->GetQFont());
    if (redraw) {
        m_pWidget->update();
    }
}

// The result belongs to this window and lasts until the next GetFont call, which replaces it. It
// wraps the font the widget uses now, not the object given to SetFont.
CFont* CWnd::GetFont() const
{
    if (!m_pWidget) {
        return nullptr;
    }
    m_pFontInUse = std::make_unique<CFont>();
    m_pFontInUse->Attach(m_pWidget->font());
    return m_pFontInUse.get();
}

// By now the derived parts are gone, so WM_DESTROY and PostNcDestroy reach the versions of CWnd
// and not the overrides. A class that needs its own handlers to run must destroy the window
// earlier.
CWnd::~CWnd()
{
    if (m_hWnd) {
        Destroy(true);
    }
}

CWnd* CWnd::FromHandle(HWND hwnd)
{
    const auto it = HandleMap().find(hwnd);
    return it == HandleMap().end() ? nullptr : it->second;
}

// Searches all live windows and matches only the exact widget; a widget nested inside a control
// gives null.
CWnd* CWnd::FromWidget(const QWidget* widget)
{
    if (!widget) {
        return nullptr;
    }
    for (const auto& [hwnd, wnd] : HandleMap()) {
        if (wnd && wnd->m_pWidget == widget) {
            return wnd;
        }
    }
    return nullptr;
}

// A QCoreApplication or QGuiApplication is not enough: Qt widgets need a QApplication.
BOOL CWnd::CanCreateWidgets()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr ? TRUE : FALSE;
}

// Ties a new widget to this object; it must have no handle yet. The handle is registered before
// the map entry is made, and the parent's list grows at its end, so m_children keeps creation
// order, on which GetDlgItem and GetWindow rely.
void CWnd::AttachWidget(QWidget* widget, CWnd* parent, UINT id, DWORD style)
{
    m_pWidget = widget;
    m_pParent = parent;
    m_nID = id;
    m_dwStyle = style;
    m_hWnd = RegisterMessageTarget(this);
    HandleMap()[m_hWnd] = this;
    if (parent) {
        parent->m_children.push_back(this);
    }
    widget->setEnabled((style & WS_DISABLED) == 0);
}

// Takes ownership of the object only. Its link to the parent comes from AttachWidget, and it is
// freed in Destroy once the children have been destroyed.
void CWnd::AdoptChild(std::unique_ptr<CWnd> child)
{
    m_ownedChildren.push_back(std::move(child));
}

// The class name is ignored. Fails when the window already exists, without a QApplication, or for
// WS_CHILD without a parent that has a widget. A window that is not a child is owned by the
// top-level window around the parent.
BOOL CWnd::Create(LPCTSTR, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd || !CanCreateWidgets()) {
        return FALSE;
    }
    QWidget* parentWidget = parent ? parent->m_pWidget : nullptr;
    const bool child = (style & WS_CHILD) != 0;
    if (child && !parentWidget) {
        return FALSE;
    }
    auto* widget = child ? new CWndWidget(this, parentWidget, Qt::Widget)
                         : new CWndWidget(this, parentWidget ? parentWidget->window() : nullptr,
                                          TopLevelWindowFlags(style, false));
    widget->setWindowTitle(FromUtf8(windowName));
    AttachWidget(widget, parent, id, style);
    // Position and handle are in place before show(), so the window first appears where it belongs
    // and can already take messages.
    MoveWindow(&rect, FALSE);
    if (style & WS_VISIBLE) {
        widget->show();
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd || m_bDestroying) {
        return FALSE;
    }
    Destroy(true);
    return TRUE;
}

// The single way down for a window. deleteWidget is false when Qt is deleting the widget already
// or when it will go along with an enclosing one.
void CWnd::Destroy(bool deleteWidget)
{
    if (!m_hWnd || m_bDestroying) {
        return;
    }
    // Blocks re-entry: a WM_DESTROY handler that calls DestroyWindow gets FALSE instead of
    // starting a second pass.
    m_bDestroying = true;
    ::SendMessage(m_hWnd, WM_DESTROY, 0, 0);

    // Child and owned windows go after their parent has seen WM_DESTROY.
    // Widgets inside this one go with it; an owned pop-up window is a window
    // of its own and goes by itself.
    const std::vector<CWnd*> children = m_children;
    // Works on the copy because each child removes itself from m_children while it is destroyed.
    for (CWnd* child : children) {
        // isAncestorOf looks only within one window, so it is false for an owned dialog even
        // though Qt has it as a child widget. Such a window gets Destroy(true), a control inside
        // this one Destroy(false).
        const bool inside = m_pWidget && child->m_pWidget && m_pWidget->isAncestorOf(child->m_pWidget);
        child->Destroy(!inside);
    }
    m_ownedChildren.clear();
    for (auto& timer : m_timers) {
        timer.second->stop();
        timer.second->deleteLater();  // as in KillTimer
    }
    m_timers.clear();

    if (m_pParent) {
        auto& siblings = m_pParent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        m_pParent = nullptr;
    }
    // The handle stays valid up to this point, so handlers of this window and its children can
    // still send to it during WM_DESTROY.
    HandleMap().erase(m_hWnd);
    UnregisterMessageTarget(m_hWnd);
    m_hWnd = nullptr;

    // m_pWidget is cleared before the widget is hidden, so calls that hiding sets off find a
    // window without a widget and do nothing to it.
    QWidget* widget = m_pWidget;
    m_pWidget = nullptr;
    if (auto* own = dynamic_cast<CWndWidget*>(widget)) {
        own->Release();
    }
    if (deleteWidget && widget) {
        // The call may come from a handler of the widget or of one of its
        // children (a button's click), so the widget goes once control is
        // back in the event loop; it is hidden and cut off from now on.
        widget->hide();
        widget->deleteLater();
    }
    m_bDestroying = false;
    // Must stay the last step: an override may delete the object here, and no member is touched
    // afterwards.
    PostNcDestroy();
}

LRESULT CWnd::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return WindowProc(message, wParam, lParam);
}

// A command that OnCommand does not take, like any message without a case here, ends in
// DefWindowProc; the other cases count as handled.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (OnCommand(wParam, lParam)) {
            return 0;
        }
        break;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: {
        // lParam carries the handle of the scroll bar control. When it names no CScrollBar, the
        // handler gets null. The low word is the scroll code, the high word the position.
        auto* bar = dynamic_cast<CScrollBar*>(FromHandle(reinterpret_cast<HWND>(lParam)));
        if (message == WM_HSCROLL) {
            OnHScroll(LOWORD(wParam), HIWORD(wParam), bar);
        } else {
            OnVScroll(LOWORD(wParam), HIWORD(wParam), bar);
        }
        return 0;
    }
    default:
        break;
    }
    return DefWindowProc(message, wParam, lParam);
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar*) {}

void CWnd::OnTimer(std::uintptr_t) {}

// An id in use restarts its timer with the new interval instead of adding a second one. Returns 0
// without a window.
std::uintptr_t CWnd::SetTimer(std::uintptr_t id, UINT elapse)
{
    if (!m_hWnd || !m_pWidget) {
        return 0;
    }
    QTimer* timer = nullptr;
    for (auto& t : m_timers) {
        if (t.first == id) {
            timer = t.second;
        }
    }
    if (!timer) {
        timer = new QTimer(m_pWidget);
        const HWND self = m_hWnd;
        // The callback goes through the handle, so a tick takes the same path as other messages:
        // WindowProc, then OnTimer with the id.
        QObject::connect(timer, &QTimer::timeout, timer, [self, id] { ::SendMessage(self, WM_TIMER, id, 0); });
        m_timers.emplace_back(id, timer);
    }
    // QTimer takes an int, and an interval of 0 would fire on every pass of the event loop. So 0
    // becomes 1 ms and 3000000000 becomes 2147483647.
    timer->start(static_cast<int>(std::max<UINT>(1, std::min<UINT>(elapse, INT_MAX))));
    return id;
}

BOOL CWnd::KillTimer(std::uintptr_t id)
{
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->first == id) {
            // The call may come from the timer's own WM_TIMER, inside its
            // timeout: the timer stops now and goes once that is done.
            it->second->stop();
            it->second->deleteLater();
            m_timers.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar*) {}

LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM)
{
    return 0;
}

BOOL CWnd::OnCommand(WPARAM, LPARAM)
{
    return FALSE;
}

// Override this to ask before closing; the window stays unless DestroyWindow is called.
void CWnd::OnClose()
{
    DestroyWindow();
}

void CWnd::OnDestroy() {}

void CWnd::PostNcDestroy() {}

void CWnd::DoDataExchange(CDataExchange*) {}

// FALSE leaves the key to Qt, TRUE ends its handling in CWndWidget::keyPressEvent.
BOOL CWnd::OnDialogKey(UINT)
{
    return FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

// Looks at direct children only; of several with the same id, the one created first is found.
CWnd* CWnd::GetDlgItem(int id) const
{
    for (CWnd* child : m_children) {
        if (child->m_nID == static_cast<UINT>(id)) {
            return child;
        }
    }
    return nullptr;
}

// Puts this object in the place of the one that now stands for the control: handle, widget and
// children move over, and the widget itself is not recreated. This object must not have a window
// yet.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (m_hWnd || !parent) {
        return FALSE;
    }
    CWnd* old = parent->GetDlgItem(static_cast<int>(id));
    // Retargeting comes last in the condition because it changes the message layer; a failed test
    // before it leaves everything as it was.
    if (!old || old == this || !old->m_pWidget || !RetargetMessageTarget(old->m_hWnd, this)) {
        return FALSE;
    }
    m_hWnd = old->m_hWnd;
    m_pWidget = old->m_pWidget;
    m_pParent = old->m_pParent;
    m_nID = old->m_nID;
    m_dwStyle = old->m_dwStyle;
    m_children = std::move(old->m_children);
    for (CWnd* child : m_children) {
        child->m_pParent = this;
    }
    m_ownedChildren = std::move(old->m_ownedChildren);
    // Replacing in place keeps the order of the siblings: {A, old, C} becomes {A, this, C}, so
    // GetWindow walks them as before.
    std::replace(parent->m_children.begin(), parent->m_children.end(), old, this);
    HandleMap()[m_hWnd] = this;
    // With its handle cleared, the old object's destructor skips Destroy and leaves alone the
    // widget that now belongs to this one.
    old->m_hWnd = nullptr;
    old->m_pWidget = nullptr;
    old->m_pParent = nullptr;
    old->m_children.clear();
    old->m_ownedChildren.clear();
    return TRUE;
}

// Siblings follow m_children, that is creation order. Past either end, without a parent or for
// another relation the result is null.
CWnd* CWnd::GetWindow(UINT relation) const
{
    if (relation == GW_CHILD) {
        return m_children.empty() ? nullptr : m_children.front();
    }
    if (!m_pParent || (relation != GW_HWNDNEXT && relation != GW_HWNDPREV)) {
        return nullptr;
    }
    const auto& siblings = m_pParent->m_children;
    const auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end()) {
        return nullptr;
    }
    if (relation == GW_HWNDNEXT) {
        return it + 1 == siblings.end() ? nullptr : *(it + 1);
    }
    return it == siblings.begin() ? nullptr : *(it - 1);
}

DWORD CWnd::GetStyle() const
{
    if (!m_pWidget) {
        return 0;
    }
    // Visibility and enabling change after creation, so these two bits are read from the widget.
    // isHidden is the window's own state: unlike IsWindowVisible, it does not depend on the parent
    // being on screen.
    DWORD style = m_dwStyle & ~(WS_VISIBLE | WS_DISABLED);
    if (!m_pWidget->isHidden()) {
        style |= WS_VISIBLE;
    }
    if (!m_pWidget->isEnabled()) {
        style |= WS_DISABLED;
    }
    return style;
}

void CWnd::SetWindowText(LPCTSTR text)
{
    if (m_pWidget) {
        SetWidgetText(m_pWidget, FromUtf8(text));
    }
}

void CWnd::GetWindowText(CString& text) const
{
    text = m_pWidget ? WidgetText(m_pWidget) : std::string();
}

int CWnd::GetWindowText(LPTSTR buffer, int maxCount) const
{
    if (!buffer || maxCount <= 0) {
        return 0;
    }
    const std::string text = m_pWidget ? WidgetText(m_pWidget) : std::string();
    // One byte is kept for the terminating zero. "aé" is the bytes 61 C3 A9; with maxCount 3, n
    // starts at 2, text[2] is a continuation byte, n drops to 1 and only "a" is copied.
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(maxCount - 1));
    // Never leave half of a UTF-8 sequence.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n;
    }
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// Counts UTF-8 bytes without the terminating zero, and two for each line break of a multi-line
// edit. A buffer for GetWindowText needs one more.
int CWnd::GetWindowTextLength() const
{
    return m_pWidget ? static_cast<int>(WidgetText(m_pWidget).size()) : 0;
}

// Returns TRUE when the window was disabled before the call, not whether the call succeeded.
BOOL CWnd::EnableWindow(BOOL enable)
{
    if (!m_pWidget) {
        return FALSE;
    }
    const BOOL wasDisabled = m_pWidget->isEnabled() ? FALSE : TRUE;
    // Windows owned by this one (dialogs, a progress window) keep their own
    // state, as owned windows do; Qt would disable them with their owner.
    std::vector<QWidget*> owned;
    if (!enable) {
        // The enabled windows must be gathered before setEnabled, since afterwards they would all
        // read as disabled. Those already disabled are left out and stay so.
        for (QObject* child : m_pWidget->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (w && w->isWindow() && w->isEnabled()) {
                owned.push_back(w);
            }
        }
    }
    m_pWidget->setEnabled(enable != FALSE);
    for (QWidget* w : owned) {
        w->setEnabled(true);
    }
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    return (m_pWidget && m_pWidget->isEnabled()) ? TRUE : FALSE;
}

// Returns the state before the call. Minimizing, maximizing and restoring apply to top-level
// windows; a child is simply shown.
BOOL CWnd::ShowWindow(int command)
{
    if (!m_pWidget) {
        return FALSE;
    }
    const BOOL wasVisible = m_pWidget->isHidden() ? FALSE : TRUE;
    const bool topLevel = m_pWidget->isWindow();
    switch (command) {
    case SW_HIDE:
        m_pWidget->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        topLevel ? m_pWidget->showMinimized() : m_pWidget->show();
        break;
    case SW_SHOWMAXIMIZED:
        topLevel ? m_pWidget->showMaximized() : m_pWidget->show();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        topLevel ? m_pWidget->showNormal() : m_pWidget->show();
        break;
    default:
        m_pWidget->show();
        break;
    }
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const
{
    return (m_pWidget && m_pWidget->isVisible()) ? TRUE : FALSE;
}

// A negative size becomes 0. Children are placed relative to their parent widget, top-level
// windows on the screen.
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL)
{
    if (m_pWidget) {
        m_pWidget->setGeometry(x, y, std::max(0, width), std::max(0, height));
    }
}

void CWnd::MoveWindow(const RECT* rect, BOOL repaint)
{
    if (rect) {
        MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
    }
}

void CWnd::GetWindowRect(RECT* rect) const
{
    if (!rect) {
        return;
    }
    if (!m_pWidget) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    // A child's geometry is relative to its parent, hence the mapping to the screen. For a
    // top-level window it excludes the frame, just as MoveWindow does, so a rectangle read here
    // can be set again unchanged.
    const QRect r = m_pWidget->isWindow() ? m_pWidget->geometry()
                                          : QRect(m_pWidget->mapToGlobal(QPoint(0, 0)), m_pWidget->size());
    *rect = RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

void CWnd::GetClientRect(RECT* rect) const
{
    if (!rect) {
        return;
    }
    *rect = m_pWidget ? RECT{0, 0, m_pWidget->width(), m_pWidget->height()} : RECT{0, 0, 0, 0};
}

void CWnd::ScreenToClient(POINT* point) const
{
    if (point && m_pWidget) {
        const QPoint p = m_pWidget->mapFromGlobal(QPoint(point->x, point->y));
        *point = POINT{p.x(), p.y()};
    }
}

void CWnd::ScreenToClient(RECT* rect) const
{
    if (rect && m_pWidget) {
        // The mapped origin is the shift for the whole rectangle, so its size stays: with the
        // client area at (300, 200), the offset is (-300, -200) and left 310 becomes 10.
        const QPoint offset = m_pWidget->mapFromGlobal(QPoint(0, 0));
        rect->left += offset.x();
        rect->right += offset.x();
        rect->top += offset.y();
        rect->bottom += offset.y();
    }
}

void CWnd::ClientToScreen(POINT* point) const
{
    if (point && m_pWidget) {
        const QPoint p = m_pWidget->mapToGlobal(QPoint(point->x, point->y));
        *point = POINT{p.x(), p.y()};
    }
}

void CWnd::ClientToScreen(RECT* rect) const
{
    if (rect && m_pWidget) {
        const QPoint offset = m_pWidget->mapToGlobal(QPoint(0, 0));
        rect->left += offset.x();
        rect->right += offset.x();
        rect->top += offset.y();
        rect->bottom += offset.y();
    }
}

// A child is centred in its parent's client area: 100x50 in 400x300 goes to (150, 125). A
// top-level window is centred on the given owner, else its parent, else the main window.
void CWnd::CenterWindow(CWnd* alternateOwner)
{
    if (!m_pWidget) {
        return;
    }
    CRect self;
    GetWindowRect(&self);
    if (!m_pWidget->isWindow()) {
        if (!m_pParent) {
            return;
        }
        CRect area;
        m_pParent->GetClientRect(&area);
        MoveWindow(area.left + (area.Width() - self.Width()) / 2, area.top + (area.Height() - self.Height()) / 2,
                   self.Width(), self.Height());
        return;
    }
    CWnd* owner = alternateOwner ? alternateOwner : m_pParent;
    if (!owner) {
        owner = AfxGetMainWnd();
    }
    CRect area;
    // An owner that is hidden, minimized or this window itself gives no useful place; the screen
    // under the mouse pointer is used instead.
    if (owner && owner != this && owner->m_pWidget && owner->m_pWidget->isVisible() &&
        !owner->m_pWidget->isMinimized()) {
        owner->GetWindowRect(&area);
    } else {
        const QRect work = WorkAreaAt(QCursor::pos());
        area = CRect(work.x(), work.y(), work.x() + work.width(), work.y() + work.height());
    }
    int left = area.left + (area.Width() - self.Width()) / 2;
    int top = area.top + (area.Height() - self.Height()) / 2;
    const QRect work = WorkAreaAt(QPoint(area.CenterPoint().x, area.CenterPoint().y));
    if (!work.isEmpty()) {
        // Keeps the window inside the work area. With a width of 300 on a screen from 0 to 1920,
        // left 1800 becomes 1620. The outer max wins for a window larger than the screen, so its
        // top left corner stays visible.
        left = std::max(work.x(), std::min(left, work.x() + work.width() - self.Width()));
        top = std::max(work.y(), std::min(top, work.y() + work.height() - self.Height()));
    }
    MoveWindow(left, top, self.Width(), self.Height());
}

void CWnd::Invalidate(BOOL)
{
    if (m_pWidget) {
        m_pWidget->update();
    }
}

// Paints at once, while Invalidate leaves the painting to the event loop.
void CWnd::UpdateWindow()
{
    if (m_pWidget && m_pWidget->isVisible()) {
        m_pWidget->repaint();
    }
}

void CWnd::SetDlgItemText(int id, LPCTSTR text)
{
    if (CWnd* item = GetDlgItem(id)) {
        item->SetWindowText(text);
    }
}

int CWnd::GetDlgItemText(int id, CString& text) const
{
    text.Empty();
    if (CWnd* item = GetDlgItem(id)) {
        item->GetWindowText(text);
    }
    return text.GetLength();
}

int CWnd::GetDlgItemText(int id, LPTSTR buffer, int maxCount) const
{
    if (CWnd* item = GetDlgItem(id)) {
        return item->GetWindowText(buffer, maxCount);
    }
    if (buffer && maxCount > 0) {
        buffer[0] = '\0';
    }
    return 0;
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned)
{
    // The same bits give different texts: 4294967295 is written as "-1" when signed.
    const std::string text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    SetDlgItemText(id, text.c_str());
}

// Since 0 is also a valid number, only translated tells failure from success. A signed "-5"
// returns as 4294967291 and must be cast back to int.
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const
{
    if (translated) {
        *translated = FALSE;
    }
    CWnd* item = GetDlgItem(id);
    if (!item) {
        return 0;
    }
    CString text;
    item->GetWindowText(text);
    long long v = 0;
    if (!ParseWholeNumber(text.str(), isSigned != FALSE, &v)) {
        return 0;
    }
    if (translated) {
        *translated = TRUE;
    }
    return static_cast<UINT>(v);
}

void CWnd::CheckDlgButton(int id, UINT check)
{
    if (auto* button = dynamic_cast<CButton*>(GetDlgItem(id))) {
        button->SetCheck(static_cast<int>(check));
    }
}

UINT CWnd::IsDlgButtonChecked(int id) const
{
    if (auto* button = dynamic_cast<CButton*>(GetDlgItem(id))) {
        return static_cast<UINT>(button->GetCheck());
    }
    return 0;
}

// Goes by id and not by position, and skips children that are no CButton. A checkId outside the
// range clears the whole group.
void CWnd::CheckRadioButton(int firstId, int lastId, int checkId)
{
    for (CWnd* child : m_children) {
        const int id = static_cast<int>(child->m_nID);
        if (id < firstId || id > lastId) {
            continue;
        }
        if (auto* button = dynamic_cast<CButton*>(child)) {
            button->SetCheck(id == checkId ? BST_CHECKED : BST_UNCHECKED);
        }
    }
}

// DoDataExchange reports a failed check by throwing CUserException, which becomes FALSE here;
// other exceptions pass through. Nothing is rolled back, so values exchanged before the throw
// stay.
BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    if (!m_hWnd) {
        return FALSE;
    }
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}
