// vrkapp as a user starts it on the demo project: the project made by the
// make_demo_project tool (its search settings go to the test's settings
// folder), the application with its image template, the main frame shown,
// and the loop run between two inputs of the user.
#pragma once

#include "CMainFrame.h"
#include "ChildProcess.h"
#include "CRegistry.h"
#include "CVrkappApp.h"
#include "TempDir.h"
#include "ScreenUser.h"
#include "UserInput.h"
#include "VrkappStart.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QHeaderView>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class DemoProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(config_.path().string().c_str());
        const std::string command = "'" MAKE_DEMO_PROJECT "' '" + root_.path().string() + "' >/dev/null";
        ASSERT_TRUE(ChildProcess::Succeeded(
            ChildProcess::Shell(command, {"XDG_CONFIG_HOME=" + config_.path().string()}).Wait()))
            << command;
        project_ = (root_.path() / "Search" / "DEMO" / "DEMO.qpx").string();
        ASSERT_TRUE(StartVrkapp(config_.path().string(), &app_, &frame_, ImageTemplate::kWith));
        hwnd_ = frame_->GetSafeHwnd();
        frame_->ShowWindow(SW_SHOW);
        user_input::LetTheLoopRun();
    }
    void TearDown() override
    {
        if (CWnd::FromHandle(hwnd_)) {
            frame_->DestroyWindow();
        }
        // As the program ends: the event loop's clean-up deletes the
        // widgets that went, then the application object goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CRegistry::SetConfigFolder("");
    }

    // Opens the demo project as the command line does.
    bool OpenDemoProject()
    {
        const bool ok = app_->OpenSearchFile(project_.c_str()) != FALSE;
        user_input::LetTheLoopRun();
        return ok;
    }

    // Opens the demo project as a user does: ファイル > 探索を開く, the path
    // typed into the file dialog's name field and Enter, the dialog running
    // its own loop (its picture, with VARKOLIN_ROAD_SHOTS naming a folder,
    // as file-dialog.png).
    bool OpenDemoProjectFromTheFileMenu()
    {
        ScreenUser user;
        user.File([this](QFileDialog& dialog) {
            LookAtTheFileDialog(dialog);
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setFocus();
            QTest::keyClicks(name, QString::fromStdString(project_));
            QTest::keyClick(name, Qt::Key_Return);
        });
        const bool chosen = ChooseByKey(QStringLiteral("ﾌｧｲﾙ(F)"), Qt::Key_O);
        EXPECT_EQ(user.Faults(), std::vector<std::string>{});
        return chosen && frame_->GetZelFile().GetOpenFileName() == project_.c_str();
    }

    // What the file dialog shows of the project's folder, once the user has
    // gone there: the cells (name, size, type, date) of the project file
    // and of its Image folder, and those the list's columns cut.
    void LookAtTheFileDialog(QFileDialog& dialog)
    {
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_TRUE(view && view->model());
        dialog.setDirectory(QString::fromStdString(std::filesystem::path(project_).parent_path().string()));
        QAbstractItemModel* model = view->model();
        const auto rows = [&] {
            std::vector<std::vector<QString>> found;
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
                const QString name = model->index(row, 0, view->rootIndex()).data().toString();
                if (name != QStringLiteral("DEMO.qpx") && name != QStringLiteral("Image")) {
                    continue;
                }
                std::vector<QString> cells;
                for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
                    cells.push_back(model->index(row, column, view->rootIndex()).data().toString());
                }
                found.push_back(cells);
            }
            return found;
        };
        // A cell is cut when its column is narrower than its text needs, or
        // runs past the list's visible width.
        const auto cut = [&] {
            std::vector<std::string> texts;
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
                const QString name = model->index(row, 0, view->rootIndex()).data().toString();
                if (name != QStringLiteral("DEMO.qpx") && name != QStringLiteral("Image")) {
                    continue;
                }
                for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
                    const QModelIndex cell = model->index(row, column, view->rootIndex());
                    if (view->isColumnHidden(column)) {
                        continue;
                    }
                    const int right = view->header()->sectionViewportPosition(column) + view->columnWidth(column);
                    if (view->columnWidth(column) < view->sizeHintForIndex(cell).width() ||
                        right > view->viewport()->width()) {
                        texts.push_back(cell.data().toString().toStdString());
                    }
                }
            }
            return texts;
        };
        // The folder is read in the background: the rows come, then the
        // columns take their width.
        EXPECT_TRUE(QTest::qWaitFor([&] { return rows().size() == 2 && cut().empty(); }, 5000));
        fileRows_.clear();
        for (const std::vector<QString>& cells : rows()) {
            std::vector<std::string> row;
            for (const QString& cell : cells) {
                row.push_back(cell.toStdString());
            }
            fileRows_.push_back(row);
        }
        fileRowCut_ = cut();

        if (const char* folder = std::getenv("VARKOLIN_ROAD_SHOTS"); folder && *folder) {
            dialog.grab().save(QString::fromUtf8(folder) + QStringLiteral("/file-dialog.png"), "PNG");
        }
    }

    std::vector<std::vector<std::string>> fileRows_;
    std::vector<std::string> fileRowCut_;

    // Opens the popup of a menu-bar title with a click and presses an
    // item's access key in it, as the user does; false when the popup does
    // not open.
    bool ChooseByKey(const QString& title, Qt::Key key) { return user_input::ChooseByKey(frame_, title, key); }

    TempDir config_;
    TempDir root_;
    std::string project_;
    std::unique_ptr<CVrkappApp> app_;
    CMainFrame* frame_ = nullptr;
    HWND hwnd_ = nullptr;
};
