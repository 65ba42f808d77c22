// The widget behind a framework window that is not a control: it hands its
// close requests and dialog keys to its window object, and tells the object
// when Qt destroys it. Used inside the framework only.
#pragma once

#include <QWidget>

class CWnd;

class CWndWidget : public QWidget {
public:
    CWndWidget(CWnd* owner, QWidget* parent, Qt::WindowFlags flags);
    ~CWndWidget() override;
    CWndWidget(const CWndWidget&) = delete;
    CWndWidget& operator=(const CWndWidget&) = delete;

    // The window object has let go of the widget.
    void Release() { owner_ = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CWnd* owner_;
};

// Window flags of a top-level window with a Windows style.
Qt::WindowFlags TopLevelWindowFlags(unsigned long style, bool dialog);
