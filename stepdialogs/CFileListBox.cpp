/*
 * Lists one folder's files by extension and lets the user drag a name out as a full path. Dir
 * stores the folder in m_strDir and fills the list; Ext changes the filter and can call Dir again
 * on the stored folder. SubclassDlgItem installs an event filter on the list's viewport, which
 * watches the mouse and asks GetDragText for the path of the selected item.
 */
#include "CFileListBox.h"

#include <QApplication>
#include <QDrag>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

// "*.<ext>" as the system matches it: "*" every name, else names ending in
// "." and the extension (any case).
bool Matches(const std::string& name, const std::string& ext)
{
    if (ext == "*") {
        return true;
    }
    // With the extension "fit" the tail is ".fit", so "M31.FIT" matches and "fit" does not. The
    // length test also keeps the pointer from moving before the start of a short name.
    const std::string tail = "." + ext;
    return name.size() >= tail.size() && strcasecmp(name.c_str() + name.size() - tail.size(), tail.c_str()) == 0;
}

// Starts a drag of the list's item path once the pressed mouse has moved
// far enough.
class DragFilter : public QObject {
public:
    // The viewport is the Qt parent and deletes the filter, so CFileListBox does not free it.
    DragFilter(CFileListBox* owner, QWidget* viewport) : QObject(viewport), owner_(owner) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                start_ = mouse->position().toPoint();
                pressed_ = true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            pressed_ = false;
        } else if (event->type() == QEvent::MouseMove && pressed_) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if ((mouse->position().toPoint() - start_).manhattanLength() >= QApplication::startDragDistance()) {
                // This is cleared before exec, which runs its own event loop, so one press starts
                // at most one drag.
                pressed_ = false;
                // A press below the last item drags nothing.
                const auto* list = qobject_cast<const QListWidget*>(owner_->GetWidget());
                // The press point only decides whether a drag may start. The text comes from the
                // selection, which the list has already moved because the press event was passed
                // on to it.
                const CString text = list && list->itemAt(start_) ? owner_->GetDragText() : CString();
                if (!text.IsEmpty()) {
                    // Qt deletes the drag object after exec, and the drag object owns the data, so
                    // neither is deleted here.
                    auto* drag = new QDrag(watched);
                    auto* data = new QMimeData;
                    data->setText(QString::fromUtf8(text.GetString()));
                    drag->setMimeData(data);
                    drag->exec(Qt::CopyAction);
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CFileListBox* owner_;
    QPoint start_;
    bool pressed_ = false;
};

}  // namespace

CFileListBox::CFileListBox() = default;

CFileListBox::~CFileListBox() = default;

BOOL CFileListBox::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!CListBox::SubclassDlgItem(id, parent)) {
        return FALSE;
    }
    InstallDrag();
    return TRUE;
}

void CFileListBox::InstallDrag()
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    // The test of m_pDragFilter keeps a repeated call from installing a second filter.
    if (list && !m_pDragFilter) {
        m_pDragFilter = new DragFilter(this, list->viewport());
        list->viewport()->installEventFilter(m_pDragFilter);
    }
}

int CFileListBox::Dir(const char* folder)
{
    ResetContent();
    // The text is copied before m_strDir is assigned, because Ext passes m_strDir itself as the
    // argument.
    std::string dir = folder ? folder : "";
    if (dir.empty()) {
        return 0;
    }
    if (dir.back() != '/' && dir.back() != '\\') {
        dir += '/';
    }
    // The folder is stored before it is opened, so a later refresh tries it again even if it
    // cannot be read now. An empty name returns earlier and keeps the previous folder.
    m_strDir = CString(dir);
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        return 0;
    }
    int count = 0;
    std::vector<std::string> names;
    const std::string ext = m_strExt.str();
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (!Matches(name, ext)) {
            continue;
        }
        // Counted before the skips below, so the result can exceed the number of items. With "*"
        // and a folder holding a.fit, b.txt and a subfolder, the result is 5 and the list gets 2
        // names.
        ++count;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        // stat follows links, so a link to a folder is left out too. An entry whose stat fails
        // stays in the list.
        if (::stat((dir + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            continue;
        }
        names.push_back(name);
    }
    ::closedir(d);
    // The comparison is by byte value, so "B.fit" is added before "a.fit".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        AddString(name.c_str());
    }
    return count;
}

void CFileListBox::Ext(const char* extension, int refresh)
{
    m_strExt = extension ? extension : "";
    if (refresh) {
        Dir(m_strDir);
    }
}

int CFileListBox::GetFileName(int index, CString& path) const
{
    CString name;
    GetText(index, name);
    const int n = m_strDir.GetLength();
    if (n > 0 && (m_strDir[n - 1] == '/' || m_strDir[n - 1] == '\\')) {
        path.Format("%s%s", m_strDir.GetString(), name.GetString());
    } else {
        path.Format("%s/%s", m_strDir.GetString(), name.GetString());
    }
    return 0;
}

CString CFileListBox::GetDragText() const
{
    const int selected = GetCurSel();
    if (selected == LB_ERR || selected >= GetCount()) {
        return CString();
    }
    CString path;
    GetFileName(selected, path);
    return path;
}
