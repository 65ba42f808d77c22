// INI files with the private-profile rules: section and key names compared
// without regard to ASCII case, names and values trimmed, the first section
// and the first key of a name win, a value enclosed in a matching pair of
// quotes is read without them. Lines the change does not touch are kept as
// they were, byte for byte; new lines end in CR LF. Either line ending is
// read. A change replaces the file atomically (CAtomicFile), so a kill never
// leaves half a file.
//
// A save of many keys is one batch: while a Batch of a file is open, every
// call of this thread on that file (the same path text) reads and changes
// a copy in memory, parsed once, and Commit writes the whole file with one
// replacement. A kill at any moment then leaves the file as it was before
// the save or as it is after it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace inifile {

class Batch {
public:
    // Reads the file (nothing when it is missing) and opens the batch. A
    // second batch of the same file on the same thread joins the first:
    // its Commit leaves the writing to the outer one.
    explicit Batch(const std::string& path);
    // Closes the batch; changes not committed are dropped.
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Empties the copy: the file is written anew from what the batch adds.
    void Clear();

    // Writes the file when the batch changed its text (keys removed and
    // written again with the values they had change nothing, and nothing
    // is written), and always where a group of replacements holds back an
    // earlier write of the file, which this one replaces. False when it
    // cannot be
    // written, or when the file was there but could not be read (writing
    // would lose what it holds); the old file then stays as it was.
    bool Commit();
    // The errno value of a failed Commit.
    int Error() const;

    struct State;

private:
    State* state_ = nullptr;
    std::unique_ptr<State> owned_;
};

// The value of a key; nothing when the file, the section or the key is
// missing.
std::optional<std::string> Read(const std::string& path, std::string_view section, std::string_view key);

// Sets a key, adding the section and the key when missing. Fails (false)
// when the file cannot be written, or when a name or the value holds a line
// break (or a section name a ']', a key an '='), which would change the
// file's structure.
bool Write(const std::string& path, std::string_view section, std::string_view key, std::string_view value);

// Removes a key from its section. True when the file is as asked afterwards
// (a missing file or key is no failure). A change of a file that is there
// but cannot be read fails.
bool DeleteKey(const std::string& path, std::string_view section, std::string_view key);

// Removes every section of the name with its keys.
bool DeleteSection(const std::string& path, std::string_view section);

// The names of the file's sections in file order, each name once (as first
// written); empty for a missing file.
std::vector<std::string> Sections(const std::string& path);

// The keys and values of a section in file order, each key once (the first
// wins, as for Read); empty when the file or the section is missing.
std::vector<std::pair<std::string, std::string>> Keys(const std::string& path, std::string_view section);

// Removes, in one replacement of the file, every section whose name the
// predicate accepts. The number of sections removed, or -1 when the file
// could not be written.
int DeleteSections(const std::string& path, const std::function<bool(std::string_view)>& match);

}  // namespace inifile
