#include "CHeaderCards.h"

#include <algorithm>
#include <string>

bool CHeaderCards::IsSelected(int index) const
{
    return std::binary_search(m_selection.begin(), m_selection.end(), index);
}

void CHeaderCards::Select(int index, bool select)
{
    if (index < 0 || index >= GetCount()) {
        return;
    }
    const auto at = std::lower_bound(m_selection.begin(), m_selection.end(), index);
    const bool present = at != m_selection.end() && *at == index;
    if (select && !present) {
        m_selection.insert(at, index);
    } else if (!select && present) {
        m_selection.erase(at);
    }
}

CString CHeaderCards::GetEditText(int index) const
{
    CString text = m_header.GetAt(index);
    text.TrimRight(' ');
    return text;
}

bool CHeaderCards::IsPrintableAscii(const char* text)
{
    for (const char* p = text ? text : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

CString CHeaderCards::MakeCard(const char* text)
{
    std::string card = text ? text : "";
    card.resize(CFitsHeader::kCardLength, ' ');
    return CString(card);
}

bool CHeaderCards::Edit(const char* text)
{
    if (!CanEdit() || !IsPrintableAscii(text)) {
        return false;
    }
    m_header.SetAt(m_selection.front(), MakeCard(text));
    return true;
}

int CHeaderCards::New(const char* text)
{
    if (!IsPrintableAscii(text)) {
        return -1;
    }
    const CString card = MakeCard(text);
    int index;
    if (m_selection.empty()) {
        index = m_header.Add(card);
    } else {
        index = m_selection.front();
        m_header.InsertAt(index, card);
    }
    m_selection.assign(1, index);
    return index;
}

void CHeaderCards::Delete()
{
    for (auto it = m_selection.rbegin(); it != m_selection.rend(); ++it) {
        m_header.DeleteAt(*it);
    }
    m_selection.clear();
}

bool CHeaderCards::MoveUp()
{
    if (!CanMoveUp()) {
        return false;
    }
    // From the top down, each selected card changes places with the card
    // above it; inside a selected block that card has just moved up itself.
    for (int& s : m_selection) {
        const CString above = m_header.GetAt(s - 1);
        m_header.SetAt(s - 1, m_header.GetAt(s));
        m_header.SetAt(s, above);
        --s;
    }
    return true;
}

bool CHeaderCards::MoveDown()
{
    if (!CanMoveDown()) {
        return false;
    }
    for (auto it = m_selection.rbegin(); it != m_selection.rend(); ++it) {
        int& s = *it;
        const CString below = m_header.GetAt(s + 1);
        m_header.SetAt(s + 1, m_header.GetAt(s));
        m_header.SetAt(s, below);
        ++s;
    }
    return true;
}

CString CHeaderCards::CopyText() const
{
    CString text;
    for (int i = 0; i < GetCount(); ++i) {
        text += m_header.GetAt(i);
        text += "\r\n";
    }
    return text;
}
