#include "CQtEventHooks.h"
#include "CWaitCursor.h"
#include "CWinApp.h"
#include "CWnd.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "QtMessageBox.h"
#include "QtTestApp.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

bool Down(int virtualKey)
{
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

void SendKey(QWidget* target, QEvent::Type type, Qt::Key key)
{
    QKeyEvent event(type, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

TEST(KeyStateTest, EscapeIsSeenEvenWhenReleasedBeforeTheQuestion)
{
    QWidget target;
    {
        CQtEventHooks hooks;
        EXPECT_FALSE(Down(VK_ESCAPE));

        // A short tap between two questions.
        SendKey(&target, QEvent::KeyPress, Qt::Key_Escape);
        SendKey(&target, QEvent::KeyRelease, Qt::Key_Escape);
        EXPECT_TRUE(Down(VK_ESCAPE));
        EXPECT_FALSE(Down(VK_ESCAPE));

        // Held down: reported until released.
        SendKey(&target, QEvent::KeyPress, Qt::Key_Escape);
        EXPECT_TRUE(Down(VK_ESCAPE));
        EXPECT_TRUE(Down(VK_ESCAPE));
        SendKey(&target, QEvent::KeyRelease, Qt::Key_Escape);
        EXPECT_FALSE(Down(VK_ESCAPE));

        // Modifier keys are reported while held, not after.
        SendKey(&target, QEvent::KeyPress, Qt::Key_Shift);
        EXPECT_TRUE(Down(VK_SHIFT));
        EXPECT_FALSE(Down(VK_CONTROL));
        SendKey(&target, QEvent::KeyRelease, Qt::Key_Shift);
        EXPECT_FALSE(Down(VK_SHIFT));

        SendKey(&target, QEvent::KeyPress, Qt::Key_Escape);
    }
    // Without the hooks the keyboard is no longer asked.
    EXPECT_FALSE(Down(VK_ESCAPE));
}

TEST(QtMessageBoxTest, WindowsStylesBecomeButtonSetsIconsAndDefaults)
{
    struct Case {
        UINT type;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {MB_OK, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::NoIcon},
        {MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel,
         QMessageBox::Warning},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::Question},
        {MB_YESNOCANCEL | MB_ICONHAND | MB_DEFBUTTON3, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Cancel, QMessageBox::Critical},
        {MB_ABORTRETRYIGNORE | MB_ICONASTERISK | MB_DEFBUTTON2,
         QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Retry, QMessageBox::Information},
        {MB_RETRYCANCEL | MB_DEFBUTTON3, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry,
         QMessageBox::NoIcon},
    };
    for (const Case& c : cases) {
        QMessageBox box;
        SetUpMessageBox(box, MessageBoxRequest{nullptr, "本文", "見出し", c.type});
        EXPECT_EQ(box.standardButtons(), c.buttons) << c.type;
        ASSERT_NE(box.defaultButton(), nullptr) << c.type;
        EXPECT_EQ(box.standardButton(box.defaultButton()), c.defaultButton) << c.type;
        EXPECT_EQ(box.icon(), c.icon) << c.type;
        EXPECT_EQ(box.text(), QString::fromUtf8("本文"));
        EXPECT_EQ(box.windowTitle(), QString::fromUtf8("見出し"));
    }
    const std::pair<QMessageBox::StandardButton, int> answers[] = {
        {QMessageBox::Ok, IDOK},         {QMessageBox::Cancel, IDCANCEL}, {QMessageBox::Abort, IDABORT},
        {QMessageBox::Retry, IDRETRY},   {QMessageBox::Ignore, IDIGNORE}, {QMessageBox::Yes, IDYES},
        {QMessageBox::No, IDNO},         {QMessageBox::NoButton, IDCANCEL},
    };
    for (const auto& [button, id] : answers) {
        EXPECT_EQ(MessageBoxAnswer(button), id);
    }
}

// A line of a message that fits the widest box Qt makes (the whole of a
// screen up to 1024 pixels wide, else the screen less 480 pixels, 1000 at
// most) is shown on one line, however much wider than Qt's usual 500
// pixels; a line wider than that still wraps, and the box stays inside the
// screen. Japanese wraps between any two characters, so a sentence broken
// by the box's width breaks inside a word.
TEST(QtMessageBoxTest, ALineThatFitsTheWidestBoxIsShownWhole)
{
    const QString sentence =
        QString::fromUtf8("パーソナルコードは探索設定ダイアログで設定できます。天体名は「天体名/種別の編集」で入力できます。");
    const struct {
        const char* what;
        QString text;
        bool whole;
    } cases[] = {
        {"a short line", QString::fromUtf8("本文"), true},
        {"a sentence wider than half the screen", sentence + QStringLiteral("\n") + QString::fromUtf8("二行目。"), true},
        {"a line wider than the screen", sentence.repeated(4), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QMessageBox box;
        SetUpMessageBox(box, MessageBoxRequest{nullptr, c.text.toStdString(), "見出し", MB_OK | MB_ICONASTERISK});
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        const QFontMetrics fm(label->font());
        int widest = 0;
        for (const QString& line : c.text.split(QLatin1Char('\n'))) {
            widest = std::max(widest, fm.horizontalAdvance(line));
        }
        EXPECT_EQ(widest <= label->contentsRect().width(), c.whole)
            << widest << " px of text in " << label->contentsRect().width();
        EXPECT_LE(box.frameGeometry().width(), box.screen()->availableGeometry().width());
        // Every line of the text is there to read: the label is as tall as
        // its wrapped text.
        const QRect need = fm.boundingRect(QRect(0, 0, label->contentsRect().width(), 100000), Qt::TextWordWrap,
                                           label->text());
        EXPECT_LE(need.height(), label->contentsRect().height());
        const int usual = std::min(box.screen()->availableGeometry().width() / 2, 500);
        EXPECT_GT(fm.horizontalAdvance(sentence), usual) << "the sentence is wider than Qt's usual box";
    }
}

TEST(ApplicationTest, MainWindowIsTheMessageLayersMainWindow)
{
    CWinApp app("Varkolin");
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_STREQ(AfxGetAppName(), "Varkolin");
    CWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, "frame", WS_POPUP | WS_CAPTION, CRect(0, 0, 300, 200), nullptr, 0));
    {
        app.SetMainWnd(&frame);
        EXPECT_EQ(GetMainWindow(), frame.GetSafeHwnd());
        EXPECT_EQ(AfxGetMainWnd(), &frame);
        EXPECT_EQ(app.GetMainWnd(), &frame);
        // A main window that is no framework window (a test's recorder).
        CRecordingWindow recorder;
        CScopedMainWindow scoped(recorder.GetSafeHwnd());
        EXPECT_EQ(AfxGetMainWnd(), nullptr);
    }
    frame.DestroyWindow();
    EXPECT_EQ(GetMainWindow(), nullptr);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

TEST(ApplicationTest, QuestionsGoToQtOnlyWhileTheApplicationIsSetUp)
{
    CScopedMessageBoxAnswer test(IDNO);
    {
        CWinApp app("Varkolin");
        // Made but not set up: the test's answer stays in place.
        EXPECT_EQ(MessageBox(nullptr, "?", "c", MB_YESNO), IDNO);
        EXPECT_EQ(test.Count(), 1);
        ASSERT_TRUE(app.InitApplication());
        // On the offscreen display the Qt box answers with the default
        // button instead of waiting.
        EXPECT_EQ(MessageBox(nullptr, "?", "c", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
        EXPECT_EQ(MessageBox(nullptr, "?", "c", MB_YESNO), IDYES);
        EXPECT_EQ(test.Count(), 1);
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
    EXPECT_EQ(MessageBox(nullptr, "?", "c", MB_YESNO), IDNO);
    EXPECT_EQ(test.Count(), 2);
}

TEST(WaitCursorTest, WaitCursorLastsAsLongAsTheObject)
{
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        CWaitCursor wait;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
