// One colour held in three spaces at once: RGB (0 .. 1), XYZ and L*a*b*.
//
// The model is the library's own: XYZ from the CIE 1931 RGB matching
// matrix, the equal-energy white (X = Y = Z = 5.6508 for RGB 1, 1, 1), and
// RGB made linear by a power law on the mean of the three components
// (k = mean^1.2 applied to each component) rather than per component.
#pragma once

class CColor {
public:
    CColor() {}
    CColor(const CColor&) = default;
    CColor& operator=(const CColor&) = default;
    virtual ~CColor() {}

    // Store those three members only.
    void SetRgb(double r, double g, double b) { R = r; G = g; B = b; }
    void SetXyz(double x, double y, double z) { X = x; Y = y; Z = z; }
    void SetLab(double l, double a, double b) { L = l; this->a = a; this->b = b; }

    double GetR() const { return R; }
    double GetG() const { return G; }
    double GetB() const { return B; }
    double GetX() const { return X; }
    double GetY() const { return Y; }
    double GetZ() const { return Z; }
    double GetL() const { return L; }
    double Geta() const { return a; }
    double Getb() const { return b; }

    // R, G, B := the linear values of (r, g, b); X, Y, Z from them.
    void RgbToXyz(double r, double g, double b);
    // X, Y, Z := the arguments; R, G, B by the inverse matrix (negative
    // components become 0) and the inverse power law.
    void XyzToRgb(double x, double y, double z);
    // As RgbToXyz, then L, a, b.
    void RgbToLab(double r, double g, double b);
    // L, a, b := the arguments; X, Y, Z and R, G, B from them.
    void LabToRgb(double l, double a, double b);

private:
    double R, G, B;
    double X, Y, Z;
    double L, a, b;
};
