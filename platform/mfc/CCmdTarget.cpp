#include "CCmdTarget.h"

#include "CCmdUI.h"

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, CCmdUI* ui)
{
    // The latest registration wins, so a derived class's handler replaces
    // its base's.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        const Entry& e = *it;
        if (id < e.first || id > e.last) {
            continue;
        }
        if (code == CN_COMMAND && e.command) {
            // A copy: the handler may register or drop handlers.
            const auto handler = e.command;
            handler(id);
            return TRUE;
        }
        if (code == CN_UPDATE_COMMAND_UI && e.update && ui) {
            const auto handler = e.update;
            handler(ui);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CCmdTarget::HasCommandHandler(UINT id) const
{
    for (const Entry& e : m_entries) {
        if (id >= e.first && id <= e.last && e.command) {
            return TRUE;
        }
    }
    return FALSE;
}

void CCmdTarget::OnCommandId(UINT id, std::function<void()> handler)
{
    m_entries.push_back(Entry{id, id, [h = std::move(handler)](UINT) { h(); }, {}});
}

void CCmdTarget::OnCommandRange(UINT first, UINT last, std::function<void(UINT)> handler)
{
    m_entries.push_back(Entry{first, last, std::move(handler), {}});
}

void CCmdTarget::OnUpdateId(UINT id, std::function<void(CCmdUI*)> handler)
{
    m_entries.push_back(Entry{id, id, {}, std::move(handler)});
}

void CCmdTarget::OnUpdateRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler)
{
    m_entries.push_back(Entry{first, last, {}, std::move(handler)});
}
