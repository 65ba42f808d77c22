/*
 * Asks a yes/no question with two further answers and fits the dialog to its text. OnInitDialog
 * sets the icon and calls FitMessage, which measures the message with the control's font, has
 * BreakLines wrap it, then widens the text, the dialog and the button row by matching amounts. The
 * answer travels in m_nResult, because DoModal gives the same value for No, No to all and Cancel.
 */
#include "CDlgYesNoAll.h"

#include "DialogTemplate.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStyle>

#include <functional>

namespace {

const DialogItemTemplate kItems[] = {
    {IDC_YESNOALL_ICON, DialogItemKind::Static, "", WS_VISIBLE, 7, 7, 21, 20},
    {IDC_YESNOALL_MESSAGE, DialogItemKind::Static, "", WS_VISIBLE | SS_LEFTNOWORDWRAP, 36, 10, 190, 16},
    {IDYES, DialogItemKind::Button, "はい(&Y)", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 7, 36, 50, 14},
    {IDNO, DialogItemKind::Button, "いいえ(&N)", WS_VISIBLE | WS_TABSTOP, 63, 36, 50, 14},
    {IDC_NO_TO_ALL, DialogItemKind::Button, "全ていいえ(&A)", WS_VISIBLE | WS_TABSTOP, 119, 36, 55, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP, 180, 36, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_YES_NO_ALL, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 237, 57, "Varkolin Pro",
     kItems},
};
const CDialogTemplateRegistration kRegistration(kTemplates);

// Length in bytes of the UTF-8 character that starts with byte c.
int CharLength(unsigned char c)
{
    // The lead byte 0xE3 gives 3. A stray continuation byte such as 0x81 falls through to 1, so
    // the loop in BreakLines still moves on.
    if (c >= 0xF0) {
        return 4;
    }
    if (c >= 0xE0) {
        return 3;
    }
    if (c >= 0xC0) {
        return 2;
    }
    return 1;
}

}  // namespace

CDlgYesNoAll::CDlgYesNoAll(CWnd* parent, const char* message, int)
    : CDialog(IDD_YES_NO_ALL, parent), m_strMessage(message ? message : "")
{
}

CDlgYesNoAll::~CDlgYesNoAll()
{
    DestroyWindow();
}

CString CDlgYesNoAll::BreakLines(const CString& message, const std::function<int(const char*)>& width,
                                 int* oneLineWidth)
{
    const std::string& in = message.str();
    std::string out;
    int line = 0;
    int total = 0;
    for (std::size_t i = 0; i < in.size();) {
        // A character cut off at the end of the text is taken as the bytes that are left, so the
        // index stops at the size.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(CharLength(static_cast<unsigned char>(in[i]))),
                                                    in.size() - i);
        const std::string ch = in.substr(i, n);
        i += n;
        if (ch == "\n") {
            out += ch;
            line = 0;
            continue;
        }
        const int w = width(ch.c_str());
        // Line breaks already in the message restart the line but not the total, so the total is
        // the width of the text with its breaks taken out.
        total += w;
        line += w;
        // With characters 250 wide the third would make 750, so a break goes before it and the
        // line restarts at 250. A character that is itself wider than the limit gets no empty line
        // before it.
        if (line > kMaxLineWidth && !out.empty() && out.back() != '\n') {
            out += '\n';
            line = w;  // the character begins the new line
        }
        out += ch;
    }
    if (oneLineWidth) {
        *oneLineWidth = total;
    }
    return CString(out);
}

BOOL CDlgYesNoAll::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CWnd* icon = GetDlgItem(IDC_YESNOALL_ICON)) {
        if (auto* label = qobject_cast<QLabel*>(icon->GetWidget())) {
            const QIcon question = label->style()->standardIcon(QStyle::SP_MessageBoxQuestion);
            label->setPixmap(question.pixmap(32, 32));
        }
    }
    FitMessage();
    if (CWnd* noAll = GetDlgItem(IDC_NO_TO_ALL)) {
        noAll->EnableWindow(m_bEnableNoAll ? TRUE : FALSE);
    }
    return TRUE;
}

void CDlgYesNoAll::FitMessage()
{
    CWnd* text = GetDlgItem(IDC_YESNOALL_MESSAGE);
    if (!text || !text->GetWidget()) {
        return;
    }
    const QFontMetrics metrics(text->GetWidget()->font());
    // A character's width less the font's external leading, as the line
    // was always measured.
    auto width = [&metrics](const char* ch) {
        return std::max(0, metrics.horizontalAdvance(QString::fromUtf8(ch)) - metrics.leading());
    };
    int oneLine = 0;
    const CString broken = BreakLines(m_strMessage, width, &oneLine);
    CRect rc;
    text->GetWindowRect(&rc);
    ScreenToClient(&rc);
    int growW = 0;
    int growH = 0;
    // A control 300 wide and 20 high with a message of 900 becomes 600 wide and 40 high, 10 higher
    // up. The dialog then grows by 300 and 10, and the buttons move 150 right and 10 down, which
    // keeps the row centred.
    if (oneLine > rc.Width()) {
        const int newW = std::min(oneLine, kMaxLineWidth);
        growW = newW - rc.Width();
        int top = rc.top;
        int height = rc.Height();
        if (oneLine > kMaxLineWidth) {
            top -= rc.Height() / 2;
            height = rc.Height() * 2;
            growH = height - rc.Height();
        }
        text->MoveWindow(rc.left, top, newW, height);
    }
    text->SetWindowText(broken);
    if (growW == 0 && growH == 0) {
        return;
    }
    CRect dialog;
    GetWindowRect(&dialog);
    MoveWindow(dialog.left, dialog.top, dialog.Width() + growW, dialog.Height() + growH / 2);
    for (int id : {IDYES, IDNO, IDC_NO_TO_ALL, IDCANCEL}) {
        if (CWnd* button = GetDlgItem(id)) {
            CRect b;
            button->GetWindowRect(&b);
            ScreenToClient(&b);
            button->MoveWindow(b.left + growW / 2, b.top + growH / 2, b.Width(), b.Height());
        }
    }
}

BOOL CDlgYesNoAll::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (id) {
        case IDYES:
            m_nResult = IDYES;
            // The value given to EndDialog tells only Yes from the rest; m_nResult must be set
            // before it.
            EndDialog(IDOK);
            return TRUE;
        case IDNO:
        case IDC_NO_TO_ALL:
            m_nResult = id;
            EndDialog(IDCANCEL);
            return TRUE;
        default: break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgYesNoAll::OnCancel()
{
    // m_nResult starts as IDYES, so a cancelled dialog must overwrite it or the caller would go on
    // to save.
    m_nResult = IDCANCEL;
    CDialog::OnCancel();
}
