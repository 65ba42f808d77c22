// The chart's mouse mode: on the first cursor update it tells the engine
// that a click picks an object; it keeps the chart's cursor.
#pragma once

class CQuorv;

class CMouseMode {
public:
    void Update(CQuorv* main, CQuorv* second);
    int IsMode(int mode) const { return mode == m_mode ? 1 : 0; }

private:
    int m_mode = 0;
    int m_sent = -2;
};
