#include "AtomicGroup.h"

#include "AtomicFile.h"
#include "FileCalls.h"
#include "FileGate.h"
#include "FolderHold.h"
#include "FolderPath.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace {

// The journal: this line, then each entry as NUL-terminated fields ("R",
// temporary file, target, target's stamp; or "D", target, target's stamp),
// then "E". Names are relative to the group's folder. A stamp says which
// file stood at the target when the journal was written: its device, inode,
// time of its last write (ns), then its size and a hash of its bytes ("?"
// for a file too large or unreadable); "-" for none. An entry is carried
// out only while that file, or a copy of it (a folder copied whole), stands
// at the target: a journal that waits never undoes a later change made
// through a folder it does not lock. Journals of the form before (no
// stamps) are carried out as they say.
constexpr char kJournalHead[] = "VRK-REPLACE-GROUP 3\n";
constexpr char kJournalHeadUnstamped[] = "VRK-REPLACE-GROUP 2\n";
constexpr char kNoFile[] = "-";

using folder_path::BaseOf;
using folder_path::FolderKey;
using folder_path::FolderOf;
using folder_path::Join;

// The open groups of this thread, in the order they were opened; the last
// takes the files it owns. A group leaves it when it ends, whatever the
// order the groups end in.
thread_local std::vector<CAtomicGroup*> t_open;

void Leave(CAtomicGroup* group)
{
    const auto it = std::find(t_open.begin(), t_open.end(), group);
    if (it != t_open.end()) {
        t_open.erase(it);
    }
}

std::function<void(int)>& StepHook()
{
    static std::function<void(int)> hook;
    return hook;
}

void Step(int n)
{
    if (StepHook()) {
        StepHook()(n);
    }
}

// The temporary files that open groups hold, in this process, by device
// and inode (whatever path they were reached by).
struct HeldFiles {
    std::mutex mutex;
    std::set<std::pair<dev_t, ino_t>> files;
};

HeldFiles& HeldTemps()
{
    static HeldFiles held;
    return held;
}

void HoldTemp(dev_t device, ino_t inode)
{
    HeldFiles& held = HeldTemps();
    std::lock_guard lock(held.mutex);
    held.files.emplace(device, inode);
}

void LetGoOfTemp(dev_t device, ino_t inode)
{
    HeldFiles& held = HeldTemps();
    std::lock_guard lock(held.mutex);
    held.files.erase({device, inode});
}

// The folders this process holds locked (flock, exclusive) for its groups,
// each on a description of its own, with the number of its holders.
struct FolderLocks {
    std::mutex mutex;
    std::map<FolderKey, std::pair<int, int>> held;  // fd, holders
    std::map<FolderKey, int> unlocked;              // held without a lock of the system: its error
    // The journal names known, with how a journal of the name is read.
    std::map<std::string, CAtomicGroup::FilesOf> journals;
    // The files of the groups met, by folder and journal name.
    std::map<std::pair<FolderKey, std::string>, CAtomicGroup::Files> met;
    // The folders whose groups are being committed in this process: their
    // journal is that commit's own.
    std::multiset<FolderKey> committing;
};

FolderLocks& Locks()
{
    static FolderLocks locks;
    return locks;
}

// A group's files met in the folder open as fd: its journal is known, and
// how it is read there.
void MeetGroup(int fd, const CAtomicGroup::Files& files)
{
    FolderKey key;
    FolderLocks& locks = Locks();
    std::lock_guard lock(locks.mutex);
    locks.journals.emplace(files.journal, nullptr);
    if (fd >= 0 && folder_path::KeyOf(fd, "", &key) == 0) {
        locks.met[{key, files.journal}] = files;
    }
}

// Takes the lock of the folder open as folder: at once when this process
// holds it already, else an exclusive flock of a description of its own,
// waiting up to waitMs for another process to let it go. 0 when taken,
// else the errno value (EWOULDBLOCK when another process holds it, or when
// this process shows it only: CFolderHold).
int TakeLock(int folder, int waitMs, FolderKey* key)
{
    if (const int error = folder_path::KeyOf(folder, "", key); error != 0) {
        return error;
    }
    if (CFolderHold::IsShown(key->first, key->second)) {
        return EWOULDBLOCK;
    }
    FolderLocks& locks = Locks();
    const auto start = std::chrono::steady_clock::now();
    while (true) {
        {
            std::lock_guard lock(locks.mutex);
            const auto it = locks.held.find(*key);
            if (it != locks.held.end()) {
                ++it->second.second;
                return 0;
            }
            const int fd = file_calls::OpenAt(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
            if (fd < 0) {
                return errno;
            }
            int taken = file_calls::Lock(fd, LOCK_EX | LOCK_NB);
            while (taken != 0 && errno == EINTR) {
                taken = file_calls::Lock(fd, LOCK_EX | LOCK_NB);
            }
            // A file system without locks keeps no other process out: the
            // folder is held within this process only, and that is known
            // (UnlockedError).
            if (taken == 0 || errno != EWOULDBLOCK) {
                if (taken != 0) {
                    locks.unlocked[*key] = errno;
                }
                locks.held[*key] = {fd, 1};
                return 0;
            }
            ::close(fd);
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= std::chrono::milliseconds(waitMs)) {
            return EWOULDBLOCK;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void DropLock(const FolderKey& key)
{
    FolderLocks& locks = Locks();
    std::lock_guard lock(locks.mutex);
    const auto it = locks.held.find(key);
    if (it != locks.held.end() && --it->second.second == 0) {
        ::close(it->second.first);
        locks.held.erase(it);
        locks.unlocked.erase(key);
    }
}

// The flock error of a folder this process holds without a lock of the
// system, else 0.
int UnlockedError(const FolderKey& key)
{
    FolderLocks& locks = Locks();
    std::lock_guard lock(locks.mutex);
    const auto it = locks.unlocked.find(key);
    return it == locks.unlocked.end() ? 0 : it->second;
}

// A name relative to a folder: components separated by single "/", none
// empty, "." or "..".
bool IsRelativeName(std::string_view name)
{
    if (name.empty() || name.size() > 4096) {
        return false;
    }
    while (true) {
        const std::size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        name.remove_prefix(slash + 1);
    }
}

int OpenFolder(const std::string& folder)
{
    return file_calls::Open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// The entries of one folder and their kinds (DT_*; DT_UNKNOWN where the
// file system does not say), read once.
using Listing = std::unordered_map<std::string, unsigned char, NameHash, std::equal_to<>>;

// The subfolders of the group's folder, opened a component at a time
// without following a link, and their listings.
class Folders {
public:
    explicit Folders(int root) : root_(root) {}
    ~Folders()
    {
        for (const auto& [name, fd] : fds_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    Folders(const Folders&) = delete;
    Folders& operator=(const Folders&) = delete;

    // The folder's descriptor, or -1 with errno set (ELOOP or ENOTDIR
    // where a link or other file stands at a component's name).
    int Open(std::string_view name)
    {
        if (name.empty()) {
            return root_;
        }
        if (!last_.empty() && name == last_) {
            errno = lastError_;
            return lastFd_;
        }
        const auto found = fds_.find(name);
        int fd = -1;
        int error = 0;
        if (found != fds_.end()) {
            fd = found->second;
            error = errors_.find(name)->second;
        } else {
            const int parent = Open(FolderOf(name));
            if (parent >= 0) {
                fd = file_calls::OpenAt(parent, std::string(BaseOf(name)).c_str(),
                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
            }
            error = fd < 0 ? errno : 0;
            fds_.emplace(std::string(name), fd);
            errors_.emplace(std::string(name), error);
        }
        last_ = std::string(name);
        lastFd_ = fd;
        lastError_ = error;
        errno = error;
        return fd;
    }

    // The listing of an open folder (read at the first call).
    Listing& ListingOf(std::string_view name, int fd)
    {
        if (lastListing_ && name == lastListingName_) {
            return *lastListing_;
        }
        const auto found = listings_.find(name);
        if (found != listings_.end()) {
            lastListingName_ = std::string(name);
            lastListing_ = &found->second;
            return found->second;
        }
        Listing& listing = listings_[std::string(name)];
        lastListingName_ = std::string(name);
        lastListing_ = &listing;
        const int listFd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr) {
            while (const dirent* entry = ::readdir(dir)) {
                listing.emplace(entry->d_name, entry->d_type);
            }
            ::closedir(dir);
        } else if (listFd >= 0) {
            ::close(listFd);
        }
        return listing;
    }

    // The kind of name in the folder fd: DT_* from the listing (a stat
    // where the listing does not say), 0 when it is not there.
    unsigned char Kind(std::string_view folder, int fd, std::string_view name)
    {
        Listing& listing = ListingOf(folder, fd);
        const auto found = listing.find(name);
        if (found == listing.end()) {
            return 0;
        }
        if (found->second == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, found->first.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                return 0;
            }
            found->second = S_ISREG(st.st_mode)   ? DT_REG
                            : S_ISDIR(st.st_mode) ? DT_DIR
                            : S_ISLNK(st.st_mode) ? DT_LNK
                                                  : DT_FIFO;
        }
        return found->second;
    }
    void Gone(std::string_view folder, std::string_view name)
    {
        const auto found = listings_.find(folder);
        if (found != listings_.end()) {
            const auto entry = found->second.find(name);
            if (entry != found->second.end()) {
                found->second.erase(entry);
            }
        }
    }
    void Came(std::string_view folder, std::string_view name, unsigned char kind)
    {
        const auto found = listings_.find(folder);
        if (found != listings_.end()) {
            found->second[std::string(name)] = kind;
        }
    }

    // Syncs the folder and every subfolder opened; false with errno set.
    bool SyncAll() const
    {
        if (file_calls::SyncFolder(root_) != 0) {
            return false;
        }
        for (const auto& [name, fd] : fds_) {
            if (fd >= 0 && file_calls::SyncFolder(fd) != 0) {
                return false;
            }
        }
        return true;
    }

private:
    int root_;
    std::map<std::string, int, std::less<>> fds_;
    std::map<std::string, int, std::less<>> errors_;
    std::map<std::string, Listing, std::less<>> listings_;
    std::string lastListingName_;
    Listing* lastListing_ = nullptr;
    std::string last_;
    int lastFd_ = -1;
    int lastError_ = 0;
};

struct Entry {
    bool rename = false;
    std::string_view temp;
    std::string_view target;
    std::string_view stamp;  // empty in a journal without stamps
};

// The part of a stamp that says which file it is, and the part that says
// what it holds.
struct Stamp {
    std::string which;
    std::string holds;
};

constexpr std::size_t kMaxHashedBytes = std::size_t(64) << 20;

// The size and a hash (64-bit FNV-1a) of the bytes of name in the folder
// fd; "?" where they cannot be read whole.
std::string HoldsOf(int fd, std::string_view name, off_t size)
{
    if (size < 0 || static_cast<std::size_t>(size) > kMaxHashedBytes) {
        return "?";
    }
    const int file = ::openat(fd, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) {
        return "?";
    }
    std::uint64_t hash = 14695981039346656037ULL;
    std::uint64_t total = 0;
    std::vector<unsigned char> buffer(std::size_t(1) << 16);
    for (;;) {
        const ssize_t got = ::read(file, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ::close(file);
            if (got < 0) {
                return "?";
            }
            break;
        }
        for (ssize_t i = 0; i < got; ++i) {
            hash = (hash ^ buffer[static_cast<std::size_t>(i)]) * 1099511628211ULL;
        }
        total += static_cast<std::uint64_t>(got);
    }
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%016llx", static_cast<unsigned long long>(total),
                  static_cast<unsigned long long>(hash));
    return text;
}

// The stamp of what stands at name in the folder fd (which.empty() for
// nothing there, or a folder that cannot be opened); holds: whether to
// read its bytes.
Stamp StampOf(int fd, std::string_view name, bool holds)
{
    struct stat st {};
    if (fd < 0 || ::fstatat(fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return {};
    }
    Stamp stamp;
    stamp.which = std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
                  std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
    if (holds) {
        stamp.holds = S_ISREG(st.st_mode) ? HoldsOf(fd, name, st.st_size) : "?";
    }
    return stamp;
}

std::string StampText(int fd, std::string_view name)
{
    const Stamp stamp = StampOf(fd, name, true);
    return stamp.which.empty() ? std::string(kNoFile) : stamp.which + '/' + stamp.holds;
}

// Whether what stands at name in the folder fd is the file a stamp names,
// or a copy of it: else a later change stands there.
bool StillStamped(int fd, std::string_view name, std::string_view recorded)
{
    const Stamp now = StampOf(fd, name, false);
    if (recorded == kNoFile || now.which.empty()) {
        return (recorded == kNoFile) == now.which.empty();
    }
    const std::size_t slash = recorded.find('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    if (recorded.substr(0, slash) == now.which) {
        return true;
    }
    const std::string_view holds = recorded.substr(slash + 1);
    // Bytes that could not be read then are taken as the journal says.
    return holds == "?" || StampOf(fd, name, true).holds == holds;
}

std::string Serialise(const std::vector<std::pair<std::string, std::string>>& renames,
                      const std::set<std::string>& removals, Folders& folders)
{
    std::string bytes = kJournalHead;
    auto field = [&bytes](std::string_view s) {
        bytes += s;
        bytes += '\0';
    };
    auto stamp = [&](std::string_view target) { field(StampText(folders.Open(FolderOf(target)), BaseOf(target))); };
    for (const auto& [temp, target] : renames) {
        field("R");
        field(temp);
        field(target);
        stamp(target);
    }
    for (const std::string& target : removals) {
        field("D");
        field(target);
        stamp(target);
    }
    field("E");
    return bytes;
}

// Calls each(entry) for the entries of a journal in order, until it says
// false; false when bytes are no whole journal.
template <typename Each>
bool ForEachEntry(std::string_view bytes, Each each)
{
    const std::string_view head = kJournalHead;
    const bool stamped = bytes.substr(0, head.size()) == head;
    if (!stamped && bytes.substr(0, head.size()) != std::string_view(kJournalHeadUnstamped)) {
        return false;
    }
    std::size_t at = head.size();
    auto field = [&bytes, &at](std::string_view* out) {
        const std::size_t end = bytes.find('\0', at);
        if (end == std::string_view::npos) {
            return false;
        }
        *out = bytes.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string_view kind;
    while (field(&kind)) {
        Entry e;
        if (kind == "E") {
            return at == bytes.size();
        }
        if (kind == "R") {
            e.rename = true;
            if (!field(&e.temp)) {
                return false;
            }
        } else if (kind != "D") {
            return false;
        }
        if (!field(&e.target) || (stamped && (!field(&e.stamp) || e.stamp.empty()))) {
            return false;
        }
        if (!each(e)) {
            return true;
        }
    }
    return false;
}

// Whether an entry is one a group of these files could have written: a
// temporary of one of its files renamed over one of its files in the same
// folder, or the removal of a file it may remove.
bool Allowed(const Entry& e, const CAtomicGroup::Files& files)
{
    if (!IsRelativeName(e.target)) {
        return false;
    }
    if (!e.rename) {
        return files.owns(e.target, true);
    }
    std::string of;
    return IsRelativeName(e.temp) && FolderOf(e.temp) == FolderOf(e.target) &&
           CAtomicFile::IsTemporaryName(BaseOf(e.temp), &of) && files.owns(Join(FolderOf(e.temp), of), false) &&
           files.owns(e.target, false);
}

enum class Check { kOk, kRefused, kError };

// A step that failed: the name and the errno value.
struct Failure {
    std::string name;
    int error = 0;
    void Set(std::string_view what, int err)
    {
        name = std::string(what);
        error = err ? err : EIO;
    }
};

// Whether an entry can be carried out: its folder reached without a link,
// its temporary a regular file (or gone, when a journal is resumed: renamed
// before), its target no folder. fresh: the group's own entries, whose
// temporaries must all be there.
Check CheckEntry(const Entry& e, Folders& folders, bool fresh, Failure* failure)
{
    const std::string_view folder = FolderOf(e.target);
    const int fd = folders.Open(folder);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT && !fresh) {
            return Check::kOk;  // nothing there to rename or remove
        }
        failure->Set(e.target, error);
        return error == ELOOP || error == ENOTDIR ? Check::kRefused : Check::kError;
    }
    if (e.rename) {
        const unsigned char kind = folders.Kind(folder, fd, BaseOf(e.temp));
        if (kind != 0 && kind != DT_REG) {
            failure->Set(e.temp, EINVAL);
            return Check::kRefused;
        }
        if (kind == 0 && fresh) {
            // Gone before the group's own journal names it.
            failure->Set(e.temp, ENOENT);
            return Check::kError;
        }
    }
    if (folders.Kind(folder, fd, BaseOf(e.target)) == DT_DIR) {
        failure->Set(e.target, EISDIR);
        return Check::kRefused;
    }
    return Check::kOk;
}

// Carries out a written journal's entries and removes it; false (the
// journal stays) when an entry cannot be carried out or a sync fails. A
// rename whose temporary file is gone was carried out before; a removal
// of what is not there has nothing to do.
template <typename Entries>
bool Carry(Entries forEach, Folders& folders, int root, const std::string& journal, Failure* failure)
{
    int step = 1;
    bool ok = true;
    forEach([&](const Entry& e) {
        Step(step++);
        const std::string_view folder = FolderOf(e.target);
        const int fd = folders.Open(folder);
        if (fd < 0) {
            return true;  // checked: the folder is gone, and so is what it held
        }
        const std::string_view target = BaseOf(e.target);
        // Another file at the target than the journal saw: a later change,
        // which stands; what the journal meant to put there is dropped.
        const bool later = !e.stamp.empty() && !StillStamped(fd, target, e.stamp);
        // Removes name from the folder (reported as what): false, the
        // failure set, where it cannot be removed.
        auto remove = [&](std::string_view name, std::string_view what) {
            if (file_calls::UnlinkAt(fd, std::string(name).c_str(), 0) != 0 && errno != ENOENT) {
                failure->Set(what, errno);
                ok = false;
                return false;
            }
            folders.Gone(folder, name);
            return true;
        };
        if (e.rename) {
            const std::string_view temp = BaseOf(e.temp);
            if (folders.Kind(folder, fd, temp) == 0) {
                return true;
            }
            if (later) {
                return remove(temp, e.temp);
            }
            if (file_calls::RenameAt(fd, std::string(temp).c_str(), fd, std::string(target).c_str()) != 0 &&
                errno != ENOENT) {
                failure->Set(e.target, errno);
                ok = false;
                return false;
            }
            folders.Gone(folder, temp);
            folders.Came(folder, target, DT_REG);
        } else if (!later && folders.Kind(folder, fd, target) != 0) {
            return remove(target, e.target);
        }
        return true;
    });
    if (!ok) {
        return false;
    }
    if (!folders.SyncAll()) {
        failure->Set("", errno);
        return false;
    }
    Step(step);
    if (file_calls::UnlinkAt(root, journal.c_str(), 0) != 0 && errno != ENOENT) {
        failure->Set(journal, errno);
        return false;
    }
    if (file_calls::SyncFolder(root) != 0) {
        failure->Set("", errno);
        return false;
    }
    return true;
}

// Writes the journal in one step: a temporary beside it, synced, renamed
// over it. False with errno set.
bool WriteJournal(int root, const std::string& journal, const std::string& bytes)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = "." + journal + ".tmp-";
        for (int i = 0; i < 6; ++i) {
            temp += kLetters[random() % (sizeof kLetters - 1)];
        }
        fd = file_calls::OpenAt(root, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    file_calls::Lock(fd, LOCK_EX);
    int error = 0;
    for (std::size_t at = 0; error == 0 && at < bytes.size();) {
        const ssize_t n = file_calls::Write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
        } else {
            at += static_cast<std::size_t>(n);
        }
    }
    if (error == 0 && file_calls::Sync(fd) != 0) {
        error = errno;
    }
    if (file_calls::Close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && file_calls::RenameAt(root, temp.c_str(), root, journal.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        file_calls::UnlinkAt(root, temp.c_str(), 0);
        errno = error;
        return false;
    }
    if (file_calls::SyncFolder(root) != 0) {
        // The journal is in place, not known to be on the disk: the commit
        // stops here, and the next open carries it out.
        return false;
    }
    return true;
}

// Moves what stands at the journal's name to the set-aside name, in place
// of what an earlier refusal left there; where that cannot be replaced (a
// folder that is not empty), to a name of its own beside it. *as: the name
// it took. False with errno set.
bool SetAside(int root, const std::string& journal, std::string* as)
{
    std::string aside = CAtomicGroup::SetAsideName(journal);
    bool moved = file_calls::RenameAt(root, journal.c_str(), root, aside.c_str()) == 0;
    if (!moved) {
        // A file where a folder is to go, or the reverse: the earlier one
        // goes (a folder only when it is empty).
        struct stat st {};
        moved = ::fstatat(root, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                file_calls::UnlinkAt(root, aside.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0 &&
                file_calls::RenameAt(root, journal.c_str(), root, aside.c_str()) == 0;
    }
    for (int n = 1; !moved && n <= 100 && errno != ENOENT && errno != EROFS; ++n) {
        // renameat2's RENAME_NOREPLACE would do; a name nothing stands at
        // is found by looking.
        const std::string numbered = CAtomicGroup::SetAsideName(journal) + "-" + std::to_string(n);
        struct stat st {};
        if (::fstatat(root, numbered.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            continue;
        }
        moved = file_calls::RenameAt(root, journal.c_str(), root, numbered.c_str()) == 0;
        if (moved) {
            aside = numbered;
        }
    }
    if (!moved) {
        return false;
    }
    *as = aside;
    return file_calls::SyncFolder(root) == 0;
}

// Reads the regular file name of root, at most limit bytes; false when it
// is longer or cannot be read (errno set).
bool ReadBounded(int root, const std::string& name, std::size_t limit, std::string* bytes)
{
    const int fd = ::openat(root, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= limit;
    if (ok) {
        bytes->reserve(static_cast<std::size_t>(st.st_size));
    }
    int error = ok ? 0 : EFBIG;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            error = ok ? 0 : errno;
            break;
        }
        bytes->append(buffer, static_cast<std::size_t>(n));
        ok = bytes->size() <= limit;
        error = ok ? 0 : EFBIG;
    }
    ::close(fd);
    errno = error;
    return ok;
}

using R = CAtomicGroup::Recovery;

R RecoverAt(int root, const std::string& folder, const CAtomicGroup::Files& files, CAtomicGroup::Outcome* out)
{
    const std::string& journal = files.journal;
    const std::string journalPath = Join(folder, journal);
    auto failed = [&](const std::string& what, int error) {
        out->failed = what.empty() ? folder : what;
        out->error = error ? error : EIO;
        return R::kFailed;
    };
    auto setAside = [&] {
        std::string as;
        if (!SetAside(root, journal, &as)) {
            return failed(journalPath, errno);
        }
        out->setAsideAs = Join(folder, as);
        return R::kSetAside;
    };
    struct stat st {};
    if (::fstatat(root, journal.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? R::kNone : failed(journalPath, errno);
    }
    out->device = st.st_dev;
    out->inode = st.st_ino;
    out->changed = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    // A folder, FIFO, device or link at the name is never opened.
    if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > CAtomicGroup::kMaxJournalBytes) {
        return setAside();
    }
    std::string bytes;
    if (!ReadBounded(root, journal, CAtomicGroup::kMaxJournalBytes, &bytes)) {
        return errno == EFBIG ? setAside() : failed(journalPath, errno);
    }
    // One reading of the entries: each is one a group could have written,
    // and can be carried out (past an entry that cannot, the rest are only
    // checked to be such entries: a journal naming anything else is set
    // aside all the same).
    Folders folders(root);
    Failure failure;
    bool allowed = true;
    Check check = Check::kOk;
    std::map<std::string_view, bool> may;  // by subfolder
    std::string_view busy;
    const bool whole = ForEachEntry(bytes, [&](const Entry& e) {
        allowed = Allowed(e, files);
        if (allowed && check == Check::kOk) {
            check = CheckEntry(e, folders, false, &failure);
        }
        if (allowed && busy.empty() && files.mayChange) {
            const std::string_view sub = FolderOf(e.target);
            const auto found = may.find(sub);
            const bool yes = found != may.end() ? found->second : may.emplace(sub, files.mayChange(sub)).first->second;
            if (!yes) {
                busy = sub;
            }
        }
        return allowed && check != Check::kRefused;
    });
    if (!whole || !allowed || check == Check::kRefused) {
        return setAside();
    }
    if (!busy.empty()) {
        return failed(Join(folder, std::string(busy)), EWOULDBLOCK);
    }
    if (check != Check::kOk) {
        return failed(Join(folder, failure.name), failure.error);
    }
    const auto entries = [&bytes](auto each) { ForEachEntry(bytes, each); };
    if (!Carry(entries, folders, root, journal, &failure)) {
        return failed(failure.name.empty() ? std::string() : Join(folder, failure.name), failure.error);
    }
    return R::kCarried;
}

// Removes the leftover temporaries of the group's files (and of the
// journal) from its folders: one reading of each folder.
void Sweep(int root, const CAtomicGroup::Files& files)
{
    Folders folders(root);
    for (const std::string& folder : files.folders) {
        const int fd = folders.Open(folder);
        if (fd < 0) {
            continue;
        }
        std::vector<std::string> candidates;
        std::string of;
        for (const auto& [name, kind] : folders.ListingOf(folder, fd)) {
            if (CAtomicFile::IsTemporaryName(name, &of) &&
                ((folder.empty() && of == files.journal) || files.owns(Join(folder, of), false))) {
                candidates.push_back(name);
            }
        }
        for (const std::string& name : candidates) {
            CAtomicFile::RemoveIfLeftover(fd, name.c_str());
        }
    }
}

}  // namespace

CAtomicGroup::CAtomicGroup(Files files) : files_(std::move(files))
{
    t_open.push_back(this);
    root_ = OpenFolder(files_.folder);
    MeetGroup(root_, files_);
    if (root_ < 0) {
        Fail(files_.folder, errno);
        return;
    }
    if (const int error = TakeLock(root_, kLockWaitMs, &lockKey_); error != 0) {
        inUse_ = error == EWOULDBLOCK;
        Fail(files_.folder, error);
        return;
    }
    locked_ = true;
}

CAtomicGroup::~CAtomicGroup()
{
    Leave(this);
    if (open_) {
        Release(true);
    }
    if (locked_) {
        DropLock(lockKey_);
    }
    if (root_ >= 0) {
        ::close(root_);
    }
}

void CAtomicGroup::Fail(const std::string& path, int error, int code)
{
    if (failed_.empty()) {
        failed_ = path.empty() ? "." : path;
        error_ = error;
        code_ = code;
    }
    // What it holds is never committed; it goes when the group ends
    // (unless a journal written already names it).
}

bool CAtomicGroup::TakeFailure(const std::string& path, int code)
{
    CAtomicGroup* group = For(path);
    if (!group) {
        return false;
    }
    group->Fail(path, 0, code);
    return true;
}

bool CAtomicGroup::Relative(const std::string& path, std::string* name) const
{
    const std::string normal = std::filesystem::path(path).lexically_normal().string();
    std::string folder = std::filesystem::path(files_.folder).lexically_normal().string();
    if (folder == ".") {
        folder.clear();
    }
    if (folder.empty()) {
        *name = normal;
    } else {
        if (folder.back() != '/') {
            folder += '/';
        }
        if (normal.compare(0, folder.size(), folder) != 0) {
            return false;
        }
        *name = normal.substr(folder.size());
    }
    return !name->empty() && name->front() != '/' && IsRelativeName(*name);
}

CAtomicGroup* CAtomicGroup::For(const std::string& path)
{
    CAtomicGroup* group = t_open.empty() ? nullptr : t_open.back();
    std::string name;
    if (!group || !group->open_ || !group->files_.owns || !group->Relative(path, &name) ||
        !group->files_.owns(name, false)) {
        return nullptr;
    }
    return group;
}

bool CAtomicGroup::Holds(dev_t device, ino_t inode)
{
    HeldFiles& held = HeldTemps();
    std::lock_guard lock(held.mutex);
    return held.files.count({device, inode}) != 0;
}

void CAtomicGroup::Drop(const std::string& name)
{
    const auto it = staged_.find(name);
    if (it != staged_.end()) {
        file_calls::Unlink(Join(files_.folder, it->second.temp).c_str());
        LetGoOfTemp(it->second.device, it->second.inode);
        staged_.erase(it);
    }
}

void CAtomicGroup::Release(bool removeTemps)
{
    for (const auto& [target, held] : staged_) {
        if (removeTemps) {
            file_calls::Unlink(Join(files_.folder, held.temp).c_str());
        }
        LetGoOfTemp(held.device, held.inode);
    }
    staged_.clear();
    removed_.clear();
}

void CAtomicGroup::Stage(const std::string& target, const std::string& temp)
{
    std::string name;
    std::string tempName;
    if (HasFailed() || !Relative(target, &name) || !Relative(temp, &tempName)) {
        // Nothing of a failed group is carried out.
        file_calls::Unlink(temp.c_str());
        return;
    }
    const auto it = staged_.find(name);
    if (it != staged_.end() && it->second.temp != tempName) {
        Drop(name);
    }
    Held held;
    held.temp = tempName;
    struct stat st {};
    if (::lstat(temp.c_str(), &st) == 0) {
        held.device = st.st_dev;
        held.inode = st.st_ino;
        HoldTemp(st.st_dev, st.st_ino);
    }
    staged_[name] = held;
    removed_.erase(name);
}

bool CAtomicGroup::Staged(const std::string& target) const
{
    std::string name;
    return Relative(target, &name) && staged_.count(name) != 0;
}

bool CAtomicGroup::RemoveFile(const std::string& path)
{
    if (CAtomicGroup* group = For(path)) {
        std::string name;
        group->Relative(path, &name);
        if (group->HasFailed() || !group->files_.owns(name, true)) {
            return false;
        }
        group->Drop(name);
        group->removed_.insert(name);
        return true;
    }
    const file_gate::ChangeLock change(path);
    if (!change.Allowed()) {
        errno = change.Error();
        return false;
    }
    return file_calls::Unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool CAtomicGroup::RenameFile(const std::string& from, const std::string& to)
{
    CAtomicGroup* group = For(from);
    CAtomicGroup* target = For(to);
    if (!group && !target) {
        const file_gate::ChangeLock change(from, to);
        if (!change.Allowed()) {
            errno = change.Error();
            return false;
        }
        return file_calls::Rename(from.c_str(), to.c_str()) == 0;
    }
    std::string name;
    std::string toName;
    if (group != target || group->HasFailed() || !group->Relative(from, &name) || !group->Relative(to, &toName) ||
        !group->files_.owns(name, true)) {
        return false;
    }
    const auto it = group->staged_.find(name);
    if (it == group->staged_.end()) {
        return false;
    }
    const Held held = it->second;
    group->staged_.erase(it);
    group->Drop(toName);
    group->staged_[toName] = held;
    group->removed_.erase(toName);
    group->removed_.insert(name);
    return true;
}

bool CAtomicGroup::Commit()
{
    if (!open_) {
        return false;
    }
    // Closed first: nothing more joins it.
    open_ = false;
    Leave(this);
    if (HasFailed()) {
        Release(true);
        return false;
    }
    // While it commits, its journal is its own to carry out: a change made
    // meanwhile on another thread of this process does not take it.
    struct Committing {
        FolderKey key;
        explicit Committing(const FolderKey& k) : key(k)
        {
            std::lock_guard lock(Locks().mutex);
            Locks().committing.insert(key);
        }
        ~Committing()
        {
            std::lock_guard lock(Locks().mutex);
            Locks().committing.erase(Locks().committing.find(key));
        }
    } committing(lockKey_);
    const std::string journalPath = Join(files_.folder, files_.journal);
    // What an earlier group left is finished before this one is written.
    Outcome earlier;
    const Recovery recovery = RecoverAt(root_, files_.folder, files_, &earlier);
    setAsideAs_ = earlier.setAsideAs;
    if (recovery == Recovery::kFailed) {
        Fail(earlier.failed, earlier.error);
        Release(true);
        return false;
    }
    std::vector<std::pair<std::string, std::string>> renames;
    for (const auto& [target, held] : staged_) {
        renames.emplace_back(held.temp, target);
    }
    if (renames.empty() && removed_.empty()) {
        Sweep(root_, files_);
        return true;
    }
    Folders folders(root_);
    const std::string bytes = Serialise(renames, removed_, folders);
    const auto entries = [&bytes](auto each) { ForEachEntry(bytes, each); };
    Failure failure;
    bool checked = true;
    std::set<std::string, std::less<>> changed;
    entries([&](const Entry& e) {
        checked = CheckEntry(e, folders, true, &failure) == Check::kOk;
        if (checked) {
            changed.emplace(FolderOf(e.target));
        }
        return checked;
    });
    // A folder that cannot be written (a read-only file system) stops the
    // group before anything changes.
    for (const std::string& folder : changed) {
        if (checked && ::faccessat(folders.Open(folder), ".", W_OK, AT_EACCESS) != 0) {
            checked = false;
            failure.Set(folder.empty() ? "." : folder, errno);
        }
    }
    // The temporary files' names are on disk before the journal names them.
    if (checked && !folders.SyncAll()) {
        checked = false;
        failure.Set(".", errno);
    }
    if (!checked) {
        Fail(failure.name == "." ? files_.folder : Join(files_.folder, failure.name), failure.error);
        Release(true);
        return false;
    }
    Step(0);
    if (bytes.size() > kMaxJournalBytes) {
        Fail(journalPath, EFBIG);
        Release(true);
        return false;
    }
    if (!WriteJournal(root_, files_.journal, bytes)) {
        const int error = errno;
        // Written but not known to be on the disk: the journal stays and is
        // carried out below; otherwise nothing changed.
        if (::faccessat(root_, files_.journal.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
            Fail(journalPath, error);
            Release(true);
            return false;
        }
    } else if (Carry(entries, folders, root_, files_.journal, &failure)) {
        Release(false);
        Sweep(root_, files_);
        return true;
    }
    // The journal stands: its temporaries are no longer the group's to
    // remove. It is carried out once more, as the next open would: a fault
    // that does not last is no failure of the group. Where the journal is
    // gone, only the folder's sync after its removal failed, and every file
    // was in place and synced before it went (a journal a crash brings back
    // is carried out again with nothing left to do).
    Release(false);
    Outcome again;
    switch (RecoverAt(root_, files_.folder, files_, &again)) {
    case Recovery::kCarried:
    case Recovery::kNone:
        Sweep(root_, files_);
        return true;
    case Recovery::kFailed:
        left_ = again;
        journalLeft_ = true;
        Fail(again.failed, again.error);
        return false;
    default:
        // Set aside (it was not this group's whole journal): what it named
        // is not done.
        setAsideAs_ = again.setAsideAs;
        Fail(journalPath, EIO);
        return false;
    }
}

CAtomicGroup::Recovery CAtomicGroup::Recover(const Files& files, Outcome* outcome)
{
    Outcome local;
    Outcome* out = outcome ? outcome : &local;
    const int root = OpenFolder(files.folder);
    MeetGroup(root, files);
    if (root < 0) {
        const int error = errno;
        // Nothing to do where nothing stands at the journal's name.
        struct stat st {};
        if (error == ENOENT || (::lstat(Join(files.folder, files.journal).c_str(), &st) != 0 && errno == ENOENT)) {
            return Recovery::kNone;
        }
        out->failed = files.folder.empty() ? "." : files.folder;
        out->error = error;
        out->device = st.st_dev;
        out->inode = st.st_ino;
        out->changed = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        return Recovery::kFailed;
    }
    struct CloseRoot {
        int fd;
        ~CloseRoot() { ::close(fd); }
    } closeRoot{root};
    FolderKey key;
    if (const int error = TakeLock(root, 0, &key); error != 0) {
        if (error == EWOULDBLOCK) {
            return Recovery::kBusy;
        }
        out->failed = files.folder.empty() ? "." : files.folder;
        out->error = error;
        return Recovery::kFailed;
    }
    const Recovery recovery = RecoverAt(root, files.folder, files, out);
    if (recovery == Recovery::kFailed && out->device == 0) {
        out->device = key.first;
        out->inode = key.second;
    }
    if (recovery != Recovery::kFailed) {
        Sweep(root, files);
    }
    DropLock(key);
    return recovery;
}

void CAtomicGroup::KnowJournal(const std::string& journal, FilesOf filesOf)
{
    FolderLocks& locks = Locks();
    std::lock_guard lock(locks.mutex);
    locks.journals[journal] = std::move(filesOf);
}

int CAtomicGroup::FinishJournal(const std::string& folder)
{
    std::map<std::string, FilesOf> journals;
    {
        FolderLocks& locks = Locks();
        std::lock_guard lock(locks.mutex);
        journals = locks.journals;
    }
    if (journals.empty()) {
        return 0;
    }
    // Only looked into here; what cannot be opened holds no journal that
    // this change could be undone by.
    const int root = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        return 0;
    }
    struct CloseRoot {
        int fd;
        ~CloseRoot() { ::close(fd); }
    } closeRoot{root};
    FolderKey key{};
    folder_path::KeyOf(root, "", &key);
    {
        FolderLocks& locks = Locks();
        std::lock_guard lock(locks.mutex);
        if (locks.committing.count(key) != 0) {
            return 0;
        }
    }
    for (const auto& [journal, filesOf] : journals) {
        struct stat st {};
        if (::fstatat(root, journal.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        // As the folder's own files tell it, else as a group of this
        // process met there.
        Files files;
        bool known = filesOf && filesOf(folder, &files);
        if (!known) {
            FolderLocks& locks = Locks();
            std::lock_guard lock(locks.mutex);
            const auto it = locks.met.find({key, journal});
            if (it != locks.met.end()) {
                files = it->second;
                known = true;
            }
        }
        if (!known || files.journal != journal || !files.owns) {
            return EBUSY;
        }
        files.folder = folder;
        Outcome out;
        if (RecoverAt(root, folder, files, &out) == Recovery::kFailed) {
            return out.error != 0 ? out.error : EIO;
        }
    }
    return 0;
}

CAtomicGroup::FolderLock::FolderLock(const std::string& folder, int waitMs)
{
    const int fd = OpenFolder(folder);
    if (fd < 0) {
        error_ = errno;
        return;
    }
    error_ = TakeLock(fd, waitMs, &key_);
    held_ = error_ == 0;
    ::close(fd);
}

int CAtomicGroup::FolderLock::Unlocked() const
{
    return held_ ? UnlockedError(key_) : 0;
}

CAtomicGroup::FolderLock::~FolderLock()
{
    if (held_) {
        DropLock(key_);
    }
}

void CAtomicGroup::SetStepHook(std::function<void(int)> hook)
{
    StepHook() = std::move(hook);
}
