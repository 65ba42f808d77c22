#include "CBrowseFolderDialog.h"

#include "DialogTemplate.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>

namespace {

constexpr UINT IDD_BROWSE_FOLDER = 0x7FF2;
constexpr int IDC_BROWSE_TITLE = 0x3742;
constexpr int IDC_BROWSE_TREE = 0x3741;
constexpr int IDC_BROWSE_STATUS = 0x3743;

const DialogItemTemplate kItems[] = {
    {IDC_BROWSE_TITLE, DialogItemKind::Static, "", WS_VISIBLE | SS_LEFT, 7, 7, 212, 16},
    {IDC_BROWSE_STATUS, DialogItemKind::Static, "", WS_VISIBLE | SS_LEFTNOWORDWRAP, 7, 25, 212, 8},
    {IDC_BROWSE_TREE, DialogItemKind::Static, "", WS_VISIBLE, 7, 36, 212, 140},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 115, 182, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 169, 182, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_BROWSE_FOLDER, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 226, 203,
     "ﾌｫﾙﾀﾞの参照", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

CString ToCString(const QString& s)
{
    return CString(s.toUtf8().toStdString());
}

}  // namespace

CBrowseFolderDialog::CBrowseFolderDialog(const char* rootFolder, const char* title, UINT flags, CWnd* parent)
    : CDialog(IDD_BROWSE_FOLDER, parent), m_strTitle(title ? title : ""), m_nFlags(flags)
{
    const QString root = QString::fromUtf8(rootFolder ? rootFolder : "");
    m_strRoot = (!root.isEmpty() && QFileInfo(root).isDir()) ? ToCString(QDir::cleanPath(QFileInfo(root).absoluteFilePath()))
                                                              : CString("/");
}

CBrowseFolderDialog::~CBrowseFolderDialog()
{
    DestroyWindow();
}

BOOL CBrowseFolderDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_strChosen.Empty();
    m_pTree = nullptr;
    m_pModel = nullptr;
    SetDlgItemText(IDC_BROWSE_TITLE, m_strTitle);
    CWnd* place = GetDlgItem(IDC_BROWSE_TREE);
    if (!GetWidget() || !place || !place->GetWidget()) {
        return TRUE;
    }
    auto* model = new QFileSystemModel(GetWidget());
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    const QString root = QString::fromUtf8(m_strRoot.GetString());
    model->setRootPath(root);
    auto* tree = new QTreeView(GetWidget());
    tree->setModel(model);
    tree->setRootIndex(model->index(root));
    tree->setHeaderHidden(true);
    for (int column = 1; column < model->columnCount(); ++column) {
        tree->hideColumn(column);
    }
    tree->setGeometry(place->GetWidget()->geometry());
    place->ShowWindow(SW_HIDE);
    tree->show();
    m_pTree = tree;
    m_pModel = model;
    const HWND self = m_hWnd;
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, tree, [self](const QModelIndex&) {
        if (auto* dlg = dynamic_cast<CBrowseFolderDialog*>(CWnd::FromHandle(self))) {
            dlg->OnSelChanged(dlg->GetSelectedFolder());
        }
    });
    return TRUE;
}

BOOL CBrowseFolderDialog::SelectFolder(const char* path)
{
    if (!m_pTree || !m_pModel || !path || !*path) {
        return FALSE;
    }
    const QString absolute = QDir::cleanPath(QFileInfo(QString::fromUtf8(path)).absoluteFilePath());
    const QString root = QString::fromUtf8(m_strRoot.GetString());
    if (!QFileInfo(absolute).isDir() || !(absolute == root || absolute.startsWith(root == "/" ? root : root + "/"))) {
        return FALSE;
    }
    const QModelIndex index = m_pModel->index(absolute);
    if (!index.isValid()) {
        return FALSE;
    }
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
        m_pTree->expand(up);
    }
    m_pTree->setCurrentIndex(index);
    m_pTree->scrollTo(index);
    return TRUE;
}

CString CBrowseFolderDialog::GetSelectedFolder() const
{
    if (!m_pTree || !m_pModel) {
        return CString();
    }
    const QModelIndex index = m_pTree->currentIndex();
    return index.isValid() ? ToCString(m_pModel->filePath(index)) : CString();
}

void CBrowseFolderDialog::SetStatusText(const char* text)
{
    SetDlgItemText(IDC_BROWSE_STATUS, text);
}

CString CBrowseFolderDialog::GetStatusText() const
{
    CString text;
    GetDlgItemText(IDC_BROWSE_STATUS, text);
    return text;
}

int CBrowseFolderDialog::GetStatusWidth() const
{
    const CWnd* status = GetDlgItem(IDC_BROWSE_STATUS);
    return status && status->GetWidget() ? status->GetWidget()->width() : 0;
}

int CBrowseFolderDialog::GetTextWidth(const char* text) const
{
    const CWnd* status = GetDlgItem(IDC_BROWSE_STATUS);
    if (!status || !status->GetWidget()) {
        return 0;
    }
    return QFontMetrics(status->GetWidget()->font()).horizontalAdvance(QString::fromUtf8(text ? text : ""));
}

void CBrowseFolderDialog::OnSelChanged(const CString&) {}

void CBrowseFolderDialog::OnOK()
{
    m_strChosen = GetSelectedFolder();
    CDialog::OnOK();
}
