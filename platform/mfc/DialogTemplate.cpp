#include "DialogTemplate.h"

#include "Kernel.h"
#include "WindowDefs.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Registered {
    const DialogTemplate* templates;
    std::size_t count;
};

std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}

std::vector<Registered>& Registry()
{
    static std::vector<Registered> registry;
    return registry;
}

}  // namespace

LONG GetDialogBaseUnits()
{
    return static_cast<LONG>(MAKELONG(kDialogBaseUnitX, kDialogBaseUnitY));
}

int DialogUnitsToPixelsX(int x)
{
    return MulDiv(x, kDialogBaseUnitX, 4);
}

int DialogUnitsToPixelsY(int y)
{
    return MulDiv(y, kDialogBaseUnitY, 8);
}

void MapDialogUnits(RECT* rect)
{
    if (!rect) {
        return;
    }
    rect->left = DialogUnitsToPixelsX(rect->left);
    rect->right = DialogUnitsToPixelsX(rect->right);
    rect->top = DialogUnitsToPixelsY(rect->top);
    rect->bottom = DialogUnitsToPixelsY(rect->bottom);
}

void RegisterDialogTemplates(const DialogTemplate* templates, std::size_t count)
{
    std::lock_guard lock(RegistryMutex());
    Registry().insert(Registry().begin(), Registered{templates, count});
}

void UnregisterDialogTemplates(const DialogTemplate* templates)
{
    std::lock_guard lock(RegistryMutex());
    auto& registry = Registry();
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [templates](const Registered& r) { return r.templates == templates; }),
                   registry.end());
}

std::vector<const DialogTemplate*> AllDialogTemplates()
{
    std::lock_guard lock(RegistryMutex());
    std::vector<const DialogTemplate*> all;
    for (const Registered& r : Registry()) {
        for (std::size_t i = 0; i < r.count; ++i) {
            all.push_back(&r.templates[i]);
        }
    }
    return all;
}

const DialogTemplate* FindDialogTemplate(UINT id)
{
    std::lock_guard lock(RegistryMutex());
    for (const Registered& r : Registry()) {
        for (std::size_t i = 0; i < r.count; ++i) {
            if (r.templates[i].id == id) {
                return &r.templates[i];
            }
        }
    }
    return nullptr;
}
