// The project bar, docked on the left of the main window: a resizable bar
// (template 131, gripper 1801) whose tree control 1800 is the project tree.
// The bar keeps the root path; the tree is set up when the bar is made and
// built for the root at once.
#pragma once

#include "CProjectTree.h"
#include "CResizableBar.h"

constexpr UINT IDC_PROJECTBAR_TREE = 1800;

class CProjectBar : public CResizableBar {
public:
    CProjectBar();
    ~CProjectBar() override;

    BOOL Create(CFrameWnd* parent);

    // Stores the root and, once the tree exists, builds it for that root.
    void SetRoot(const char* path);
    const CString& GetRoot() const { return m_strRoot; }
    // Re-reads the tree at path (null: from the root); the tree's result.
    int Refresh(const char* path);
    // Marks (1) or unmarks (0) the folder of path; 1 when it was found.
    int SelectPath(const char* path, int flag);

    CProjectTree& GetTree() { return m_wndTree; }

protected:
    BOOL OnInitDialog() override;
    void OnLayout(const CRect& content) override;

private:
    CProjectTree m_wndTree;
    CString m_strRoot;
    bool m_bTreeReady = false;
};
