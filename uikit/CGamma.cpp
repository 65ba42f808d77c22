#include "CGamma.h"

#include "CRegistry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kGammaKey = "Gamma";
constexpr const char* kChannelNames[] = {"Red", "Green", "Blue"};

}  // namespace

CGamma::CGamma()
{
    for (double*& table : m_pTable) {
        table = new double[static_cast<unsigned>(m_nTableSize)];
    }
    Calc();
}

CGamma::CGamma(const CGamma& other)
    : m_bOn(other.m_bOn), m_dGamma(other.m_dGamma), m_nTableSize(other.m_nTableSize)
{
    for (int c = 0; c < kChannels; ++c) {
        m_dColor[c] = other.m_dColor[c];
        m_dWhite[c] = other.m_dWhite[c];
        m_dBlack[c] = other.m_dBlack[c];
        m_pTable[c] = new double[static_cast<unsigned>(m_nTableSize)];
        std::copy(other.m_pTable[c], other.m_pTable[c] + m_nTableSize, m_pTable[c]);
    }
}

CGamma& CGamma::operator=(const CGamma& other)
{
    if (this == &other) {
        return *this;
    }
    CGamma copy(other);
    std::swap(m_bOn, copy.m_bOn);
    std::swap(m_dGamma, copy.m_dGamma);
    std::swap(m_nTableSize, copy.m_nTableSize);
    for (int c = 0; c < kChannels; ++c) {
        std::swap(m_dColor[c], copy.m_dColor[c]);
        std::swap(m_dWhite[c], copy.m_dWhite[c]);
        std::swap(m_dBlack[c], copy.m_dBlack[c]);
        std::swap(m_pTable[c], copy.m_pTable[c]);
    }
    return *this;
}

CGamma::~CGamma()
{
    for (double* table : m_pTable) {
        delete[] table;
    }
}

void CGamma::SetColor(double r, double g, double b)
{
    m_dColor[0] = r;
    m_dColor[1] = g;
    m_dColor[2] = b;
}

void CGamma::GetColor(double& r, double& g, double& b) const
{
    r = m_dColor[0];
    g = m_dColor[1];
    b = m_dColor[2];
}

void CGamma::SetBlack(double r, double g, double b)
{
    m_dBlack[0] = r;
    m_dBlack[1] = g;
    m_dBlack[2] = b;
}

void CGamma::GetBlack(double& r, double& g, double& b) const
{
    r = m_dBlack[0];
    g = m_dBlack[1];
    b = m_dBlack[2];
}

void CGamma::SetWhite(double r, double g, double b)
{
    m_dWhite[0] = r;
    m_dWhite[1] = g;
    m_dWhite[2] = b;
}

void CGamma::GetWhite(double& r, double& g, double& b) const
{
    r = m_dWhite[0];
    g = m_dWhite[1];
    b = m_dWhite[2];
}

void CGamma::Init()
{
    m_dGamma = 1.0;
    for (int c = 0; c < kChannels; ++c) {
        m_dColor[c] = 1.0;
        m_dWhite[c] = 255.0;
        m_dBlack[c] = 0.0;
    }
    Calc();
}

void CGamma::Calc()
{
    const double last = static_cast<double>(m_nTableSize - 1);
    for (int c = 0; c < kChannels; ++c) {
        const double exponent = m_dColor[c] * m_dGamma;
        for (int i = 0; i < m_nTableSize; ++i) {
            double v = std::pow(static_cast<double>(i) / last, exponent);
            if (v >= 1.0) {
                v = 1.0;
            } else if (!(v > 0.0)) {
                v = 0.0;  // also a NaN power
            }
            m_pTable[c][i] = static_cast<double>(static_cast<int>(v * (m_dWhite[c] - m_dBlack[c]) + m_dBlack[c]));
        }
    }
}

double CGamma::Convert(double x, int channel) const
{
    const double* table = m_pTable[channel];
    if (x < 0.0) {
        return table[0];
    }
    if (x >= 255.0) {
        return table[255];
    }
    return table[static_cast<int>(x)];
}

void CGamma::Load()
{
    CRegistry::UpdateReg(kGammaKey, "Gray", 1.0, m_dGamma, 0);
    for (int c = 0; c < kChannels; ++c) {
        const CString name = kChannelNames[c];
        CRegistry::UpdateReg(kGammaKey, name, 1.0, m_dColor[c], 0);
        CRegistry::UpdateReg(kGammaKey, name + "MIN", 0.0, m_dBlack[c], 0);
        CRegistry::UpdateReg(kGammaKey, name + "MAX", 255.0, m_dWhite[c], 0);
    }
    CRegistry::UpdateReg(kGammaKey, "ON", 0, m_bOn, DATATYPE_FLAG, 0);
    Calc();
}

void CGamma::Save()
{
    CRegistry::UpdateReg(kGammaKey, "Gray", 1.0, m_dGamma, 1);
    for (int c = 0; c < kChannels; ++c) {
        const CString name = kChannelNames[c];
        CRegistry::UpdateReg(kGammaKey, name, 1.0, m_dColor[c], 1);
        CRegistry::UpdateReg(kGammaKey, name + "MIN", 0.0, m_dBlack[c], 1);
        CRegistry::UpdateReg(kGammaKey, name + "MAX", 255.0, m_dWhite[c], 1);
    }
    CRegistry::UpdateReg(kGammaKey, "ON", 0, m_bOn, DATATYPE_FLAG, 1);
}
