/*
 * Ties each plug-in object to the shared library that holds its code. LoadLibrary adds a library
 * to the lists only after its exports, ABI number, object and object word pass; an earlier return
 * destroys the object and closes the handle through Library. libraries_ owns, while plugins_ holds
 * plain pointers in load order, so UnloadAll empties both together.
 */
#include "COmbPluginHost.h"

#include "OmbFile.h"
#include "OmbValue.h"

#include <dlfcn.h>

struct COmbPluginHost::Library {
    void* handle = nullptr;
    COmbPlugin* plugin = nullptr;
    OmbPluginDestroyFn destroy = nullptr;

    // The object's destructor lies in the library, so destroy must run before dlclose.
    ~Library()
    {
        if (plugin && destroy) {
            destroy(plugin);
        }
        if (handle) {
            ::dlclose(handle);
        }
    }
};

COmbPluginHost::COmbPluginHost() = default;

COmbPluginHost::~COmbPluginHost()
{
    UnloadAll();
}

void COmbPluginHost::UnloadAll()
{
    plugins_.clear();
    // Objects go before their libraries, the last loaded first.
    while (!libraries_.empty()) {
        libraries_.pop_back();
    }
}

bool COmbPluginHost::LoadLibrary(const std::string& path, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (!OmbIsRegularFile(path)) {
        return fail("no such file: " + path);
    }
    auto lib = std::make_unique<Library>();
    // RTLD_NOW makes an unresolved symbol fail here, not at a later call; RTLD_LOCAL keeps the
    // export names, the same in each plug-in, out of other libraries' symbol lookup.
    lib->handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib->handle) {
        const char* why = ::dlerror();
        return fail(why ? why : "cannot load " + path);
    }
    auto abi = reinterpret_cast<OmbPluginAbiFn>(::dlsym(lib->handle, "OmbPluginAbi"));
    auto create = reinterpret_cast<OmbPluginCreateFn>(::dlsym(lib->handle, "OmbPluginCreate"));
    lib->destroy = reinterpret_cast<OmbPluginDestroyFn>(::dlsym(lib->handle, "OmbPluginDestroy"));
    if (!abi || !create || !lib->destroy) {
        return fail("not a chart plug-in: " + path);
    }
    // Compared before create, since the virtual calls that follow rely on one class layout.
    if (abi() != OMB_PLUGIN_ABI) {
        return fail("plug-in built for another engine: " + path);
    }
    lib->plugin = create();
    if (!lib->plugin) {
        return fail("plug-in made no object: " + path);
    }
    const char* name = lib->plugin->GetObjectName();
    if (!name || !*name) {
        return fail("plug-in names no object: " + path);
    }
    if (Find(name)) {
        // name may point into the library, so the text is copied before lib's destructor closes
        // it.
        return fail(std::string("object already served: ") + name);
    }
    lib->plugin->Init();
    plugins_.push_back(lib->plugin);
    libraries_.push_back(std::move(lib));
    return true;
}

int COmbPluginHost::LoadStandard()
{
    COmbPath path;
    return LoadStandard(path.GetModulePath().str());
}

int COmbPluginHost::LoadStandard(const std::string& folder)
{
    notLoaded_.clear();
    standardFolder_ = folder;
    int loaded = 0;
    // The sky first: its Draw paints the whole background, so the plug-ins
    // after it (satellites) draw on top.
    for (const char* name : {"libombsky.so", "libombsat.so"}) {
        // With an empty folder the path would be a bare name, which dlopen seeks in the system's
        // search path; both names then go to notLoaded_ untried.
        if (!folder.empty() && LoadLibrary(folder + name)) {
            ++loaded;
        } else {
            notLoaded_.emplace_back(name);
        }
    }
    return loaded;
}

COmbPlugin* COmbPluginHost::Find(std::string_view object) const
{
    for (COmbPlugin* p : plugins_) {
        if (OmbSameWord(p->GetObjectName(), object)) {
            return p;
        }
    }
    return nullptr;
}
