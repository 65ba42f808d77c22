// The satellites on the chart: beside the element sets, one display
// element per satellite (mark, name and number shown or not, magnitude of
// the mark), and the drawing of every shown satellite as a star mark with
// its labels. Labels share one font size (SIZE) and one colour (COLOR).
#pragma once

#include "CDataSatellite.h"
#include "CSatellite.h"

#include <vector>

class COmbDC;
class COmbDCSx;

// How one satellite is shown. A new element shows nothing, magnitude -4.5.
class CSatelliteShow {
public:
    CSatelliteShow() = default;
    CSatelliteShow(const CSatelliteShow&) = default;
    CSatelliteShow& operator=(const CSatelliteShow&) = default;
    virtual ~CSatelliteShow() = default;

    int m_visible = 0;      // satellite mark
    int m_name = 0;         // name label
    int m_number = 0;       // catalogue-number label
    int m_magnitude10 = -45;
};

class CDrawSatellite : public CDataSatellite {
public:
    // Show kinds.
    enum { kMark = 0, kName = 1, kNumber = 2 };
    static constexpr int kDefaultMagnitude10 = -45;

    CDrawSatellite();
    ~CDrawSatellite() override;
    CDrawSatellite(const CDrawSatellite&) = default;
    CDrawSatellite& operator=(const CDrawSatellite&) = default;

    // Reads the default element file; SIZE 10, COLOR white.
    int Init();
    // Reads a file (CDataSatellite::ReadTLE) and gives every satellite a new
    // display element, all hidden; always 1.
    int ReadTLE(const CString& fileName) override;

    // Copies the context's time and observer into every satellite; 1.
    int Calc(COmbDC& dc);
    // Draws every shown satellite that can be computed; 1. Nothing in the
    // engine's solar-system views.
    int Draw(COmbDCSx& dc);

    // index -1: every satellite. Show gives 0 for an index below -1 or not
    // below the count, or an unknown kind; IsShow gives 0 for those too and
    // 1 when -1 selects no satellite.
    int Show(int kind, int value, int index);
    int IsShow(int kind, int index) const;
    int GetCountOfVisible() const;
    // The magnitude of a satellite (-1: the first); -45.0 when there is no
    // such satellite.
    double GetMagnitude(int index) const;
    // Stores the magnitude x 10, truncated toward zero and held to the int
    // range, in one satellite or (index -1) every satellite.
    void SetMagnitude(int index, double magnitude);

    // Appends the display state as statements.
    int SaveScript(CString* script) const;

    int GetLabelSize() const { return m_size; }
    COLORREF GetLabelColor() const { return m_color; }
    const std::vector<CSatelliteShow>& GetShow() const { return m_show; }

protected:
    CSatellite m_satellite;
    std::vector<CSatelliteShow> m_show;
    int m_size = 10;
    COLORREF m_color = 0xFFFFFF;
};
