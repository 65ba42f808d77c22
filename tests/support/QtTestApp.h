// A QApplication for the whole run of a test executable whose tests make
// widgets: include this header in one of its sources. The application is
// made before the first test and removed after the last.
#pragma once

#include <QApplication>
#include <gtest/gtest.h>

class QtTestApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "vktest";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

inline const bool kQtTestApplicationRegistered =
    (::testing::AddGlobalTestEnvironment(new QtTestApplication), true);
