#include "FileGate.h"

#include "FileCalls.h"
#include "FolderHold.h"
#include "FolderPath.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace file_gate {

namespace {

// A folder whose lock a change takes, and where it stands among the others.
struct Wanted {
    std::string folder;
    std::size_t depth = 0;  // the names of its absolute path
    folder_path::FolderKey key{};
};

std::string Shown(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path.empty() ? "." : path, ec);
    return ec ? path : full.lexically_normal().string();
}

std::size_t DepthOf(const std::string& folder)
{
    std::size_t depth = 0;
    for (const auto& part : std::filesystem::path(Shown(folder))) {
        depth += part.empty() ? 0 : 1;
    }
    return depth;
}

// The folders whose locks a change of path takes: the project folders it
// falls in; in no project, its folder and the folder above.
void Add(const std::string& path, std::vector<Wanted>* wanted)
{
    bool inProject = false;
    for (const std::string& project : folder_path::ProjectFoldersOf(path)) {
        Wanted w;
        // A name that is no folder (a file directly inside Search, a
        // project folder not made yet) is no project.
        if (folder_path::KeyOf(AT_FDCWD, project, &w.key) == 0) {
            w.folder = project;
            wanted->push_back(w);
            inProject = true;
        }
    }
    if (inProject) {
        return;
    }
    std::string folder(folder_path::FolderOf(path));
    if (folder.empty()) {
        folder = ".";
    }
    for (const std::string& f : {folder + "/..", folder}) {
        Wanted w;
        if (folder_path::KeyOf(AT_FDCWD, f, &w.key) == 0) {
            w.folder = f;
            wanted->push_back(w);
        }
    }
}

// The project folder a refusal names: the path's innermost one, else its
// folder.
std::string RefusingOf(const std::string& path)
{
    const std::vector<std::string> projects = folder_path::ProjectFoldersOf(path);
    if (!projects.empty()) {
        return projects.back();
    }
    const std::string folder(folder_path::FolderOf(path));
    return Shown(folder.empty() ? "." : folder);
}

}  // namespace

ChangeLock::ChangeLock(const std::string& path, int waitMs)
{
    Take({path}, waitMs, true);
}

ChangeLock::ChangeLock(const std::string& from, const std::string& to, int waitMs)
{
    Take({from, to}, waitMs, true);
}

ChangeLock::~ChangeLock() = default;

void ChangeLock::Take(const std::vector<std::string>& paths, int waitMs, bool finishJournals)
{
    // A program that shows the project only is refused before it asks for
    // any lock: what it shows may be older than the files.
    for (const std::string& path : paths) {
        if (CFolderHold::Refuses(path)) {
            error_ = EWOULDBLOCK;
            refusing_ = RefusingOf(path);
            return;
        }
    }
    std::vector<Wanted> wanted;
    for (const std::string& path : paths) {
        Add(path, &wanted);
    }
    for (Wanted& w : wanted) {
        w.depth = DepthOf(w.folder);
    }
    // The outer folder first; folders of one depth in one order for every
    // program. A folder reached twice is locked once.
    std::sort(wanted.begin(), wanted.end(),
              [](const Wanted& a, const Wanted& b) { return std::tie(a.depth, a.key) < std::tie(b.depth, b.key); });
    std::vector<folder_path::FolderKey> taken;
    for (const Wanted& w : wanted) {
        if (std::find(taken.begin(), taken.end(), w.key) != taken.end()) {
            continue;
        }
        auto lock = std::make_unique<CAtomicGroup::FolderLock>(w.folder, waitMs);
        if (!lock->Held()) {
            // A folder that cannot be opened holds nothing to keep out; the
            // change itself says whether it can be made.
            if (lock->Error() == EWOULDBLOCK) {
                error_ = EWOULDBLOCK;
                refusing_ = Shown(w.folder);
                held_.clear();
                return;
            }
            continue;
        }
        taken.push_back(w.key);
        held_.push_back(std::move(lock));
        if (finishJournals) {
            if (const int error = CAtomicGroup::FinishJournal(w.folder); error != 0) {
                error_ = error;
                refusing_ = Shown(w.folder);
                held_.clear();
                return;
            }
        }
    }
}

int MayChange(const std::string& path, std::string* folder, int waitMs)
{
    ChangeLock lock;
    lock.Take({path}, waitMs, false);
    if (folder) {
        *folder = lock.Refusing();
    }
    return lock.Error();
}

namespace {

// Removes everything inside the folder open as fd (closed here), never
// following a link; false with errno set at the first entry that stays.
bool RemoveContents(int fd)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    bool ok = true;
    int error = 0;
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            ok = false;
            error = errno;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            // A read-only folder lets its entries go once it is writable.
            if ((st.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR) &&
                ::fchmodat(fd, name.c_str(), (st.st_mode & 07777) | S_IWUSR | S_IXUSR, 0) != 0) {
                ok = false;
                error = errno;
                break;
            }
            const int sub = file_calls::OpenAt(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
            if (sub < 0 || !RemoveContents(sub) || file_calls::UnlinkAt(fd, name.c_str(), AT_REMOVEDIR) != 0) {
                ok = false;
                error = errno;
                break;
            }
        } else if (file_calls::UnlinkAt(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            ok = false;
            error = errno;
            break;
        }
    }
    ::closedir(dir);
    errno = error;
    return ok;
}

}  // namespace

bool RemoveFolder(const std::string& path)
{
    const ChangeLock lock(path);
    if (!lock.Allowed()) {
        errno = lock.Error();
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    const int fd = file_calls::Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || !RemoveContents(fd)) {
        return false;
    }
    // The folder itself, by its name in the folder above.
    std::string above(folder_path::FolderOf(path));
    const int parent = file_calls::Open(above.empty() ? "." : above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        return false;
    }
    const bool removed =
        file_calls::UnlinkAt(parent, std::string(folder_path::BaseOf(path)).c_str(), AT_REMOVEDIR) == 0;
    const int error = errno;
    ::close(parent);
    errno = error;
    return removed;
}

bool MoveNoReplace(const std::string& from, const std::string& to)
{
    const ChangeLock lock(from, to);
    if (!lock.Allowed()) {
        errno = lock.Error();
        return false;
    }
    if (file_calls::RenameNoReplace(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the no-replace rename: looked at, then moved
    // (the lock keeps the programs of this system out meanwhile).
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return file_calls::Rename(from.c_str(), to.c_str()) == 0;
}

bool MakeFolder(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return true;
    }
    const ChangeLock lock(path);
    if (!lock.Allowed()) {
        errno = lock.Error();
        return false;
    }
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        return false;
    }
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        errno = EEXIST;
        return false;
    }
    return true;
}

}  // namespace file_gate
