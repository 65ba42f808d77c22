#include "StringTable.h"

#include <algorithm>
#include <cstring>
#include <mutex>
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

}  // namespace

void RegisterStringTable(const StringTableEntry* entries, std::size_t count)
{
    std::lock_guard lock(ChainMutex());
    Chain().insert(Chain().begin(), Table{entries, count});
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
