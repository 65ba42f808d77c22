// Resources of the loaded libraries other than strings and dialogs: blocks
// of bytes found by type ("BITMAP" holds a packed DIB, "METAFILE" a
// placeable metafile) and numeric id. Like the string tables, every
// library registers its table when it is loaded and a look-up searches all
// of them, later registrations first.
#pragma once

#include "Win32Types.h"

#include <cstddef>

struct ResourceEntry {
    const char* type;
    UINT id;
    const unsigned char* data;
    std::size_t size;
};

void RegisterResources(const ResourceEntry* entries, std::size_t count);
void UnregisterResources(const ResourceEntry* entries);

// The bytes of a resource (type compared without regard to ASCII case);
// false when no loaded table has it.
bool FindResourceData(const char* type, UINT id, const unsigned char** data, std::size_t* size);

class CResourceRegistration {
public:
    CResourceRegistration(const ResourceEntry* entries, std::size_t count) : entries_(entries)
    {
        RegisterResources(entries, count);
    }
    ~CResourceRegistration() { UnregisterResources(entries_); }
    CResourceRegistration(const CResourceRegistration&) = delete;
    CResourceRegistration& operator=(const CResourceRegistration&) = delete;

private:
    const ResourceEntry* entries_;
};
