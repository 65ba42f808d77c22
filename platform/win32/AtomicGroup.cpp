#include "AtomicGroup.h"

#include "AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The journal: this line, then each entry as NUL-terminated fields ("R",
// temporary file, target; or "D", target), then "E". Names are relative to
// the group's folder.
constexpr char kJournalHead[] = "VRK-REPLACE-GROUP 2\n";

thread_local CAtomicGroup* t_top = nullptr;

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

std::string FolderOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

std::string BaseOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

// A name relative to a folder: components separated by single "/", none
// empty, "." or "..".
bool IsRelativeName(const std::string& name)
{
    if (name.empty() || name.size() > 4096) {
        return false;
    }
    std::size_t at = 0;
    while (true) {
        const std::size_t slash = name.find('/', at);
        const std::string part = name.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        at = slash + 1;
    }
}

int OpenFolder(const std::string& folder)
{
    return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The subfolders of the group's folder, opened a component at a time
// without following a link.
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
    int Open(const std::string& name)
    {
        if (name.empty()) {
            return root_;
        }
        const auto found = fds_.find(name);
        if (found != fds_.end()) {
            errno = errors_[name];
            return found->second;
        }
        const int parent = Open(FolderOf(name));
        int fd = -1;
        if (parent >= 0) {
            fd = ::openat(parent, BaseOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        errors_[name] = fd < 0 ? errno : 0;
        fds_[name] = fd;
        errno = errors_[name];
        return fd;
    }
    void SyncAll() const
    {
        ::fsync(root_);
        for (const auto& [name, fd] : fds_) {
            if (fd >= 0) {
                ::fsync(fd);
            }
        }
    }

private:
    int root_;
    std::map<std::string, int> fds_;
    std::map<std::string, int> errors_;
};

struct Entry {
    bool rename = false;
    std::string temp;
    std::string target;
};

std::string Serialise(const std::vector<Entry>& entries)
{
    std::string bytes = kJournalHead;
    auto field = [&bytes](const std::string& s) {
        bytes += s;
        bytes += '\0';
    };
    for (const Entry& e : entries) {
        if (e.rename) {
            field("R");
            field(e.temp);
        } else {
            field("D");
        }
        field(e.target);
    }
    field("E");
    return bytes;
}

// False when bytes are no whole journal.
bool Parse(const std::string& bytes, std::vector<Entry>* entries)
{
    const std::string head = kJournalHead;
    if (bytes.compare(0, head.size(), head) != 0) {
        return false;
    }
    std::size_t at = head.size();
    auto field = [&bytes, &at](std::string* out) {
        const std::size_t end = bytes.find('\0', at);
        if (end == std::string::npos) {
            return false;
        }
        *out = bytes.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string kind;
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
        if (!field(&e.target)) {
            return false;
        }
        entries->push_back(std::move(e));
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

// Whether the entries can be carried out: each folder reached without a
// link, each temporary a regular file (or gone, when a journal is resumed:
// renamed before), no target a folder. *what: the name that stops them.
Check CheckEntries(const std::vector<Entry>& entries, Folders& folders, bool fresh, std::string* what)
{
    for (const Entry& e : entries) {
        *what = e.target;
        const int fd = folders.Open(FolderOf(e.target));
        if (fd < 0) {
            if (errno == ENOENT && !fresh) {
                continue;  // nothing there to rename or remove
            }
            return errno == ELOOP || errno == ENOTDIR ? Check::kRefused : Check::kError;
        }
        struct stat st {};
        if (e.rename) {
            if (::fstatat(fd, BaseOf(e.temp).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (!S_ISREG(st.st_mode)) {
                    *what = e.temp;
                    return Check::kRefused;
                }
            } else if (errno != ENOENT || fresh) {
                // Gone before the group's own journal names it: swept by
                // someone else.
                *what = e.temp;
                return Check::kError;
            }
        }
        if (::fstatat(fd, BaseOf(e.target).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            return Check::kRefused;
        }
    }
    return Check::kOk;
}

// Carries out a written journal's entries and removes it; false (the
// journal stays) when an entry cannot be carried out. A rename whose
// temporary file is gone was carried out before.
bool Carry(const std::vector<Entry>& entries, Folders& folders, int root, const std::string& journal,
           std::string* failed)
{
    int step = 1;
    for (const Entry& e : entries) {
        Step(step++);
        const int fd = folders.Open(FolderOf(e.target));
        if (fd < 0) {
            continue;  // checked: the folder is gone, and so is what it held
        }
        const std::string target = BaseOf(e.target);
        if (e.rename) {
            if (::renameat(fd, BaseOf(e.temp).c_str(), fd, target.c_str()) != 0 && errno != ENOENT) {
                *failed = e.target;
                return false;
            }
        } else if (::unlinkat(fd, target.c_str(), 0) != 0 && errno != ENOENT) {
            *failed = e.target;
            return false;
        }
    }
    folders.SyncAll();
    Step(step);
    if (::unlinkat(root, journal.c_str(), 0) != 0 && errno != ENOENT) {
        *failed = journal;
        return false;
    }
    ::fsync(root);
    return true;
}

// Writes the journal in one step: a temporary beside it, synced, renamed
// over it.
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
        fd = ::openat(root, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    ::flock(fd, LOCK_EX);
    bool ok = true;
    for (std::size_t at = 0; ok && at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        at += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::renameat(root, temp.c_str(), root, journal.c_str()) != 0) {
        ::unlinkat(root, temp.c_str(), 0);
        return false;
    }
    ::fsync(root);
    return true;
}

// Moves what stands at the journal's name to the set-aside name, in place
// of what an earlier refusal left there.
bool SetAside(int root, const std::string& journal)
{
    const std::string aside = CAtomicGroup::SetAsideName(journal);
    if (::renameat(root, journal.c_str(), root, aside.c_str()) != 0) {
        // A file where a folder is to go, or the reverse: the earlier one
        // goes (a folder only when it is empty).
        struct stat st {};
        if (::fstatat(root, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::unlinkat(root, aside.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 ||
            ::renameat(root, journal.c_str(), root, aside.c_str()) != 0) {
            return false;
        }
    }
    ::fsync(root);
    return true;
}

// Reads the regular file name of root, at most limit bytes; false when it
// is longer or cannot be read.
bool ReadBounded(int root, const std::string& name, std::size_t limit, std::string* bytes)
{
    const int fd = ::openat(root, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= limit;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes->append(buffer, static_cast<std::size_t>(n));
        ok = bytes->size() <= limit;
    }
    ::close(fd);
    return ok;
}

CAtomicGroup::Recovery RecoverAt(int root, const CAtomicGroup::Files& files)
{
    using R = CAtomicGroup::Recovery;
    const std::string& journal = files.journal;
    auto setAside = [&] { return SetAside(root, journal) ? R::kSetAside : R::kFailed; };
    struct stat st {};
    if (::fstatat(root, journal.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? R::kNone : R::kFailed;
    }
    // A folder, FIFO, device or link at the name is never opened.
    if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > CAtomicGroup::kMaxJournalBytes) {
        return setAside();
    }
    std::string bytes;
    if (!ReadBounded(root, journal, CAtomicGroup::kMaxJournalBytes, &bytes)) {
        return bytes.size() > CAtomicGroup::kMaxJournalBytes ? setAside() : R::kFailed;
    }
    std::vector<Entry> entries;
    if (!Parse(bytes, &entries)) {
        return setAside();
    }
    for (const Entry& e : entries) {
        if (!Allowed(e, files)) {
            return setAside();
        }
    }
    Folders folders(root);
    std::string what;
    const Check check = CheckEntries(entries, folders, false, &what);
    if (check != Check::kOk) {
        return check == Check::kRefused ? setAside() : R::kFailed;
    }
    std::string failed;
    return Carry(entries, folders, root, journal, &failed) ? R::kCarried : R::kFailed;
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
        const int listFd = ::dup(fd);
        DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!dir) {
            if (listFd >= 0) {
                ::close(listFd);
            }
            continue;
        }
        std::vector<std::string> candidates;
        std::string of;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (CAtomicFile::IsTemporaryName(name, &of) &&
                ((folder.empty() && of == files.journal) || files.owns(Join(folder, of), false))) {
                candidates.push_back(name);
            }
        }
        ::closedir(dir);
        for (const std::string& name : candidates) {
            CAtomicFile::RemoveIfLeftover(fd, name.c_str());
        }
    }
}

}  // namespace

CAtomicGroup::CAtomicGroup(Files files) : files_(std::move(files)), outer_(t_top)
{
    t_top = this;
}

CAtomicGroup::~CAtomicGroup()
{
    if (t_top == this) {
        t_top = outer_;
    }
    if (open_) {
        Release(true);
    }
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
    CAtomicGroup* group = t_top;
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
        ::unlink(Join(files_.folder, it->second.temp).c_str());
        LetGoOfTemp(it->second.device, it->second.inode);
        staged_.erase(it);
    }
}

void CAtomicGroup::Release(bool removeTemps)
{
    for (const auto& [target, held] : staged_) {
        if (removeTemps) {
            ::unlink(Join(files_.folder, held.temp).c_str());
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
    if (!Relative(target, &name) || !Relative(temp, &tempName)) {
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
        if (!group->files_.owns(name, true)) {
            return false;
        }
        group->Drop(name);
        group->removed_.insert(name);
        return true;
    }
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool CAtomicGroup::RenameFile(const std::string& from, const std::string& to)
{
    CAtomicGroup* group = For(from);
    CAtomicGroup* target = For(to);
    if (!group && !target) {
        return std::rename(from.c_str(), to.c_str()) == 0;
    }
    std::string name;
    std::string toName;
    if (group != target || !group->Relative(from, &name) || !group->Relative(to, &toName) ||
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
    if (t_top == this) {
        t_top = outer_;
    }
    const std::string journalPath = Join(files_.folder, files_.journal);
    const int root = OpenFolder(files_.folder);
    if (root < 0) {
        failed_ = files_.folder;
        Release(true);
        return false;
    }
    struct CloseRoot {
        int fd;
        ~CloseRoot() { ::close(fd); }
    } closeRoot{root};
    // What an earlier group left is finished before this one is written.
    const Recovery earlier = RecoverAt(root, files_);
    setAside_ = earlier == Recovery::kSetAside;
    if (earlier == Recovery::kFailed) {
        failed_ = journalPath;
        Release(true);
        return false;
    }
    std::vector<Entry> entries;
    for (const auto& [target, held] : staged_) {
        entries.push_back(Entry{true, held.temp, target});
    }
    for (const std::string& target : removed_) {
        entries.push_back(Entry{false, std::string(), target});
    }
    if (entries.empty()) {
        Sweep(root, files_);
        return true;
    }
    Folders folders(root);
    std::string what;
    if (CheckEntries(entries, folders, true, &what) != Check::kOk) {
        failed_ = Join(files_.folder, what);
        Release(true);
        return false;
    }
    // The temporary files' names are on disk before the journal names them.
    folders.SyncAll();
    Step(0);
    const std::string bytes = Serialise(entries);
    if (bytes.size() > kMaxJournalBytes || !WriteJournal(root, files_.journal, bytes)) {
        failed_ = journalPath;
        Release(true);
        return false;
    }
    std::string failed;
    const bool ok = Carry(entries, folders, root, files_.journal, &failed);
    if (!ok) {
        failed_ = failed == files_.journal ? journalPath : Join(files_.folder, failed);
    }
    // Carried out, or left for Recover with the journal.
    Release(false);
    if (ok) {
        Sweep(root, files_);
    }
    return ok;
}

CAtomicGroup::Recovery CAtomicGroup::Recover(const Files& files)
{
    const int root = OpenFolder(files.folder);
    if (root < 0) {
        return Recovery::kNone;
    }
    const Recovery recovery = RecoverAt(root, files);
    if (recovery != Recovery::kFailed) {
        Sweep(root, files);
    }
    ::close(root);
    return recovery;
}

void CAtomicGroup::SetStepHook(std::function<void(int)> hook)
{
    StepHook() = std::move(hook);
}
