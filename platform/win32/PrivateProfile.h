// The private-profile calls on INI files (see IniFile.h for the rules).
#pragma once

#include "IniFile.h"
#include "Win32Types.h"

// Copies the value of key (or the default when the section or key is
// missing) into buffer, cut to size - 1 bytes, and returns the bytes copied.
// A null section or key is not supported here and gives an empty result.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                              DWORD size, const char* file);

// The integer at the start of the value (decimal, or hexadecimal after
// "0x"; 0 when it does not start with a number); the default when the key
// is missing or its value is empty.
UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file);

// Sets a key. A null value deletes the key, a null key deletes the whole
// section. FALSE when the file cannot be written or the text would break
// the file's structure (a line break in a name or value).
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// The batch form of the calls: while one lives, the calls above on its
// file (the same path text) work on a copy in memory on this thread, and
// Commit replaces the file once (see IniFile.h). A save of many keys is
// written through one, so a kill leaves the old or the new file.
using CPrivateProfileBatch = inifile::Batch;
