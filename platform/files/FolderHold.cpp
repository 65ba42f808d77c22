#include "FolderHold.h"

#include "FolderPath.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>

namespace {

using folder_path::FolderKey;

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

}  // namespace

CFolderHold::CFolderHold(const std::string& folder) : folder_(folder)
{
    if (const int error = folder_path::KeyOf(AT_FDCWD, folder_.empty() ? "." : folder_, &key_); error != 0) {
        error_ = error;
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
    // Path itself (a folder removed or renamed whole), then each folder
    // above it to the top, as the system reaches them.
    FolderKey key;
    if (folder_path::KeyOf(AT_FDCWD, path, &key) == 0 && IsShown(key.first, key.second)) {
        return true;
    }
    std::string folder(folder_path::FolderOf(path));
    if (folder.empty()) {
        folder = ".";
    }
    FolderKey previous{};
    for (int depth = 0; depth < 256; ++depth) {
        if (folder_path::KeyOf(AT_FDCWD, folder, &key) != 0 || (depth > 0 && key == previous)) {
            return false;
        }
        if (IsShown(key.first, key.second)) {
            return true;
        }
        previous = key;
        folder += "/..";
    }
    return false;
}
