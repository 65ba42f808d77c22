// A document: the data one or more views show, with a title. A view is a
// window of the message layer; it adds itself when it starts showing the
// document and removes itself when it goes. Code that works on a document
// asks its views through numbered messages, in view order.
#pragma once

#include "CObject.h"
#include "CString.h"
#include "Win32Types.h"

#include <vector>

class CDocument : public CObject {
public:
    CDocument() = default;
    ~CDocument() override = default;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCTSTR title) { m_strTitle = title; }

    // A view already present is not added twice.
    void AddView(HWND view);
    void RemoveView(HWND view);
    int GetViewCount() const { return static_cast<int>(m_views.size()); }
    // The view at index (0 is the first); null outside the list.
    HWND GetView(int index) const;

private:
    CString m_strTitle;
    std::vector<HWND> m_views;
};
