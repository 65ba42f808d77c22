// The orbital elements of the known comets or minor planets that the chart
// engine shows: an element file of 417-byte text records (415 characters
// and CR LF; LF alone is read too), as the chart program and the updater
// write them, read into element sets of the astronomy library's layout.
//
// A record that begins with 'C' or 'M' starts an object; records that begin
// with '+' that follow it are further element sets of the same object for
// other dates; 'N' (a blank record) and anything else are skipped. The
// element sets live in one block that is never moved or changed while the
// file is loaded, so their addresses can be handed out and checked.
#pragma once

#include "AstroTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One element set: the astronomy library's 248-byte orbit record, which the
// chart program reads by byte offset.
using tagOmbOrbit = tagORBIT;

class COmbElementFile {
public:
    struct Object {
        size_t first = 0;  // index of its first element set
        size_t count = 0;  // its element sets
    };

    static constexpr int kRecordLength = 417;
    static constexpr long long kMaxFileSize = 256LL * 1024 * 1024;

    // Reads a file; false (nothing kept) when it cannot be read, is not a
    // regular file or is too large.
    bool Load(const std::string& path);
    void Parse(const std::string& text);
    // One record's text into an element set (columns past the end of a short
    // line count as blanks).
    static void ParseRecord(const std::string& record, tagOmbOrbit& out);

    size_t ObjectCount() const { return objects_.size(); }
    const Object& GetObject(size_t i) const { return objects_[i]; }
    const tagOmbOrbit& Set(size_t i) const { return sets_[i]; }

    // The element set of object i valid at jd (the first whose validity
    // covers it), else the object's first set.
    const tagOmbOrbit* SetAt(size_t object, double jd) const;
    // The identifier and name of object i, blanks cut at both ends.
    std::string Identifier(size_t object) const;
    std::string Name(size_t object) const;

    // The set at this address when it is one of this file's sets, else null.
    const tagOmbOrbit* Confirm(std::uintptr_t address) const;

private:
    std::vector<tagOmbOrbit> sets_;
    std::vector<Object> objects_;
};
