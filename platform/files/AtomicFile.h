// Replacing a file in one step. The new contents go to a temporary file
// created exclusively beside the target (".<name>.tmp-XXXXXX"), which is
// synced and then renamed over the target; the folder is synced after the
// rename. A kill at any moment leaves the old or the new file, never a mix,
// and a failed or abandoned write leaves the old file as it was.
//
// No existing path is ever opened for writing: a symbolic link standing at
// the target's name is replaced by the new file, not written through (a
// link to the folder itself is followed as usual).
//
// While it is written the temporary file is locked; temporaries of the same
// target that no live writer holds (left by a killed process) are removed
// after the next successful replacement, unless another program holds the
// folder or a journal waits there that cannot be carried out (FileGate.h).
// The rename over the target goes through the gate (file_gate::ChangeLock):
// it is refused in a project another program holds or this one shows
// only, and a journal an earlier group left there is carried out first.
// Within a group of replacements carried out as one (CAtomicGroup), Commit
// hands the synced temporary file to the group instead of renaming it; the
// group removes the leftovers of its files. A failure of a file the group
// owns (the temporary cannot be made, written or synced) fails the group.
//
// Every system call that changes the disk goes through FileCalls.h.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class CAtomicFile {
public:
    // Creates the temporary file beside path; IsReady tells whether that
    // worked (Error gives the reason).
    explicit CAtomicFile(const char* path);
    // Removes the temporary file unless it was committed.
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    bool IsReady() const { return fd_ >= 0 || stream_; }
    const std::string& TempPath() const { return temp_; }
    const std::string& Path() const { return path_; }

    // Appends bytes to the temporary file; false when the system refuses.
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }

    // A stdio stream on the temporary file for code that writes through
    // one; it stays owned by this object (Commit closes it). After it is
    // taken, Write is refused.
    std::FILE* Stream();

    // Syncs the temporary file, gives it the old file's access rights (the
    // usual ones for a new file), renames it over the target and syncs the
    // folder. True on success; otherwise Error tells why, and the
    // temporary file is removed and the old file stays (or, when only the
    // closing or the folder's sync failed, the new file stands, not known
    // to be on disk). The temporary stays locked until it is renamed.
    bool Commit();

    // The errno value of the first failure, 0 when none.
    int Error() const { return error_; }

    // The whole replacement in one call: path's contents become bytes.
    static bool Replace(const char* path, std::string_view bytes, int* error = nullptr);

    // Removes the temporaries of path that no live writer holds.
    static void RemoveStaleTemporaries(const char* path);
    // Removes the temporary name of the folder open as folder when it is a
    // leftover: a regular file that no live writer holds locked and no
    // group (CAtomicGroup) holds.
    static void RemoveIfLeftover(int folder, const char* name);

    // Whether name (a folder entry) is a temporary file's name of this
    // class (".<target>.tmp-XXXXXX"); *target, when given, takes the
    // target's name.
    static bool IsTemporaryName(std::string_view name, std::string* target = nullptr);

private:
    bool Fail(int error);

    std::string path_;
    std::string temp_;
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    bool committed_ = false;
    int error_ = 0;
};
