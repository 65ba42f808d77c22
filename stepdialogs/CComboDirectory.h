// A combo box of recently used folders, kept in the registry as the values
// <name>0 to <name>4 of a key.
#pragma once

#include "CComboBox.h"
#include "CString.h"

class CComboDirectory : public CComboBox {
public:
    static constexpr int kRemembered = 5;

    // save 1 writes, 0 reads.
    void UpdateReg(const char* key, const char* name, int save);
    // The values <name>0 .. <name>4 up to the first missing or empty one,
    // in order; entry 0 selected.
    void ReadRegFile(const char* key, const char* name);
    // The selected folder moves to the top; the first five entries are
    // written and the values after them removed.
    void WriteRegFile(const char* key, const char* name);
    // A folder from the folder browser, starting at the selected entry (or
    // the current folder), with a trailing "/", put at the top; the
    // starting folder when the browser is cancelled.
    void SelectDirectory();
    // Inserted at the top, other equal entries removed, entry 0 selected.
    void AddDirectory(const char* folder);
    // The selected entry, else entry 0, else empty.
    CString GetDirName() const;
};
