// Pictures of the windows for a look by eye: the main window with its log in
// Vietnamese, each menu opened, the report window on a file, the serial
// monitor and the plotter fed with numbers, and all of it again after a
// switch to English. Run it under a display server (xvfb-run) so that the
// screen grabs show the open menus:
//
//   xvfb-run -a -s "-screen 0 1600x1050x24" build/bin/window_shots <folder> [report file]

#include "BinaryViewDialog.h"
#include "MainWindow.h"
#include "SerialMonitorDialog.h"
#include "SerialPlotDialog.h"
#include "Theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

#include <cmath>
#include <cstdio>

namespace {

// Keeps handling events for at least the given time, so that layout, painting and the display
// server catch up before a grab. The 20 ms limit per call lets the clock be checked often even
// when events keep coming.
void settle(int ms = 300)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Window id 0 stands for the whole screen, so popups and anything else on it are in the picture.
// The file suffix picks the format. A failure is printed and returned rather than ending the run,
// so the remaining pictures are still tried.
bool saveScreen(const QString &path)
{
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// Each window has a block of its own and is gone from the screen before the next one is grabbed.
// Without a report file that picture is skipped and does not count as a failure.
bool shootTools(const QString &folder, const QString &language, const QString &reportFile)
{
    bool ok = true;
    if (!reportFile.isEmpty()) {
        BinaryViewDialog report;
        report.resize(1200, 800);
        report.move(0, 0);
        report.showFile(reportFile, 0x08000000);
        report.show();
        settle();
        ok &= saveScreen(QDir(folder).filePath(QStringLiteral("report_%1.png").arg(language)));
    }
    {
        auto *monitor = new SerialMonitorDialog(QStringLiteral("COM7"), {[] { return QList<PortEntry>(); }, {}});
        monitor->resize(1000, 700);
        monitor->move(0, 0);
        monitor->show();
        settle();
        ok &= saveScreen(QDir(folder).filePath(QStringLiteral("monitor_%1.png").arg(language)));
        // The monitor is on the heap, so the end of the block does not remove it; closing it keeps
        // it out of the plot's picture.
        monitor->close();
    }
    {
        SerialPlotDialog plot{FileAsker()};
        plot.resize(1200, 750);
        plot.move(0, 0);
        // 401 samples, 50 ms apart, cover 0 to 20 seconds. At i = 20, t is 1, and the line "temp:
        // 27.52, hum: 67.6" goes in with the stamp 1000.
        for (int i = 0; i <= 400; ++i) {
            const double t = i * 0.05;
            const QByteArray line = QStringLiteral("temp: %1, hum: %2")
                                        .arg(25 + 3 * std::sin(t), 0, 'f', 2)
                                        .arg(60 + 10 * std::cos(0.7 * t), 0, 'f', 1)
                                        .toUtf8();
            plot.addLine(qint64(t * 1000), line);
        }
        // The plot's present is set to the stamp of the last sample, 400 * 0.05 * 1000, instead of
        // the real clock.
        plot.setNow(20000);
        plot.refreshTable();
        plot.show();
        settle();
        ok &= saveScreen(QDir(folder).filePath(QStringLiteral("plot_%1.png").arg(language)));
    }
    return ok;
}

bool shootWindow(const QString &folder, const QString &language, const QString &reportFile)
{
    // The translator is installed before the window is built, so texts translated during
    // construction come out in this language. If loading fails the run goes on with the source
    // texts. It must stay alive while installed and is removed at the end, so that the next
    // language does not stack on it.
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
        // The block destroys the window before shootTools() grabs the screen.
        MainWindow window(env);
        window.move(0, 0);
        window.show();
        // One message for each of five levels. The texts are literals and stay Vietnamese in the
        // English pictures too.
        window.onLog(1, QStringLiteral("Đã nạp blink.hex: 2 segment, 6144 byte"));
        window.onLog(0, QStringLiteral("TX 31 CE"));
        window.onLog(2, QStringLiteral("Cổng COM3 đã bị rút"));
        window.onLog(3, QStringLiteral("Không mở được COM9: Access is denied."));
        window.onLog(5, QStringLiteral("Chip    : STM32F10x medium-density\nFlash   : 0x08000000, 64 KB"));
        // Half of the total, so the progress display is caught midway.
        window.onProgress(3072, 6144, QStringLiteral("Ghi"));
        // A laptop screen and a maximised window on a larger one, then the
        // board switched to ESP32 while the window is up.
        QComboBox *board = nullptr;
        // The board combo is recognised by holding an item with the data esp32. If none does,
        // board stays null and the pictures are taken without switching.
        for (QComboBox *combo : window.findChildren<QComboBox *>()) {
            if (combo->findData(QStringLiteral("esp32")) >= 0)
                board = combo;
        }
        // Two boards at two sizes give four pictures per language, such as
        // main_esp32_vi_1280x800.png.
        for (const char *kind : {"stm32", "esp32"}) {
            if (board)
                board->setCurrentIndex(board->findData(QLatin1String(kind)));
            for (const QSize size : {QSize(1280, 800), QSize(1600, 1000)}) {
                window.resize(size);
                settle();
                ok &= saveScreen(QDir(folder).filePath(QStringLiteral("main_%1_%2_%3x%4.png")
                                                           .arg(QLatin1String(kind), language)
                                                           .arg(size.width())
                                                           .arg(size.height())));
            }
        }
        // Back to the first board, so that the menus are taken over the same window state.
        if (board)
            board->setCurrentIndex(board->findData(QStringLiteral("stm32")));

        const QList<QAction *> entries = window.menuBar()->actions();
        for (QAction *entry : entries) {
            QMenu *menu = entry->menu();
            if (!menu)
                continue;
            const QRect place = window.menuBar()->actionGeometry(entry);
            // popup() returns at once, where exec() would block until the menu closes and leave no
            // chance to grab it.
            menu->popup(window.menuBar()->mapToGlobal(place.bottomLeft()));
            settle(200);
            // The file name comes from the translated title without its mnemonic mark: "&File"
            // gives menu_file_en.png.
            QString name = entry->text().toLower();
            name.remove(QLatin1Char('&'));
            ok &= saveScreen(QDir(folder).filePath(QStringLiteral("menu_%1_%2.png").arg(name, language)));
            menu->hide();
        }
    }
    ok &= shootTools(folder, language, reportFile);
    QCoreApplication::removeTranslator(&translator);
    return ok;
}

} // namespace

// Exits with 2 on wrong usage, 1 if at least one picture could not be saved, and 0 otherwise.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_shots <folder> [report file]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString reportFile = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(folder);

    // Settings go to a temporary folder, removed when main() returns, to keep the user's own out
    // of the pictures and unchanged. The names and paths must be set before the first QSettings
    // object, which takes its location from them.
    QTemporaryDir store;
    QCoreApplication::setOrganizationName(QStringLiteral("korvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store.path());
    QSettings().setValue(QStringLiteral("iface"), QStringLiteral("uart"));
    QSettings().setValue(QStringLiteral("reset"), QStringLiteral("direct"));
    Theme::apply(app);

    bool ok = shootWindow(folder, QStringLiteral("vi"), reportFile);
    QSettings().setValue(QStringLiteral("language"), QStringLiteral("en"));
    // The call stands on the right of &=, so it runs even when the first language had a failure.
    ok &= shootWindow(folder, QStringLiteral("en"), reportFile);
    return ok ? 0 : 1;
}
