#include "AtomicGroup.h"

#include "AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The journal: this line, then each entry as NUL-terminated fields ("R",
// temporary file, target; or "D", target), then "E".
constexpr char kJournalHead[] = "VRK-REPLACE-GROUP 1\n";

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

// The temporary files that open groups hold, in this process.
struct Held {
    std::mutex mutex;
    std::set<std::string> temps;
};

Held& HeldTemps()
{
    static Held held;
    return held;
}

std::string Normal(const std::string& path)
{
    return std::filesystem::path(path).lexically_normal().string();
}

void Hold(const std::string& temp, bool hold)
{
    Held& held = HeldTemps();
    std::lock_guard lock(held.mutex);
    if (hold) {
        held.temps.insert(Normal(temp));
    } else {
        held.temps.erase(Normal(temp));
    }
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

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
        if (!field(&e.target) || e.target.empty()) {
            return false;
        }
        entries->push_back(std::move(e));
    }
    return false;
}

// Carries out a written journal's entries and removes it; false (the
// journal stays) when an entry cannot be carried out. A rename whose
// temporary file is gone was carried out before.
bool Carry(const std::vector<Entry>& entries, const std::string& journal, std::string* failed)
{
    std::set<std::string> folders;
    int step = 1;
    for (const Entry& e : entries) {
        Step(step++);
        if (e.rename) {
            if (Exists(e.temp) && std::rename(e.temp.c_str(), e.target.c_str()) != 0) {
                *failed = e.target;
                return false;
            }
        } else if (::unlink(e.target.c_str()) != 0 && errno != ENOENT) {
            *failed = e.target;
            return false;
        }
        folders.insert(FolderOf(e.target));
    }
    for (const std::string& folder : folders) {
        SyncFolder(folder);
    }
    Step(step);
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT) {
        *failed = journal;
        return false;
    }
    SyncFolder(FolderOf(journal));
    // Leftovers of groups a kill ended before their journal was written.
    for (const Entry& e : entries) {
        if (e.rename) {
            CAtomicFile::RemoveStaleTemporaries(e.target.c_str());
        }
    }
    return true;
}

}  // namespace

CAtomicGroup::CAtomicGroup(std::string journal, std::function<bool(const std::string&)> owns)
    : journal_(std::move(journal)), owns_(std::move(owns)), outer_(t_top)
{
    t_top = this;
}

CAtomicGroup::~CAtomicGroup()
{
    if (t_top == this) {
        t_top = outer_;
    }
    if (open_) {
        for (const auto& [target, temp] : staged_) {
            ::unlink(temp.c_str());
            Hold(temp, false);
        }
    }
}

std::string CAtomicGroup::Key(const std::string& path)
{
    return Normal(path);
}

CAtomicGroup* CAtomicGroup::For(const std::string& path)
{
    CAtomicGroup* group = t_top;
    if (!group || !group->open_ || !group->owns_ || !group->owns_(Key(path))) {
        return nullptr;
    }
    return group;
}

bool CAtomicGroup::Holds(const std::string& temp)
{
    Held& held = HeldTemps();
    std::lock_guard lock(held.mutex);
    return held.temps.count(Normal(temp)) != 0;
}

void CAtomicGroup::Drop(const std::string& key)
{
    const auto it = staged_.find(key);
    if (it != staged_.end()) {
        ::unlink(it->second.c_str());
        Hold(it->second, false);
        staged_.erase(it);
    }
}

void CAtomicGroup::Stage(const std::string& target, const std::string& temp)
{
    const std::string key = Key(target);
    const auto it = staged_.find(key);
    if (it != staged_.end() && it->second != temp) {
        Drop(key);
    }
    staged_[key] = temp;
    Hold(temp, true);
    removed_.erase(key);
}

bool CAtomicGroup::Staged(const std::string& target) const
{
    return staged_.count(Key(target)) != 0;
}

bool CAtomicGroup::RemoveFile(const std::string& path)
{
    if (CAtomicGroup* group = For(path)) {
        const std::string key = Key(path);
        group->Drop(key);
        group->removed_.insert(key);
        return true;
    }
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool CAtomicGroup::RenameFile(const std::string& from, const std::string& to)
{
    CAtomicGroup* group = For(from);
    if (group && For(to) == group) {
        const auto it = group->staged_.find(Key(from));
        if (it == group->staged_.end()) {
            return false;
        }
        const std::string temp = it->second;
        group->staged_.erase(it);
        group->Stage(to, temp);
        group->removed_.insert(Key(from));
        return true;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool CAtomicGroup::Commit()
{
    if (!open_) {
        return false;
    }
    // Closed first: the journal is an ordinary replacement.
    open_ = false;
    if (t_top == this) {
        t_top = outer_;
    }
    std::vector<Entry> entries;
    std::set<std::string> folders;
    for (const auto& [target, temp] : staged_) {
        entries.push_back(Entry{true, temp, target});
        folders.insert(FolderOf(temp));
    }
    for (const std::string& target : removed_) {
        entries.push_back(Entry{false, std::string(), target});
    }
    auto release = [this] {
        for (const auto& [target, temp] : staged_) {
            Hold(temp, false);
        }
        staged_.clear();
        removed_.clear();
    };
    if (entries.empty()) {
        return true;
    }
    // The temporary files' names are on disk before the journal names them.
    for (const std::string& folder : folders) {
        SyncFolder(folder);
    }
    Step(0);
    if (!CAtomicFile::Replace(journal_.c_str(), Serialise(entries))) {
        failed_ = journal_;
        for (const auto& [target, temp] : staged_) {
            ::unlink(temp.c_str());
        }
        release();
        return false;
    }
    const bool ok = Carry(entries, journal_, &failed_);
    release();
    return ok;
}

bool CAtomicGroup::Recover(const std::string& journal)
{
    // Only a regular file is read: a FIFO or device planted at the name is
    // never opened for reading, a link never followed.
    const int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT;
    }
    std::string bytes;
    struct stat st {};
    bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[65536];
    while (read) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            read = n == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!read) {
        return false;
    }
    std::vector<Entry> entries;
    // Every file a journal names lies in its folder or below.
    const std::string folder = Normal(FolderOf(journal)) + "/";
    bool ours = Parse(bytes, &entries);
    for (const Entry& e : entries) {
        ours = ours && Normal(e.target).rfind(folder, 0) == 0 && (!e.rename || Normal(e.temp).rfind(folder, 0) == 0);
    }
    if (!ours) {
        // Not a journal this program wrote: nothing to carry out.
        return ::unlink(journal.c_str()) == 0 || errno == ENOENT;
    }
    std::string failed;
    return Carry(entries, journal, &failed);
}

void CAtomicGroup::SetStepHook(std::function<void(int)> hook)
{
    StepHook() = std::move(hook);
}
