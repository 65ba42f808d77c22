/*
 * Blinks a list of images in one picture control so that differences between them stand out. The
 * caller adds the frames before DoModal; OnInitDialog renders each one once, installs a paint
 * filter on the control and makes the timer. ShowFrame changes m_nCurrent and invalidates the
 * control, and the filter then draws what RenderFrame composes for that index. The timer, the step
 * buttons and the first display go through ShowFrame alike.
 */
#include "CDlgZelBlink.h"

#include "CDC.h"
#include "CMemoryDIB.h"
#include "COmbImage.h"
#include "DataExchange.h"
#include "DialogTemplate.h"
#include "NumericExchange.h"
#include "ViewRendering.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

const DialogItemTemplate kItems[] = {
    {IDC_BLINK_PICTURE, DialogItemKind::Static, "", WS_VISIBLE, 7, 7, 300, 200},
    {IDC_BLINK_NAME, DialogItemKind::Static, "", WS_VISIBLE | SS_LEFTNOWORDWRAP, 7, 211, 300, 8},
    {IDC_BLINK_START, DialogItemKind::Button, "開始(&S)", kButton, 314, 7, 60, 14},
    {IDC_BLINK_PREV, DialogItemKind::Button, "< 前(&P)", kButton, 314, 26, 60, 14},
    {IDC_BLINK_NEXT, DialogItemKind::Button, "次(&N) >", kButton, 314, 43, 60, 14},
    {0xFFFF, DialogItemKind::Static, "間隔(ms)：", WS_VISIBLE | SS_LEFT, 314, 64, 60, 8},
    {IDC_BLINK_INTERVAL, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 314, 75, 60, 12},
    {IDOK, DialogItemKind::Button, "閉じる", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 314, 193, 60, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_ZEL_BLINK, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 381, 224, "ﾌﾞﾘﾝｸｺﾝﾊﾟﾚｰﾀ",
     kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

// Takes over the painting of the picture control. Returning true stops the event there, so the
// control does not draw itself over the frame. It holds a plain pointer to the dialog, which
// therefore removes it again in OnDestroy.
class PicturePainter : public QObject {
public:
    explicit PicturePainter(CDlgZelBlink* dlg) : dlg_(dlg) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            if (auto* widget = qobject_cast<QWidget*>(object)) {
                QPainter painter(widget);
                painter.drawImage(0, 0, dlg_->RenderFrame(dlg_->GetCurrentFrame()));
                return true;
            }
        }
        return QObject::eventFilter(object, event);
    }

private:
    CDlgZelBlink* dlg_;
};

QImage Picture(const COmbImage* image)
{
    // For a missing or empty image, or a depth other than -32, the result is a null QImage;
    // drawing that does nothing, so the frame stays black.
    if (!image || image->IsEmpty() || image->GetBitsPixel() != -32) {
        return QImage();
    }
    CMemoryDIB dib;
    if (!dib.CreateAtDepth(32, image->GetWidth(), image->GetHeight(), nullptr)) {
        return QImage();
    }
    RenderImageArea(*image, dib, CRect(0, 0, image->GetWidth(), image->GetHeight()));
    return dib.ToQImage();
}

}  // namespace

CDlgZelBlink::CDlgZelBlink(CWnd* parent) : CPymDialog(IDD_ZEL_BLINK, parent) {}

CDlgZelBlink::~CDlgZelBlink()
{
    // Done here and not left to the base class, since by then the OnDestroy override and m_painter
    // would be gone.
    DestroyWindow();
}

void CDlgZelBlink::UpdateRegistry(int save, const char*)
{
    // The key passed in is ignored; position and interval are kept under this dialog's own key.
    const char* key = "Dialog\\Blink";
    CPymDialog::UpdateRegistry(save, key);
    UpdateReg(key, "Interval", 500, m_nInterval, 0, save);
}

void CDlgZelBlink::AddFrame(const CString& title, COmbImage* image)
{
    // Null and empty images are left out, so GetFrameShift and RenderFrame can use the first
    // frame's image without a test.
    if (image && !image->IsEmpty()) {
        m_frames.push_back(Frame {title, image, QImage()});
    }
}

CPoint CDlgZelBlink::GetFrameShift(int index) const
{
    if (index <= 0 || index >= GetFrameCount()) {
        return CPoint(0, 0);
    }
    const COmbImage* first = m_frames.front().image;
    const COmbImage* image = m_frames[index].image;
    if (!first->IsValidStdPt(0) || !image->IsValidStdPt(0)) {
        return CPoint(0, 0);
    }
    const CfPoint a = first->GetStdPt(0);
    const CfPoint b = image->GetStdPt(0);
    // With the first point at (100.4, 50.0) and this one at (97.1, 52.6) the differences 3.3 and
    // -2.6 round to 3 and -3: the frame moves 3 right and 3 up.
    return CPoint(static_cast<int>(std::lround(a.fx - b.fx)), static_cast<int>(std::lround(a.fy - b.fy)));
}

QImage CDlgZelBlink::RenderFrame(int index) const
{
    // Before OnInitDialog the picture size is not set yet; at least 1 by 1 keeps the painter on a
    // valid image.
    QImage out(std::max<int>(1, m_pictureSize.cx), std::max<int>(1, m_pictureSize.cy), QImage::Format_RGB32);
    out.fill(Qt::black);
    if (index < 0 || index >= GetFrameCount()) {
        return out;
    }
    const Frame& frame = m_frames[index];
    // Without a rendering kept from OnInitDialog the image is rendered on the spot.
    QImage picture = frame.picture.isNull() ? Picture(frame.image) : frame.picture;
    // The first image's reference point (or centre) stands at the middle.
    const COmbImage* first = m_frames.front().image;
    double ax = first->GetWidth() / 2.0;
    double ay = first->GetHeight() / 2.0;
    if (first->IsValidStdPt(0)) {
        ax = first->GetStdPt(0).fx;
        ay = first->GetStdPt(0).fy;
    }
    const CPoint shift = GetFrameShift(index);
    // In a picture 400 wide, a first image 1000 wide without a reference point gives 200 - 500 =
    // -300; what falls outside is clipped.
    const int left = out.width() / 2 - static_cast<int>(std::lround(ax)) + shift.x;
    const int top = out.height() / 2 - static_cast<int>(std::lround(ay)) + shift.y;
    QPainter painter(&out);
    painter.drawImage(left, top, picture);
    return out;
}

BOOL CDlgZelBlink::OnInitDialog()
{
    CPymDialog::OnInitDialog();
    // Rendered once in advance, so a timer tick only has to copy pixels.
    for (Frame& frame : m_frames) {
        frame.picture = Picture(frame.image);
    }
    if (CWnd* picture = GetDlgItem(IDC_BLINK_PICTURE)) {
        CRect rc;
        picture->GetClientRect(&rc);
        m_pictureSize = CSize(rc.Width(), rc.Height());
        m_painter = std::make_unique<PicturePainter>(this);
        if (picture->GetWidget()) {
            picture->GetWidget()->installEventFilter(m_painter.get());
            // The timer is a child of the control's widget and is deleted with it. Without that
            // widget m_pTimer stays null and StartBlink does nothing.
            m_pTimer = new QTimer(picture->GetWidget());
            QObject::connect(m_pTimer, &QTimer::timeout, picture->GetWidget(),
                             [this] { ShowFrame((m_nCurrent + 1) % std::max(1, GetFrameCount())); });
        }
    }
    for (int id : {IDC_BLINK_START, IDC_BLINK_PREV, IDC_BLINK_NEXT}) {
        if (CWnd* button = GetDlgItem(id)) {
            button->EnableWindow(GetFrameCount() > 1 ? TRUE : FALSE);
        }
    }
    UpdateData(FALSE);
    ShowFrame(0);
    return TRUE;
}

void CDlgZelBlink::OnDestroy()
{
    // The timer and the filter both call into this object, so they are stopped before the base
    // class handles the destruction.
    if (m_pTimer) {
        m_pTimer->stop();
    }
    if (m_painter) {
        if (CWnd* picture = GetDlgItem(IDC_BLINK_PICTURE); picture && picture->GetWidget()) {
            picture->GetWidget()->removeEventFilter(m_painter.get());
        }
    }
    CPymDialog::OnDestroy();
}

void CDlgZelBlink::OnOK()
{
    StartBlink(0);
    EndDialog(IDOK);
}

void CDlgZelBlink::DoDataExchange(CDataExchange* pDX)
{
    CPymDialog::DoDataExchange(pDX);
    DDX_Int(pDX, IDC_BLINK_INTERVAL, m_nInterval, 0, 6);
    // Applied only when reading the control: an entry of 10 becomes 50 milliseconds.
    if (pDX->m_bSaveAndValidate) {
        m_nInterval = std::clamp(m_nInterval, 50, 100000);
    }
}

void CDlgZelBlink::ShowFrame(int index)
{
    if (GetFrameCount() == 0) {
        return;
    }
    // The index wraps both ways: of 3 frames, -1 gives (-1 + 3) % 3 = 2, the last, and 3 gives 0.
    m_nCurrent = ((index % GetFrameCount()) + GetFrameCount()) % GetFrameCount();
    CString name;
    name.Format("%d / %d  %s", m_nCurrent + 1, GetFrameCount(), m_frames[m_nCurrent].title.GetString());
    SetDlgItemText(IDC_BLINK_NAME, name);
    if (CWnd* picture = GetDlgItem(IDC_BLINK_PICTURE)) {
        picture->Invalidate();
    }
}

void CDlgZelBlink::StartBlink(int start)
{
    if (!m_pTimer) {
        return;
    }
    if (start && GetFrameCount() > 1) {
        // The interval is read at the start of a blink, so a new entry takes effect when the blink
        // is started again.
        UpdateData(TRUE);
        m_pTimer->start(m_nInterval);
    } else {
        m_pTimer->stop();
    }
    // Set after the timer was started or stopped, because the caption follows its state.
    SetDlgItemText(IDC_BLINK_START, IsBlinking() ? "停止(&S)" : "開始(&S)");
}

int CDlgZelBlink::IsBlinking() const
{
    return m_pTimer && m_pTimer->isActive() ? 1 : 0;
}

BOOL CDlgZelBlink::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_BLINK_START: StartBlink(!IsBlinking()); return TRUE;
        // Stepping stops the blink first; otherwise the next tick would move on from the chosen
        // frame.
        case IDC_BLINK_PREV: StartBlink(0); ShowFrame(m_nCurrent - 1); return TRUE;
        case IDC_BLINK_NEXT: StartBlink(0); ShowFrame(m_nCurrent + 1); return TRUE;
        default: break;
        }
    }
    return CPymDialog::OnCommand(wParam, lParam);
}
