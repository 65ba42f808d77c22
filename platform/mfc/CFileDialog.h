// The framework's file-name dialog for opening (one or several files) and
// saving, on the Qt file dialog. Filters are given in the system's form,
// "description|pattern;pattern|description|pattern||"; filter indexes are
// 1-based. A derived dialog follows the user through OnInitDone (before the
// dialog shows), OnTypeChange (another file type chosen) and OnFileNameOK
// (the user pressed OK: TRUE keeps the dialog open).
//
// A test answers the dialog in place of a person with
// CScopedFileDialogAnswer: the handler may choose a filter, a folder and
// file names through the calls below, exactly as a user would, and returns
// IDOK or IDCANCEL. Without a handler, on the offscreen platform, DoModal
// returns -1 at once, unless a CScopedModalLoop says that someone
// answers the dialog's own window.
#pragma once

#include "CDialog.h"
#include "CString.h"

#include <functional>
#include <vector>

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

// The part of the dialog's settings that callers fill in before DoModal.
struct OPENFILENAME {
    DWORD Flags = 0;
    DWORD nFilterIndex = 1;           // 1-based; 0: no type chosen at the start
    const char* lpstrInitialDir = nullptr;
    const char* lpstrTitle = nullptr;
};

class CFileDialog : public CDialog {
public:
    CFileDialog(BOOL openFileDialog, LPCTSTR defExt = nullptr, LPCTSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                CWnd* parent = nullptr);
    ~CFileDialog() override;

    int DoModal() override;

    OPENFILENAME m_ofn;

    // After OK: the chosen files as full paths ("/" separators), the first
    // one alone, its name, extension (without the dot) and folder.
    const std::vector<CString>& GetPathNames() const { return m_chosen; }
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFolderPath() const;

    // While the dialog is open, as the user sees it.
    DWORD GetCurrentFilterIndex() const { return m_currentFilter; }
    // Chooses a file type; a change calls OnTypeChange.
    void SelectFilter(DWORD index);
    CString GetCurrentFolder() const;
    void SetCurrentFolder(const char* folder);
    // The text of the file-name field: one name, or several names each in
    // double quotes for a dialog that takes several files.
    CString GetCurrentFileName() const;
    void SetCurrentFileName(const char* name);

    // The filters: count, and the patterns of a 1-based index.
    int GetFilterCount() const { return static_cast<int>(m_filters.size()); }
    std::vector<CString> GetFilterPatterns(DWORD index) const;
    BOOL IsOpenDialog() const { return m_bOpenFileDialog; }

    // Used by the dialog's widget: the user pressed OK. TRUE when the dialog
    // may close; the chosen files are then set.
    BOOL AcceptCurrent();

protected:
    virtual void OnInitDone();
    virtual void OnTypeChange();
    virtual BOOL OnFileNameOK();

private:
    struct Filter {
        CString description;
        std::vector<CString> patterns;
    };
    void ParseFilter(const char* filter);
    std::vector<CString> SplitNames(const CString& text) const;
    void ShowCurrentFileName();

    BOOL m_bOpenFileDialog;
    CString m_strDefExt;
    CString m_strFileName;
    std::vector<Filter> m_filters;
    DWORD m_currentFilter = 1;
    CString m_currentFolder;
    CString m_currentName;
    std::vector<CString> m_chosen;
    // The user has the dialog: the folder is the one the widget shows.
    bool m_bLive = false;
};

using FileDialogAnswerHandler = std::function<int(CFileDialog& dialog)>;

// Answers file dialogs in place of a person while it lives. The handler is
// asked again while the dialog refuses OK (at most 16 times; then, or on
// an answer of 0, DoModal ends with -1).
class CScopedFileDialogAnswer {
public:
    explicit CScopedFileDialogAnswer(FileDialogAnswerHandler handler);
    ~CScopedFileDialogAnswer();
    CScopedFileDialogAnswer(const CScopedFileDialogAnswer&) = delete;
    CScopedFileDialogAnswer& operator=(const CScopedFileDialogAnswer&) = delete;

    int Count() const { return count_; }

private:
    friend class CFileDialog;
    FileDialogAnswerHandler handler_;
    CScopedFileDialogAnswer* previous_;
    int count_ = 0;
};
