#include "Icons.h"

#include <map>

namespace {

std::map<UINT, std::function<QIcon()>>& Table()
{
    static std::map<UINT, std::function<QIcon()>> table;
    return table;
}

}  // namespace

void RegisterIconResource(UINT id, std::function<QIcon()> make)
{
    Table()[id] = std::move(make);
}

QIcon LoadIconResource(UINT id)
{
    const auto found = Table().find(id);
    return found != Table().end() && found->second ? found->second() : QIcon();
}
