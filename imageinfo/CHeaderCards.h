// The card operations of the FITS header editor, on a header and a set of
// selected cards, without any window: the editor's list shows one entry per
// card and mirrors the selection kept here.
//
// Cards hold printable ASCII only (blank to tilde) and are exactly 80
// characters: shorter texts are padded with blanks, longer ones cut. A text
// with any other character is refused and changes nothing. Up and Down move
// exactly the selected cards by one place, each changing places with the
// unselected card next to it, and the selection follows the moved cards.
#pragma once

#include "CFitsHeader.h"
#include "CString.h"

#include <vector>

class CHeaderCards {
public:
    explicit CHeaderCards(CFitsHeader& header) : m_header(header) {}

    int GetCount() const { return m_header.GetCount(); }
    CString GetAt(int index) const { return m_header.GetAt(index); }

    // Selection, kept in ascending order.
    const std::vector<int>& GetSelection() const { return m_selection; }
    bool IsSelected(int index) const;
    void Select(int index, bool select);
    void ClearSelection() { m_selection.clear(); }

    // Which commands the selection allows.
    bool CanEdit() const { return m_selection.size() == 1; }
    bool CanDelete() const { return !m_selection.empty(); }
    bool CanMoveUp() const { return !m_selection.empty() && m_selection.front() > 0; }
    bool CanMoveDown() const { return !m_selection.empty() && m_selection.back() < GetCount() - 1; }

    // A card's text for editing: the card without its trailing blanks.
    CString GetEditText(int index) const;

    // Replaces the one selected card; false when not exactly one card is
    // selected or the text is refused.
    bool Edit(const char* text);
    // Inserts a card before the first selected one, or appends it without a
    // selection; the new card alone is selected. Its index, or -1 when the
    // text is refused.
    int New(const char* text);
    // Deletes the selected cards; nothing is selected afterwards.
    void Delete();
    // Move the selected cards one place; false (and nothing moves) when a
    // selected card is already first (Up) or last (Down), or none is
    // selected.
    bool MoveUp();
    bool MoveDown();

    // Every card followed by CR LF, for the clipboard.
    CString CopyText() const;

    // Blanks, letters, digits and the printable signs (0x20 to 0x7E).
    static bool IsPrintableAscii(const char* text);
    // The text padded with blanks or cut to 80 characters.
    static CString MakeCard(const char* text);

private:
    CFitsHeader& m_header;
    std::vector<int> m_selection;
};
