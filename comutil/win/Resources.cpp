#include "Resources.h"

#include <mutex>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

struct Chain {
    std::mutex mutex;
    std::vector<std::pair<const ResourceEntry*, std::size_t>> tables;
};

Chain& GetChain()
{
    static Chain chain;
    return chain;
}

}  // namespace

void RegisterResources(const ResourceEntry* entries, std::size_t count)
{
    Chain& c = GetChain();
    std::lock_guard lock(c.mutex);
    c.tables.emplace_back(entries, count);
}

void UnregisterResources(const ResourceEntry* entries)
{
    Chain& c = GetChain();
    std::lock_guard lock(c.mutex);
    for (auto it = c.tables.begin(); it != c.tables.end(); ++it) {
        if (it->first == entries) {
            c.tables.erase(it);
            return;
        }
    }
}

bool FindResourceData(const char* type, UINT id, const unsigned char** data, std::size_t* size)
{
    if (!type) {
        return false;
    }
    Chain& c = GetChain();
    std::lock_guard lock(c.mutex);
    for (auto t = c.tables.rbegin(); t != c.tables.rend(); ++t) {
        for (std::size_t i = 0; i < t->second; ++i) {
            const ResourceEntry& e = t->first[i];
            if (e.id == id && e.type && ::strcasecmp(e.type, type) == 0) {
                if (data) *data = e.data;
                if (size) *size = e.size;
                return true;
            }
        }
    }
    return false;
}
