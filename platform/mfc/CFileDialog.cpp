#include "CFileDialog.h"

#include "CScopedDialogAnswer.h"
#include "CWinApp.h"
#include "Messages.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QSplitter>
#include <QStringList>
#include <QTreeView>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kMaxAnswers = 16;

CScopedFileDialogAnswer*& Hook()
{
    static CScopedFileDialogAnswer* hook = nullptr;
    return hook;
}

QString FromUtf8(const CString& s)
{
    return QString::fromUtf8(s.GetString());
}

CString ToUtf8(const QString& s)
{
    return CString(s.toUtf8().toStdString());
}

// Qt's form of a filter: "description (pattern pattern)"; "*.*" takes
// every name, as it does on the system's own dialogs. Qt filters by the
// patterns in the last parentheses; the dialog shows only the description
// (HideNameFilterDetails), which names its patterns itself where the
// system's filter text does.
QString QtNameFilter(const CString& description, const std::vector<CString>& patterns)
{
    QStringList list;
    for (const CString& p : patterns) {
        list << (p == "*.*" ? QStringLiteral("*") : FromUtf8(p));
    }
    return FromUtf8(description) + QStringLiteral(" (") + list.join(QLatin1Char(' ')) + QLatin1Char(')');
}

}  // namespace

// The Qt dialog behind a CFileDialog: OK asks the window object first.
class CFileDialogWidget : public QFileDialog {
public:
    CFileDialogWidget(CFileDialog* owner, QWidget* parent) : QFileDialog(parent), owner_(owner) {}
    // Once Qt's own widgets exist: the list's columns take the width of
    // their texts whenever a folder has been read (Qt's widths cut a type
    // such as "FITS ドキュメント" and a date, and its wide name column
    // pushes the date out of sight), and the side bar the width of its
    // places' names.
    void FitColumnsToTheirTexts()
    {
        auto* view = findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* model = findChild<QFileSystemModel*>();
        if (view && model) {
            QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view] {
                for (int column = 0; column < 4; ++column) {
                    view->resizeColumnToContents(column);
                }
            });
        }
        if (auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter")); splitter && splitter->count() == 2) {
            if (auto* places = findChild<QListView*>(QStringLiteral("sidebar"))) {
                const int want = places->sizeHintForColumn(0) + 2 * places->frameWidth() + 8;
                const QList<int> sizes = splitter->sizes();
                if (sizes.size() == 2 && sizes[0] < want) {
                    splitter->setSizes({want, std::max(1, sizes[0] + sizes[1] - want)});
                }
            }
        }
    }
    void Release() { owner_ = nullptr; }

protected:
    void accept() override
    {
        if (owner_) {
            // A folder typed or chosen is entered, as the dialog does itself.
            const QStringList files = selectedFiles();
            if (files.size() == 1 && QFileInfo(files.front()).isDir()) {
                QFileDialog::accept();
                return;
            }
            if (!owner_->AcceptCurrent()) {
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    CFileDialog* owner_;
};

namespace {

QLineEdit* NameEdit(QWidget* widget)
{
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    return dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
}

}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd* parent)
    : CDialog(0, parent), m_bOpenFileDialog(openFileDialog), m_strDefExt(defExt), m_strFileName(fileName)
{
    m_ofn.Flags = flags;
    ParseFilter(filter);
}

CFileDialog::~CFileDialog()
{
    DestroyWindow();
}

void CFileDialog::ParseFilter(const char* filter)
{
    m_filters.clear();
    if (!filter) {
        return;
    }
    const CString text = filter;
    std::vector<CString> parts;
    int start = 0;
    for (int bar = text.Find('|'); bar >= 0; bar = text.Find('|', start)) {
        parts.push_back(text.Mid(start, bar - start));
        start = bar + 1;
    }
    if (start < text.GetLength()) {
        parts.push_back(text.Mid(start));
    }
    for (std::size_t i = 0; i + 1 < parts.size() && !parts[i].IsEmpty(); i += 2) {
        Filter f;
        f.description = parts[i];
        const CString& patterns = parts[i + 1];
        int from = 0;
        while (from <= patterns.GetLength()) {
            int semi = patterns.Find(';', from);
            if (semi < 0) {
                semi = patterns.GetLength();
            }
            CString p = patterns.Mid(from, semi - from);
            p.Trim();
            if (!p.IsEmpty()) {
                f.patterns.push_back(p);
            }
            from = semi + 1;
        }
        m_filters.push_back(std::move(f));
    }
}

std::vector<CString> CFileDialog::GetFilterPatterns(DWORD index) const
{
    if (index < 1 || index > m_filters.size()) {
        return {};
    }
    return m_filters[index - 1].patterns;
}

int CFileDialog::DoModal()
{
    if (m_hWnd) {
        return -1;
    }
    CScopedFileDialogAnswer* hook = Hook();
    if (!hook && (!CanCreateWidgets() || !SomeoneCanAnswer())) {
        std::fprintf(stderr, "file dialog: nobody can answer a modal dialog on this display\n");
        return -1;
    }

    m_chosen.clear();
    m_currentFilter = m_ofn.nFilterIndex <= m_filters.size() ? m_ofn.nFilterIndex : 1;
    CString proposal = m_strFileName;
    proposal.Replace('\\', '/');
    const int slash = proposal.ReverseFind('/');
    m_currentName = slash >= 0 ? proposal.Mid(slash + 1) : proposal;
    if (m_ofn.lpstrInitialDir && *m_ofn.lpstrInitialDir) {
        m_currentFolder = m_ofn.lpstrInitialDir;
    } else if (slash >= 0) {
        m_currentFolder = slash == 0 ? CString("/") : proposal.Left(slash);
    } else {
        m_currentFolder = ToUtf8(QDir::currentPath());
    }

    CFileDialogWidget* widget = nullptr;
    if (CanCreateWidgets()) {
        CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
        QWidget* ownerWidget = owner && owner->GetWidget() ? owner->GetWidget()->window() : nullptr;
        widget = new CFileDialogWidget(this, ownerWidget);
        widget->setOption(QFileDialog::DontUseNativeDialog, true);
        widget->setOption(QFileDialog::HideNameFilterDetails, true);
        widget->FitColumnsToTheirTexts();
        widget->setOption(QFileDialog::DontConfirmOverwrite, (m_ofn.Flags & OFN_OVERWRITEPROMPT) == 0);
        widget->setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        widget->setFileMode(!m_bOpenFileDialog                        ? QFileDialog::AnyFile
                            : (m_ofn.Flags & OFN_ALLOWMULTISELECT) != 0 ? QFileDialog::ExistingFiles
                                                                        : QFileDialog::ExistingFile);
        if (m_ofn.lpstrTitle) {
            widget->setWindowTitle(QString::fromUtf8(m_ofn.lpstrTitle));
        }
        QStringList filters;
        for (const Filter& f : m_filters) {
            filters << QtNameFilter(f.description, f.patterns);
        }
        widget->setNameFilters(filters);
        if (m_currentFilter >= 1 && m_currentFilter <= m_filters.size()) {
            widget->selectNameFilter(filters[static_cast<int>(m_currentFilter - 1)]);
        }
        widget->setDirectory(FromUtf8(m_currentFolder));
        // Qt names the chosen filter by the text its type list shows (the
        // description alone): the line chosen in that list gives the index.
        auto* types = widget->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QObject::connect(widget, &QFileDialog::filterSelected, widget, [this, filters, types](const QString& f) {
            const auto index = static_cast<DWORD>((types ? types->currentIndex() : filters.indexOf(f)) + 1);
            if (index != 0 && index != m_currentFilter) {
                m_currentFilter = index;
                OnTypeChange();
            }
        });
        AttachWidget(widget, nullptr, 0, WS_POPUP | WS_CAPTION);
        ShowCurrentFileName();
    }

    OnInitDone();

    int result = IDCANCEL;
    if (hook) {
        result = -1;
        for (int round = 0; round < kMaxAnswers; ++round) {
            ++hook->count_;
            const int answer = hook->handler_(*this);
            if (answer == IDOK) {
                if (AcceptCurrent()) {
                    result = IDOK;
                    break;
                }
                continue;
            }
            result = answer == 0 ? -1 : IDCANCEL;
            break;
        }
    } else {
        m_bLive = true;
        result = widget->exec() == QDialog::Accepted ? IDOK : IDCANCEL;
        m_bLive = false;
    }
    if (widget) {
        widget->Release();
    }
    DestroyWindow();
    return result;
}

BOOL CFileDialog::AcceptCurrent()
{
    m_currentName = GetCurrentFileName();
    const std::vector<CString> names = SplitNames(m_currentName);
    CString folder = GetCurrentFolder();
    folder.Replace('\\', '/');
    m_chosen.clear();
    for (CString name : names) {
        name.Replace('\\', '/');
        if (name.GetLength() > 0 && name[0] == '/') {
            m_chosen.push_back(name);
        } else if (folder.IsEmpty()) {
            m_chosen.push_back(name);
        } else {
            m_chosen.push_back(folder + (folder.Right(1) == "/" ? "" : "/") + name);
        }
    }
    if (OnFileNameOK() || m_chosen.empty()) {
        m_chosen.clear();
        ShowCurrentFileName();
        return FALSE;
    }
    return TRUE;
}

std::vector<CString> CFileDialog::SplitNames(const CString& text) const
{
    std::vector<CString> names;
    if (text.Find('"') < 0) {
        CString name = text;
        name.Trim();
        if (!name.IsEmpty()) {
            names.push_back(name);
        }
        return names;
    }
    int from = 0;
    while (true) {
        const int open = text.Find('"', from);
        if (open < 0) {
            break;
        }
        const int close = text.Find('"', open + 1);
        if (close < 0) {
            break;
        }
        if (close > open + 1) {
            names.push_back(text.Mid(open + 1, close - open - 1));
        }
        from = close + 1;
    }
    return names;
}

CString CFileDialog::GetPathName() const
{
    return m_chosen.empty() ? CString() : m_chosen.front();
}

CString CFileDialog::GetFileName() const
{
    const CString path = GetPathName();
    return path.Mid(path.ReverseFind('/') + 1);
}

CString CFileDialog::GetFileExt() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFolderPath() const
{
    const CString path = GetPathName();
    const int slash = path.ReverseFind('/');
    return slash < 0 ? CString() : (slash == 0 ? CString("/") : path.Left(slash));
}

void CFileDialog::SelectFilter(DWORD index)
{
    if (index < 1 || index > m_filters.size() || index == m_currentFilter) {
        return;
    }
    m_currentFilter = index;
    if (auto* dialog = qobject_cast<QFileDialog*>(GetWidget())) {
        const QSignalBlocker block(dialog);
        dialog->selectNameFilter(dialog->nameFilters().value(static_cast<int>(index - 1)));
    }
    OnTypeChange();
}

CString CFileDialog::GetCurrentFolder() const
{
    auto* dialog = qobject_cast<QFileDialog*>(GetWidget());
    if (dialog && m_bLive) {
        return ToUtf8(dialog->directory().absolutePath());
    }
    return m_currentFolder;
}

void CFileDialog::SetCurrentFolder(const char* folder)
{
    m_currentFolder = folder;
    if (auto* dialog = qobject_cast<QFileDialog*>(GetWidget())) {
        dialog->setDirectory(FromUtf8(m_currentFolder));
    }
}

CString CFileDialog::GetCurrentFileName() const
{
    if (QLineEdit* edit = NameEdit(GetWidget())) {
        return ToUtf8(edit->text());
    }
    return m_currentName;
}

void CFileDialog::SetCurrentFileName(const char* name)
{
    m_currentName = name;
    ShowCurrentFileName();
}

void CFileDialog::ShowCurrentFileName()
{
    if (QLineEdit* edit = NameEdit(GetWidget())) {
        if (edit->text() != FromUtf8(m_currentName)) {
            edit->setText(FromUtf8(m_currentName));
        }
    }
}

void CFileDialog::OnInitDone() {}

void CFileDialog::OnTypeChange() {}

BOOL CFileDialog::OnFileNameOK()
{
    return FALSE;
}

CScopedFileDialogAnswer::CScopedFileDialogAnswer(FileDialogAnswerHandler handler)
    : handler_(std::move(handler)), previous_(Hook())
{
    Hook() = this;
}

CScopedFileDialogAnswer::~CScopedFileDialogAnswer()
{
    Hook() = previous_;
}
