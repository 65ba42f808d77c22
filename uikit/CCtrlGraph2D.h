// A static control that plots the pixel values of an image along a straight
// line between two points, one curve per plane, and can capture the plot as
// a new image document.
//
// Vertical scale modes: 0 the planes' display levels, 2 a range chosen per
// plane (VrtScaleRange), any other the range of the data (which always
// takes in the level: it starts as the level range turned inside out). A
// range of no width (a flat profile, a level of range 0) draws a flat line
// across the middle of the area; nothing is divided by zero.
#pragma once

#include "CRect.h"
#include "CStatic.h"
#include "CString.h"

#include <memory>
#include <vector>

class CDC;
class COmbImage;
class QObject;

class CCtrlGraph2D : public CStatic {
public:
    CCtrlGraph2D();
    ~CCtrlGraph2D() override;

    // Makes the control as a child of parent; it paints itself with
    // DrawGraph.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // The middle row of the image, from (0, height / 2) to (width, height / 2).
    void SetImage(COmbImage* image);
    // That line of the present image.
    void SetPoint(CPoint from, CPoint to);
    // Samples the line: both points are held inside the image, then every
    // point of an integer line walk along the longer axis is recorded, both
    // ends included. Returns the number of samples (0 without an image).
    int Calc(COmbImage* image, CPoint from, CPoint to);

    // Settings; each repaints the control.
    void HrzMag(double magnification);
    void VrtScale(int mode);
    void VrtScaleRange(double minimum, double maximum, int plane);
    void ShiftX(int shift);
    void FitRectH(int fit);
    void Centering(int centre);
    // One curve of the brightness on a colour image; samples again.
    void Gray(int gray);

    // The range of the present scale mode.
    void GetMinMax(double* minimum, double* maximum, int plane) const;

    // The sample under a point of the client area: "(x,y) v(d)" for one
    // plane, "(x,y) R:v(d) G:v(d) B:v(d)" for three, d the display value
    // 0-255 of v. A point outside the client area empties the text and
    // gives 0; else 1.
    int GetPixelInfo(CPoint point, CString& text);

    // Draws the graph into area (null: the client area).
    void DrawGraph(CDC* dc, CRect* area);

    // Captures the graph as a new image document: the size dialog offers
    // the graph's extent (to the last sample, and the client height) and a
    // title "<name>-2Dgraph.fts" free among the open documents; the graph
    // is drawn at the size entered, stretched across its width, into a
    // 24-bit display bitmap that becomes the image. 1 on success; 0 on
    // cancel, without samples, or when the document or the pixels cannot
    // be made (a failed attach says so).
    int MakeImage(COmbImage* source, CString name);

    // Positions and their inverses in an area of the given bottom or right.
    int GetY(double value, int plane, int bottom) const;
    double GetValY(int y, int plane, int bottom) const;
    int GetX(int index, int right) const;
    double GetValX(int x, int right) const;

    // The samples.
    int GetCount() const { return m_nCount; }
    int GetPlaneCount() const { return m_nPlanes; }
    float GetValue(int index, int plane) const { return m_values[plane][static_cast<std::size_t>(index)]; }
    CPoint GetPosition(int index) const { return m_points[static_cast<std::size_t>(index)]; }
    double GetDataMin(int plane) const { return m_dataMin[plane]; }
    double GetDataMax(int plane) const { return m_dataMax[plane]; }

private:
    void AddPoint(int x, int y);
    void GetRange(int plane, double& lo, double& hi) const;
    void Repaint();

    COmbImage* m_pImage = nullptr;
    CPoint m_from;
    CPoint m_to;
    double m_dHrzMag = 1.0;
    int m_nVrtScale = 1;
    int m_nPlanes = 0;
    std::vector<float> m_values[3];
    std::vector<CPoint> m_points;
    int m_nCount = 0;
    float m_dataMin[3] = {0, 0, 0};
    float m_dataMax[3] = {0, 0, 0};
    float m_levelMin[3] = {0, 0, 0};
    float m_levelMax[3] = {0, 0, 0};
    float m_chosenMin[3] = {0, 0, 0};
    float m_chosenMax[3] = {0, 0, 0};
    int m_bCentering = 0;
    int m_bFit = 0;
    int m_nShiftX = 0;
    int m_bGray = 0;
    std::unique_ptr<QObject> m_painter;
};
