/*
 * Hands out message numbers from a table that lives until the process ends; the two bar messages
 * keep theirs in local statics.
 */
#include "RegisteredMessages.h"

#include <map>
#include <mutex>
#include <string>

UINT RegisterWindowMessage(LPCTSTR name)
{
    static std::mutex mutex;
    static std::map<std::string, UINT> numbers;
    if (!name || !*name) {
        return 0;
    }
    std::lock_guard lock(mutex);
    const auto it = numbers.find(name);
    if (it != numbers.end()) {
        return it->second;
    }
    // Entries are never erased, so the count gives the next free number: 0xC000, then 0xC001.
    const UINT number = 0xC000 + static_cast<UINT>(numbers.size());
    numbers.emplace(name, number);
    return number;
}

UINT BarResizedMessage()
{
    static const UINT message = RegisterWindowMessage("TREVIK:BarResized");
    return message;
}

UINT ResizeBarMovedMessage()
{
    static const UINT message = RegisterWindowMessage("TREVIK:ResizeBarMoved");
    return message;
}
