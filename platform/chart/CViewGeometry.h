// Where a direction of the view's frame lands on the chart, and back: the
// chart's projections, its centre, field angle, roll and flips, for a view
// of a given size in pixels. No drawing here; the drawing side, the
// drawing context of the plug-ins, the cursor position and picking all map
// through this class.
//
// Directions are unit vectors of the view's frame (CSkyFrame). Frames whose
// longitude grows westward (the horizon: azimuth from the south through the
// west) are drawn with the longitude growing to the right; the celestial
// frames, seen from inside the sphere, with the longitude growing to the
// left (east left when north is up).
//
// Projections:
//   Stereographic    the chart's field view: stereographic about the view
//                    centre; field angle 0.01 to 180 degrees
//   Planisphere      the whole hemisphere around the frame's pole (the
//                    zenith for the horizon frame) as an azimuthal
//                    equidistant disc, the centre's longitude at the bottom;
//                    90 degrees from the pole fill the smaller side; fixed
//                    field angle 180
//   Equirectangle    longitude and latitude as plain x and y, the whole
//                    sky across the width; fixed field angle 360
//   Aitof            Hammer-Aitoff equal-area whole sky; fixed angle 360
//   CelestialGlobe   the sphere seen from outside (orthographic, mirrored);
//                    field angle 0.01 to 180
//   HemisphereGlobe  the sphere seen from inside (orthographic); field angle
//                    0.01 to 180
// The field angle is the angle across the view's width.
#pragma once

#include "CSkyFrame.h"

#include <string>
#include <vector>

enum class OmbProjection { Stereographic, Planisphere, Equirectangle, Aitof, CelestialGlobe, HemisphereGlobe };

class CViewGeometry {
public:
    struct State {
        OmbProjection projection = OmbProjection::Stereographic;
        bool westward = false;   // the frame's longitude grows westward (horizon)
        double centreLon = 0.0;  // degrees, in the view's frame
        double centreLat = 0.0;
        double angle = 60.0;     // field angle across the width, degrees
        double roll = 0.0;       // degrees, counter-clockwise on the screen
        bool flipHorizontal = false;
        bool flipVertical = false;
        int width = 640;   // pixels
        int height = 480;
    };

    // The projections' names as the engine's statements write them, in the
    // order of OmbProjection.
    static const std::vector<std::string>& ProjectionNames();
    // The field-angle range of a projection, degrees.
    static double MinimumAngle(OmbProjection p);
    static double MaximumAngle(OmbProjection p);

    explicit CViewGeometry(const State& state);

    const State& GetState() const { return state_; }

    // The screen point (pixels, x right, y down) of a view-frame direction;
    // false when the projection does not show the direction (behind a
    // globe). A shown point may lie outside the view rectangle.
    bool Project(const CSkyFrame::Vec& v, double& x, double& y) const;
    // The view-frame direction under a screen point; false where the
    // projection shows no sky.
    bool Unproject(double x, double y, CSkyFrame::Vec& v) const;

    // Pixels per degree at the centre of the view.
    double PixelsPerDegree() const;
    // Radius in pixels of the projection's rim (90 degrees from the pole of
    // a planisphere, the globe's edge, the stereographic horizon of a
    // Planisphere); 0 for projections without one.
    double RimRadius() const;

private:
    bool PlaneToScreen(double px, double py, double& x, double& y) const;
    void ScreenToPlane(double x, double y, double& px, double& py) const;

    State state_;
    double scale_ = 1.0;  // pixels per plane unit
    CSkyFrame::Vec forward_{};
    CSkyFrame::Vec east_{};
    CSkyFrame::Vec north_{};
};
