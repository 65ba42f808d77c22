// The chain of string tables. Each deliverable registers its table (UTF-8
// texts by numeric id) when it is loaded; a look-up searches every loaded
// table, so a library can show a text whose id lies in another one.
#pragma once

#include "Win32Types.h"

#include <cstddef>
#include <string>
#include <vector>

struct StringTableEntry {
    UINT id;
    const char* text;
};

// Adds a table to the chain; later registrations are searched first. The
// entries must outlive the registration.
void RegisterStringTable(const StringTableEntry* entries, std::size_t count);
void UnregisterStringTable(const StringTableEntry* entries);

// An id that two registered entries give different texts: only the one
// registered later is ever shown (tables of several libraries share one
// chain, so an id taken twice shows one library the other's text).
struct StringIdCollision {
    UINT id;
    std::string shown;   // the text a look-up finds
    std::string hidden;  // the text of the other entry
};
// Every such id of the tables registered now, in the order of the chain.
// The same text under one id in two tables (a library that keeps a copy of
// another one's text) is no collision.
std::vector<StringIdCollision> FindStringIdCollisions();

// The text of an id, or null when no loaded table has it.
const char* FindString(UINT id);

// Copies the text into buffer (cut to size - 1 bytes, always terminated) and
// returns the bytes copied; 0 when the id is unknown.
int LoadString(UINT id, char* buffer, int size);

// Registers a table for the lifetime of the object; a library defines one at
// namespace scope so its table joins the chain when the library is loaded.
class CStringTableRegistration {
public:
    template <std::size_t N>
    explicit CStringTableRegistration(const StringTableEntry (&entries)[N]) : entries_(entries)
    {
        RegisterStringTable(entries, N);
    }
    ~CStringTableRegistration() { UnregisterStringTable(entries_); }
    CStringTableRegistration(const CStringTableRegistration&) = delete;
    CStringTableRegistration& operator=(const CStringTableRegistration&) = delete;

private:
    const StringTableEntry* entries_;
};
