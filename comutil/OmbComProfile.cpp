// Profile values under the current user's root\section, kept in the
// project's registry store: the root names the store file (a leading
// "Software\" dropped, as the per-user configuration folder is the user's
// software key), the section is a section of that file, and a section's
// sub-keys are the sections named after it and a backslash.
#include "OmbCom.h"

#include "CLocale.h"
#include "CRegistry.h"
#include "CWnd.h"
#include "IniFile.h"
#include "StringTable.h"

#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

namespace {

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string Backslashes(const char* text)
{
    std::string s = text ? text : "";
    for (char& c : s) {
        if (c == '/') {
            c = '\\';
        }
    }
    return s;
}

// The store file of a root; nothing for a root that is empty or would
// leave the configuration folder.
std::optional<std::string> StoreOf(const char* root, bool forWriting)
{
    std::string key = Backslashes(root);
    if (key.size() >= 9 && SameName(std::string_view(key).substr(0, 9), "Software\\")) {
        key.erase(0, 9);
    }
    while (!key.empty() && key.back() == '\\') {
        key.pop_back();
    }
    if (key.empty()) {
        return std::nullopt;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = key.find('\\', start);
        const std::string part = key.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..") {
            return std::nullopt;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    if (forWriting && !CRegistry::CreateStoreFolder(key.c_str())) {
        return std::nullopt;
    }
    return std::string(CRegistry::GetStorePath(key.c_str()));
}

bool IsUnder(std::string_view name, std::string_view key)
{
    return name.size() > key.size() && name[key.size()] == '\\' && SameName(name.substr(0, key.size()), key);
}

// A key exists when its section does, or a section below it.
bool KeyExists(const std::string& store, const std::string& section)
{
    for (const std::string& name : inifile::Sections(store)) {
        if (SameName(name, section) || IsUnder(name, section)) {
            return true;
        }
    }
    return false;
}

// Reads a value: nothing when the key cannot be opened; an empty text when
// the key is there but the value is not.
std::optional<std::string> ReadValue(const char* root, const char* section, const char* name)
{
    const auto store = StoreOf(root, false);
    const std::string key = Backslashes(section);
    if (!store || !name || !KeyExists(*store, key)) {
        return std::nullopt;
    }
    return inifile::Read(*store, key, name).value_or(std::string());
}

int WriteValue(const char* root, const char* section, const char* name, const std::string& text)
{
    const auto store = StoreOf(root, true);
    if (!store || !name || !*name) {
        return 0;
    }
    return inifile::Write(*store, Backslashes(section), name, text) ? 1 : 0;
}

// Names from the caller's string tables, cut as the library's buffers cut
// them: sections to 15 bytes (31 for GetProfileKeyString), value names to 31.
std::string LoadName(UINT id, int bufferSize)
{
    std::vector<char> buffer(static_cast<std::size_t>(bufferSize), '\0');
    LoadString(id, buffer.data(), bufferSize);
    return buffer.data();
}

std::string SectionName(UINT id)
{
    return LoadName(id, 16);
}

std::string ValueName(UINT id)
{
    return LoadName(id, 32);
}

void CopyCut(const std::string& text, char* buffer, int size)
{
    if (!buffer || size <= 0) {
        return;
    }
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The text of a value cut to limit - 1 bytes, as read into a buffer of
// that size.
std::optional<std::string> ReadCut(const char* root, const char* section, const char* name, std::size_t limit)
{
    auto value = ReadValue(root, section, name);
    if (value && value->size() > limit - 1) {
        value->resize(limit - 1);
    }
    return value;
}

std::string FormatDouble(double value)
{
    return clocale_io::Format("%5.3f", value);
}

bool IsTrueText(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text == "YES" || text == "TRUE" || text == "ON" || text == "1";
}

int StringValue(const char* root, const char* section, const char* name, const char* defaultText, char* buffer,
                int size)
{
    const auto value = ReadCut(root, section, name, size > 0 ? static_cast<std::size_t>(size) : 1);
    if (!value) {
        CopyCut(defaultText ? defaultText : "", buffer, size);
        return 0;
    }
    CopyCut(value->empty() ? std::string(defaultText ? defaultText : "") : *value, buffer, size);
    return 1;
}

// One open key for both enumerations, read whole when it is opened.
struct Enumeration {
    bool open = false;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> keys;
    std::size_t valueIndex = 0;
    std::size_t keyIndex = 0;
};

Enumeration& EnumState()
{
    static Enumeration state;
    return state;
}

bool OpenEnumeration(HKEY key, const char* root, const char* section)
{
    Enumeration& e = EnumState();
    e = Enumeration{};
    const auto store = StoreOf(root, false);
    if (key != HKEY_CURRENT_USER || !store) {
        return false;
    }
    const std::string path = Backslashes(section);
    if (!path.empty() && !KeyExists(*store, path)) {
        return false;
    }
    if (!path.empty()) {
        e.values = inifile::Keys(*store, path);
    }
    for (const std::string& name : inifile::Sections(*store)) {
        std::string_view rest;
        if (path.empty()) {
            rest = name;
        } else if (IsUnder(name, path)) {
            rest = std::string_view(name).substr(path.size() + 1);
        } else {
            continue;
        }
        const std::string child(rest.substr(0, rest.find('\\')));
        bool seen = child.empty();
        for (const std::string& k : e.keys) {
            seen = seen || SameName(k, child);
        }
        if (!seen) {
            e.keys.push_back(child);
        }
    }
    e.open = true;
    return true;
}

int EnumerationControl(int mode, HKEY key, const char* root, const char* section, bool values)
{
    Enumeration& e = EnumState();
    if (mode == 0) {
        if (!OpenEnumeration(key, root, section)) {
            return 0;
        }
        (values ? e.valueIndex : e.keyIndex) = 0;
        return 1;
    }
    if (mode == 3) {
        const bool was = e.open;
        e = Enumeration{};
        return was ? 1 : 0;
    }
    return 0;
}

CWnd* WindowOf(HWND window)
{
    CWnd* w = CWnd::FromHandle(window);
    return (w && w->GetWidget()) ? w : nullptr;
}

}  // namespace

OMBCOM_API char* GetResourceSection(HINSTANCE, UINT id)
{
    static char buffer[128];
    buffer[0] = '\0';
    LoadString(id, buffer, sizeof buffer);
    return buffer;
}

OMBCOM_API char* GetResourceEntry(HINSTANCE, UINT id)
{
    static char buffer[128];
    buffer[0] = '\0';
    LoadString(id, buffer, sizeof buffer);
    return buffer;
}

OMBCOM_API int nGetProfile(HINSTANCE module, UINT sectionId, UINT valueId, int defaultValue, const char* root)
{
    return nGetProfileSectionString(module, SectionName(sectionId).c_str(), valueId, defaultValue, root);
}

OMBCOM_API int nGetProfileSectionString(HINSTANCE, const char* section, UINT valueId, int defaultValue,
                                        const char* root)
{
    const auto value = ReadCut(root, section, ValueName(valueId).c_str(), 256);
    if (!value || value->empty()) {
        return defaultValue;
    }
    return static_cast<int>(std::atol(value->c_str()));
}

OMBCOM_API int nWriteProfile(HINSTANCE, UINT sectionId, UINT valueId, int value, const char* root)
{
    return WriteValue(root, SectionName(sectionId).c_str(), ValueName(valueId).c_str(), std::to_string(value));
}

OMBCOM_API double fGetProfile(HINSTANCE module, UINT sectionId, UINT valueId, double defaultValue,
                              const char* root)
{
    return fGetProfileSectionString(module, SectionName(sectionId).c_str(), valueId, defaultValue, root);
}

OMBCOM_API double fGetProfileSectionString(HINSTANCE, const char* section, UINT valueId, double defaultValue,
                                           const char* root)
{
    const auto value = ReadCut(root, section, ValueName(valueId).c_str(), 256);
    if (!value) {
        return defaultValue;
    }
    // An empty value reads as the default written the way values are.
    const std::string text = value->empty() ? FormatDouble(defaultValue) : *value;
    return clocale_io::StrToD(text.c_str(), nullptr);
}

OMBCOM_API int fWriteProfile(HINSTANCE, UINT sectionId, UINT valueId, double value, const char* root)
{
    return WriteValue(root, SectionName(sectionId).c_str(), ValueName(valueId).c_str(), FormatDouble(value));
}

OMBCOM_API int bGetProfile(HINSTANCE module, UINT sectionId, UINT valueId, int defaultValue, const char* root)
{
    return bGetProfileSectionString(module, SectionName(sectionId).c_str(), valueId, defaultValue, root);
}

OMBCOM_API int bGetProfileSectionString(HINSTANCE, const char* section, UINT valueId, int defaultValue,
                                        const char* root)
{
    const auto value = ReadCut(root, section, ValueName(valueId).c_str(), 64);
    if (!value || value->empty()) {
        return defaultValue;
    }
    return IsTrueText(*value) ? 1 : 0;
}

OMBCOM_API int bWriteProfile(HINSTANCE module, UINT sectionId, UINT valueId, int flag, const char* root)
{
    return bWriteProfileSectionString(module, SectionName(sectionId).c_str(), valueId, flag, root);
}

OMBCOM_API int bWriteProfileSectionString(HINSTANCE, const char* section, UINT valueId, int flag,
                                          const char* root)
{
    return WriteValue(root, section, ValueName(valueId).c_str(), flag ? "yes" : "no");
}

OMBCOM_API int GetProfile(HINSTANCE module, UINT sectionId, UINT valueId, const char* defaultText, char* buffer,
                          int size, const char* root)
{
    return GetProfileSectionString(module, SectionName(sectionId).c_str(), valueId, defaultText, buffer, size,
                                   root);
}

OMBCOM_API int GetProfileSectionString(HINSTANCE, const char* section, UINT valueId, const char* defaultText,
                                       char* buffer, int size, const char* root)
{
    return StringValue(root, section, ValueName(valueId).c_str(), defaultText, buffer, size);
}

OMBCOM_API int GetProfileKeyString(HINSTANCE, UINT sectionId, const char* valueName, const char* defaultText,
                                   char* buffer, int size, const char* root)
{
    return StringValue(root, LoadName(sectionId, 32).c_str(), valueName, defaultText, buffer, size);
}

OMBCOM_API int GetProfileStrings(const char* section, const char* valueName, const char* defaultText,
                                 char* buffer, int size, const char* root)
{
    return StringValue(root, section, valueName, defaultText, buffer, size);
}

OMBCOM_API int WriteProfile(HINSTANCE, UINT sectionId, UINT valueId, const char* text, const char* root)
{
    return WriteValue(root, SectionName(sectionId).c_str(), ValueName(valueId).c_str(), text ? text : "");
}

OMBCOM_API int WriteProfileStrings(const char* section, const char* valueName, const char* text, const char* root)
{
    return WriteValue(root, section, valueName, text ? text : "");
}

OMBCOM_API int GetRegEnumValue(int mode, HKEY key, const char* root, const char* section, char* name,
                               DWORD nameSize, char* data, DWORD dataSize)
{
    Enumeration& e = EnumState();
    if (mode != 1) {
        return EnumerationControl(mode, key, root, section, true);
    }
    if (!e.open || e.valueIndex >= e.values.size()) {
        return 0;
    }
    const auto& [valueName, valueData] = e.values[e.valueIndex++];
    // Each is read into a buffer of 256 bytes first.
    if (name && nameSize > 0) {
        CopyCut(valueName.substr(0, 255), name, static_cast<int>(nameSize));
    }
    if (data && dataSize > 0) {
        CopyCut(valueData.substr(0, 255), data, static_cast<int>(dataSize));
    }
    return 1;
}

OMBCOM_API int GetRegEnumKey(int mode, HKEY key, const char* root, const char* section, char* name,
                             DWORD nameSize)
{
    Enumeration& e = EnumState();
    if (mode != 1) {
        return EnumerationControl(mode, key, root, section, false);
    }
    if (!e.open || e.keyIndex >= e.keys.size()) {
        return 0;
    }
    const std::string& child = e.keys[e.keyIndex++];
    if (!name || child.size() + 1 > nameSize) {
        return 0;
    }
    std::memcpy(name, child.c_str(), child.size() + 1);
    return 1;
}

OMBCOM_API int RemoveRegKey(const char* subKey, const char* root)
{
    // An empty sub-key would name the root itself.
    const std::string key = Backslashes(subKey);
    if (key.empty() || key.find_first_not_of('\\') == std::string::npos) {
        return 0;
    }
    const auto store = StoreOf(root, false);
    if (!store) {
        return 0;
    }
    const int removed = inifile::DeleteSections(
        *store, [&key](std::string_view name) { return SameName(name, key) || IsUnder(name, key); });
    return removed > 0 ? 1 : 0;
}

OMBCOM_API int GetWindowInitPosition(HWND window, HINSTANCE, UINT sectionId, UINT valueId, const char* root)
{
    CWnd* w = WindowOf(window);
    if (!w) {
        return 0;
    }
    CRect rect;
    w->GetWindowRect(&rect);
    const int width = rect.Width();
    const int height = rect.Height();
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    char text[64];
    StringValue(root, SectionName(sectionId).c_str(), ValueName(valueId).c_str(), "", text, sizeof text);
    int x = 0;
    int y = 0;
    if (text[0] && std::sscanf(text, "%d,%d", &x, &y) == 2 && x >= -width && y >= -GetSystemMetrics(SM_CYCAPTION) &&
        x < screenWidth && y < screenHeight) {
        w->MoveWindow(x, y, width, height, TRUE);
        return 1;
    }
    w->MoveWindow((screenWidth - width) / 2, (screenHeight - height) / 2, width, height, TRUE);
    return 1;
}

OMBCOM_API int WriteWindowInitPosition(HWND window, HINSTANCE, UINT sectionId, UINT valueId, const char* root)
{
    CWnd* w = WindowOf(window);
    if (!w) {
        return 0;
    }
    CRect rect;
    w->GetWindowRect(&rect);
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d", static_cast<int>(rect.left), static_cast<int>(rect.top));
    return WriteValue(root, SectionName(sectionId).c_str(), ValueName(valueId).c_str(), text);
}

OMBCOM_API int SaveWindowStatus(HWND window, const char* root, const char* section, const char* valueName)
{
    CWnd* w = WindowOf(window);
    if (!w) {
        return 0;
    }
    QWidget* widget = w->GetWidget();
    CRect rect;
    w->GetWindowRect(&rect);
    int maximised = 0;
    int minimised = 0;
    if (widget->isWindow()) {
        const Qt::WindowStates state = widget->windowState();
        minimised = (state & Qt::WindowMinimized) ? 1 : 0;
        // A minimised window that was maximised is restored maximised.
        maximised = (state & Qt::WindowMaximized) ? 1 : 0;
        const QRect normal = widget->normalGeometry();
        if ((minimised || maximised) && normal.isValid()) {
            rect = CRect(normal.x(), normal.y(), normal.x() + normal.width(), normal.y() + normal.height());
        }
    } else if (CWnd* parent = w->GetParent()) {
        parent->ScreenToClient(&rect);
    }
    char text[96];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d", static_cast<int>(rect.left), static_cast<int>(rect.top),
                  rect.Width(), rect.Height(), maximised, minimised);
    return WriteValue(root, section, valueName, text);
}

OMBCOM_API int LoadWindowStatus(HWND window, const char* root, const char* section, const char* valueName)
{
    char text[96];
    StringValue(root, section, valueName, "", text, sizeof text);
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int maximised = 0;
    int minimised = 0;
    // Only a complete status is applied.
    if (!text[0] || std::sscanf(text, "%d,%d,%d,%d,%d,%d", &left, &top, &width, &height, &maximised,
                                &minimised) != 6) {
        return 1;
    }
    CWnd* w = WindowOf(window);
    if (!w) {
        return 0;
    }
    QWidget* widget = w->GetWidget();
    int show = SW_SHOWNORMAL;
    Qt::WindowStates state = Qt::WindowNoState;
    if (minimised == 1) {
        show = SW_SHOWMINNOACTIVE;
        state = Qt::WindowMinimized | (maximised == 1 ? Qt::WindowMaximized : Qt::WindowNoState);
    } else if (maximised == 1) {
        show = SW_SHOWMAXIMIZED;
        state = Qt::WindowMaximized;
    }
    if (widget->isWindow()) {
        widget->setWindowState(Qt::WindowNoState);
    }
    w->MoveWindow(left, top, width, height, TRUE);
    if (widget->isWindow()) {
        if (show == SW_SHOWMINNOACTIVE) {
            widget->setAttribute(Qt::WA_ShowWithoutActivating);
        }
        widget->setWindowState(state);
    }
    widget->show();
    return show;
}
