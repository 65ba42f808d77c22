// The FITS header editor: the cards of a header in a list of 80-column
// entries (the first 30 columns, a rule, the rest), with commands to edit,
// add, delete, move up and down and copy the whole header to the clipboard.
// It works on its own copy: the caller assigns the header to m_header
// before DoModal and reads it back after OK. The card operations are those
// of CHeaderCards; the list mirrors its selection.
#pragma once

#include "CDialog.h"
#include "CFitsHeader.h"
#include "CHeaderCards.h"
#include "CString.h"

class CDlgEditHeader : public CDialog {
public:
    explicit CDlgEditHeader(CWnd* parent = nullptr);
    ~CDlgEditHeader() override;

    CFitsHeader m_header;
    CString m_strTitle;  // the document's title, shown in the caption

    BOOL OnInitDialog() override;

    // The commands, as their buttons run them.
    void OnEditHeaderEdit();
    void OnEditHeaderNew();
    void OnEditHeaderDel();
    void OnEditHeaderUp();
    void OnEditHeaderDown();
    void OnEditHeaderCopy();
    // Enables the buttons the selection allows.
    void ButtonEnableStatus();

    // The selection of the card list (ascending), as the model keeps it.
    const std::vector<int>& GetSelection() const { return m_cards.GetSelection(); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

private:
    // The list shows the header again, with the model's selection.
    void RefreshList();
    // The user changed the list's selection.
    void OnListSelectionChanged();

    CHeaderCards m_cards{m_header};
    bool m_bSyncing = false;
};
