#include "CFolderBrowser.h"

#include "CBrowseFolderDialog.h"

#include <string>

namespace {

// Byte offsets of the characters of a UTF-8 text.
std::vector<std::size_t> CharacterStarts(const std::string& text)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    return starts;
}

class CFolderBrowserDialog : public CBrowseFolderDialog {
public:
    CFolderBrowserDialog(const CString& initial, const CString& root, const CString& title, UINT flags,
                         CWnd* parent)
        : CBrowseFolderDialog(root, title, flags, parent), m_strInitial(initial)
    {
    }
    ~CFolderBrowserDialog() override { DestroyWindow(); }

    BOOL OnInitDialog() override
    {
        CBrowseFolderDialog::OnInitDialog();
        SetWindowText("ﾌｫﾙﾀﾞの選択");
        SelectFolder(m_strInitial);
        return TRUE;
    }

protected:
    void OnSelChanged(const CString& path) override
    {
        SetStatusText(CFolderBrowser::ShortenPath(path, GetStatusWidth(), GetTextWidth(path)));
    }

private:
    CString m_strInitial;
};

}  // namespace

CString CFolderBrowser::ShortenPath(const CString& path, int areaWidth, int textWidth)
{
    if (textWidth <= areaWidth || textWidth <= 0) {
        return path;
    }
    const std::vector<std::size_t> starts = CharacterStarts(path.str());
    const long long length = static_cast<long long>(starts.size());
    const long long drop = length * (textWidth - areaWidth) / textWidth + 3;
    if (drop >= length) {
        return CString("...");
    }
    return CString("...") + CString(path.str().substr(starts[static_cast<std::size_t>(drop)]));
}

CString CFolderBrowser::BrowseForFolder(HWND owner, CString initialFolder, CString rootFolder, CString title,
                                        UINT flags)
{
    CFolderBrowserDialog dlg(initialFolder, rootFolder, title, flags, CWnd::FromHandle(owner));
    if (dlg.DoModal() != IDOK) {
        return CString();
    }
    return dlg.GetFolderPath();
}
