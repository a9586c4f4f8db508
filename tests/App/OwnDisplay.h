#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// An X server of the test's own (Xvfb on a display number it picks itself), managed by openbox when
// the environment asks for a window manager (VC_TEST_WINDOW_MANAGER=openbox). Made before the
// QApplication, which connects to it through DISPLAY; the server and its manager end with it.
class OwnDisplay {
public:
    OwnDisplay();
    ~OwnDisplay();
    OwnDisplay(const OwnDisplay &) = delete;
    OwnDisplay &operator=(const OwnDisplay &) = delete;

    // Empty when the server (and the manager asked for) runs; else what went wrong.
    QString error() const { return m_error; }
    static bool windowManagerWanted();

private:
    bool startServer();
    bool startWindowManager();

    pid_t m_server = 0;
    pid_t m_manager = 0;
    QString m_error;
};

// A test's main() over its own display.
#define VC_OWN_DISPLAY_MAIN(TestObject)                                                                      \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        OwnDisplay display;                                                                                  \
        if (!display.error().isEmpty()) {                                                                    \
            qCritical("%s", qPrintable(display.error()));                                                    \
            return 1;                                                                                        \
        }                                                                                                    \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject test;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
