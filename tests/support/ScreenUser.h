// A person at the screen of a test. While a ScreenUser lives, the modal
// windows of the program run their own loops even on the offscreen
// platform (CScopedModalLoop), and the person answers them through
// their windows as input arrives while a loop waits: every few milliseconds
// a timer (QTimer::singleShot) looks at the screen and hands the window
// that waits to the next answer of the list the test gave, which acts on it
// with QTest's keys and clicks.
//
// The window that waits is the active modal window (a dialog's DoModal, a
// file dialog, a message box) or, while none is, a shown dialog of the
// framework (a wizard page waits in a loop of its own without being
// modal). A window is not answered again while an answer given to it is
// still being handled (a step that runs inside the click on 実行). Message
// boxes that no answer of the list expects are answered as a user who
// agrees (Yes, OK) and their texts kept (and their pictures, as
// message-NN.png in the folder VARKOLIN_ROAD_SHOTS names). A modal window that no answer
// expects, and an answer that no window asks for in time, are faults: the
// person then closes what waits (Escape, ｷｬﾝｾﾙ), so the test goes on to
// report them instead of hanging.
#pragma once

#include "CDialog.h"
#include "CScopedDialogAnswer.h"
#include "MessageBox.h"
#include "QtMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ScreenUser {
public:
    // patienceMs: how long an answer waits for its window (a step of the
    // search may run meanwhile).
    explicit ScreenUser(int patienceMs = 240000) : patienceMs_(patienceMs), person_(2 * patienceMs)
    {
        // A program that ended earlier in this process (its main window's
        // end calls QCoreApplication::exit) has told every later event loop
        // to end at once; the application's own loop, run once, clears
        // that. Not from inside a loop: there the program has not ended.
        if (QThread::currentThread()->loopLevel() == 0) {
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        // The questions show as windows, as the application shows them.
        previousBox_ = SetMessageBoxHandler(ShowQtMessageBox);
        sinceProgress_.start();
        Schedule();
    }
    ~ScreenUser()
    {
        context_.reset();
        SetMessageBoxHandler(std::move(previousBox_));
    }
    ScreenUser(const ScreenUser&) = delete;
    ScreenUser& operator=(const ScreenUser&) = delete;

    // The next window is the framework's dialog of this template; the
    // answer waits until ready says the dialog can be answered (null:
    // at once).
    ScreenUser& Dialog(UINT templateId, std::function<void(CDialog&)> act,
                       std::function<bool(CDialog&)> ready = nullptr)
    {
        Answer a;
        a.name = "dialog " + std::to_string(templateId);
        a.fits = [templateId](QWidget* w) {
            const CDialog* d = DialogOf(w);
            return d && d->GetTemplateId() == templateId;
        };
        a.ready = [ready](QWidget* w) { return !ready || ready(*DialogOf(w)); };
        a.act = [act](QWidget* w) { act(*DialogOf(w)); };
        answers_.push_back(std::move(a));
        return *this;
    }
    // The next window is a message box.
    ScreenUser& Message(std::function<void(QMessageBox&)> act)
    {
        Answer a;
        a.name = "a message box";
        a.fits = [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; };
        a.act = [act](QWidget* w) { act(*qobject_cast<QMessageBox*>(w)); };
        answers_.push_back(std::move(a));
        return *this;
    }
    // The next window is a file dialog.
    ScreenUser& File(std::function<void(QFileDialog&)> act)
    {
        Answer a;
        a.name = "a file dialog";
        a.fits = [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; };
        a.act = [act](QWidget* w) { act(*qobject_cast<QFileDialog*>(w)); };
        answers_.push_back(std::move(a));
        return *this;
    }

    // Lets the loop run until every answer was given (for a road whose
    // windows do not block the test's own code); false when time ran out.
    bool WaitUntilAnswered(int ms = 60000)
    {
        return QTest::qWaitFor([this] { return answers_.empty(); }, ms);
    }
    bool Answered() const { return answers_.empty(); }

    // The texts of the message boxes answered by agreement, in order.
    const std::vector<std::string>& AgreedMessages() const { return agreed_; }
    // What went wrong: windows nobody expected, answers nobody asked for
    // (also those still waiting now).
    std::vector<std::string> Faults() const
    {
        std::vector<std::string> all = faults_;
        for (const Answer& a : answers_) {
            all.push_back("never shown: " + a.name);
        }
        return all;
    }

    // The framework's dialog behind a window, or null.
    static CDialog* DialogOf(QWidget* w) { return dynamic_cast<CDialog*>(CWnd::FromWidget(w)); }

    // The agreeing button of a message box: Yes, else OK, else its default.
    static QAbstractButton* AgreeButton(QMessageBox& box)
    {
        if (QAbstractButton* yes = box.button(QMessageBox::Yes)) {
            return yes;
        }
        if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
            return ok;
        }
        return box.defaultButton();
    }

private:
    static constexpr int kPollMs = 15;
    // How long an unexpected modal window may wait before it is a fault (a
    // dialog being laid out and filled is not yet the user's).
    static constexpr int kGraceMs = 3000;

    struct Answer {
        std::string name;
        std::function<bool(QWidget*)> fits;
        std::function<bool(QWidget*)> ready;
        std::function<void(QWidget*)> act;
    };

    void Schedule()
    {
        QTimer::singleShot(kPollMs, context_.get(), [this] { Poll(); });
    }

    bool Acting(const QWidget* w) const
    {
        return std::any_of(acting_.begin(), acting_.end(), [w](const QPointer<QWidget>& a) { return a == w; });
    }

    void Act(QWidget* w, const std::function<void(QWidget*)>& act)
    {
        acting_.push_back(w);
        sinceProgress_.restart();
        act(w);
        acting_.erase(std::remove_if(acting_.begin(), acting_.end(),
                                     [w](const QPointer<QWidget>& a) { return a.isNull() || a == w; }),
                      acting_.end());
        sinceProgress_.restart();
    }

    // Closes a window as a user who gives up: Escape, and ｷｬﾝｾﾙ on a
    // dialog of the framework that is still there.
    void GiveUp(QWidget* w)
    {
        QPointer<QWidget> guard(w);
        Act(w, [](QWidget* x) {
            QPointer<QWidget> g(x);
            if (auto* box = qobject_cast<QMessageBox*>(x)) {
                QTest::mouseClick(AgreeButton(*box), Qt::LeftButton);
                return;
            }
            QTest::keyClick(x, Qt::Key_Escape);
            if (g && g->isVisible()) {
                if (CDialog* d = DialogOf(g)) {
                    if (CWnd* cancel = d->GetDlgItem(IDCANCEL); cancel && cancel->GetWidget()) {
                        QTest::mouseClick(cancel->GetWidget(), Qt::LeftButton);
                    }
                }
            }
        });
    }

    void Poll()
    {
        Schedule();
        QWidget* modal = QApplication::activeModalWidget();
        std::vector<QWidget*> candidates;
        if (modal) {
            candidates.push_back(modal);
        } else {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && DialogOf(w)) {
                    candidates.push_back(w);
                }
            }
        }
        if (!answers_.empty()) {
            const Answer& next = answers_.front();
            for (QWidget* w : candidates) {
                if (Acting(w) || !next.fits(w)) {
                    continue;
                }
                if (next.ready && !next.ready(w)) {
                    return;  // the window is there but not yet waiting
                }
                const Answer answer = next;
                answers_.pop_front();
                unexpected_ = nullptr;
                Act(w, answer.act);
                return;
            }
            if (sinceProgress_.elapsed() > patienceMs_) {
                faults_.push_back("nobody asked for " + next.name);
                answers_.clear();
                givingUp_ = true;
            }
        }
        if (modal && !Acting(modal)) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                agreed_.push_back(box->text().toStdString());
                SavePicture(box);
                Act(modal, [](QWidget* w) {
                    QTest::mouseClick(AgreeButton(*qobject_cast<QMessageBox*>(w)), Qt::LeftButton);
                });
                return;
            }
            if (unexpected_ != modal) {
                unexpected_ = modal;
                unexpectedSince_.start();
            } else if (givingUp_ || unexpectedSince_.elapsed() > kGraceMs) {
                faults_.push_back("unexpected window \"" + modal->windowTitle().toStdString() + "\"");
                unexpected_ = nullptr;
                GiveUp(modal);
            }
            return;
        }
        if (givingUp_) {
            for (QWidget* w : candidates) {
                if (!Acting(w)) {
                    GiveUp(w);
                    return;
                }
            }
        }
    }

    // With VARKOLIN_ROAD_SHOTS naming a folder, the picture of a message
    // box agreed to, as message-NN.png (counted over the test program).
    static void SavePicture(QWidget* box)
    {
        static int count = 0;
        const char* folder = std::getenv("VARKOLIN_ROAD_SHOTS");
        if (folder && *folder) {
            box->grab().save(QString::fromUtf8(folder) + QString::asprintf("/message-%02d.png", ++count), "PNG");
        }
    }

    int patienceMs_;
    // The loops run; one that the person let wait far past the patience
    // ends by itself, so a broken road never hangs the test program.
    CScopedModalLoop person_;
    MessageBoxHandler previousBox_;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
    std::deque<Answer> answers_;
    std::vector<QPointer<QWidget>> acting_;
    std::vector<std::string> agreed_;
    std::vector<std::string> faults_;
    QElapsedTimer sinceProgress_;
    QPointer<QWidget> unexpected_;
    QElapsedTimer unexpectedSince_;
    bool givingUp_ = false;
};
