#pragma once
// What a measuring tool needs to run the program's windows without a
// screen: Qt offscreen, a settings folder of its own for the run, and every
// message box answered with one answer (the boxes asked are kept).
#include "CRegistry.h"
#include "MessageBox.h"
#include "TempDir.h"

#include <QApplication>

#include <cstdlib>
#include <string>

class HeadlessTool {
public:
    HeadlessTool(const char* name, int answer)
        : name_(name), argc_(Offscreen()), app_(argc_, argv_), answers_(answer)
    {
        CRegistry::SetConfigFolder(config_.path().c_str());
    }
    ~HeadlessTool() { CRegistry::SetConfigFolder(""); }
    HeadlessTool(const HeadlessTool&) = delete;
    HeadlessTool& operator=(const HeadlessTool&) = delete;

    const TempDir& Config() const { return config_; }
    const CScopedMessageBoxAnswer& Answers() const { return answers_; }

private:
    // Qt reads the platform when the application is made.
    static int Offscreen()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return 1;
    }

    std::string name_;
    char* argv_[2] = {name_.data(), nullptr};
    int argc_;
    QApplication app_;
    TempDir config_;
    CScopedMessageBoxAnswer answers_;
};
