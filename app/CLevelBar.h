// The level bar of the main window: a toolbar with a two-handle slider for
// the display level of the active image. The slider runs from 0 to 150;
// 25 stands for the bottom of the document's captured level range and 125
// for its top, so each handle shows a level as 25 + its percentage of that
// range. Moving a handle sends UM_VIEW_LEVEL_SLIDE to the first view of
// the bar's document, when that document is still open.
#pragma once

#include "CCustomSlider.h"
#include "CToolBar.h"

class CDocument;
class CFrameWnd;

class CLevelBar : public CToolBar {
public:
    CLevelBar();
    ~CLevelBar() override;

    // The whole bar: toolbar, buttons and slider. Nonzero on success.
    int Create(CFrameWnd* frame);
    // The slider over the space of the slider button (22885), made 240
    // pixels wide; for a bar whose buttons are loaded.
    int CreateSlider();

    // Image range a .. b, level c .. d.
    void SetLevels(double imageMin, double imageMax, double levelMin, double levelMax);
    void SetDocument(CDocument* document) { m_pDocument = document; }
    CDocument* GetDocument() const { return m_pDocument; }
    // A document that goes is forgotten.
    void ForgetDocument(CDocument* document);

    // The slider position of a value on the range a .. b: 25 + the
    // truncated percentage, held to 0 .. 150. On a range without width (or
    // of NaN values) a value below it gives 0, above it 150, and on it the
    // position given for that case.
    static int LevelToPos(double a, double b, double value, int onRange);

    // The buttons, then the slider: the active document's update handler
    // of the slider command enables it and brings the handles in step; with
    // no handler the slider is disabled.
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;

    CCustomSlider& GetSlider() { return m_wndSlider; }
    int GetPos1() const { return m_nPos1; }
    int GetPos2() const { return m_nPos2; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnSliderPos(int handle, int pos);

    CCustomSlider m_wndSlider;
    CDocument* m_pDocument = nullptr;
    int m_nPos1 = 25;
    int m_nPos2 = 125;
};
