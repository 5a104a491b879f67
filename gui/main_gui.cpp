#include "MainWindow.h"
#include "Theme.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>
#include <QTranslator>

// One round per language: a language switch ends the event loop with
// MainWindow::kLanguageRestartCode, and the window is built again under the
// newly chosen catalogue.
int qMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("korvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/logo.png")));
    Theme::apply(app);

    int code = 0;
    do {
        auto *translator = new QTranslator;
        const QString language = QSettings().value(QStringLiteral("language"), QStringLiteral("vi")).toString();
        const bool translated = translator->load(QStringLiteral(":/i18n/korvane_%1.qm").arg(language));
        if (translated)
            QCoreApplication::installTranslator(translator);

        auto *window = new MainWindow;
        window->showInitial();
        code = QApplication::exec();

        QCoreApplication::removeTranslator(translator);
        delete window;
        delete translator;
    } while (code == MainWindow::kLanguageRestartCode);
    return code;
}

// Qt's Windows entry point calls main as well.
int main(int argc, char **argv)
{
    return qMain(argc, argv);
}
