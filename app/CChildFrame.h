// The frame of an image window. Its caption is the document's title, ":n"
// when the document has several windows, "ｶﾗｰ" or "ﾓﾉｸﾛ" and the zoom of the
// active view in percent: "M31.fts:2 ｶﾗｰ (33.3%)".
#pragma once

#include "CMDIChildWnd.h"

class CChildFrame : public CMDIChildWnd {
public:
    CChildFrame() = default;

    void OnUpdateFrameTitle(BOOL addToTitle) override;

    // The caption of a window: windowNumber 0 when the document has one
    // window; zoom the view's zoom step (1 and up: that factor; 0: 2/3;
    // -1 to -8: 1/2, 1/3, 1/4, 1/6, 1/8, 1/12, 1/16, 1/20; any other: 1/25).
    static CString MakeCaption(const CString& title, int windowNumber, int planes, int zoom);
    // The zoom step's factor.
    static double ZoomFactor(int zoom);

protected:
    void OnClose() override;
};
