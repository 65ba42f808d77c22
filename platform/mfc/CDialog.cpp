#include "CDialog.h"

#include "CButton.h"
#include "CComboBox.h"
#include "CEdit.h"
#include "CListBox.h"
#include "CProgressCtrl.h"
#include "CScopedDialogAnswer.h"
#include "CScrollBar.h"
#include "CSliderCtrl.h"
#include "CTreeCtrl.h"
#include "CSpinButtonCtrl.h"
#include "CStatic.h"
#include "CWinApp.h"
#include "CWndWidget.h"
#include "DialogTemplate.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <mutex>

namespace {

constexpr int kMaxAnswers = 16;

std::mutex& HookMutex()
{
    static std::mutex m;
    return m;
}

DialogAnswerHandler& Hook()
{
    static DialogAnswerHandler hook;
    return hook;
}

DialogAnswerHandler SetDialogAnswerHandler(DialogAnswerHandler handler)
{
    std::lock_guard lock(HookMutex());
    DialogAnswerHandler previous = std::move(Hook());
    Hook() = std::move(handler);
    return previous;
}

int& ModalLoopLimit()
{
    static int limitMs = 0;
    return limitMs;
}

}  // namespace

// ---------------------------------------------------------------------------
// CScopedDialogAnswer

DialogAnswerHandler GetDialogAnswerHandler()
{
    std::lock_guard lock(HookMutex());
    return Hook();
}

CScopedDialogAnswer::CScopedDialogAnswer(int buttonId)
    : CScopedDialogAnswer(DialogAnswerHandler([buttonId](CDialog&) { return buttonId; }))
{
}

CScopedDialogAnswer::CScopedDialogAnswer(DialogAnswerHandler handler)
{
    previous_ = SetDialogAnswerHandler([this, handler = std::move(handler)](CDialog& dialog) {
        asked_.push_back(dialog.GetTemplateId());
        return handler(dialog);
    });
}

CScopedDialogAnswer::~CScopedDialogAnswer()
{
    SetDialogAnswerHandler(std::move(previous_));
}

CScopedModalLoop::CScopedModalLoop(int limitMs) : previous_(ModalLoopLimit())
{
    ModalLoopLimit() = limitMs > 0 ? limitMs : 1;
}

CScopedModalLoop::~CScopedModalLoop()
{
    ModalLoopLimit() = previous_;
}

int ModalLoopLimitMs()
{
    return ModalLoopLimit();
}

bool SomeoneCanAnswer()
{
    return ModalLoopLimit() > 0 || QGuiApplication::platformName() != QLatin1String("offscreen");
}

// ---------------------------------------------------------------------------
// CDialog

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog()
{
    // While the object is still a dialog, so its own handlers see the end.
    DestroyWindow();
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    if (m_hWnd) {
        return FALSE;
    }
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    m_bModal = false;
    return CreateFromTemplate(false);
}

BOOL CDialog::CreateFromTemplate(bool modal)
{
    const DialogTemplate* t = FindDialogTemplate(m_nIDTemplate);
    if (!t) {
        std::fprintf(stderr, "dialog: no template %u\n", m_nIDTemplate);
        return FALSE;
    }
    if (!CanCreateWidgets()) {
        std::fprintf(stderr, "dialog %u: no application to show it\n", m_nIDTemplate);
        return FALSE;
    }
    const bool child = (t->style & WS_CHILD) != 0;
    CWnd* owner = m_pParentWnd;
    if (!owner && !child) {
        owner = AfxGetMainWnd();
    }
    if (owner == this || (owner && !owner->GetWidget())) {
        owner = nullptr;
    }
    if (child && !owner) {
        std::fprintf(stderr, "dialog %u: a child dialog needs a parent window\n", m_nIDTemplate);
        return FALSE;
    }

    CWndWidget* widget = nullptr;
    if (child) {
        widget = new CWndWidget(this, owner->GetWidget(), Qt::Widget);
    } else {
        widget = new CWndWidget(this, owner ? owner->GetWidget()->window() : nullptr,
                                TopLevelWindowFlags(t->style, true));
    }
    QFont font = widget->font();
    font.setPixelSize(kDialogFontPixelSize);
    widget->setFont(font);
    widget->setWindowTitle(QString::fromUtf8(t->caption ? t->caption : ""));
    if (modal) {
        widget->setWindowModality(Qt::ApplicationModal);
    }
    AttachWidget(widget, owner, 0, t->style);

    // The template's size is the client area's; its position is relative to
    // the owner's client area.
    CRect rect(t->x, t->y, t->x + t->cx, t->y + t->cy);
    MapDialogUnits(&rect);
    if (!child && owner) {
        CPoint origin(0, 0);
        owner->ClientToScreen(&origin);
        rect.OffsetRect(origin.x, origin.y);
    }
    MoveWindow(&rect, FALSE);

    CreateControls(*t);
    if (t->style & DS_CENTER) {
        CenterWindow();
    }
    ::SendMessage(m_hWnd, WM_INITDIALOG, 0, 0);
    if (m_hWnd && (t->style & WS_VISIBLE) && !m_bEnded) {
        ShowWindow(SW_SHOW);
    }
    return m_hWnd ? TRUE : FALSE;
}

void CDialog::CreateControls(const DialogTemplate& t)
{
    for (const DialogItemTemplate& item : t.items) {
        CRect rect(item.x, item.y, item.x + item.cx, item.y + item.cy);
        MapDialogUnits(&rect);
        const DWORD style = item.style | WS_CHILD;
        std::unique_ptr<CWnd> control;
        BOOL made = FALSE;
        switch (item.kind) {
        case DialogItemKind::Static: {
            auto c = std::make_unique<CStatic>();
            made = c->Create(item.text, style, rect, this, item.id);
            control = std::move(c);
            break;
        }
        case DialogItemKind::Edit: {
            auto c = std::make_unique<CEdit>();
            made = c->Create(style, rect, this, item.id);
            if (made && item.text) {
                c->SetWindowText(item.text);
            }
            control = std::move(c);
            break;
        }
        case DialogItemKind::Button: {
            auto c = std::make_unique<CButton>();
            made = c->Create(item.text, style, rect, this, item.id);
            control = std::move(c);
            break;
        }
        case DialogItemKind::ListBox: {
            auto c = std::make_unique<CListBox>();
            made = c->Create(style, rect, this, item.id);
            control = std::move(c);
            break;
        }
        case DialogItemKind::ComboBox: {
            auto c = std::make_unique<CComboBox>();
            made = c->Create(style, rect, this, item.id);
            control = std::move(c);
            break;
        }
        case DialogItemKind::Progress: {
            auto c = std::make_unique<CProgressCtrl>();
            made = c->Create(style, rect, this, item.id);
            control = std::move(c);
            break;
        }
        case DialogItemKind::Spin: {
            auto c = std::make_unique<CSpinButtonCtrl>();
            made = c->Create(style, rect, this, item.id);
            control = std::move(c);
            break;
        }
        case DialogItemKind::ScrollBar: {
            auto c = std::make_unique<CScrollBar>();
            made = c->Create(style, rect, this, item.id);
            control = std::move(c);
            break;
        }
        case DialogItemKind::Slider: {
            auto c = std::make_unique<CSliderCtrl>();
            made = c->Create(style, rect, this, item.id);
            control = std::move(c);
            break;
        }
        case DialogItemKind::TreeView: {
            auto c = std::make_unique<CTreeCtrl>();
            made = c->Create(style, rect, this, item.id);
            control = std::move(c);
            break;
        }
        }
        if (made) {
            AdoptChild(std::move(control));
        }
    }
}

int CDialog::DoModal()
{
    if (m_hWnd) {
        return -1;
    }
    const DialogAnswerHandler hook = GetDialogAnswerHandler();
    if (!hook && CanCreateWidgets() && !SomeoneCanAnswer()) {
        std::fprintf(stderr, "dialog %u: nobody can answer a modal dialog on this display\n", m_nIDTemplate);
        return -1;
    }
    m_bModal = true;
    m_bEnded = false;
    m_nModalResult = -1;
    if (!CreateFromTemplate(true)) {
        m_bModal = false;
        return -1;
    }
    if (!m_bEnded && m_hWnd) {
        ShowWindow(SW_SHOW);
    }
    if (hook) {
        AnswerByHook();
    } else if (!m_bEnded && m_hWnd) {
        QEventLoop loop;
        m_pLoop = &loop;
        QTimer limit;
        if (const int ms = ModalLoopLimitMs(); ms > 0) {
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, &loop, [this, ms] {
                std::fprintf(stderr, "dialog %u: nobody answered within %d ms\n", m_nIDTemplate, ms);
                m_nModalResult = -1;
                m_bEnded = true;
                m_pLoop->quit();
            });
            limit.start(ms);
        }
        loop.exec(QEventLoop::DialogExec);
        m_pLoop = nullptr;
    }
    const int result = m_nModalResult;
    DestroyWindow();
    m_bModal = false;
    return result;
}

void CDialog::AnswerByHook()
{
    for (int round = 0; !m_bEnded && m_hWnd; ++round) {
        if (round == kMaxAnswers) {
            std::fprintf(stderr, "dialog %u: still open after %d answers\n", m_nIDTemplate, kMaxAnswers);
            m_nModalResult = -1;
            return;
        }
        const DialogAnswerHandler hook = GetDialogAnswerHandler();
        const int press = hook ? hook(*this) : 0;
        if (m_bEnded || !m_hWnd) {
            return;
        }
        if (press == 0) {
            m_nModalResult = -1;
            return;
        }
        PressButton(press);
    }
}

void CDialog::PressButton(int id)
{
    CWnd* button = GetDlgItem(id);
    if (button && !button->IsWindowEnabled()) {
        return;
    }
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                reinterpret_cast<LPARAM>(button ? button->GetSafeHwnd() : nullptr));
}

void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    if (m_bModal) {
        m_bEnded = true;
        if (m_pLoop) {
            m_pLoop->quit();
        }
    } else if (m_hWnd) {
        ShowWindow(SW_HIDE);
    }
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE)) {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::MapDialogRect(RECT* rect) const
{
    MapDialogUnits(rect);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_DESTROY:
        // A modal loop never outlives its window.
        if (m_pLoop) {
            m_bEnded = true;
            m_pLoop->quit();
        }
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM)
{
    if (HIWORD(wParam) != BN_CLICKED) {
        return FALSE;
    }
    switch (LOWORD(wParam)) {
    case IDOK:
        OnOK();
        return TRUE;
    case IDCANCEL:
        OnCancel();
        return TRUE;
    default:
        return FALSE;
    }
}

void CDialog::OnClose()
{
    PressButton(IDCANCEL);
}

BOOL CDialog::OnDialogKey(UINT virtualKey)
{
    if (!GetWidget() || !GetWidget()->isWindow()) {
        return FALSE;  // a child dialog leaves its keys to its parent
    }
    if (virtualKey == VK_ESCAPE) {
        PressButton(IDCANCEL);
        return TRUE;
    }
    if (virtualKey != VK_RETURN) {
        return FALSE;
    }
    // The focused push button, else the default push button, else the OK
    // button; a dialog without any of them (a progress dialog) ignores Enter.
    int id = IDOK;
    CButton* defaultButton = nullptr;
    for (CWnd* w = GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT)) {
        auto* button = dynamic_cast<CButton*>(w);
        if (!button) {
            continue;
        }
        if (button->GetWidget()->hasFocus() && button->GetButtonStyle() <= BS_DEFPUSHBUTTON) {
            defaultButton = button;
            break;
        }
        if (!defaultButton && button->GetButtonStyle() == BS_DEFPUSHBUTTON) {
            defaultButton = button;
        }
    }
    if (defaultButton) {
        id = defaultButton->GetDlgCtrlID();
    } else if (!GetDlgItem(IDOK)) {
        return TRUE;
    }
    PressButton(id);
    return TRUE;
}
