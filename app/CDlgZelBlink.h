// The blink comparator "ﾌﾞﾘﾝｸｺﾝﾊﾟﾚｰﾀ": shows images one after another in one
// picture, each shifted so that its reference point 0 falls where the first
// image's does (an image without a reference point, or when the first has
// none, is shown unshifted). The picture is at 100 %, centred on the first
// image's reference point (or its centre); the user starts and stops the
// blink, steps through the images and sets the interval. The images are
// shown at their own display levels; nothing is changed in them.
#pragma once

#include "CPymDialog.h"
#include "CString.h"

#include <QImage>

#include <memory>
#include <vector>

class QTimer;
class QObject;

constexpr UINT IDD_ZEL_BLINK = 8310;
constexpr int IDC_BLINK_PICTURE = 8311;
constexpr int IDC_BLINK_NAME = 8312;
constexpr int IDC_BLINK_START = 8313;
constexpr int IDC_BLINK_PREV = 8314;
constexpr int IDC_BLINK_NEXT = 8315;
constexpr int IDC_BLINK_INTERVAL = 8316;

class CDlgZelBlink : public CPymDialog {
public:
    explicit CDlgZelBlink(CWnd* parent = nullptr);
    ~CDlgZelBlink() override;

    // An image to show, in order; not owned (it must live while the dialog
    // is open).
    void AddFrame(const CString& title, COmbImage* image);
    int GetFrameCount() const { return static_cast<int>(m_frames.size()); }
    // The shift that puts frame i's reference point 0 on the first frame's.
    CPoint GetFrameShift(int index) const;
    int GetCurrentFrame() const { return m_nCurrent; }
    void ShowFrame(int index);
    void StartBlink(int start);
    int IsBlinking() const;
    // 1 when the dialog changed the document's image (never).
    int IsChanged() const { return 0; }
    // The picture of frame i as shown (the picture's size).
    QImage RenderFrame(int index) const;
    void UpdateRegistry(int save, const char* key) override;

    int m_nInterval = 500;  // milliseconds

protected:
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    // Closes; nothing is processed.
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    struct Frame {
        CString title;
        COmbImage* image;
        QImage picture;  // the whole image at its levels
    };
    void PaintPicture();

    std::vector<Frame> m_frames;
    int m_nCurrent = 0;
    QTimer* m_pTimer = nullptr;
    std::unique_ptr<QObject> m_painter;
    CSize m_pictureSize;
};
