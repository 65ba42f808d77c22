// Qt's own texts in the program's dialogs: with the application object of
// a program made, the file dialog's labels and the columns of its file list
// are Japanese like the rest of the program (Debian's Qt translations); its
// type list shows the program's filter texts as they stand.
#include "CFileDialog.h"
#include "CWinApp.h"
#include "QtTestApp.h"
#include "TempDir.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(QtTextsTest, TheFileDialogSpeaksJapanese)
{
    CWinApp app("test");
    std::vector<std::string> columns;
    std::string nameLabel;
    CScopedFileDialogAnswer answer([&](CFileDialog& dialog) {
        QWidget* widget = dialog.GetWidget();
        if (const auto* list = widget ? widget->findChild<QTreeView*>() : nullptr) {
            for (int c = 0; c < list->model()->columnCount(); ++c) {
                columns.push_back(list->model()->headerData(c, Qt::Horizontal).toString().toStdString());
            }
        }
        if (const auto* label = widget ? widget->findChild<QLabel*>(QStringLiteral("fileNameLabel")) : nullptr) {
            nameLabel = label->text().toStdString();
        }
        return IDCANCEL;
    });
    CFileDialog dialog(TRUE, nullptr, nullptr, 0, "全てのﾌｧｲﾙ(*.*)|*.*||");
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(columns, (std::vector<std::string>{"名前", "サイズ", "タイプ", "更新日"}));
    EXPECT_EQ(nameLabel, "ファイル名(&N):");
}

TEST(QtTextsTest, TheTypeListShowsTheFilterTextsOnceAndTheListFollowsTheirPatterns)
{
    CWinApp app("test");
    TempDir dir;
    for (const char* name : {"m31.fts", "m31.FIT", "m31.fits", "notes.txt"}) {
        TempDir::WriteBytes(dir.file(name), "x");
    }
    std::vector<std::string> types;
    const std::vector<std::vector<std::string>> expected = {
        {"m31.FIT", "m31.fits", "m31.fts"}, {"notes.txt"}, {"m31.FIT", "m31.fits", "m31.fts", "notes.txt"}};
    std::vector<std::vector<std::string>> shown;  // the list's names under each type
    std::vector<DWORD> chosen;                    // the types the window object was told of
    class Dialog : public CFileDialog {
    public:
        using CFileDialog::CFileDialog;
        std::vector<DWORD>* chosen = nullptr;

    protected:
        void OnTypeChange() override { chosen->push_back(GetCurrentFilterIndex()); }
    };
    CScopedFileDialogAnswer answer([&](CFileDialog& dialog) {
        QWidget* widget = dialog.GetWidget();
        auto* combo = widget ? widget->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) : nullptr;
        auto* list = widget ? widget->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
        if (!combo || !list) {
            return IDCANCEL;
        }
        const auto names = [list] {
            std::vector<std::string> found;
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
                found.push_back(list->model()->index(row, 0, list->rootIndex()).data().toString().toStdString());
            }
            std::sort(found.begin(), found.end());
            return found;
        };
        for (int i = 0; i < combo->count(); ++i) {
            types.push_back(combo->itemText(i).toStdString());
        }
        // Each type chosen in the list as a user does, with the arrow key.
        combo->setFocus();
        for (int i = 0; i < combo->count(); ++i) {
            if (i > 0) {
                QTest::keyClick(combo, Qt::Key_Down);
            }
            // The folder's list is read and filtered in the background: its
            // names under this type once they are there (a generous bound).
            const std::size_t at = shown.size();
            EXPECT_TRUE(QTest::qWaitFor([&] { return at < expected.size() && names() == expected[at]; }, 30000))
                << "type " << i;
            shown.push_back(names());
        }
        return IDCANCEL;
    });
    Dialog dialog(TRUE, nullptr, (dir.path().string() + "/").c_str(), 0,
                  "FITSﾌｧｲﾙ(*.fts;*.fit;*.fits)|*.fts;*.fit;*.fits|ﾃｷｽﾄﾌｧｲﾙ(*.txt)|*.txt|全てのﾌｧｲﾙ(*.*)|*.*||");
    dialog.chosen = &chosen;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(types, (std::vector<std::string>{"FITSﾌｧｲﾙ(*.fts;*.fit;*.fits)", "ﾃｷｽﾄﾌｧｲﾙ(*.txt)", "全てのﾌｧｲﾙ(*.*)"}));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(chosen, (std::vector<DWORD>{2, 3}));
}

}  // namespace
