// The rows of the identification result dialog: a check list box that
// draws each row (" %c %-15.15s %-43.43s %-8.8s %7.1f": type, name, linked
// designations, eccentricity, mean residual) in five pieces, each at the
// offset of its column label in the dialog, so the columns stand under
// their labels whatever the font.
#pragma once

#include "CCheckListBox.h"

class CIdentifyListBox : public CCheckListBox {
public:
    // Offsets in pixels from the left edge of a row's text.
    void SetColumnOffsets(int name, int designation, int eccentricity, int residual);
    int GetNameOffset() const { return m_nOffsetName; }
    int GetDesignationOffset() const { return m_nOffsetDesignation; }
    int GetEccentricityOffset() const { return m_nOffsetEccentricity; }
    int GetResidualOffset() const { return m_nOffsetResidual; }

    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;

private:
    int m_nOffsetName = 0;
    int m_nOffsetDesignation = 0;
    int m_nOffsetEccentricity = 0;
    int m_nOffsetResidual = 0;
};
