// Pictures of the main window for a look by eye: the window with its log in
// Vietnamese, each menu opened, and the window after a switch to English.
// Run it under a display server (xvfb-run) so that the screen grabs show the
// open menus:
//
//   xvfb-run -a -s "-screen 0 1500x1050x24" build/bin/window_shots <folder>

#include "MainWindow.h"
#include "Theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

#include <cstdio>

namespace {

void settle(int ms = 300)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool saveScreen(const QString &path)
{
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

bool shootWindow(const QString &folder, const QString &language)
{
    QTranslator translator;
    if (translator.load(QStringLiteral(":/i18n/korvane_%1.qm").arg(language)))
        QCoreApplication::installTranslator(&translator);

    MainWindow::Environment env;
    env.ports = [] {
        PortEntry port;
        port.name = QStringLiteral("COM7");
        port.description = QStringLiteral("USB-SERIAL CH340");
        port.vid = 0x1A86;
        port.pid = 0x7523;
        port.hasUsbIds = true;
        return QList<PortEntry>{port};
    };
    env.probes = [] { return QList<StLinkUsbDevice>(); };
    env.commands = [](const QString &) {};
    bool ok = true;
    {
        MainWindow window(env);
        window.resize(1480, 1020);
        window.move(0, 0);
        window.show();
        window.onLog(1, QStringLiteral("Đã nạp blink.hex: 2 segment, 6144 byte"));
        window.onLog(0, QStringLiteral("TX 31 CE"));
        window.onLog(2, QStringLiteral("Cổng COM3 đã bị rút"));
        window.onLog(3, QStringLiteral("Không mở được COM9: Access is denied."));
        window.onLog(5, QStringLiteral("Chip    : STM32F10x medium-density\nFlash   : 0x08000000, 64 KB"));
        window.onProgress(3072, 6144, QStringLiteral("Ghi"));
        settle();
        ok &= saveScreen(QDir(folder).filePath(QStringLiteral("main_%1.png").arg(language)));

        const QList<QAction *> entries = window.menuBar()->actions();
        for (QAction *entry : entries) {
            QMenu *menu = entry->menu();
            if (!menu)
                continue;
            const QRect place = window.menuBar()->actionGeometry(entry);
            menu->popup(window.menuBar()->mapToGlobal(place.bottomLeft()));
            settle(200);
            QString name = entry->text().toLower();
            name.remove(QLatin1Char('&'));
            ok &= saveScreen(QDir(folder).filePath(QStringLiteral("menu_%1_%2.png").arg(name, language)));
            menu->hide();
        }
    }
    QCoreApplication::removeTranslator(&translator);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_shots <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    QTemporaryDir store;
    QCoreApplication::setOrganizationName(QStringLiteral("korvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store.path());
    QSettings().setValue(QStringLiteral("iface"), QStringLiteral("uart"));
    QSettings().setValue(QStringLiteral("reset"), QStringLiteral("direct"));
    Theme::apply(app);

    bool ok = shootWindow(folder, QStringLiteral("vi"));
    QSettings().setValue(QStringLiteral("language"), QStringLiteral("en"));
    ok &= shootWindow(folder, QStringLiteral("en"));
    return ok ? 0 : 1;
}
