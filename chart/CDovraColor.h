// The chart's colour set: the colours the chart starts with, given to the
// engine as defaults ("Default <path> = RGB(r,g,b)"), so they hold after
// every "Initialize Ombrelar" until a statement or a later default (the
// settings' Default section) changes them.
#pragma once

class CQuorv;

struct ChartDefaultColour {
    const char* path;
    int r, g, b;
};

class CDovraColor {
public:
    // The controls the set is given to; the second may be the first or null.
    CDovraColor(CQuorv* first, CQuorv* second);

    // Sends the default colours to each control (once to a control named twice).
    void LoadDefault();

    // The default colour table, in the order it is sent.
    static const ChartDefaultColour* Defaults(int* count);

private:
    CQuorv* m_pFirst;
    CQuorv* m_pSecond;
};
