#include "CRegistry.h"

#include "CLocale.h"
#include "IniFile.h"
#include "WindowDefs.h"

#include <charconv>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

struct Settings {
    std::mutex mutex;
    std::string programKey = "Quenwick\\VarkolinPro\\1.0";
    std::string configFolder;  // empty: from the environment
};

Settings& Get()
{
    static Settings settings;
    return settings;
}

std::string ToSlashes(std::string s)
{
    for (char& c : s) {
        if (c == '\\') {
            c = '/';
        }
    }
    return s;
}

// Sub-keys are sections named with backslashes, whichever separator the
// caller used.
std::string Section(const char* key)
{
    std::string s = key ? key : "";
    for (char& c : s) {
        if (c == '/') {
            c = '\\';
        }
    }
    return s;
}

std::string ConfigFolder()
{
    {
        Settings& s = Get();
        std::lock_guard lock(s.mutex);
        if (!s.configFolder.empty()) {
            return s.configFolder;
        }
    }
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config";
}

std::string StorePathOf(const std::string& key)
{
    return ConfigFolder() + "/" + ToSlashes(key) + ".ini";
}

std::string StorePath()
{
    std::string key;
    {
        Settings& s = Get();
        std::lock_guard lock(s.mutex);
        key = s.programKey;
    }
    return StorePathOf(key);
}

// Creates the folders above the store so the first write succeeds.
void MakeParents(const std::string& path)
{
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        ::mkdir(path.substr(0, pos).c_str(), 0700);
    }
}

std::optional<std::string> ReadValue(const char* key, const char* name)
{
    if (!name) {
        return std::nullopt;
    }
    return inifile::Read(StorePath(), Section(key), name);
}

int WriteValue(const char* key, const char* name, const std::string& text)
{
    if (!name) {
        return 0;
    }
    const std::string path = StorePath();
    MakeParents(path);
    return inifile::Write(path, Section(key), name, text) ? 1 : 0;
}

template <typename T>
std::optional<T> ParseNumber(const std::string& text)
{
    T v{};
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    if (r.ec != std::errc() || r.ptr != end) {
        return std::nullopt;
    }
    return v;
}

std::optional<double> ParseDouble(const std::string& text)
{
    char* end = nullptr;
    const double v = clocale_io::StrToD(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size()) {
        return std::nullopt;
    }
    return v;
}

}  // namespace

void CRegistry::SetProgramKey(const char* programKey)
{
    Settings& s = Get();
    std::lock_guard lock(s.mutex);
    s.programKey = programKey ? programKey : "";
}

CString CRegistry::GetProgramKey()
{
    Settings& s = Get();
    std::lock_guard lock(s.mutex);
    return CString(s.programKey);
}

void CRegistry::SetConfigFolder(const char* folder)
{
    Settings& s = Get();
    std::lock_guard lock(s.mutex);
    s.configFolder = folder ? folder : "";
}

CString CRegistry::GetStorePath()
{
    return CString(StorePath());
}

CString CRegistry::GetStorePath(const char* programKey)
{
    return CString(StorePathOf(programKey ? programKey : ""));
}

BOOL CRegistry::CreateStoreFolder(const char* programKey)
{
    const std::string path = StorePathOf(programKey ? programKey : "");
    MakeParents(path);
    struct stat st {};
    const size_t slash = path.find_last_of('/');
    return (slash != std::string::npos && ::stat(path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
               ? TRUE
               : FALSE;
}

int CRegistry::Read(const char* key, const char* name, const char* defaultValue, CString& out)
{
    const auto v = ReadValue(key, name);
    out = v ? CString(*v) : CString(defaultValue);
    return v ? 1 : 0;
}

int CRegistry::ReadProgramValue(const char* programKey, const char* key, const char* name,
                                const char* defaultValue, CString& out)
{
    const auto v = (programKey && name)
                       ? inifile::Read(ConfigFolder() + "/" + ToSlashes(programKey) + ".ini", Section(key), name)
                       : std::nullopt;
    out = v ? CString(*v) : CString(defaultValue);
    return v ? 1 : 0;
}

int CRegistry::Write(const char* key, const char* name, const char* text)
{
    return WriteValue(key, name, text ? text : "");
}

std::vector<std::pair<CString, CString>> CRegistry::EnumValues(const char* key)
{
    std::vector<std::pair<CString, CString>> values;
    for (const auto& [name, value] : inifile::Keys(StorePath(), Section(key))) {
        values.emplace_back(CString(name), CString(value));
    }
    return values;
}

int CRegistry::DeleteValue(const char* key, const char* name)
{
    return inifile::DeleteKey(StorePath(), Section(key), name ? name : "") ? 1 : 0;
}

int CRegistry::Read(const char* key, const char* name, int defaultValue, int* out, int /*kind*/)
{
    const auto v = ReadValue(key, name);
    const auto n = v ? ParseNumber<int>(*v) : std::nullopt;
    if (out) {
        *out = n.value_or(defaultValue);
    }
    return n ? 1 : 0;
}

int CRegistry::Write(const char* key, const char* name, int value, int /*kind*/)
{
    return WriteValue(key, name, std::to_string(value));
}

int CRegistry::Read(const char* key, const char* name, unsigned long defaultValue, unsigned long* out)
{
    const auto v = ReadValue(key, name);
    const auto n = v ? ParseNumber<unsigned long>(*v) : std::nullopt;
    if (out) {
        *out = n.value_or(defaultValue);
    }
    return n ? 1 : 0;
}

int CRegistry::Write(const char* key, const char* name, unsigned long value)
{
    return WriteValue(key, name, std::to_string(value));
}

int CRegistry::Read(const char* key, const char* name, double defaultValue, double* out)
{
    const auto v = ReadValue(key, name);
    const auto n = v ? ParseDouble(*v) : std::nullopt;
    if (out) {
        *out = n.value_or(defaultValue);
    }
    return n ? 1 : 0;
}

int CRegistry::Write(const char* key, const char* name, double value)
{
    // The shortest text that reads back to the same double.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return WriteValue(key, name, std::string(buf, r.ptr));
}

int CRegistry::Read0(const char* key, const char* name, int defaultValue, int* out, int kind)
{
    return Read(key, name, defaultValue, out, kind);
}

int CRegistry::Read0(const char* key, const char* name, double defaultValue, double* out)
{
    return Read(key, name, defaultValue, out);
}

int CRegistry::ReadPlacement(const char* key, const char* name, Placement* out)
{
    const auto v = ReadValue(key, name);
    if (!v) {
        return 0;
    }
    Placement p;
    int width = 0;
    int height = 0;
    int maximized = 0;
    int minimized = 0;
    int extra = 0;
    const int n = clocale_io::Scan(v->c_str(), "%d,%d,%d,%d,%d,%d,%d", &p.left, &p.top, &width, &height, &maximized,
                                   &minimized, &extra);
    if (n == 6) {
        p.right = p.left + width;
        p.bottom = p.top + height;
        p.showCmd = maximized ? SW_SHOWMAXIMIZED : (minimized ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
    } else if (n == 5) {
        // The form of earlier builds: left, top, right, bottom, show state.
        p.right = width;
        p.bottom = height;
        p.showCmd = maximized;
    } else {
        return 0;
    }
    if (out) {
        *out = p;
    }
    return 1;
}

int CRegistry::WritePlacement(const char* key, const char* name, const Placement& p)
{
    return WriteValue(key, name,
                      clocale_io::Format("%d,%d,%d,%d,%d,%d", p.left, p.top, p.right - p.left, p.bottom - p.top,
                                         p.showCmd == SW_SHOWMAXIMIZED ? 1 : 0, p.showCmd == SW_SHOWMINIMIZED ? 1 : 0));
}

int CRegistry::UpdateReg(const char* key, const char* name, int defaultValue, int& value, int type, int save)
{
    return save ? Write(key, name, value, type) : (Read(key, name, defaultValue, &value, type), 1);
}

int CRegistry::UpdateReg(const char* key, const char* name, double defaultValue, double& value, int save)
{
    return save ? Write(key, name, value) : (Read(key, name, defaultValue, &value), 1);
}

int CRegistry::UpdateReg(const char* key, const char* name, const char* defaultValue, CString& value, int save)
{
    return save ? Write(key, name, value.GetString()) : (Read(key, name, defaultValue, value), 1);
}

int CRegistry::UpdateReg(const char* key, const char* name, char defaultValue, char& value, int save)
{
    if (save) {
        return Write(key, name, std::string(1, value).c_str());
    }
    CString text;
    Read(key, name, "", text);
    value = text.IsEmpty() ? defaultValue : text[0];
    return 1;
}

CRegistrySave::CRegistrySave() : path_(StorePath()), batch_(path_) {}

bool CRegistrySave::Commit()
{
    MakeParents(path_);
    return batch_.Commit();
}
