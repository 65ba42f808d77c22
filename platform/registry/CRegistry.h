// Settings of a program kept under its registry key. The store is one INI
// file per program key, $XDG_CONFIG_HOME/<key>.ini (default ~/.config), for
// example Quenwick/VarkolinPro/1.0.ini; each sub-key ("Dialog\FirstSearch",
// "IO") is a section of that file. A value never written reads back as the
// caller's default; reading never writes.
#pragma once

#include "CString.h"
#include "IniFile.h"
#include "Win32Types.h"

#include <utility>
#include <vector>

class CDialog;
class CWnd;

// The kind of an integer setting, as the callers pass it.
enum DATATYPE {
    DATATYPE_FLAG = 0,     // an on/off flag
    DATATYPE_INTEGER = 1,  // a plain integer or a choice index
};

class CRegistry {
public:
    // A window's placement: its rectangle in screen coordinates and its show
    // state.
    struct Placement {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        int showCmd = 0;
    };

    // The program's key ("Quenwick\VarkolinPro\1.0" unless set otherwise)
    // and the folder of the store ($XDG_CONFIG_HOME, else ~/.config).
    static void SetProgramKey(const char* programKey);
    static CString GetProgramKey();
    static void SetConfigFolder(const char* folder);  // empty: back to the environment's
    static CString GetStorePath();
    // The store of any program key, and the folders above it made (FALSE
    // when they cannot be), for code that keeps values under keys of its
    // own.
    static CString GetStorePath(const char* programKey);
    static BOOL CreateStoreFolder(const char* programKey);

    static int Read(const char* key, const char* name, const char* defaultValue, CString& out);
    // A value under another program's key (the chart side reads the search
    // program's settings): programKey as SetProgramKey takes it.
    static int ReadProgramValue(const char* programKey, const char* key, const char* name,
                                const char* defaultValue, CString& out);
    static int Write(const char* key, const char* name, const char* text);

    // Every value of a section, in the order of the store (the value
    // enumeration of a registry key); empty when the section is not there.
    static std::vector<std::pair<CString, CString>> EnumValues(const char* key);

    // Removes a value; 1 when it is gone afterwards (also when it was never
    // there).
    static int DeleteValue(const char* key, const char* name);

    static int Read(const char* key, const char* name, int defaultValue, int* out, int kind = DATATYPE_INTEGER);
    static int Write(const char* key, const char* name, int value, int kind = DATATYPE_INTEGER);

    static int Read(const char* key, const char* name, unsigned long defaultValue, unsigned long* out);
    static int Write(const char* key, const char* name, unsigned long value);

    static int Read(const char* key, const char* name, double defaultValue, double* out);
    static int Write(const char* key, const char* name, double value);

    static int Read0(const char* key, const char* name, int defaultValue, int* out, int kind = DATATYPE_INTEGER);
    static int Read0(const char* key, const char* name, double defaultValue, double* out);

    // Window placements kept as values "left,top,width,height,maximised,
    // minimised" (the last two 0 or 1); the show state of a placement is
    // SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED or SW_SHOWNORMAL. The five-number
    // form of earlier builds (left, top, right, bottom, show state) still
    // reads.
    static int ReadPlacement(const char* key, const char* name, Placement* out);
    static int WritePlacement(const char* key, const char* name, const Placement& placement);

    // A dialog's or window's placement; defined by the user interface layer,
    // which knows the screens.
    static int Read(const char* key, const char* name, CDialog* dialog);
    static int Write(const char* key, const char* name, CDialog* dialog);
    static int Read(const char* key, const char* name, CWnd* window);
    static int Write(const char* key, const char* name, CWnd* window);

    // save 1 stores the value; save 0 sets it to the stored value, or to the
    // default when none is stored.
    static int UpdateReg(const char* key, const char* name, int defaultValue, int& value, int type, int save);
    static int UpdateReg(const char* key, const char* name, double defaultValue, double& value, int save);
    static int UpdateReg(const char* key, const char* name, const char* defaultValue, CString& value, int save);
    static int UpdateReg(const char* key, const char* name, char defaultValue, char& value, int save);
};

// The values of one save written together: while one lives, the reads and
// writes of this thread work on a copy of the store in memory (read once),
// and Commit replaces the store once, so a kill leaves the settings as they
// were before the save or as they are after it.
class CRegistrySave {
public:
    CRegistrySave();
    // True when written (or nothing changed); false leaves the old store.
    bool Commit();

private:
    std::string path_;
    inifile::Batch batch_;
};
