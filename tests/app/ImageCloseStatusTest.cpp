// An image of the demo opened as a user opens it (ファイル > 画像を開く, the
// image double-clicked in the file dialog), the mouse moved over it, and
// its window closed: the status bar then shows the idle text again and an
// empty pixel pane, whether the window went by the menu or by its close
// box. On the
// way the file dialog's type list shows the program's filter texts as they
// stand, and the FITS filter still shows only FITS files.
#include "CDocument.h"
#include "CMDIChildWnd.h"
#include "CStatusBar.h"
#include "CView.h"
#include "DemoProgram.h"
#include "QtTestApp.h"

#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStyle>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using user_input::LetTheLoopRun;

namespace {

enum class CloseBy { Menu, CloseBox };

class ImageCloseStatusTest : public DemoProgramTest {
protected:
    // The first image of the demo's project folder.
    std::string DemoImage() const
    {
        std::vector<std::string> images;
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(project_).parent_path())) {
            if (entry.is_regular_file() && entry.path().extension() == ".fts") {
                images.push_back(entry.path().string());
            }
        }
        std::sort(images.begin(), images.end());
        return images.empty() ? std::string() : images.front();
    }

    // ファイル > 画像を開く, the image's folder shown with the FITS type and
    // the image double-clicked; the type list's texts and the names listed
    // are kept.
    CView* OpenImageFromTheFileMenu(const std::string& path)
    {
        ScreenUser user;
        user.File([&](QFileDialog& dialog) {
            auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr);
            typeTexts_.clear();
            for (int i = 0; i < types->count(); ++i) {
                typeTexts_.push_back(types->itemText(i).toStdString());
            }
            LookAtTheFolder(dialog, types, fs::path(path).parent_path().string());
            if (const char* folder = std::getenv("VARKOLIN_ROAD_SHOTS"); folder && *folder) {
                dialog.grab().save(QString::fromUtf8(folder) + QStringLiteral("/file-dialog-types.png"), "PNG");
            }
            // The image double-clicked in the list.
            auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_TRUE(list && list->model());
            const QString file = QString::fromStdString(fs::path(path).filename().string());
            const QModelIndexList rows =
                list->model()->match(list->model()->index(0, 0, list->rootIndex()), Qt::DisplayRole, file, 1,
                                     Qt::MatchExactly);
            ASSERT_EQ(rows.size(), 1) << path;
            const QPoint where = list->visualRect(rows.front()).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, where);
        });
        EXPECT_TRUE(ChooseByKey(QStringLiteral("ﾌｧｲﾙ(F)"), Qt::Key_I));
        EXPECT_EQ(user.Faults(), std::vector<std::string>{});
        LetTheLoopRun();
        CMDIChildWnd* child = frame_->MDIGetActive();
        CView* view = child ? child->GetActiveView() : nullptr;
        return view && view->GetDocument() && view->GetDocument()->GetPathName() == path.c_str() ? view : nullptr;
    }

    // With the FITS filter chosen in the type list, the names the dialog's
    // list shows in folder (a text file put there is not among them).
    void LookAtTheFolder(QFileDialog& dialog, QComboBox* types, const std::string& folder)
    {
        TempDir::WriteBytes(folder + "/notes.txt", "not an image\n");
        const int fits = types->findText(QString::fromUtf8("FITSﾌｧｲﾙ(*.fts;*.fit;*.fits)"));
        ASSERT_GE(fits, 0);
        types->setFocus();
        while (types->currentIndex() != fits) {
            const int before = types->currentIndex();
            QTest::keyClick(types, types->currentIndex() < fits ? Qt::Key_Down : Qt::Key_Up);
            ASSERT_NE(types->currentIndex(), before);
        }
        dialog.setDirectory(QString::fromStdString(folder));
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_TRUE(view && view->model());
        const auto names = [view] {
            std::vector<std::string> shown;
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
                shown.push_back(view->model()->index(row, 0, view->rootIndex()).data().toString().toStdString());
            }
            return shown;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return !names().empty(); }, 5000));
        shownNames_ = names();
    }

    std::vector<std::string> typeTexts_;
    std::vector<std::string> shownNames_;
};

TEST_F(ImageCloseStatusTest, ClosingTheImageWindowLeavesTheIdleTextAndAnEmptyPixelPane)
{
    ASSERT_TRUE(OpenDemoProject());
    frame_->MoveWindow(0, 0, 1000, 700);
    const std::string image = DemoImage();
    ASSERT_FALSE(image.empty());
    CStatusBar& bar = frame_->GetStatusBar();
    for (CloseBy how : {CloseBy::Menu, CloseBy::CloseBox}) {
        SCOPED_TRACE(how == CloseBy::Menu ? "closed from the menu" : "closed with the close box");
        CView* view = OpenImageFromTheFileMenu(image);
        ASSERT_NE(view, nullptr) << "the image window";

        // The mouse over the image: the tool's prompt and the pixel.
        QWidget* widget = view->GetWidget();
        const QPoint centre = widget->rect().center();
        QTest::mouseMove(widget, centre - QPoint(5, 5));
        QTest::mouseMove(widget, centre);
        LetTheLoopRun();
        const std::string prompt = bar.GetPaneText(0).str();
        const std::string pixel = bar.GetPaneText(1).str();
        EXPECT_NE(prompt, "レディ");
        EXPECT_TRUE(std::regex_search(pixel, std::regex(R"(^\(\d+, \d+\) )"))) << pixel;

        if (how == CloseBy::Menu) {
            ASSERT_TRUE(ChooseByKey(QStringLiteral("ﾌｧｲﾙ(F)"), Qt::Key_L));
        } else {
            auto* child = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame());
            ASSERT_TRUE(child && child->GetSubWindow());
            child->GetSubWindow()->close();
        }
        LetTheLoopRun();
        EXPECT_EQ(frame_->MDIGetActive(), nullptr) << "the window is gone";
        EXPECT_EQ(bar.GetPaneText(0).str(), "レディ") << "\"" << prompt << "\" stayed";
        EXPECT_EQ(bar.GetPaneText(1).str(), "") << "\"" << pixel << "\" stayed";

        // The mouse over the empty window area changes nothing.
        if (QMdiArea* area = frame_->GetMdiArea()) {
            QTest::mouseMove(area->viewport(), QPoint(80, 80));
            LetTheLoopRun();
        }
        EXPECT_EQ(bar.GetPaneText(0).str(), "レディ");
        EXPECT_EQ(bar.GetPaneText(1).str(), "");
        if (const char* folder = std::getenv("VARKOLIN_ROAD_SHOTS"); folder && *folder && how == CloseBy::Menu) {
            frame_->GetWidget()->grab().save(QString::fromUtf8(folder) + QStringLiteral("/image-closed.png"), "PNG");
        }
    }

    // The type list as the program's filters give it, each pattern once;
    // the FITS filter lists the FITS files only.
    EXPECT_EQ(typeTexts_, (std::vector<std::string>{"全てのﾌｧｲﾙ(*.*)", "Bitranﾌｧｲﾙ(*.ccd;*.drk;*.flt;*.fdk)",
                                                     "FITSﾌｧｲﾙ(*.fts;*.fit;*.fits)", "JPEGﾌｧｲﾙ(*.jpg;*.jpeg)",
                                                     "Mutohﾌｧｲﾙ(*.mtf;*.bin)", "SBIGﾌｧｲﾙ(*.st*;*.sbig)",
                                                     "TIFFﾌｧｲﾙ(*.tif;*.tiff)"}));
    EXPECT_NE(std::find(shownNames_.begin(), shownNames_.end(), fs::path(image).filename().string()),
              shownNames_.end());
    EXPECT_EQ(std::find(shownNames_.begin(), shownNames_.end(), "notes.txt"), shownNames_.end());
}

// The image window opened from the file menu shows the program's picture of
// an image document in its title bar, and the main window the program's
// icon, not the toolkit's logo.
TEST_F(ImageCloseStatusTest, TheImageWindowAndTheMainWindowShowTheProgramsOwnIcons)
{
    ASSERT_TRUE(OpenDemoProject());
    frame_->MoveWindow(0, 0, 1000, 700);
    CView* view = OpenImageFromTheFileMenu(DemoImage());
    ASSERT_NE(view, nullptr) << "the image window";
    auto* child = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame());
    ASSERT_TRUE(child && child->GetSubWindow());
    const auto picture = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    const QImage logo = picture(child->GetSubWindow()->style()->standardIcon(QStyle::SP_TitleBarMenuButton));
    const QImage document = picture(QIcon(QStringLiteral(":/icons/image-document.svg")));
    const QImage program = picture(QIcon(QStringLiteral(":/icons/program.svg")));
    ASSERT_FALSE(document.isNull());
    ASSERT_FALSE(program.isNull());
    EXPECT_TRUE(document != logo && program != logo);
    EXPECT_TRUE(picture(child->GetSubWindow()->windowIcon()) == document) << "the image window's icon";
    EXPECT_TRUE(picture(frame_->GetWidget()->windowIcon()) == program) << "the main window's icon";
    if (const char* folder = std::getenv("VARKOLIN_ROAD_SHOTS"); folder && *folder) {
        frame_->GetWidget()->grab().save(QString::fromUtf8(folder) + QStringLiteral("/image-window.png"), "PNG");
    }
}

}  // namespace
