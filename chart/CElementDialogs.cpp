/*
 * Lets the user edit the element records of one object as text, and pick an object out of an
 * element file. The static Run of either dialog fills the public fields, shows the dialog modally
 * and takes the result back after IDOK. In between, OnInitDialog lays a Qt widget over the
 * template's placeholder and fills it, and OnOK turns the widget's content into the result before
 * the base class closes the dialog.
 */
#include "CElementDialogs.h"

#include "ChartResource.h"
#include "ElementFiles.h"
#include "OutsideFile.h"

#include <QFontDatabase>
#include <QListWidget>
#include <QPlainTextEdit>

#include <cstdio>
#include <memory>

namespace {

// Puts a Qt widget where the template's placeholder control stands.
template <typename W>
W* OverPlaceholder(CDialog& dialog, UINT id)
{
    CWnd* place = dialog.GetDlgItem(id);
    if (!place || !place->GetWidget() || !dialog.GetWidget()) {
        return nullptr;
    }
    // The dialog's widget becomes the parent and so deletes the new widget with itself; callers
    // keep a plain pointer and must not delete it.
    auto* widget = new W(dialog.GetWidget());
    widget->setGeometry(place->GetWidget()->geometry());
    place->GetWidget()->hide();
    widget->show();
    return widget;
}

}  // namespace

CElementEditDlg::CElementEditDlg() : CDialog(IDD_ELEMENT_EDIT, nullptr) {}

int CElementEditDlg::Run(std::vector<std::string>& records, const std::string& file)
{
    CElementEditDlg dialog;
    dialog.m_records = records;
    dialog.m_file = file;
    const int result = dialog.DoModal();
    // The dialog works on a copy, so after a cancel the caller's records are unchanged.
    if (result == IDOK) {
        records = dialog.m_records;
    }
    return result;
}

BOOL CElementEditDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_box = OverPlaceholder<QPlainTextEdit>(*this, IDC_ELEMENT_TEXT);
    if (m_box) {
        m_box->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        QString text;
        for (const std::string& r : m_records) {
            std::string line = r;
            // Records carry their own line end; without this each one would be followed by a blank
            // line in the box.
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
                line.pop_back();
            }
            text += QString::fromLatin1(line.c_str()) + "\n";
        }
        m_box->setPlainText(text);
    }
    return TRUE;
}

void CElementEditDlg::SetRecordsText(const std::string& text)
{
    if (m_box) {
        m_box->setPlainText(QString::fromLatin1(text.c_str()));
    }
}

void CElementEditDlg::OnOK()
{
    if (m_box) {
        std::vector<std::string> records;
        const QStringList lines = m_box->toPlainText().split('\n');
        for (const QString& line : lines) {
            if (!line.trimmed().isEmpty()) {
                std::string r = line.toLatin1().toStdString();
                // Latin-1 gives one byte per character, so this pads a short line with blanks and
                // cuts a long one to the fixed record length. With the CR LF added below, the
                // record again has the form OnInitDialog strips.
                r.resize(kElementRecordText, ' ');
                records.push_back(r + "\r\n");
            }
        }
        m_records = records;
    }
    CDialog::OnOK();
}

CElementSearchDlg::CElementSearchDlg() : CDialog(IDD_ELEMENT_SEARCH, nullptr) {}

std::vector<std::pair<long long, std::string>> CElementSearchDlg::Objects(const std::string& file)
{
    std::vector<std::pair<long long, std::string>> objects;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(outside_file::OpenStream(file.c_str()), &std::fclose);
    if (!in) {
        return objects;
    }
    std::string record(kElementRecordBytes, '\0');
    // A last piece shorter than a full record ends the loop and is not listed.
    for (long long offset = 0; std::fread(record.data(), 1, record.size(), in.get()) == record.size();
         offset += kElementRecordBytes) {
        // Other records, such as continuations, are left out of the list but still advance the
        // offset, which therefore stays the byte position in the file.
        if (record[0] == 'C' || record[0] == 'M') {
            objects.emplace_back(offset, ElementRecordIdentifier(record) + "  " + ElementRecordName(record));
        }
    }
    return objects;
}

long long CElementSearchDlg::Run(const std::string& title, const std::string& file)
{
    CElementSearchDlg dialog;
    dialog.m_title = title;
    dialog.m_file = file;
    return dialog.DoModal() == IDOK ? dialog.m_offset : -1;
}

BOOL CElementSearchDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_title.c_str());
    m_objects = Objects(m_file);
    m_list = OverPlaceholder<QListWidget>(*this, IDC_ELEMENT_LIST);
    if (m_list) {
        // List rows follow the order of m_objects, because OnOK uses the row number as an index
        // into it; sorting the widget alone would return the wrong offset.
        for (const auto& object : m_objects) {
            m_list->addItem(QString::fromUtf8(object.second.c_str()));
        }
        if (!m_objects.empty()) {
            m_list->setCurrentRow(0);
        }
    }
    return TRUE;
}

void CElementSearchDlg::Choose(int row)
{
    if (m_list) {
        m_list->setCurrentRow(row);
    }
}

void CElementSearchDlg::OnOK()
{
    const int row = m_list ? m_list->currentRow() : -1;
    if (row < 0 || row >= static_cast<int>(m_objects.size())) {
        // With nothing chosen, as for an empty file, the base OnOK is not reached and the dialog
        // stays open.
        return;
    }
    m_offset = m_objects[static_cast<size_t>(row)].first;
    CDialog::OnOK();
}
