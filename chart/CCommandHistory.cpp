#include "CCommandHistory.h"

#include "CRegistry.h"
#include "ChartResource.h"

#include <algorithm>

namespace {

constexpr const char* kSection = "Commands";

CString ValueName(int index)
{
    CString name;
    CString base;
    base.LoadString(IDS_COMMAND_VALUE);
    name.Format("%s%d", base.GetString(), index);
    return name;
}

}  // namespace

CCommandHistory::CCommandHistory() : m_commands(kCount) {}

void CCommandHistory::Reset()
{
    m_commands.resize(kCount);
    m_enable = true;
}

bool CCommandHistory::SetEnable(bool enable)
{
    const bool previous = m_enable;
    m_enable = enable;
    return previous;
}

void CCommandHistory::Add(const char* statement)
{
    if (!m_enable || !statement) {
        return;
    }
    m_commands.resize(kCount);
    const CString text(statement);
    if (m_commands[0] == text) {
        return;
    }
    auto found = std::find(m_commands.begin() + 1, m_commands.end(), text);
    if (found == m_commands.end()) {
        found = m_commands.end() - 1;  // the oldest goes
    }
    std::rotate(m_commands.begin(), found, found + 1);
    m_commands[0] = text;
}

int CCommandHistory::GetAt(int index, CString& text) const
{
    if (index < 0 || index >= kCount || index >= static_cast<int>(m_commands.size())) {
        return -1;
    }
    text = m_commands[index];
    return index;
}

void CCommandHistory::Load()
{
    m_commands.resize(kCount);
    for (int i = 0; i < kCount; ++i) {
        CString value;
        if (CRegistry::Read(kSection, ValueName(i).GetString(), "", value)) {
            m_commands[i] = value;
        }
    }
    int enable = m_enable ? 1 : 0;
    if (CRegistry::Read(kSection, "Enable", 1, &enable)) {
        m_enable = enable != 0;
    }
}

void CCommandHistory::Save() const
{
    for (int i = 0; i < kCount; ++i) {
        CRegistry::Write(kSection, ValueName(i).GetString(), i < static_cast<int>(m_commands.size()) ? m_commands[i].GetString() : "");
    }
    CRegistry::Write(kSection, "Enable", m_enable ? 1 : 0);
}
