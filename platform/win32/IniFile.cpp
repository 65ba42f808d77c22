#include "IniFile.h"

#include "AtomicFile.h"
#include "AtomicGroup.h"
#include "OutsideFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unordered_map>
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

std::string LowerName(std::string_view s);

// A section: its header line, the lines below it up to the next header, and
// an index of its keys (lower-case name to the line of the first of that
// name), made with the section and kept up to date by the changes, so a
// parsed file shared between threads is never changed by reading it.
struct Section {
    Line header;
    std::string name;  // as the header gives it, trimmed
    std::vector<Line> lines;
    std::unordered_map<std::string, size_t> keys;
};

void Reindex(Section& section);

// A file as lines: those before the first section, then the sections.
struct Document {
    std::vector<Line> preamble;
    std::vector<Section> sections;

    bool Empty() const { return preamble.empty() && sections.empty(); }
    void Clear()
    {
        preamble.clear();
        sections.clear();
    }
    // The file's last line, or null.
    Line* LastLine()
    {
        if (sections.empty()) {
            return preamble.empty() ? nullptr : &preamble.back();
        }
        Section& last = sections.back();
        return last.lines.empty() ? &last.header : &last.lines.back();
    }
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

std::string LowerName(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        c = Lower(c);
    }
    return out;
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
        if (const auto name = SectionName(line.text)) {
            if (!doc.sections.empty()) {
                Reindex(doc.sections.back());
            }
            Section section;
            section.name = std::string(*name);
            section.header = std::move(line);
            doc.sections.push_back(std::move(section));
        } else if (doc.sections.empty()) {
            doc.preamble.push_back(std::move(line));
        } else {
            doc.sections.back().lines.push_back(std::move(line));
        }
    }
    if (!doc.sections.empty()) {
        Reindex(doc.sections.back());
    }
    return doc;
}

std::string Serialise(const Document& doc)
{
    std::string out;
    const auto add = [&out](const Line& l) {
        out += l.text;
        out += l.eol;
    };
    for (const Line& l : doc.preamble) {
        add(l);
    }
    for (const Section& section : doc.sections) {
        add(section.header);
        for (const Line& l : section.lines) {
            add(l);
        }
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
    return outside_file::Read(path.c_str(), outside_file::kNoLimit, out);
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

// Writes the document with one atomic replacement of the file.
bool Store(const std::string& path, const Document& doc, int* error)
{
    std::string bytes = Serialise(doc);
    if (!CAtomicFile::Replace(path.c_str(), bytes, error)) {
        return false;
    }
    if (CAtomicGroup::For(path)) {
        // Held back by a group (or dropped by a group that failed): the
        // file on disk is still the old one.
        Cache& cache = GetCache();
        std::lock_guard lock(cache.mutex);
        cache.files.erase(path);
        return true;
    }
    Remember(path, Stamp(path), std::move(bytes), std::make_shared<const Document>(doc));
    return true;
}

// The first section of a name, or null.
Section* FindSection(Document& doc, std::string_view name)
{
    for (Section& section : doc.sections) {
        if (SameName(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

const Section* FindSection(const Document& doc, std::string_view name)
{
    return FindSection(const_cast<Document&>(doc), name);
}

void Reindex(Section& section)
{
    section.keys.clear();
    for (size_t i = 0; i < section.lines.size(); ++i) {
        if (const auto kv = ParseKeyLine(section.lines[i].text)) {
            section.keys.emplace(LowerName(kv->key), i);
        }
    }
}

// The line of the first key of a name in a section, or -1.
long FindKey(const Section& section, std::string_view key)
{
    const auto it = section.keys.find(LowerName(key));
    return it == section.keys.end() ? -1 : static_cast<long>(it->second);
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Serialises the single changes of this process so that two changes of one
// file never lose each other.
std::mutex& WriteMutex()
{
    static std::mutex m;
    return m;
}

// The lines of a change; false when the names or the value would break the
// file's structure.
bool IsWritable(std::string_view section, std::string_view key, std::string_view value)
{
    return !HasLineBreak(section) && !HasLineBreak(key) && !HasLineBreak(value) &&
           section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos && !key.empty() &&
           key.front() != ';' && key.front() != '[';
}

// Sets a key in the document; false when nothing changed.
bool SetKey(Document& doc, std::string_view sectionName, std::string_view key, std::string_view value)
{
    const std::string newLine = std::string(key) + "=" + std::string(Trim(value));
    Section* section = FindSection(doc, sectionName);
    if (!section) {
        if (Line* last = doc.LastLine()) {
            if (last->eol.empty()) {
                last->eol = "\r\n";
            }
            if (!Trim(last->text).empty()) {
                (doc.sections.empty() ? doc.preamble : doc.sections.back().lines).push_back(Line{"", "\r\n"});
            }
        }
        Section added;
        added.name = std::string(sectionName);
        added.header = Line{"[" + added.name + "]", "\r\n"};
        added.lines.push_back(Line{newLine, "\r\n"});
        added.keys.emplace(LowerName(key), 0);
        doc.sections.push_back(std::move(added));
        return true;
    }
    const long found = FindKey(*section, key);
    if (found >= 0) {
        Line& line = section->lines[static_cast<size_t>(found)];
        const auto kv = ParseKeyLine(line.text);
        const std::string replaced = std::string(kv->key) + "=" + std::string(Trim(value));
        if (line.text == replaced) {
            return false;
        }
        line.text = replaced;
        if (line.eol.empty()) {
            line.eol = "\r\n";
        }
        return true;
    }
    // After the last non-blank line of the section, so the blank line that
    // separates it from the next section stays where it is. Only blank
    // lines follow that place, so the key index stays right.
    size_t insertAt = section->lines.size();
    while (insertAt > 0 && Trim(section->lines[insertAt - 1].text).empty()) {
        --insertAt;
    }
    Line& before = insertAt > 0 ? section->lines[insertAt - 1] : section->header;
    if (before.eol.empty()) {
        before.eol = "\r\n";
    }
    section->lines.insert(section->lines.begin() + static_cast<long>(insertAt), Line{newLine, "\r\n"});
    section->keys.emplace(LowerName(key), insertAt);
    return true;
}

bool RemoveKey(Document& doc, std::string_view sectionName, std::string_view key)
{
    Section* section = FindSection(doc, sectionName);
    if (!section) {
        return false;
    }
    const auto removed = std::erase_if(section->lines, [key](const Line& line) {
        const auto kv = ParseKeyLine(line.text);
        return kv && SameName(kv->key, key);
    });
    if (removed == 0) {
        return false;
    }
    Reindex(*section);
    return true;
}

bool RemoveSection(Document& doc, std::string_view name)
{
    return std::erase_if(doc.sections, [name](const Section& s) { return SameName(s.name, name); }) > 0;
}

std::optional<std::string> FindValue(const Document& doc, std::string_view sectionName, std::string_view key)
{
    const Section* section = FindSection(doc, sectionName);
    if (!section) {
        return std::nullopt;
    }
    const long found = FindKey(*section, key);
    if (found < 0) {
        return std::nullopt;
    }
    const auto kv = ParseKeyLine(section->lines[static_cast<size_t>(found)].text);
    return std::string(StripQuotes(kv->value));
}

}  // namespace

// --- Batches -------------------------------------------------------------------------

// The file of a batch, in memory. Batches of one thread are found by the
// path their callers name the file with.
struct Batch::State {
    std::string path;
    Document doc;
    bool exists = false;    // the file was there when the batch began
    bool readable = true;   // and could be read
    bool changed = false;
    int error = 0;
    std::shared_ptr<const Document> read;  // the file as the batch read it
};

namespace {

thread_local std::vector<Batch::State*> t_batches;

Batch::State* ActiveBatch(const std::string& path)
{
    for (auto it = t_batches.rbegin(); it != t_batches.rend(); ++it) {
        if ((*it)->path == path) {
            return *it;
        }
    }
    return nullptr;
}

// Runs a change on the file: in the batch of the file when one is open on
// this thread, else as a replacement of its own.
template <typename Change>
bool Modify(const std::string& path, Change change)
{
    if (Batch::State* batch = ActiveBatch(path)) {
        batch->changed = change(batch->doc) || batch->changed;
        return true;
    }
    std::lock_guard lock(WriteMutex());
    bool ok = false;
    Document doc = *Load(path, &ok);
    struct stat st {};
    if (!ok && ::stat(path.c_str(), &st) == 0) {
        return false;  // there but unreadable: replacing it would lose what it holds
    }
    if (!change(doc)) {
        return true;
    }
    return Store(path, doc, nullptr);
}

}  // namespace

Batch::Batch(const std::string& path)
{
    if (State* outer = ActiveBatch(path)) {
        state_ = outer;  // joins the batch already open on the file
        return;
    }
    owned_ = std::make_unique<State>();
    state_ = owned_.get();
    state_->path = path;
    bool ok = false;
    state_->read = Load(path, &ok);
    state_->doc = *state_->read;
    struct stat st {};
    state_->exists = ::stat(path.c_str(), &st) == 0;
    state_->readable = ok || !state_->exists;
    t_batches.push_back(state_);
}

Batch::~Batch()
{
    if (owned_) {
        std::erase(t_batches, owned_.get());
    }
}

void Batch::Clear()
{
    state_->doc.Clear();
    state_->readable = true;
    state_->changed = true;
}

bool Batch::Commit()
{
    if (!owned_) {
        return true;  // the outer batch writes the file
    }
    State& s = *owned_;
    if (!s.readable) {
        s.error = EACCES;
        return false;
    }
    // Keys removed and written again as they were leave the file as it
    // was: nothing is written. A group of replacements that holds back an
    // earlier write of the file is always given this one, which replaces
    // it (the disk keeps the old text until the group's commit, so "as it
    // was" says nothing of what the group holds).
    const CAtomicGroup* group = CAtomicGroup::For(s.path);
    const bool held = group && group->Staged(s.path);
    if (!held && (!s.changed || (s.exists && Serialise(s.doc) == Serialise(*s.read)))) {
        s.changed = false;
        return true;
    }
    std::lock_guard lock(WriteMutex());
    if (!Store(s.path, s.doc, &s.error)) {
        if (s.error == 0) {
            s.error = EIO;
        }
        return false;
    }
    s.changed = false;
    return true;
}

int Batch::Error() const
{
    return state_->error;
}

// --- Calls ---------------------------------------------------------------------------

std::optional<std::string> Read(const std::string& path, std::string_view section, std::string_view key)
{
    if (const Batch::State* batch = ActiveBatch(path)) {
        return FindValue(batch->doc, section, key);
    }
    return FindValue(*Load(path), section, key);
}

bool Write(const std::string& path, std::string_view section, std::string_view key, std::string_view value)
{
    section = Trim(section);
    key = Trim(key);
    if (!IsWritable(section, key, value)) {
        return false;
    }
    return Modify(path, [&](Document& doc) { return SetKey(doc, section, key, value); });
}

bool DeleteKey(const std::string& path, std::string_view section, std::string_view key)
{
    section = Trim(section);
    key = Trim(key);
    if (!ActiveBatch(path)) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            return true;  // nothing to delete, and no file is made for it
        }
    }
    return Modify(path, [&](Document& doc) { return RemoveKey(doc, section, key); });
}

bool DeleteSection(const std::string& path, std::string_view section)
{
    section = Trim(section);
    if (!ActiveBatch(path)) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            return true;
        }
    }
    return Modify(path, [&](Document& doc) { return RemoveSection(doc, section); });
}

namespace {

// The document a call reads: the batch's copy when one of the file is open
// on this thread, else the file as it is.
template <typename Reader>
auto Inspect(const std::string& path, Reader reader)
{
    if (const Batch::State* batch = ActiveBatch(path)) {
        return reader(batch->doc);
    }
    return reader(*Load(path));
}

}  // namespace

std::vector<std::string> Sections(const std::string& path)
{
    return Inspect(path, [](const Document& doc) {
        std::vector<std::string> names;
        for (const Section& section : doc.sections) {
            if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, section.name); })) {
                names.push_back(section.name);
            }
        }
        return names;
    });
}

std::vector<std::pair<std::string, std::string>> Keys(const std::string& path, std::string_view section)
{
    section = Trim(section);
    return Inspect(path, [section](const Document& doc) {
        std::vector<std::pair<std::string, std::string>> keys;
        const Section* found = FindSection(doc, section);
        if (!found) {
            return keys;
        }
        for (const Line& line : found->lines) {
            const auto kv = ParseKeyLine(line.text);
            // The index holds the line of the first key of each name.
            if (kv && found->keys.at(LowerName(kv->key)) == static_cast<size_t>(&line - found->lines.data())) {
                keys.emplace_back(std::string(kv->key), std::string(StripQuotes(kv->value)));
            }
        }
        return keys;
    });
}

int DeleteSections(const std::string& path, const std::function<bool(std::string_view)>& match)
{
    if (!ActiveBatch(path)) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            return 0;
        }
    }
    int removed = 0;
    const bool ok = Modify(path, [&](Document& doc) {
        removed = static_cast<int>(std::erase_if(doc.sections, [&](const Section& s) { return match(s.name); }));
        return removed > 0;
    });
    return ok ? removed : -1;
}

}  // namespace inifile
