#include "IniFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace inifile {
namespace {

struct Line {
    std::string text;  // without its line ending
    std::string eol;   // "\r\n", "\n", "\r" or "" for a last line without one
};

struct Document {
    std::vector<Line> lines;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The name of a section header line, or nothing when the line is none.
std::optional<std::string_view> SectionName(const std::string& text)
{
    const std::string_view t = Trim(text);
    if (t.empty() || t.front() != '[') {
        return std::nullopt;
    }
    std::string_view inner = t.substr(1);
    const size_t close = inner.find(']');
    if (close != std::string_view::npos) {
        inner = inner.substr(0, close);
    }
    return Trim(inner);
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// The key and value of a key line, or nothing for comments and other lines.
std::optional<KeyLine> ParseKeyLine(const std::string& text)
{
    const std::string_view t = Trim(text);
    if (t.empty() || t.front() == ';' || t.front() == '[') {
        return std::nullopt;
    }
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    return KeyLine{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

std::string_view StripQuotes(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

Document Parse(const std::string& bytes)
{
    Document doc;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        Line line;
        line.text = bytes.substr(pos, end - pos);
        if (end < bytes.size()) {
            if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
                line.eol = "\r\n";
            } else {
                line.eol = std::string(1, bytes[end]);
            }
        }
        pos = end + line.eol.size();
        doc.lines.push_back(std::move(line));
    }
    return doc;
}

std::string Serialise(const Document& doc)
{
    std::string out;
    for (const Line& l : doc.lines) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeNs = 0;

    bool operator==(const FileStamp& o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
    }
};

FileStamp Stamp(const std::string& path)
{
    FileStamp s;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        s.exists = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    return s;
}

bool ReadWhole(const std::string& path, std::string& out)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        return false;
    }
    out.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        out.append(buf, n);
    }
    return !std::ferror(f.get());
}

// Parsed files, kept while the file on disk is unchanged, so that reading
// many keys one at a time does not parse the file each time. A file whose
// modification time is recent may have been rewritten within the clock's
// granularity without its stamp changing, so for such a file the bytes are
// read again and compared before the parsed copy is used.
struct CacheEntry {
    FileStamp stamp;
    std::shared_ptr<const std::string> bytes;
    std::shared_ptr<const Document> doc;
};

struct Cache {
    std::mutex mutex;
    std::map<std::string, CacheEntry> files;
};

Cache& GetCache()
{
    static Cache cache;
    return cache;
}

bool IsRecent(const FileStamp& stamp)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long nowNs = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    return nowNs - stamp.mtimeNs < 2000000000LL;
}

void Remember(const std::string& path, const FileStamp& stamp, std::string bytes, std::shared_ptr<const Document> doc)
{
    Cache& cache = GetCache();
    std::lock_guard lock(cache.mutex);
    cache.files[path] = CacheEntry{stamp, std::make_shared<const std::string>(std::move(bytes)), std::move(doc)};
}

// The document of a file; an empty one when the file is missing or unreadable
// (ok is then false).
std::shared_ptr<const Document> Load(const std::string& path, bool* ok = nullptr)
{
    const FileStamp stamp = Stamp(path);
    if (ok) {
        *ok = false;
    }
    if (!stamp.exists) {
        return std::make_shared<const Document>();
    }
    CacheEntry cached;
    {
        Cache& cache = GetCache();
        std::lock_guard lock(cache.mutex);
        const auto it = cache.files.find(path);
        if (it != cache.files.end() && it->second.stamp == stamp) {
            cached = it->second;
        }
    }
    if (cached.doc && !IsRecent(stamp)) {
        if (ok) *ok = true;
        return cached.doc;
    }
    std::string bytes;
    if (!ReadWhole(path, bytes)) {
        return std::make_shared<const Document>();
    }
    if (ok) *ok = true;
    if (cached.doc && *cached.bytes == bytes) {
        return cached.doc;
    }
    auto doc = std::make_shared<const Document>(Parse(bytes));
    // Only keep it when the file did not change while it was read.
    if (Stamp(path) == stamp) {
        Remember(path, stamp, std::move(bytes), doc);
    }
    return doc;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes the document to a temporary file beside the target and renames it
// over the target.
bool Store(const std::string& path, const Document& doc)
{
    const std::string bytes = Serialise(doc);
    std::string tmpl = FolderOf(path) + "/.ini-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    mode_t mode;
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes);
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        ok = ::rename(name.data(), path.c_str()) == 0;
    }
    if (!ok) {
        ::unlink(name.data());
        return false;
    }
    Remember(path, Stamp(path), bytes, std::make_shared<const Document>(doc));
    return true;
}

// Index of the first header line of a section, or -1.
long FindSection(const Document& doc, std::string_view section)
{
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const auto name = SectionName(doc.lines[i].text);
        if (name && SameName(*name, section)) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// One past the last line of the section whose header is at index header.
size_t SectionEnd(const Document& doc, size_t header)
{
    size_t i = header + 1;
    while (i < doc.lines.size() && !SectionName(doc.lines[i].text)) {
        ++i;
    }
    return i;
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Serialises writers of this process so that two changes of one file never
// lose each other.
std::mutex& WriteMutex()
{
    static std::mutex m;
    return m;
}

}  // namespace

std::optional<std::string> Read(const std::string& path, std::string_view section, std::string_view key)
{
    const auto doc = Load(path);
    const long header = FindSection(*doc, section);
    if (header < 0) {
        return std::nullopt;
    }
    const size_t end = SectionEnd(*doc, static_cast<size_t>(header));
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
        const auto kv = ParseKeyLine(doc->lines[i].text);
        if (kv && SameName(kv->key, key)) {
            return std::string(StripQuotes(kv->value));
        }
    }
    return std::nullopt;
}

bool Write(const std::string& path, std::string_view section, std::string_view key, std::string_view value)
{
    section = Trim(section);
    key = Trim(key);
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos || key.empty() ||
        (!key.empty() && (key.front() == ';' || key.front() == '['))) {
        return false;
    }
    std::lock_guard lock(WriteMutex());
    Document doc = *Load(path);
    const std::string newLine = std::string(key) + "=" + std::string(Trim(value));
    const long header = FindSection(doc, section);
    if (header < 0) {
        if (!doc.lines.empty()) {
            Line& last = doc.lines.back();
            if (last.eol.empty()) {
                last.eol = "\r\n";
            }
            if (!Trim(last.text).empty()) {
                doc.lines.push_back(Line{"", "\r\n"});
            }
        }
        std::string headerLine = "[";
        headerLine.append(section);
        headerLine += ']';
        doc.lines.push_back(Line{std::move(headerLine), "\r\n"});
        doc.lines.push_back(Line{newLine, "\r\n"});
        return Store(path, doc);
    }
    const size_t end = SectionEnd(doc, static_cast<size_t>(header));
    size_t insertAt = static_cast<size_t>(header) + 1;
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
        const auto kv = ParseKeyLine(doc.lines[i].text);
        if (kv && SameName(kv->key, key)) {
            const std::string replaced = std::string(kv->key) + "=" + std::string(Trim(value));
            if (kv->value == Trim(value) && doc.lines[i].text == replaced) {
                return true;
            }
            doc.lines[i].text = replaced;
            if (doc.lines[i].eol.empty()) {
                doc.lines[i].eol = "\r\n";
            }
            return Store(path, doc);
        }
        if (!Trim(doc.lines[i].text).empty()) {
            insertAt = i + 1;
        }
    }
    // After the last non-blank line of the section, so the blank line that
    // separates it from the next section stays where it is.
    if (insertAt > 0 && doc.lines[insertAt - 1].eol.empty()) {
        doc.lines[insertAt - 1].eol = "\r\n";
    }
    doc.lines.insert(doc.lines.begin() + static_cast<long>(insertAt), Line{newLine, "\r\n"});
    return Store(path, doc);
}

bool DeleteKey(const std::string& path, std::string_view section, std::string_view key)
{
    std::lock_guard lock(WriteMutex());
    bool exists = false;
    Document doc = *Load(path, &exists);
    if (!exists) {
        return true;
    }
    const long header = FindSection(doc, Trim(section));
    if (header < 0) {
        return true;
    }
    size_t end = SectionEnd(doc, static_cast<size_t>(header));
    bool changed = false;
    for (size_t i = static_cast<size_t>(header) + 1; i < end;) {
        const auto kv = ParseKeyLine(doc.lines[i].text);
        if (kv && SameName(kv->key, Trim(key))) {
            doc.lines.erase(doc.lines.begin() + static_cast<long>(i));
            --end;
            changed = true;
        } else {
            ++i;
        }
    }
    return changed ? Store(path, doc) : true;
}

bool DeleteSection(const std::string& path, std::string_view section)
{
    std::lock_guard lock(WriteMutex());
    bool exists = false;
    Document doc = *Load(path, &exists);
    if (!exists) {
        return true;
    }
    bool changed = false;
    for (long header = FindSection(doc, Trim(section)); header >= 0; header = FindSection(doc, Trim(section))) {
        const size_t end = SectionEnd(doc, static_cast<size_t>(header));
        doc.lines.erase(doc.lines.begin() + header, doc.lines.begin() + static_cast<long>(end));
        changed = true;
    }
    return changed ? Store(path, doc) : true;
}

std::vector<std::string> Sections(const std::string& path)
{
    const auto doc = Load(path);
    std::vector<std::string> names;
    for (const Line& line : doc->lines) {
        const auto name = SectionName(line.text);
        if (!name) {
            continue;
        }
        bool seen = false;
        for (const std::string& n : names) {
            seen = seen || SameName(n, *name);
        }
        if (!seen) {
            names.emplace_back(*name);
        }
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> Keys(const std::string& path, std::string_view section)
{
    const auto doc = Load(path);
    std::vector<std::pair<std::string, std::string>> keys;
    const long header = FindSection(*doc, Trim(section));
    if (header < 0) {
        return keys;
    }
    const size_t end = SectionEnd(*doc, static_cast<size_t>(header));
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
        const auto kv = ParseKeyLine(doc->lines[i].text);
        if (!kv) {
            continue;
        }
        bool seen = false;
        for (const auto& k : keys) {
            seen = seen || SameName(k.first, kv->key);
        }
        if (!seen) {
            keys.emplace_back(std::string(kv->key), std::string(StripQuotes(kv->value)));
        }
    }
    return keys;
}

int DeleteSections(const std::string& path, const std::function<bool(std::string_view)>& match)
{
    std::lock_guard lock(WriteMutex());
    bool exists = false;
    Document doc = *Load(path, &exists);
    if (!exists) {
        return 0;
    }
    int removed = 0;
    for (size_t i = 0; i < doc.lines.size();) {
        const auto name = SectionName(doc.lines[i].text);
        if (name && match(*name)) {
            const size_t end = SectionEnd(doc, i);
            doc.lines.erase(doc.lines.begin() + static_cast<long>(i), doc.lines.begin() + static_cast<long>(end));
            ++removed;
        } else {
            ++i;
        }
    }
    if (removed == 0) {
        return 0;
    }
    return Store(path, doc) ? removed : -1;
}

}  // namespace inifile
