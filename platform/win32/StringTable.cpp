#include "StringTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct Table {
    const StringTableEntry* entries;
    std::size_t count;
};

std::mutex& ChainMutex()
{
    static std::mutex m;
    return m;
}

std::vector<Table>& Chain()
{
    static std::vector<Table> chain;
    return chain;
}

std::vector<StringIdCollision> Collisions(const std::vector<Table>& chain)
{
    std::vector<StringIdCollision> found;
    std::unordered_map<UINT, const char*> first;  // the text a look-up finds
    for (const Table& t : chain) {
        for (std::size_t i = 0; i < t.count; ++i) {
            const StringTableEntry& e = t.entries[i];
            const char* text = e.text ? e.text : "";
            const auto [it, fresh] = first.emplace(e.id, text);
            if (!fresh && std::strcmp(it->second, text) != 0) {
                found.push_back(StringIdCollision{e.id, it->second, text});
            }
        }
    }
    return found;
}

}  // namespace

void RegisterStringTable(const StringTableEntry* entries, std::size_t count)
{
    std::lock_guard lock(ChainMutex());
    Chain().insert(Chain().begin(), Table{entries, count});
    // Said at once, where a developer sees it: a duplicate id shows the
    // user a wrong text.
    for (const StringIdCollision& c : Collisions(Chain())) {
        if (std::any_of(entries, entries + count, [&c](const StringTableEntry& e) { return e.id == c.id; })) {
            std::fprintf(stderr, "string id %u has two texts: \"%s\" hides \"%s\"\n", c.id, c.shown.c_str(),
                         c.hidden.c_str());
        }
    }
}

std::vector<StringIdCollision> FindStringIdCollisions()
{
    std::lock_guard lock(ChainMutex());
    return Collisions(Chain());
}

void UnregisterStringTable(const StringTableEntry* entries)
{
    std::lock_guard lock(ChainMutex());
    auto& chain = Chain();
    chain.erase(std::remove_if(chain.begin(), chain.end(),
                               [entries](const Table& t) { return t.entries == entries; }),
                chain.end());
}

const char* FindString(UINT id)
{
    std::lock_guard lock(ChainMutex());
    for (const Table& t : Chain()) {
        for (std::size_t i = 0; i < t.count; ++i) {
            if (t.entries[i].id == id) {
                return t.entries[i].text;
            }
        }
    }
    return nullptr;
}

int LoadString(UINT id, char* buffer, int size)
{
    if (!buffer || size <= 0) {
        return 0;
    }
    const char* text = FindString(id);
    if (!text) {
        buffer[0] = '\0';
        return 0;
    }
    const std::size_t n = std::min(std::strlen(text), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}
