// Replacing a file safely: the new contents go to a temporary file in the
// same folder, which takes the place of the old file by a rename only when
// everything was written. A failed or abandoned write leaves the old file
// as it was.
#pragma once

#include <string>

class CAtomicFile {
public:
    // Reserves a fresh temporary name beside path. With keepOpen the file
    // stays created and open (Descriptor()); without it only the name is
    // reserved, for a library that creates the file itself.
    CAtomicFile(const char* path, bool keepOpen);
    // Removes the temporary file unless it was committed.
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    bool IsReady() const { return !temp_.empty(); }
    const std::string& TempPath() const { return temp_; }
    int Descriptor() const { return fd_; }

    // Flushes the temporary file to disk, gives it the old file's access
    // rights (or the usual ones for a new file) and renames it over path.
    // Returns a FileioResult code.
    int Commit();

private:
    std::string path_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};
