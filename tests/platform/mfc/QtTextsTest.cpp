// Qt's own texts in the program's dialogs: with the application object of
// a program made, the file dialog's labels and the columns of its file list
// are Japanese like the rest of the program (Debian's Qt translations).
#include "CFileDialog.h"
#include "CWinApp.h"
#include "QtTestApp.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QTreeView>

#include <gtest/gtest.h>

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

}  // namespace
