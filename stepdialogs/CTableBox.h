// A list box that shows a grid of text cells (four columns), one list item
// per row: the current cell is highlighted, arrow keys move it, Ctrl+C and
// Ctrl+V copy and paste its text, Ctrl+X and Delete empty it, and cell
// texts are dragged out of and dropped into the grid. A cell holding a
// path shows the file's name and extension. Empty rows fill the visible
// height.
#pragma once

#include "CListBox.h"
#include "CString.h"

#include <vector>

class CDC;
class QMimeData;
class QObject;
class CRect;

class CTableBox : public CListBox {
public:
    static constexpr int kColumns = 4;

    CTableBox();
    ~CTableBox() override;

    // Takes over the template's list box and accepts drops.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    // Accepts drops and fills the visible rows.
    void Initialize();

    void SetCurSel(int row, int column);
    int GetCurRow() const { return m_nCurRow; }
    int GetCurColumn() const { return m_nCurColumn; }

    // The cell takes the text and becomes current (with select, the list
    // selects its row); the rows below fill the view; a text set in column 0
    // goes to column 3 too while that cell is empty. 0.
    int InsertString(int row, int column, const char* text, int select);
    int SetString(const char* text);
    // The current cell's text, or a cell's; missing cells read empty. 1.
    int GetString(CString& text) const;
    int GetString(int row, int column, CString& text) const;

    // The cell under a point of the list's client area. 1.
    int GetRowColumn(int x, int y, int* row, int* column) const;
    int GetColumnWidth() const;
    int GetItemHeight() const;
    int GetTopIndex() const;
    // Appends empty items so that the view shows rows up to row; the
    // number appended (0 or less when none).
    int FillBlankData(int row);

    // The cell's text as drag or clipboard data; null for an empty cell.
    QMimeData* SaveText(int row, int column) const;
    QMimeData* SaveText() const;
    // Puts the data's text into the cell; 1, or 0 when it holds no text.
    int DoPasteText(int row, int column, const QMimeData* data);
    int DoPasteText(const QMimeData* data);
    int DoPasteTextAt(int x, int y, const QMimeData* data);

    void ResetContent();
    void OnCopy();
    void OnPaste();
    // Tells the parent (LBN_SELCHANGE) and takes the focus.
    void SelChange();

    // A key for the list: -2 when the grid handled it, -1 for the list's
    // own handling.
    int VKeyToItem(UINT key, int index);
    // The same with the Ctrl key's state given.
    int VKeyToItemWith(UINT key, bool control);
    // A left click: the cell under the point becomes current.
    void OnLButtonDown(int x, int y);
    // Paints one row.
    void DrawItem(CDC* dc, int row, const CRect& rect);

    // The text a cell shows: the name and extension of its text taken as a
    // path.
    static CString DisplayText(const CString& text);

private:
    void Repaint();
    void InstallHooks();

    std::vector<std::vector<CString>> m_rows;
    int m_nCurRow = 0;
    int m_nCurColumn = 0;
    QObject* m_pFilter = nullptr;
};
