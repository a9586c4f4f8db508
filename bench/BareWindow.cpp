// The baseline of bench_Startup and bench_Memory: the smallest Qt widgets program with a window,
// launched the same way as the application.
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Bare window"));
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
