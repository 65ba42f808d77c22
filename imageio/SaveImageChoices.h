// The choices a user makes when an image is saved with the ask flag: the
// FITS depth, how to reduce values that do not fit the depth, and SBIG
// compression. The save dialogs of the user interface implement this; tests
// install an answering one. Without one installed every question is
// answered with its preset, as if OK was pressed at once.
#pragma once

#include "Win32Types.h"

class ISaveImageChoices {
public:
    virtual ~ISaveImageChoices() = default;

    // *bits holds the preset FITS bits per pixel and receives the choice
    // (8, 16, 32, -32 or -64). IDOK or IDCANCEL.
    virtual int ChooseFitsBitsPixel(int* bits) = 0;
    // *mode holds the preset (0 clip values to the depth's range, 1
    // compress the whole data into it; -1 none yet) and receives the
    // choice, 0 or 1. IDOK or IDCANCEL.
    virtual int ChooseChangeBitsMode(int* mode) = 0;
    // The camera's name is shown; *compress holds the preset (0 or 1) and
    // receives the choice. IDOK or IDCANCEL.
    virtual int ChooseSbigCompression(const char* cameraName, int* compress) = 0;
};

// Installs the choices (null: answer with the presets) and returns the one
// it replaces. The caller keeps ownership.
ISaveImageChoices* SetSaveImageChoices(ISaveImageChoices* choices);
ISaveImageChoices* GetSaveImageChoices();
