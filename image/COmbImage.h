// The image of the whole system: 32-bit float pixels (bits per pixel -32)
// in one (monochrome) or three (red, green, blue) planes on the image base,
// with what the search and the image operations need on top of it: the
// smallest and largest value of each plane, two reference points and a
// reference centre, a selection, and the state of the progress reports its
// operations send to the main window.
//
// Three scales of a value v of plane p, with the plane's display level
// (minimum, maximum, range):
//   raw      the stored float v;
//   grey     v - minimum;
//   display  (v - minimum) / range * 255 (members with "256" in the name).
// Conversions follow display_policy (DisplayPolicy.h): a level of range 0
// and NaN pixels never divide by zero or become integers.
//
// The pixel accessors do no checks of coordinates or planes; every member
// that reads or writes pixels requires a -32 image.
#pragma once

#include "CImage.h"
#include "CRect.h"
#include "CfPoint.h"
#include "DisplayPolicy.h"
#include "Win32Types.h"

class COmbImage : public CImage {
public:
    // Construction and copying.
    COmbImage();
    // A new image of that shape; its progress window is the main window,
    // not the one given (which serves the base while it allocates).
    COmbImage(int bits, int width, int height, int planes, double bscale, double bzero, int isSigned, HWND wnd,
              const char* text);
    // A copy of pixels, shape, levels, file data, reference points, centre
    // and progress window. Minimum and maximum values, selection and
    // progress state start afresh.
    COmbImage(const COmbImage& other, HWND wnd = nullptr, const char* text = nullptr);
    COmbImage& operator=(const COmbImage& other);
    ~COmbImage() override;

    // Takes over other's progress window, reference points and centre, then
    // its pixels, shape, levels and file data. Returns this.
    COmbImage* CopyImage(const COmbImage& other, HWND wnd = nullptr, const char* text = nullptr);
    using CImage::Create;
    // Takes over other's progress window, reference points and centre, then
    // other's shape with new pixels. Nonzero on success.
    int Create(const COmbImage& other, HWND wnd = nullptr, const char* text = nullptr);
    // Exchanges progress windows, reference points, centres and everything
    // of the base; minimum and maximum values, selections and progress
    // state stay with their objects.
    void Swap(COmbImage* other);
    // Progress window := the main window, progress off, minimum and maximum
    // 0, no reference point, no centre, no selection.
    void Init();
    void SetProgressHandle(HWND wnd) { progressWnd = wnd; }
    HWND GetProgressHandle() const { return progressWnd; }
    // Takes the pixels of a packed DIB and converts them to -32. Nonzero on
    // success; the caller keeps and frees the DIB.
    int AttachDIB(HDIB dib);
    // The image at its display level as a packed DIB in movable global
    // memory, returned unlocked (the caller frees it): bits 8 gives grey or,
    // for three planes, colour through a palette reduced from the image's
    // colours; bits 24 gives 24-bit grey or colour. Null for other bits or
    // when the block cannot be allocated.
    HDIB GetDib(int bits) const;

    // Minimum and maximum values.
    void CalcMinMax();
    double GetMinPixel(int plane) const { return minPixel[plane]; }
    double GetMaxPixel(int plane) const { return maxPixel[plane]; }

    // Reference points and centre. A point is valid when neither of its
    // whole coordinates is -1.
    void InitStdPt();
    void SetStdPt(int i, CfPoint pt);
    void SetInvalidStdPt(int i);
    CfPoint GetStdPt(int i) const { return stdPt[i]; }
    CfPoint GetStdCtr() const { return stdCtr; }
    void SetStdCtr(CfPoint pt) { stdCtr = pt; }
    void SetStdCtr(int x, int y) { stdCtr.Set(x, y); }
    void SetStdCtr(double x, double y) { stdCtr.Set(x, y); }
    void SetDefaultCenter() { stdCtr.Set(GetWidth() / 2, GetHeight() / 2); }
    int IsValidStdPt(int i) const { return IsValid(stdPt[i]); }
    int IsValidStdCtr() const { return IsValid(stdCtr); }
    int GetStdPtNum() const { return IsValidStdPt(0) + IsValidStdPt(1); }
    // How this image lies relative to other: 0 when either lacks reference
    // point 0, 1 for a shift (dx, dy), 2 for a shift and an angle in degrees
    // (rounded down to a tenth). Sets other's centre to its default when it
    // has none.
    int GetFitPrm(COmbImage* other, double& dx, double& dy, double& angle);
    // The same, adding addX and addY to the shift on 1 or 2 and addAngle to
    // the angle on 2.
    int GetFitPrm(COmbImage* other, double& dx, double& dy, double& angle, double addX, double addY,
                  double addAngle);

    // Selection and areas.
    void InitSelection() { selection.SetRectEmpty(); }
    void SetSelection(CRect* rc) { selection = rc ? *rc : CRect(); }
    int GetSelection(CRect* rc) const;
    // The bounds an operation processes: the whole image for a null area,
    // else left and right clamped into [0, width], top and bottom into
    // [0, height], each on its own.
    void NormalizeRect(CRect* area, int& left, int& top, int& right, int& bottom) const;

    // --- Single pixels -----------------------------------------------------

    float* GetPixelAdr(int x, int y, int plane) const { return static_cast<float*>(GetImageAdr(x, y, plane)); }

    static float GetPixelGrayRaw(const float* adr) { return *adr; }
    float GetPixelGrayRaw(int x, int y, int plane) const { return *GetPixelAdr(x, y, plane); }
    float GetPixelGrayRaw(double x, double y, int plane) const { return static_cast<float>(BilinearRaw(x, y, plane)); }

    float GetPixelGray(const float* adr, int plane) const
    {
        return static_cast<float>(*adr - GetLevelMin(plane));
    }
    float GetPixelGray(int x, int y, int plane) const { return GetPixelGray(GetPixelAdr(x, y, plane), plane); }
    float GetPixelGray(double x, double y, int plane) const
    {
        return static_cast<float>(BilinearRaw(x, y, plane) - GetLevelMin(plane));
    }

    unsigned char GetPixelGray256(const float* adr, int plane) const { return ToByte(*adr, plane); }
    unsigned char GetPixelGray256(int x, int y, int plane) const { return ToByte(*GetPixelAdr(x, y, plane), plane); }
    unsigned char GetPixelGray256(double x, double y, int plane) const { return ToByte(BilinearRaw(x, y, plane), plane); }
    static unsigned char GetPixelGray256(const float* adr, float minimum, float maximum, float scale)
    {
        const float v = *adr;
        if (v <= minimum) {
            return 0;
        }
        if (v >= maximum) {
            return 255;
        }
        return display_policy::ClampByte((v - minimum) * scale);
    }

    float GetPixelGray256f(const float* adr, int plane) const { return To256(*adr, plane); }
    float GetPixelGray256f(int x, int y, int plane) const { return To256(*GetPixelAdr(x, y, plane), plane); }
    float GetPixelGray256f(double x, double y, int plane) const { return static_cast<float>(To256(BilinearRaw(x, y, plane), plane)); }
    static float GetPixelGray256f(const float* adr, float minimum, float scale) { return (*adr - minimum) * scale; }

    float To256(float v, int plane) const
    {
        return static_cast<float>(display_policy::ToDisplay(v, GetLevelMin(plane), GetLevelRange(plane)));
    }
    double To256(double v, int plane) const
    {
        return display_policy::ToDisplay(v, GetLevelMin(plane), GetLevelRange(plane));
    }
    float ToRaw(float d, int plane) const
    {
        return static_cast<float>(display_policy::ToRaw(d, GetLevelMin(plane), GetLevelRange(plane)));
    }
    double ToRaw(double d, int plane) const
    {
        return display_policy::ToRaw(d, GetLevelMin(plane), GetLevelRange(plane));
    }

    static void SetPixelGrayRaw(float* adr, float v) { *adr = v; }
    void SetPixelGrayRaw(int x, int y, float v, int plane) { *GetPixelAdr(x, y, plane) = v; }
    void SetPixelGray(float* adr, float v, int plane) { *adr = static_cast<float>(GetLevelMin(plane) + v); }
    void SetPixelGray(int x, int y, float v, int plane) { SetPixelGray(GetPixelAdr(x, y, plane), v, plane); }
    void SetPixelGray256f(float* adr, float d, int plane) { *adr = ToRaw(d, plane); }
    void SetPixelGray256f(int x, int y, float d, int plane) { SetPixelGray256f(GetPixelAdr(x, y, plane), d, plane); }

    // Brightness on the display scale: mono the display value of plane 0,
    // colour 0.299 R + 0.587 G + 0.114 B of the display values.
    float GetPixelBright256f(int x, int y) const
    {
        if (!IsColor()) {
            return GetPixelGray256f(x, y, 0);
        }
        return GetPixelBright256f(GetPixelAdr(x, y, 0), GetPixelAdr(x, y, 1), GetPixelAdr(x, y, 2));
    }
    float GetPixelBright256f(const float* r, const float* g, const float* b) const
    {
        if (!IsColor()) {
            return To256(*r, 0);
        }
        return static_cast<float>(CalcBright(To256(static_cast<double>(*r), 0), To256(static_cast<double>(*g), 1),
                                             To256(static_cast<double>(*b), 2)));
    }
    // The display brightness carried back to raw through plane 0's level.
    float GetPixelBrightRaw(int x, int y) const { return ToRaw(GetPixelBright256f(x, y), 0); }
    float GetPixelBrightRaw(const float* r, const float* g, const float* b) const
    {
        return ToRaw(GetPixelBright256f(r, g, b), 0);
    }
    static float CalcBright(float r, float g, float b)
    {
        return static_cast<float>(0.299 * r + 0.587 * g + 0.114 * b);
    }
    static double CalcBright(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

    // --- Resampler ---------------------------------------------------------
    // Reads this image at the destination pixel (x, y) through a shift
    // (dx, dy) and a rotation and scale about the reference centre. plane -1
    // asks for the brightness; a mono image always gives plane 0. Outside
    // the image the result is the outside value and *outside is 1. *outside,
    // *sourceX and *sourceY are written when given.

    float GetPixelGray256f(int x, int y, int dx, int dy, double sine, double cosine, double scale, int plane,
                           double outsideValue, int nearest, int* outside = nullptr, double* sourceX = nullptr,
                           double* sourceY = nullptr) const
    {
        return GetPixelGray256f(x, y, static_cast<double>(dx), static_cast<double>(dy), sine, cosine, scale, plane,
                                outsideValue, nearest, outside, sourceX, sourceY);
    }
    float GetPixelGray256f(int x, int y, double dx, double dy, double sine, double cosine, double scale, int plane,
                           double outsideValue, int nearest, int* outside = nullptr, double* sourceX = nullptr,
                           double* sourceY = nullptr) const;

    float GetPixelGrayRaw(int x, int y, int dx, int dy, double sine, double cosine, double scale, int plane,
                          double outsideValue, int nearest, int* outside = nullptr, double* sourceX = nullptr,
                          double* sourceY = nullptr) const
    {
        return GetPixelGrayRaw(x, y, static_cast<double>(dx), static_cast<double>(dy), sine, cosine, scale, plane,
                               outsideValue, nearest, outside, sourceX, sourceY);
    }
    float GetPixelGrayRaw(int x, int y, double dx, double dy, double sine, double cosine, double scale, int plane,
                          double outsideValue, int nearest, int* outside = nullptr, double* sourceX = nullptr,
                          double* sourceY = nullptr) const;

    void GetPixelRgb256f(int x, int y, int dx, int dy, double sine, double cosine, double scale, double* red,
                         double* green, double* blue, double outsideValue, int* outside = nullptr,
                         double* sourceX = nullptr, double* sourceY = nullptr) const
    {
        GetPixelRgb256f(x, y, static_cast<double>(dx), static_cast<double>(dy), sine, cosine, scale, red, green, blue,
                        outsideValue, outside, sourceX, sourceY);
    }
    void GetPixelRgb256f(int x, int y, double dx, double dy, double sine, double cosine, double scale, double* red,
                         double* green, double* blue, double outsideValue, int* outside = nullptr,
                         double* sourceX = nullptr, double* sourceY = nullptr) const;

    void GetPixelRgbRaw(int x, int y, int dx, int dy, double sine, double cosine, double scale, double* red,
                        double* green, double* blue, double outsideValue, int* outside = nullptr,
                        double* sourceX = nullptr, double* sourceY = nullptr) const
    {
        GetPixelRgbRaw(x, y, static_cast<double>(dx), static_cast<double>(dy), sine, cosine, scale, red, green, blue,
                       outsideValue, outside, sourceX, sourceY);
    }
    void GetPixelRgbRaw(int x, int y, double dx, double dy, double sine, double cosine, double scale, double* red,
                        double* green, double* blue, double outsideValue, int* outside = nullptr,
                        double* sourceX = nullptr, double* sourceY = nullptr) const;

    // --- Lab planes (COmbImage_Lab.cpp) -------------------------------------
    // New -32 images of this size holding L* (one plane), a* and b* (two
    // planes) or L*, a*, b* (three planes) of every pixel, from the display
    // values of this image (a mono image gives its plane for all three
    // components) clamped into [0, 5000], or with clip on a colour image
    // into [0, 255] for MakeAbPlane. The L plane takes this image's plane-0
    // level. The caller deletes the result; null when it cannot be made.
    COmbImage* MakeLPlane();
    COmbImage* MakeAbPlane(int clip);
    COmbImage* MakeLabPlane();
    // Plane 0 (and plane 1) of such an image read through the resampler,
    // bilinear, with the outside value where the position falls outside.
    float GetPixelL(int x, int y, double dx, double dy, double sine, double cosine, double scale,
                    double outsideValue) const
    {
        return GetPixelGrayRaw(x, y, dx, dy, sine, cosine, scale, 0, outsideValue, 0);
    }
    void GetPixelAb(int x, int y, double dx, double dy, double sine, double cosine, double scale, double* a,
                    double* b, double outsideValue) const
    {
        *a = GetPixelGrayRaw(x, y, dx, dy, sine, cosine, scale, 0, outsideValue, 0);
        *b = GetPlanes() > 1 ? GetPixelGrayRaw(x, y, dx, dy, sine, cosine, scale, 1, outsideValue, 0) : *a;
    }
    // The grey level (0 .. 255) of the same L* as the colour (r, g, b) on
    // the 0 .. 255 scale.
    static double CalcBrightL(double r, double g, double b);

    // --- Block copies ------------------------------------------------------

    // Copies a w x h block of src from (sx, sy) to (x, y), every plane, cut
    // to what fits in both images; nothing when the plane counts differ.
    // With toLevel the values are carried through the display scale from
    // src's level to this image's.
    void PixelBlt(int x, int y, int w, int h, COmbImage* src, int sx, int sy, int toLevel);
    // Moves every plane up by n rows; the last n rows keep their content.
    void LiftUp(int n);

    // --- Progress reports to the main window -------------------------------

    void ShowProgressInit(const char* text);
    void ShowProgressInit(int textId);
    void ShowProgressInit(int on, const char* text, int total);
    void ShowProgressInit(int on, int textId, int total);
    // 1 to go on, 0 when the user pressed Escape.
    int ShowProgress(int n);
    void ShowProgressMsg(const char* text);
    void ShowProgressMsg(int textId);
    void ShowProgressEnd(const char* text = nullptr);
    void ShowProgressEnd(int textId);

    // --- Statistics, calibration, levels and colour mode --------------------

    // Counts values of a plane (-1: brightness on colour images) in
    // [low, high] into bins; returns 2 * width * height / bins as a drawing
    // scale, or 0 (and counts nothing) for no bins or an empty value range.
    int GetHistGram(int* hist, int bins, double low, double high, int plane, CRect* area = nullptr,
                    int progress = 0, int textId = 0);
    void CutOutOfLevel();
    float GetAvrGrayRaw(int plane) const;
    float GetAvrGray(int plane) const;
    float GetAvrGray256f(int plane) const;
    // Flat and dark calibration; 0 (nothing changed) when the frame is
    // missing or of another size, else 1.
    int FlatClbrtn(COmbImage* flat, int progress);
    int DarkClbrtn(COmbImage* dark, int progress);
    // plane -1 on a colour image sets all three planes, keeping their
    // balance.
    void SetLevel(int plane, double minimum, double maximum);
    int ToColor();
    int ToColor(COmbImage* src, int progress);
    int ToGray();
    int ToGray(COmbImage* src, int progress);
    void GetCenterOfGravity(double& x, double& y, CRect* area);
    void GetCenterOfGravity(int& x, int& y, CRect* area);

protected:
    double minPixel[kMaxPlanes];
    double maxPixel[kMaxPlanes];
    CfPoint stdPt[2];
    CfPoint stdCtr;
    HWND progressWnd;
    int progressOn;
    int progressPercent;
    int progressTotal;
    int progressStep;
    int progressCount;
    int progressNext;
    CRect selection;

private:
    static int IsValid(const CfPoint& pt) { return (pt.x != -1 && pt.y != -1) ? 1 : 0; }
    void TakeOverPoints(const COmbImage& other);

    unsigned char ToByte(double v, int plane) const
    {
        return display_policy::ToDisplayByte(v, GetLevelMin(plane), GetLevelMax(plane), GetLevelRange(plane));
    }

    // Bilinear raw value of a plane at (x, y); see COmbImage_Pixel.cpp.
    static double Bilinear(const float* plane, int width, int height, double x, double y);
    double BilinearRaw(double x, double y, int plane) const
    {
        return Bilinear(GetPixelAdr(0, 0, plane), GetWidth(), GetHeight(), x, y);
    }
    void SendProgress(WPARAM code, LPARAM arg) const;
    int ShowProgressContinue();
};
