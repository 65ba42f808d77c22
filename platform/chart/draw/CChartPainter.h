// Paints one frame of the engine's chart with QPainter: what the engine's
// model says, through its sky frame and projection, in this order:
//
//   background, the plug-ins (sky colour, satellites), the Milky Way's
//   outline, the coordinate grids, constellation boundaries and lines, the
//   horizon, deep-sky marks, stars (the default star list, then the
//   catalogue files, each only fainter than the lists before it), the Sun,
//   the Moon and the planets, comets and minor planets (marks, labels,
//   motion vectors, orbits), the object files, the camera frame,
//   constellation names, the click mark, the information strip and the note
//   of missing sky data.
//
// Every object that can be clicked is handed to the engine for picking as
// it is drawn (AddPickable).
#pragma once

#include "CQuorvane.h"
#include "OmbSolarSystem.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QPainter;
class QPainterPath;
class QPointF;

class CChartPainter {
public:
    struct Stats {
        size_t starsLooked = 0;  // catalogue records read through the index
        size_t starsDrawn = 0;
    };

    explicit CChartPainter(CQuorvane& engine) : engine_(engine) {}

    // Paints the whole chart into a painter of width x height pixels.
    void Paint(QPainter& painter, int width, int height);
    // The chart as a picture.
    QImage Render(int width, int height);

    const Stats& LastStats() const { return stats_; }
    // Where the last frame put the labels of its objects (each clear of
    // the ones before it where there was room).
    const std::vector<QRectF>& LastLabels() const { return labels_; }
    // Told the whole percentage of a frame done after each of its layers.
    void SetProgress(std::function<void(int percent)> progress) { progress_ = std::move(progress); }
    // The notes along the bottom of the chart: sky data that is missing,
    // stars the view asks for that no star file holds, planets without
    // DE405.
    std::vector<std::string> Notes();
    // The notes as they are drawn at a width: each whole, on as many lines
    // as the width needs (a note's further lines indented); each line with
    // its left edge and its width in pixels.
    struct NoteLine {
        QString text;
        double x = 0.0;
        double width = 0.0;
    };
    static std::vector<NoteLine> LayOutNotes(const std::vector<std::string>& notes, int width);

    // The colour the chart draws a star of a B-V colour index in (99:
    // unknown, white) and its radius in pixels at a magnitude limit.
    static QColor StarColour(double bv);
    static double StarRadius(double mag, double limit);

private:
    struct Frame;

    void DrawMilkyWay(Frame& f);
    void DrawGrid(Frame& f, const CQuorvane::Grid& grid, CSkyFrame::Frame gridFrame, bool dateLabels);
    void DrawConstellations(Frame& f);
    void DrawConstellationNames(Frame& f);
    void DrawHorizon(Frame& f);
    void DrawDeepSky(Frame& f);
    void DrawStars(Frame& f);
    void DrawPlanets(Frame& f);
    void DrawSmallBodies(Frame& f, bool comets);
    void DrawObjectFiles(Frame& f);
    void DrawCameraFrame(Frame& f);
    void DrawClickMark(Frame& f);
    void DrawInfo(Frame& f);
    void DrawMissing(Frame& f);

    void Done(int percent) const
    {
        if (progress_) {
            progress_(percent);
        }
    }

    CQuorvane& engine_;
    Stats stats_;
    std::function<void(int percent)> progress_;
    std::vector<QRectF> labels_;
    COmbSmallBodies cometPlaces_;
    COmbSmallBodies cometLater_;
    COmbSmallBodies minorPlanetPlaces_;
    COmbSmallBodies minorPlanetLater_;
    COmbSmallBodies defaultComets_;
    COmbSmallBodies defaultMinorPlanets_;
};
