// The element editor's two dialogs: the records of one object as lines of
// text (the first the object's record, the others its continuation
// records), and the choice of an object of an element file.
#pragma once

#include "CDialog.h"

#include <string>
#include <vector>

class QListWidget;
class QPlainTextEdit;

class CElementEditDlg : public CDialog {
public:
    CElementEditDlg();
    std::vector<std::string> m_records;
    std::string m_file;
    // IDOK with the records edited.
    static int Run(std::vector<std::string>& records, const std::string& file);
    void SetRecordsText(const std::string& text);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    QPlainTextEdit* m_box = nullptr;
};

class CElementSearchDlg : public CDialog {
public:
    CElementSearchDlg();
    std::string m_title;
    std::string m_file;
    long long m_offset = -1;
    // The offset of the chosen object's first record, -1 when cancelled.
    static long long Run(const std::string& title, const std::string& file);
    // The objects of the file: their offsets and "identifier  name" lines.
    static std::vector<std::pair<long long, std::string>> Objects(const std::string& file);
    void Choose(int row);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    QListWidget* m_list = nullptr;
    std::vector<std::pair<long long, std::string>> m_objects;
};
