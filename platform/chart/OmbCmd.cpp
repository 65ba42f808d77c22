#include "OmbCmd.h"

#include "CLocale.h"
#include "OmbFile.h"
#include "OmbValue.h"

#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <limits>
#include <string>
#include <type_traits>

BOOL CStkStr::TableSearch(const tagOmbName* table, int* id) const
{
    if (!table) {
        return FALSE;
    }
    for (const tagOmbName* row = table; row->name; ++row) {
        if (OmbSameWord(row->name, m_str.str())) {
            if (id) {
                *id = row->id;
            }
            return TRUE;
        }
    }
    return FALSE;
}

CStkString::CStkString(const char* text) : m_text(text)
{
    const std::string s = text ? text : "";
    size_t start = 0;
    while (start <= s.size()) {
        const size_t end = s.find_first_of(". \t", start);
        const std::string word = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!word.empty() && !Add(CString(word))) {
            break;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
}

bool CStkString::Add(const CString& word)
{
    if (m_count >= kMaxWords) {
        return false;
    }
    m_words[m_count++] = CStkStr(word);
    return true;
}

BOOL CStkString::SameP(int i, const char* text) const
{
    return i >= 0 && i < m_count && text && OmbSameWord(m_words[i].GetString().str(), text);
}

BOOL CStkString::TableSearchP(int i, const tagOmbName* table, int* id) const
{
    return i >= 0 && i < m_count && m_words[i].TableSearch(table, id);
}

CStkStr CStkString::GetParamP(int i) const
{
    return (i >= 0 && i < m_count) ? m_words[i] : CStkStr();
}

int CStkString::atoiP(int i, int defaultValue) const
{
    return (i >= 0 && i < m_count) ? clocale_io::AtoI(m_words[i]) : defaultValue;
}

void CStkString::ShiftP(int i)
{
    if (i < 0 || i >= m_count) {
        return;
    }
    for (int k = i; k + 1 < m_count; ++k) {
        m_words[k] = m_words[k + 1];
    }
    m_words[--m_count] = CStkStr();
}

BOOL CStkString::IsEmptyP(int i) const
{
    return i < 0 || i >= m_count || m_words[i].IsEmpty();
}

std::string COmbPath::FolderOfFile(const char* file)
{
    // The folder as it is on the disk, without the "../" of the path it was
    // reached by (the loader names a library as the program's run path
    // found it: "<program folder>/../bin/").
    std::string p = file ? file : "";
    if (char* real = ::realpath(p.c_str(), nullptr)) {
        p = real;
        std::free(real);
    }
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

const CString& COmbPath::GetModulePath()
{
    if (m_modulePath.IsEmpty()) {
        Dl_info info{};
        if (::dladdr(reinterpret_cast<void*>(&OmbIsRegularFile), &info) && info.dli_fname) {
            m_modulePath = CString(FolderOfFile(info.dli_fname));
        }
    }
    return m_modulePath;
}

BOOL COmbPath::OmbSearchFile(const char* name, CString& found)
{
    const std::string n = name ? name : "";
    if (n.empty() || n == "." || n == ".." || n.find('/') != std::string::npos ||
        n.find('\\') != std::string::npos) {
        return FALSE;
    }
    if (m_dataPath.IsEmpty()) {
        std::string base;
        if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
            base = xdg;
        } else if (const char* home = std::getenv("HOME"); home && *home) {
            base = std::string(home) + "/.local/share";
        }
        if (!base.empty()) {
            m_dataPath = CString(base + "/Quenwick/Quorvane/");
        }
    }
    const CString* folders[] = {&m_extPath, &m_dataPath, &GetModulePath()};
    for (const CString* folder : folders) {
        if (folder->IsEmpty()) {
            continue;
        }
        std::string dir = folder->str();
        if (dir.back() != '/') {
            dir += '/';
        }
        if (OmbIsRegularFile(dir + n)) {
            found = CString(dir + n);
            return TRUE;
        }
    }
    return FALSE;
}

int COmbLookUp::CheckAndAdd(const char* name, int id, int index)
{
    if (!name || !*name || Find(name)) {
        return 0;
    }
    m_entries.push_back(Entry{CString(name), id, index});
    return 1;
}

const COmbLookUp::Entry* COmbLookUp::Find(const char* name) const
{
    for (const Entry& e : m_entries) {
        if (OmbSameWord(e.name.str(), name ? name : "")) {
            return &e;
        }
    }
    return nullptr;
}

COmbCmd::COmbCmd(const char* line) : m_text(line)
{
    const std::string s = line ? line : "";
    size_t start = 0;
    while (start < s.size()) {
        const size_t b = s.find_first_not_of(" \t,\r\n", start);
        if (b == std::string::npos) {
            break;
        }
        const size_t e = s.find_first_of(" \t,\r\n", b);
        m_words.emplace_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
        start = e == std::string::npos ? s.size() : e;
    }
}

void COmbCmd::SetStatement(const CString& text, int proc, const CString& value)
{
    m_text = text;
    m_proc = proc;
    m_value = value;
    m_ret.Empty();
    m_err = 0;
}

int COmbCmd::atoi(int n, int defaultValue) const
{
    if (n < 0 || n >= static_cast<int>(m_words.size())) {
        return defaultValue;
    }
    return clocale_io::AtoI(m_words[static_cast<size_t>(n)]);
}

template <typename T>
int COmbCmd::Number(T& value)
{
    if (m_proc == kQuery) {
        if constexpr (std::is_integral_v<T>) {
            m_ret = CString(std::to_string(value));
        } else {
            m_ret = CString(OmbFormatNumber(value));
        }
        return 1;
    }
    double v = 0.0;
    if constexpr (std::is_integral_v<T>) {
        std::int64_t i = 0;
        if (!OmbParseInteger(m_value.str(), i)) {
            return 0;
        }
        v = static_cast<double>(i);
    } else if (!OmbParseNumber(m_value.str(), v)) {
        return 0;
    }
    if (m_proc == kAdd) {
        v = static_cast<double>(value) + v;
    } else if (m_proc == kSubtract) {
        v = static_cast<double>(value) - v;
    } else if (m_proc != kAssign) {
        return 0;
    }
    if constexpr (std::is_integral_v<T>) {
        if (v < static_cast<double>(std::numeric_limits<T>::min()) ||
            v > static_cast<double>(std::numeric_limits<T>::max())) {
            return 0;
        }
    }
    if (!std::isfinite(v)) {
        return 0;
    }
    value = static_cast<T>(v);
    return 1;
}

int COmbCmd::SetValue(bool& value)
{
    if (m_proc == kQuery) {
        m_ret = value ? "TRUE" : "FALSE";
        return 1;
    }
    bool v = false;
    if (m_proc != kAssign || !OmbParseFlag(m_value.str(), v)) {
        return 0;
    }
    value = v;
    return 1;
}

int COmbCmd::SetValue(int& value)
{
    return Number(value);
}

int COmbCmd::SetValue(double& value)
{
    return Number(value);
}

int COmbCmd::SetValue(COLORREF& colour)
{
    if (m_proc == kQuery) {
        m_ret = CString(OmbFormatReply(OmbValue::Colour(colour)));
        return 1;
    }
    std::uint32_t c = 0;
    std::int64_t plain = 0;
    if (m_proc != kAssign) {
        return 0;
    }
    if (OmbParseColor(m_value.str(), c)) {
        colour = c;
        return 1;
    }
    if (OmbParseInteger(m_value.str(), plain) && plain >= 0 && plain <= 0xFFFFFF) {
        colour = static_cast<COLORREF>(plain);
        return 1;
    }
    return 0;
}

int COmbCmd::SetValue(unsigned long& colour)
{
    COLORREF c = static_cast<COLORREF>(colour & 0xFFFFFFu);
    const int r = SetValue(c);
    if (r && m_proc != kQuery) {
        colour = c;
    }
    return r;
}

int COmbCmd::SetValue(CString& value)
{
    if (m_proc == kQuery) {
        m_ret = value;
        return 1;
    }
    if (m_proc != kAssign) {
        return 0;
    }
    const std::string_view text = OmbTrim(m_value.str());
    if (!text.empty() && text.front() == '"') {
        std::string file;
        if (!OmbParseFile(text, file)) {
            return 0;
        }
        value = CString(file);
        return 1;
    }
    value = CString(std::string(text));
    return 1;
}
