// The save choices asked through this library's dialogs. The program
// installs one object for its lifetime:
//
//     CSaveImageDialogs dialogs;
//     SetSaveImageChoices(&dialogs);
#pragma once

#include "SaveImageChoices.h"

class CSaveImageDialogs : public ISaveImageChoices {
public:
    int ChooseFitsBitsPixel(int* bits) override;
    int ChooseChangeBitsMode(int* mode) override;
    int ChooseSbigCompression(const char* cameraName, int* compress) override;
};
