// Reading and writing one value of a project file. Each call reads (save 0)
// or writes (save 1) one key through the private-profile calls; string
// values are read into a buffer of 1024 bytes, so longer values are cut.
// Reading never fails: a missing key gives the default, and a number that
// does not parse reads as 0.
#pragma once

#include "CRect.h"
#include "CString.h"
#include "CfPoint.h"
#include "CfSize.h"
#include "IniFile.h"

#include <string>

#include <vector>

// "%d"; read as the integer of the key.
void UpdateProfileInt(const char* file, const char* section, const char* key, int def, int& value, int save);
// Written with the given format; read with atof. A missing key gives the
// default passed through the same format.
void UpdateProfileDouble(const char* file, const char* section, const char* key, const char* format, double def,
                         double& value, int save);
void UpdateProfileString(const char* file, const char* section, const char* key, const char* def, CString& value,
                         int save);
// "yes"/"no"; "yes" or "true" in any case reads as set, anything else not.
void UpdateProfileBool(const char* file, const char* section, const char* key, int def, int& value, int save);
// "%d, %d" of cx, cy.
void UpdateProfileSize(const char* file, const char* section, const char* key, CSize def, CSize& value, int save);
// "%.2f, %.2f" of the double pair; read in single precision, the integer pair
// truncated toward zero.
void UpdateProfilePoint(const char* file, const char* section, const char* key, const CfPoint& def, CfPoint& value,
                        int save);
// "%d, %d, %d, %d" of left, top, right, bottom; a missing key gives 0, 0, 0, 0.
void UpdateProfileRect(const char* file, const char* section, const char* key, CRect& value, int save);
// Removes the whole section.
void DeleteProfileSection(const char* file, const char* section);

// The private-profile string read into the 1024-byte buffer.
CString GetProfileText(const char* file, const char* section, const char* key, const char* def);

// The pieces of a list value ("name, 2451234.5, 1.00, 2.00"): the text with
// a "," appended is cut at each ","; each piece is trimmed of blanks at
// both ends. An empty text gives one empty piece.
std::vector<CString> SplitProfileList(const CString& text);

// The most entries a list section ("Count", then one key per entry) of a
// project or result file is read with.
constexpr int kZelMaxListCount = 100000;

// The number of entries of a list section: its "Count", but no more than
// the highest entry number present (keys of entryPrefix followed by the
// 1-based number, as "Object%03d" writes them) and no more than
// kZelMaxListCount, so a damaged "Count" makes no entries out of nothing.
// Missing entries below the highest one still count (they read as
// defaults); a negative "Count" reads as none.
int ReadProfileListCount(const char* file, const char* section, const char* entryPrefix);

// The file a project or result save goes to, written once: every profile
// call of this thread on the file works in memory until Commit, which
// replaces the file in one step. A failed Commit tells the user, naming
// the file and the system's reason (or leaves that to the save group that
// holds the file, CAtomicGroup), and keeps the old file.
class CZelProfileSave {
public:
    explicit CZelProfileSave(const char* file);
    // The file is written anew: nothing of the old one is kept.
    void Clear() { batch_.Clear(); }
    // 1 when written (or nothing changed), else 0 after the message.
    int Commit();

private:
    std::string file_;
    inifile::Batch batch_;
};
