// SPDX-License-Identifier: MIT
#pragma once

#include "lifecycle/application.h"

#include <QTest>

// Like QTEST_MAIN, on the program's own application object, with the platform and the event
// dispatcher that main() chooses (the platform stays the one QT_QPA_PLATFORM names).
#define MORVENT_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        mdlMorvent::Application::choosePlatform();                                                 \
        mdlMorvent::Application app(argc, argv);                                                   \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
