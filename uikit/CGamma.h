// Display gamma: three lookup tables (red, green, blue) that turn a display
// value 0..255 into a corrected one, built from an overall gamma, a gamma
// per channel and a black and a white point per channel. The settings live
// in the registry under "Gamma". Channel 0 is red, 1 green, 2 blue.
//
// A copy owns tables of its own with the same contents.
#pragma once

class CGamma {
public:
    CGamma();
    CGamma(const CGamma& other);
    CGamma& operator=(const CGamma& other);
    virtual ~CGamma();

    void SetGamma(double gamma) { m_dGamma = gamma; }
    double GetGamma() const { return m_dGamma; }
    // The channel gammas.
    void SetColor(double r, double g, double b);
    void GetColor(double& r, double& g, double& b) const;
    void SetBlack(double r, double g, double b);
    void GetBlack(double& r, double& g, double& b) const;
    void SetWhite(double r, double g, double b);
    void GetWhite(double& r, double& g, double& b) const;
    void SetState(int on) { m_bOn = on; }
    int GetState() const { return m_bOn; }

    // Gammas 1.0, white points 255, black points 0, tables rebuilt.
    void Init();
    // Rebuilds the tables from the settings.
    void Calc();
    // The channel's table entry at (int)x; below 0 entry 0, from 255 on the
    // last entry.
    double Convert(double x, int channel) const;
    // The table entry i of a channel (0 <= i < GetTableSize()).
    double GetTable(int channel, int i) const { return m_pTable[channel][i]; }
    int GetTableSize() const { return m_nTableSize; }

    // The registry (key "Gamma"); Load rebuilds the tables.
    void Load();
    void Save();

private:
    static constexpr int kChannels = 3;

    int m_bOn = 1;
    double m_dGamma = 1.0;
    double m_dColor[kChannels] = {1.0, 1.0, 1.0};
    double m_dWhite[kChannels] = {255.0, 255.0, 255.0};
    double m_dBlack[kChannels] = {0.0, 0.0, 0.0};
    double* m_pTable[kChannels] = {nullptr, nullptr, nullptr};
    int m_nTableSize = 256;
};
