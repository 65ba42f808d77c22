#include "CDocument.h"

#include <algorithm>

void CDocument::AddView(HWND view)
{
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) {
        m_views.push_back(view);
    }
}

void CDocument::RemoveView(HWND view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

HWND CDocument::GetView(int index) const
{
    return (index >= 0 && index < GetViewCount()) ? m_views[static_cast<std::size_t>(index)] : nullptr;
}
