// The last 20 statements typed in the command dialog, most recent first,
// kept in the settings (section "Commands", values "Command0" ...
// "Command19" and "Enable").
#pragma once

#include "CString.h"

#include <vector>

class CCommandHistory {
public:
    static constexpr int kCount = 20;

    CCommandHistory();
    virtual ~CCommandHistory() = default;

    void Reset();
    bool SetEnable(bool enable);
    bool GetEnable() const { return m_enable; }
    void Add(const char* statement);
    // The index, or -1 (text unchanged) outside 0..19.
    int GetAt(int index, CString& text) const;
    int GetCount() const { return kCount; }
    void Load();
    void Save() const;
    void RemoveAll() { m_commands.clear(); }
    int Size() const { return static_cast<int>(m_commands.size()); }

private:
    std::vector<CString> m_commands;
    bool m_enable = true;
};
