#include "Backends/HTTPClient.h"
#include "Utilities/AppInfo.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Before any worker thread can start a transfer.
    HTTPClient::initialize();
    QApplication::setOrganizationName(QStringLiteral("Vellumcraft"));
    QApplication::setOrganizationDomain(QStringLiteral("vellumcraft.app"));
    QApplication::setApplicationName(QStringLiteral("Vellumcraft"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vellumcraft"));
    QGuiApplication::setDesktopFileName(AppInfo::bundleIdentifier());

    QMainWindow window;
    window.setWindowTitle(AppInfo::displayName());
    auto *placeholder = new QLabel(QObject::tr("Your prompt library will appear here."), &window);
    placeholder->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(placeholder);
    window.resize(960, 640);
    window.show();
    return app.exec();
}
