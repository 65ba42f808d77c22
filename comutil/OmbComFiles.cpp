// File names, directory entries and files on POSIX calls.
#include "OmbCom.h"

#include "Cp932.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

// Splits and rebuilds DOS-style path names, lists folders by wildcard, and reads file facts and
// text lines through POSIX calls. The name functions share SplitPath, and most write through
// CopyPath, so caller buffers need 260 bytes, terminator included. Functions that take a file by
// name open it through OpenRegularFile, which refuses folders, pipes and devices.
// GetDirectoryEntries returns a memory block of fixed-size records; GetDirectoryEntry then draws
// names from it at random and keeps its progress in flags inside that same block. Text is read
// with ReadLine, and ParseFileLine cuts a line into fields.
constexpr std::size_t kMaxPath = 260;

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The parts of a path: drive ("X:"), folder (ending in its separator), base
// name and extension (from the name's last dot). Double-byte characters are
// stepped over whole, so a trail byte 0x5C is no separator.
struct PathParts {
    std::string drive;
    std::string dir;
    std::string name;
    std::string ext;
};

// Joining the four parts gives the path again. "C:\dir\a.tar.gz" splits into "C:", "\dir\",
// "a.tar" and ".gz"; a name such as ".profile" has an empty base name and is all extension. A null
// path gives empty parts.
PathParts SplitPath(const char* path)
{
    PathParts parts;
    if (!path) {
        return parts;
    }
    const char* p = path;
    // The lead-byte test keeps the first half of a double-byte character from being taken for a
    // drive letter.
    if (p[0] != '\0' && !cp932::IsLead(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        parts.drive.assign(p, 2);
        p += 2;
    }
    const char* nameStart = p;
    for (const char* q = p; *q;) {
        const int n = cp932::CharLength(q);
        if (n == 1 && IsSeparator(*q)) {
            nameStart = q + 1;
        }
        q += n;
    }
    parts.dir.assign(p, nameStart);
    const char* dot = nullptr;
    // The search starts after the last separator, so a dot in a folder name is not mistaken for an
    // extension.
    for (const char* q = nameStart; *q;) {
        const int n = cp932::CharLength(q);
        if (n == 1 && *q == '.') {
            dot = q;
        }
        q += n;
    }
    if (dot) {
        parts.name.assign(nameStart, dot);
        parts.ext.assign(dot);
    } else {
        parts.name.assign(nameStart);
    }
    return parts;
}

// Copies into a path buffer, cut at a character boundary to fit 260 bytes.
void CopyPath(const std::string& text, char* buffer)
{
    if (!buffer) {
        return;
    }
    std::size_t n = 0;
    while (n < text.size()) {
        const int length = cp932::CharLength(text.c_str() + n);
        // One byte stays reserved for the terminator, so at most 259 bytes are copied. A
        // double-byte character that would end at byte 260 is left out whole.
        if (n + static_cast<std::size_t>(length) > kMaxPath - 1) {
            break;
        }
        n += static_cast<std::size_t>(length);
    }
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length of the UTF-8 character at p (names on disk are UTF-8).
std::size_t Utf8Length(const char* p)
{
    std::size_t n = 1;
    while (p[n] != '\0' && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) {
        ++n;
    }
    return n;
}

// Wildcards as the directory search takes them: '*' any run, '?' one
// character; letters compared without regard to case.
bool Matches(const char* pattern, const char* name)
{
    if (*pattern == '\0') {
        return *name == '\0';
    }
    if (*pattern == '*') {
        // Tries the rest of the pattern at each possible end of the run, starting with an empty
        // run and going up to the terminator, so "a*" also matches "a".
        for (const char* n = name;; n += Utf8Length(n)) {
            if (Matches(pattern + 1, n)) {
                return true;
            }
            if (*n == '\0') {
                return false;
            }
        }
    }
    if (*name == '\0') {
        return false;
    }
    if (*pattern == '?') {
        return Matches(pattern + 1, name + Utf8Length(name));
    }
    // Other bytes than A to Z must be equal, so accented letters are compared with regard to case.
    return AsciiLower(*pattern) == AsciiLower(*name) && Matches(pattern + 1, name + 1);
}

// FILETIME counts 100-nanosecond ticks from 1601. Unix time 0 gives 11644473600 * 10000000 =
// 116444736000000000. A time before 1970 wraps as unsigned and the addition wraps it back: -1
// becomes 11644473599 seconds.
FILETIME ToFileTime(const struct timespec& t)
{
    constexpr std::uint64_t kEpochDifference = 11644473600ULL;  // 1601 to 1970 in seconds
    const std::uint64_t ticks = (static_cast<std::uint64_t>(t.tv_sec) + kEpochDifference) * 10000000ULL +
                                static_cast<std::uint64_t>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// A regular file opened with flags (in blocking mode), or -1. Opened
// without waiting, so that a FIFO at the name is refused, not waited on.
int OpenRegularFile(const char* path, int flags)
{
    if (!path || !*path) {
        return -1;
    }
    // O_NOCTTY keeps a terminal at this name from becoming the controlling terminal during the
    // moment it is open.
    const int fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    const int mode = ::fcntl(fd, F_GETFL);
    // The type is checked on the descriptor, not the name, so it holds for the very file that was
    // opened. Clearing O_NONBLOCK gives the caller ordinary blocking reads. The caller closes the
    // descriptor.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || mode < 0 || ::fcntl(fd, F_SETFL, mode & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Needs read permission, because the file is opened to be examined. info is written on success and
// left alone on failure.
bool ReadInformation(const char* path, BY_HANDLE_FILE_INFORMATION* info)
{
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    struct statx sx {};
    // The empty path with AT_EMPTY_PATH makes statx report on the open descriptor.
    const bool ok = ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
    ::close(fd);
    if (!ok) {
        return false;
    }
    const auto toSpec = [](const struct statx_timestamp& t) {
        return timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)};
    };
    BY_HANDLE_FILE_INFORMATION out{};
    // Read-only means that the owner's write bit is missing, whoever the current user is.
    out.dwFileAttributes = (sx.stx_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    out.ftLastWriteTime = ToFileTime(toSpec(sx.stx_mtime));
    out.ftLastAccessTime = ToFileTime(toSpec(sx.stx_atime));
    // Where the file system keeps no birth time, the last write stands in.
    out.ftCreationTime = (sx.stx_mask & STATX_BTIME) ? ToFileTime(toSpec(sx.stx_btime)) : out.ftLastWriteTime;
    out.dwVolumeSerialNumber = static_cast<DWORD>(::makedev(sx.stx_dev_major, sx.stx_dev_minor) & 0xFFFFFFFFu);
    out.nFileSizeHigh = static_cast<DWORD>(sx.stx_size >> 32);
    out.nFileSizeLow = static_cast<DWORD>(sx.stx_size & 0xFFFFFFFFu);
    out.nNumberOfLinks = sx.stx_nlink;
    out.nFileIndexHigh = static_cast<DWORD>(sx.stx_ino >> 32);
    out.nFileIndexLow = static_cast<DWORD>(sx.stx_ino & 0xFFFFFFFFu);
    *info = out;
    return true;
}

// Reads a line byte by byte into buffer (at most length bytes), dropping
// carriage returns, up to and including a line feed. The line feed, or the
// last byte when the buffer filled, becomes the terminating zero; a last
// line without a line feed is terminated after its last byte when there is
// room. The bytes stored, or -1 on a read error; nothing is written when
// nothing was read.
int ReadLine(int fd, char* buffer, int length, bool* droppedReturn)
{
    *droppedReturn = false;
    if (!buffer || length <= 0) {
        return 0;
    }
    int stored = 0;
    bool lineFeed = false;
    while (stored < length) {
        char c;
        // One byte at a time leaves the file position right behind the line feed, so the next
        // call, or another reader of the descriptor, continues there.
        const ssize_t r = ::read(fd, &c, 1);
        if (r < 0) {
            // A signal before any data arrived is no error, so the read is repeated.
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (r == 0) {
            break;
        }
        if (c == '\r') {
            *droppedReturn = true;
            continue;
        }
        buffer[stored++] = c;
        if (c == '\n') {
            lineFeed = true;
            break;
        }
    }
    if (stored > 0) {
        // "ab\r\n" stores a, b and the line feed; the terminator replaces the line feed, leaving
        // "ab" with a result of 3. An empty line therefore gives 1, distinct from 0 at the end of
        // the file.
        buffer[(lineFeed || stored == length) ? stored - 1 : stored] = '\0';
    }
    return stored;
}

}  // namespace

// Replaces the last extension in place, or removes it when extension is null or empty: "a.tar.gz"
// with "zip" becomes "a.tar.zip". The result can be longer than the old path, so the buffer must
// have room for 260 bytes.
OMBCOM_API int SetExtension(char* path, const char* extension)
{
    if (!path || !*path) {
        return 0;
    }
    const PathParts parts = SplitPath(path);
    std::string result = parts.drive + parts.dir + parts.name;
    if (extension && *extension) {
        if (*extension != '.') {
            result += '.';
        }
        result += extension;
    }
    // Too long a result is refused, not cut, and path keeps its old text.
    if (result.size() > kMaxPath - 1) {
        return 0;
    }
    std::memcpy(path, result.c_str(), result.size() + 1);
    return 1;
}

OMBCOM_API void GetBaseFileName(const char* path, char* buffer)
{
    CopyPath(SplitPath(path).name, buffer);
}

OMBCOM_API void GetFileName(const char* path, char* buffer)
{
    const PathParts parts = SplitPath(path);
    CopyPath(parts.name + parts.ext, buffer);
}

OMBCOM_API void GetExtension(const char* path, char* buffer)
{
    CopyPath(SplitPath(path).ext, buffer);
}

OMBCOM_API void GetPathName(const char* path, char* buffer)
{
    const PathParts parts = SplitPath(path);
    CopyPath(parts.drive + parts.dir, buffer);
}

// Writes the folder of a module, with its trailing separator: "/opt/x/lib.so" gives "/opt/x/". A
// null module means the running program; otherwise module must be a handle that dlinfo accepts.
OMBCOM_API int GetModulePathName(HINSTANCE module, char* buffer)
{
    if (!buffer) {
        return 0;
    }
    std::string path;
    if (!module) {
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) {
            return 0;
        }
        // readlink adds no terminator, so the length it returns sets the end.
        path.assign(self, static_cast<std::size_t>(n));
    } else {
        struct link_map* map = nullptr;
        if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name) {
            return 0;
        }
        path = map->l_name;
    }
    const std::size_t cut = path.find_last_of("\\/:");
    path = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    if (path.size() > kMaxPath - 1) {
        return 0;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 1;
}

// Returns a block that the caller must free, or null when nothing matches. Names come in the order
// readdir gives them, without sorting, and include subfolders, "." and ".." where the pattern
// fits.
OMBCOM_API HGLOBAL GetDirectoryEntries(const char* pattern, int* count)
{
    if (count) {
        *count = 0;
    }
    if (!pattern || !*pattern) {
        return nullptr;
    }
    const PathParts parts = SplitPath(pattern);
    std::string folder = parts.drive + parts.dir;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (folder.empty()) {
        folder = ".";
    }
    std::string name = parts.name + parts.ext;
    // By DOS habit "*.*" means every name, but Matches would demand a dot.
    if (name == "*.*") {
        name = "*";
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return nullptr;
    }
    std::vector<std::string> names;
    while (const struct dirent* e = ::readdir(dir)) {
        if (Matches(name.c_str(), e->d_name)) {
            names.emplace_back(e->d_name);
        }
    }
    ::closedir(dir);
    if (names.empty()) {
        return nullptr;
    }
    // GHND fills the block with zeros, so the flag behind each name starts as not handed out.
    HGLOBAL block = GlobalAlloc(GHND, names.size() * DIRECTORY_ENTRY_SIZE);
    auto* bytes = static_cast<char*>(GlobalLock(block));
    if (!bytes) {
        GlobalFree(block);
        return nullptr;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        CopyPath(names[i], bytes + i * DIRECTORY_ENTRY_SIZE);
    }
    GlobalUnlock(block);
    if (count) {
        *count = static_cast<int>(names.size());
    }
    return block;
}

// Draws a random name without repeating one until the whole list has been used, then starts a new
// round. buffer needs up to DIRECTORY_ENTRY_NAME bytes.
OMBCOM_API int GetDirectoryEntry(HGLOBAL block, int count, char* buffer)
{
    if (!block || count <= 0 || !buffer ||
        GlobalSize(block) < static_cast<std::size_t>(count) * DIRECTORY_ENTRY_SIZE) {
        return 0;
    }
    auto* bytes = static_cast<char*>(GlobalLock(block));
    const auto used = [bytes](int i) -> char& { return bytes[i * DIRECTORY_ENTRY_SIZE + DIRECTORY_ENTRY_NAME]; };
    bool all = true;
    for (int i = 0; i < count; ++i) {
        all = all && used(i) != 0;
    }
    // Resetting here guarantees at least one free entry, without which both searches below would
    // never end.
    if (all) {
        for (int i = 0; i < count; ++i) {
            used(i) = 0;
        }
    }
    const int n = std::rand() % count;
    int pick = 0;
    if (n == 0) {
        // The first entry not yet handed out.
        while (used(pick)) {
            ++pick;
        }
    } else {
        // Steps over free entries from index 1, wrapping round. With 4 entries, entry 1 used and n
        // = 2, it counts 2 and then 3 and picks 3. If n exceeds the number of free entries, it
        // passes some of them again.
        for (int steps = 0; steps < n;) {
            pick = (pick + 1) % count;
            if (!used(pick)) {
                ++steps;
            }
        }
    }
    const char* name = bytes + pick * DIRECTORY_ENTRY_SIZE;
    const std::size_t length = strnlen(name, DIRECTORY_ENTRY_NAME - 1);
    std::memcpy(buffer, name, length);
    buffer[length] = '\0';
    used(pick) = 1;
    GlobalUnlock(block);
    return 1;
}

// Joins the two texts without adding a separator, so folder must end in one: "dir" with "*.txt"
// would search the current folder for "dir*.txt".
OMBCOM_API HGLOBAL GetFileNames(const char* folder, const char* pattern, int* count)
{
    const std::string joined = std::string(folder ? folder : "") + (pattern ? pattern : "");
    return GetDirectoryEntries(joined.c_str(), count);
}

// True for a regular file that can be opened for reading; a folder or an unreadable file gives 0.
OMBCOM_API int IsFileExist(const char* path)
{
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) {
        return 0;
    }
    ::close(fd);
    return 1;
}

OMBCOM_API int DoesFileExist(const char* path)
{
    return IsFileExist(path);
}

// Opens for reading and writing, so a file without write permission gives 0. fsync works on the
// file, so data written through other descriptors is flushed too.
OMBCOM_API int FlushFile(const char* path)
{
    const int fd = OpenRegularFile(path, O_RDWR);
    if (fd < 0) {
        return 0;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok ? 1 : 0;
}

// Gives the low 32 bits of the size, and 0 both for an empty file and on failure.
// GetFileInformationByName supplies the high half and a separate success result.
OMBCOM_API DWORD GetFileSizeByName(const char* path)
{
    BY_HANDLE_FILE_INFORMATION info;
    return ReadInformation(path, &info) ? info.nFileSizeLow : 0;
}

OMBCOM_API int GetFileInformationByName(const char* path, BY_HANDLE_FILE_INFORMATION* information)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!information || !ReadInformation(path, &info)) {
        return 0;
    }
    *information = info;
    return 1;
}

OMBCOM_API int GetFileTimeByName(const char* path, FILETIME* time)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!time || !ReadInformation(path, &info)) {
        return 0;
    }
    *time = info.ftLastWriteTime;
    return 1;
}

// Negative when a was written earlier than b, positive when later. 0 means equal times, but also
// that one of the files could not be read.
OMBCOM_API int CompareFileTimeByName(const char* a, const char* b)
{
    FILETIME ta;
    FILETIME tb;
    if (!GetFileTimeByName(a, &ta) || !GetFileTimeByName(b, &tb)) {
        return 0;
    }
    return CompareFileTime(&ta, &tb);
}

OMBCOM_API int nFgets(char* buffer, int length, HFILE file)
{
    bool dropped = false;
    const int stored = ReadLine(file, buffer, length, &dropped);
    if (stored < 0) {
        return 0;
    }
    // Counts dropped carriage returns as one byte in total: "ab\r\n" gives 4 here, where
    // ReadFileLine gives 3.
    return stored + (dropped ? 1 : 0);
}

OMBCOM_API int ReadFileLine(HANDLE file, char* buffer, int length)
{
    bool dropped = false;
    const int stored = ReadLine(FdFromHandle(file), buffer, length, &dropped);
    // A read error gives 0, the same as the end of the file.
    return stored < 0 ? 0 : stored;
}

// Fills an array that must have room for 20 pointers, clearing it first so that unused places are
// null.
OMBCOM_API int ParseFileLine(char** fields, char* line)
{
    if (!fields) {
        return 0;
    }
    for (int i = 0; i < 20; ++i) {
        fields[i] = nullptr;
    }
    if (!line) {
        return 0;
    }
    char* token = ustrtok(line, 0);
    if (!token) {
        return 0;
    }
    fields[0] = token;
    for (int i = 1; i < 20; ++i) {
        token = ustrtok(nullptr, 1);
        if (!token) {
            break;
        }
        // An empty field, or one that begins with a space, is stored as null and parsing goes on,
        // so a null entry does not mark the end of the list. Field 0 is kept as it comes.
        fields[i] = (*token == '\0' || *token == ' ') ? nullptr : token;
    }
    return 1;
}
