#include "CDrawSatellite.h"

#include "FixedPoint.h"
#include "OmbDC.h"

#include <algorithm>
#include <climits>
#include <cmath>

CDrawSatellite::CDrawSatellite() = default;
CDrawSatellite::~CDrawSatellite() = default;

int CDrawSatellite::Init()
{
    const int r = CDataSatellite::Init();
    m_size = 10;
    m_color = 0xFFFFFF;
    return r;
}

int CDrawSatellite::ReadTLE(const CString& fileName)
{
    m_show.clear();
    CDataSatellite::ReadTLE(fileName);
    m_show.assign(static_cast<size_t>(GetCount()), CSatelliteShow());
    return 1;
}

int CDrawSatellite::Calc(COmbDC& dc)
{
    SetAtime(dc.GetAtime());
    return 1;
}

int CDrawSatellite::Draw(COmbDCSx& dc)
{
    if (dc.IsSolarMode() || dc.IsSolMode()) {
        return 1;
    }
    dc.SetSubPixel();
    COmbFont font(dc.LogSize(m_size), "");
    font.SetColor(m_color);
    const int count = std::min(GetCount(), static_cast<int>(m_show.size()));
    for (int i = 0; i < count; ++i) {
        const CSatelliteShow& show = m_show[static_cast<size_t>(i)];
        tagSATSTATE state;
        if (!show.m_visible || !GetSatState(i, &state)) {
            continue;
        }
        const tagAD look{state.azimuth, state.elevation};
        tagAD j2000{0.0, 0.0};
        if (!dc.Coordinates(1, look, 2, j2000)) {
            continue;
        }
        tagXYZFXP v;
        AdToFx(j2000, &v);
        CSDPoint point;
        if (!dc.OmbGetScrPt(v, point, dc.GetRefraction())) {
            continue;
        }
        const int r = dc.PointStar(point, show.m_magnitude10, 2, 0);
        COmbString label;
        label.SetFont(&font);
        const CPoint offset(r, 0);
        if (show.m_name && show.m_number) {
            label = GetName(i);
            label.Draw(dc, point, 8, offset, 2.0);
            CString number;
            number.Format("%d", GetNumber(i));
            label = number;
            label.Draw(dc, point, 0, offset, 2.0);
        } else if (show.m_name || show.m_number) {
            CString text;
            if (show.m_name) {
                text = GetName(i);
            } else {
                text.Format("%d", GetNumber(i));
            }
            label = text;
            label.Draw(dc, point, 4, offset, 2.0);
        }
    }
    dc.ResetSubPixel();
    return 1;
}

int CDrawSatellite::Show(int kind, int value, int index)
{
    const int count = static_cast<int>(m_show.size());
    if (kind < kMark || kind > kNumber || index < -1 || index >= count) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        if (index != -1 && i != index) {
            continue;
        }
        CSatelliteShow& s = m_show[static_cast<size_t>(i)];
        int& flag = kind == kMark ? s.m_visible : (kind == kName ? s.m_name : s.m_number);
        flag = value ? 1 : 0;
    }
    return 1;
}

int CDrawSatellite::IsShow(int kind, int index) const
{
    const int count = static_cast<int>(m_show.size());
    if (kind < kMark || kind > kNumber || index < -1 || index >= count) {
        return 0;
    }
    int all = 1;
    for (int i = 0; i < count; ++i) {
        if (index != -1 && i != index) {
            continue;
        }
        const CSatelliteShow& s = m_show[static_cast<size_t>(i)];
        all &= kind == kMark ? s.m_visible : (kind == kName ? s.m_name : s.m_number);
    }
    return all;
}

int CDrawSatellite::GetCountOfVisible() const
{
    int n = 0;
    for (const CSatelliteShow& s : m_show) {
        n += s.m_visible ? 1 : 0;
    }
    return n;
}

double CDrawSatellite::GetMagnitude(int index) const
{
    if (index == -1) {
        index = 0;
    }
    if (index < 0 || index >= static_cast<int>(m_show.size())) {
        return -45.0;
    }
    return m_show[static_cast<size_t>(index)].m_magnitude10 * 0.1;
}

void CDrawSatellite::SetMagnitude(int index, double magnitude)
{
    const int count = static_cast<int>(m_show.size());
    if (std::isnan(magnitude) || index < -1 || index >= count) {
        return;
    }
    const double tenths = std::trunc(magnitude * 10.0);
    int stored = 0;
    if (tenths >= static_cast<double>(INT_MAX)) {
        stored = INT_MAX;
    } else if (tenths <= static_cast<double>(INT_MIN)) {
        stored = INT_MIN;
    } else {
        stored = static_cast<int>(tenths);
    }
    for (int i = 0; i < count; ++i) {
        if (index == -1 || i == index) {
            m_show[static_cast<size_t>(i)].m_magnitude10 = stored;
        }
    }
}

int CDrawSatellite::SaveScript(CString* script) const
{
    if (!script || m_show.empty()) {
        return 1;
    }
    CString line;
    for (size_t i = 0; i < m_show.size(); ++i) {
        if (m_show[i].m_visible) {
            line.Format("ArtificialSatellite.No%d.Visible = true \n", static_cast<int>(i) + 1);
            *script += line;
        }
    }
    if (m_show.front().m_name) {
        *script += "ArtificialSatellite.Name.Visible = true \n";
    }
    if (m_show.front().m_number) {
        *script += "ArtificialSatellite.Number.Visible = true \n";
    }
    bool allEqual = true;
    for (const CSatelliteShow& s : m_show) {
        allEqual = allEqual && s.m_magnitude10 == m_show.front().m_magnitude10;
    }
    if (!allEqual) {
        for (size_t i = 0; i < m_show.size(); ++i) {
            if (m_show[i].m_magnitude10 != kDefaultMagnitude10) {
                line.Format("ArtificialSatellite.No%d.Magnitude = %f \n", static_cast<int>(i) + 1,
                            m_show[i].m_magnitude10 * 0.1);
                *script += line;
            }
        }
    } else if (m_show.front().m_magnitude10 != kDefaultMagnitude10) {
        line.Format("ArtificialSatellite.Magnitude = %f \n", m_show.front().m_magnitude10 * 0.1);
        *script += line;
    }
    return 1;
}
