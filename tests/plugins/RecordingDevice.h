// A drawing device for the plug-ins' tests: it keeps every call the
// drawing context hands it, in order, so a test can read what was drawn.
#pragma once

#include "OmbDC.h"

#include <string>
#include <vector>

class CRecordingDevice : public CDCWin {
public:
    struct Call {
        std::string what;   // "Fill", "CircleFill", "Circle", "Triangle", "Polygon", "Text", "Stock", "SubPixel"
        double x = 0.0;
        double y = 0.0;
        double r = 0.0;     // radius; placement of a text; object of a stock selection; flag of SubPixel
        COLORREF colour = 0;
        std::string text;
        _OMB_DRAWTRI tri{};
        int blend = 0;
        std::vector<CSDPoint> points;
        int fontHeight = 0;  // the font's size
    };

    static Call Make(const char* what, double x = 0.0, double y = 0.0, double r = 0.0, COLORREF colour = 0)
    {
        Call c;
        c.what = what;
        c.x = x;
        c.y = y;
        c.r = r;
        c.colour = colour;
        return c;
    }

    int LogSize(int n) const override { return 2 * n; }
    void SetSubPixel(bool on) override { calls.push_back(Make("SubPixel", 0, 0, on ? 1.0 : 0.0)); }
    void Fill(COLORREF c) override
    {
        calls.push_back(Make("Fill", 0, 0, 0, c));
    }
    void Circle(double x, double y, double r, COLORREF c) override { calls.push_back(Make("Circle", x, y, r, c)); }
    void CircleFill(double x, double y, double r, COLORREF c) override
    {
        calls.push_back(Make("CircleFill", x, y, r, c));
    }
    void Polygon(const CSDPoint* p, int n, COLORREF pen, COLORREF) override
    {
        Call call = Make("Polygon");
        call.colour = pen;
        call.points.assign(p, p + n);
        calls.push_back(call);
    }
    void SelectStockObject(int object) override { calls.push_back(Make("Stock", 0, 0, static_cast<double>(object))); }
    void DrawTriangle(const _OMB_DRAWTRI& tri, BLEND_METHOD method) override
    {
        Call call = Make("Triangle");
        call.tri = tri;
        call.blend = method;
        calls.push_back(call);
    }
    void DrawString(const CString& s, const COmbFont& font, const CSDPoint& p, int placement) override
    {
        Call call = Make("Text", p.x, p.y, static_cast<double>(placement), font.GetColor());
        call.text = s.str();
        call.fontHeight = font.GetSize();
        calls.push_back(call);
    }

    std::vector<Call> Of(const std::string& what) const
    {
        std::vector<Call> out;
        for (const Call& c : calls) {
            if (c.what == what) {
                out.push_back(c);
            }
        }
        return out;
    }

    std::vector<Call> calls;
};
