// The statement object "ArtificialSatellite" of the chart engine:
//
//   ArtificialSatellite.<property>[.<attribute>]             every satellite
//   ArtificialSatellite.<selector>.<property>[.<attribute>]  one satellite
//
// Selectors: NO<n> (n counted from 1; NO0 is every satellite), VNO<n> (the
// n-th satellite whose mark is shown) or a catalogue number. Properties:
// Visible, Magnitude, Name, Number, Count, CountOfVisible, NO, FILE, and
// COLOR and SIZE of the labels (as attributes: Name.COLOR, Number.SIZE);
// Error (query of one satellite): why the model has no position for it at
// the chart's time, empty when it has one.
#pragma once

#include "CDrawSatellite.h"
#include "OmbCmd.h"

class CStkSatellite : public CDrawSatellite {
public:
    // Property ids of the name table.
    enum {
        kPropName = 1,
        kPropNumber = 2,
        kPropVisible = 3,
        kPropMagnitude = 4,
        kPropCount = 5,
        kPropCountOfVisible = 6,
        kPropColor = 7,
        kPropSize = 8,
        kPropNo = 9,
        kPropFile = 10,
        kPropNone = 11,
        kPropError = 12,
    };

    CStkSatellite();
    ~CStkSatellite() override;

    // 1 when the statement was this object's and was executed; 0 (no error
    // code) when not, the display state unchanged.
    int DoStk(COmbCmd& cmd, CStkString words);
    // Offers each computable satellite's name (or, when taken, the name
    // without blanks) to the engine's lookup; 1.
    int LookUp(COmbLookUp& lookUp, int id);

    // The steps of DoStk: the words to (kind, attribute, index), and the
    // execution of that on the statement.
    bool GetProperty(CStkString& words, int* kind, int* attribute, int* index) const;
    int SetProperty(COmbCmd& cmd, int kind, int attribute, int index);

    static const tagOmbName kNames[];
};
