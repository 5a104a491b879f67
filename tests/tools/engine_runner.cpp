// Test tool: drives a CommandEngine on its own worker thread, exactly as the
// main window hosts it, and prints every signal as one TAB-separated line,
// on the engine's thread as the signal is emitted.
//
//   engine_runner [--lang en] [--cancel-after MS] [--] [LINE ...]
//
// Without LINE the lines come from standard input. The exit status is the
// result of the last line; 64 for bad options.

#include "CommandEngine.h"
#include "SignalLog.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Called on the engine's thread. Every line but a progress step is written
// out at once, together with the steps before it: a reader sees each message
// and result as it comes, without a write for each of hundreds of blocks.
void print(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    if (!line.startsWith(QLatin1String("progressChanged\t")))
        std::fflush(stdout);
}

class Runner : public QObject
{
public:
    Runner(QStringList lines, bool fromStdin, int cancelAfterMs)
        : lines(std::move(lines)), fromStdin(fromStdin), cancelAfterMs(cancelAfterMs)
    {
        // One timer for the line in flight: a line that ends early must not
        // leave a pending cancel behind for the next one.
        cancelTimer.setSingleShot(true);
        connect(&cancelTimer, &QTimer::timeout, this, [this] { engine->cancelFlag.exchange(true); });

        engine = new CommandEngine;
        engine->moveToThread(&worker);
        connect(&worker, &QThread::finished, engine, &QObject::deleteLater);

        // Connected first, so each line is printed before the next is posted.
        // Every signal comes from the worker thread; printing it there keeps
        // their order and spares the main thread a wake-up per progress step.
        signalLog = new SignalLog(engine, this, Qt::DirectConnection);
        signalLog->keepLines = false;
        signalLog->onLine = print;
        connect(engine, &CommandEngine::commandFinished, this, [this](const QString &, int result) {
            cancelTimer.stop();
            lastResult = result;
            postNext();
        });
        worker.start();
    }

    ~Runner() override
    {
        worker.quit();
        worker.wait();
    }

    void postNext()
    {
        QString line;
        if (!nextLine(line)) {
            QCoreApplication::exit(lastResult);
            return;
        }
        CommandEngine *e = engine;
        QMetaObject::invokeMethod(engine, [e, line] { e->execute(line); }, Qt::QueuedConnection);
        if (cancelAfterMs >= 0)
            cancelTimer.start(cancelAfterMs);
    }

private:
    bool nextLine(QString &line)
    {
        if (!fromStdin) {
            if (lines.isEmpty())
                return false;
            line = lines.takeFirst();
            return true;
        }
        std::string raw;
        if (!std::getline(std::cin, raw))
            return false;
        line = QString::fromStdString(raw);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        return true;
    }

    QThread worker;
    QTimer cancelTimer;
    CommandEngine *engine = nullptr;
    SignalLog *signalLog = nullptr;
    QStringList lines;
    bool fromStdin = false;
    int cancelAfterMs = -1;
    int lastResult = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    // Options come first, so that no command line is ever taken for one.
    int cancelAfterMs = -1;
    QTranslator translator;
    qsizetype i = 0;
    for (; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--")) {
            ++i;
            break;
        }
        if (a != QLatin1String("--cancel-after") && a != QLatin1String("--lang"))
            break;
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "engine_runner: %s needs a value\n", qPrintable(a));
            return 64;
        }
        const QString value = args.at(++i);
        if (a == QLatin1String("--cancel-after")) {
            bool ok = false;
            cancelAfterMs = value.toInt(&ok);
            if (!ok || cancelAfterMs < 0) {
                std::fprintf(stderr, "engine_runner: bad --cancel-after %s\n", qPrintable(value));
                return 64;
            }
        } else {
            if (!translator.load(QStringLiteral(":/i18n/korvane_%1.qm").arg(value))) {
                std::fprintf(stderr, "engine_runner: no catalogue for %s\n", qPrintable(value));
                return 64;
            }
            QCoreApplication::installTranslator(&translator);
        }
    }
    const QStringList lines = args.mid(i);

    Runner runner(lines, lines.isEmpty(), cancelAfterMs);
    QTimer::singleShot(0, &runner, [&runner] { runner.postNext(); });
    return app.exec();
}
