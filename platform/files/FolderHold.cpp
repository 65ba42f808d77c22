#include "FolderHold.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FolderKey = std::pair<dev_t, ino_t>;

// The folders this process shows only, with the number of their holds.
struct ShownFolders {
    std::mutex mutex;
    std::map<FolderKey, int> folders;
    std::atomic<int> count{0};
};

ShownFolders& Shown()
{
    static ShownFolders shown;
    return shown;
}

bool KeyOfPath(const std::string& path, FolderKey* key)
{
    struct stat st {};
    if (::stat(path.empty() ? "." : path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    *key = {st.st_dev, st.st_ino};
    return true;
}

// The folder of path and the folder above it, as paths.
std::pair<std::string, std::string> FoldersOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string parent = folder == "/" ? folder : folder + "/..";
    return {folder, parent};
}

}  // namespace

CFolderHold::CFolderHold(const std::string& folder) : folder_(folder)
{
    if (!KeyOfPath(folder_, &key_)) {
        error_ = errno ? errno : ENOTDIR;
        return;
    }
    lock_ = std::make_unique<CAtomicGroup::FolderLock>(folder_, 0);
    if (lock_->Held()) {
        error_ = lock_->Unlocked();
        state_ = error_ == 0 ? State::kHeld : State::kUnlocked;
        return;
    }
    error_ = lock_->Error();
    lock_.reset();
    if (error_ != EWOULDBLOCK) {
        return;
    }
    state_ = State::kShown;
    ShownFolders& shown = Shown();
    std::lock_guard lock(shown.mutex);
    ++shown.folders[key_];
    ++shown.count;
}

CFolderHold::~CFolderHold()
{
    if (state_ != State::kShown) {
        return;
    }
    ShownFolders& shown = Shown();
    std::lock_guard lock(shown.mutex);
    const auto it = shown.folders.find(key_);
    if (it != shown.folders.end() && --it->second == 0) {
        shown.folders.erase(it);
    }
    --shown.count;
}

bool CFolderHold::IsShown(dev_t device, ino_t inode)
{
    ShownFolders& shown = Shown();
    if (shown.count.load() == 0) {
        return false;
    }
    std::lock_guard lock(shown.mutex);
    return shown.folders.count({device, inode}) != 0;
}

bool CFolderHold::Refuses(const std::string& path)
{
    if (Shown().count.load() == 0) {
        return false;
    }
    const auto [folder, parent] = FoldersOf(path);
    for (const std::string* which : {&folder, &parent}) {
        FolderKey key;
        if (KeyOfPath(*which, &key) && IsShown(key.first, key.second)) {
            return true;
        }
    }
    return false;
}

int CFolderHold::MayChange(const std::string& folder)
{
    // The lock of a folder this process holds is had at once; one this
    // process shows only is refused by the lock as well.
    const CAtomicGroup::FolderLock lock(folder, 0);
    return lock.Held() ? 0 : lock.Error();
}

CFolderHold::Change::Change(const std::string& path)
{
    const auto [folder, parent] = FoldersOf(path);
    for (const std::string* which : {&folder, &parent}) {
        auto lock = std::make_unique<CAtomicGroup::FolderLock>(*which, CAtomicGroup::kLockWaitMs);
        if (lock->Held()) {
            held_.push_back(std::move(lock));
            continue;
        }
        // A folder that cannot be opened holds nothing to keep out; the
        // change itself says whether it can be made.
        if (lock->Error() == EWOULDBLOCK) {
            allowed_ = false;
            error_ = EWOULDBLOCK;
            held_.clear();
            return;
        }
    }
}

CFolderHold::Change::~Change() = default;
