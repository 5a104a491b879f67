// Test tool: drives a CommandEngine on its own worker thread, exactly as the
// main window hosts it, and prints every signal as one TAB-separated line.
//
//   engine_runner [--lang en] [--cancel-after MS] [LINE ...]
//
// Without LINE the lines come from standard input. The exit status is the
// result of the last line.

#include "CommandEngine.h"
#include "Util.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        default: out += c;
        }
    }
    return out;
}

QString list(const QStringList &items)
{
    QStringList fields{QString::number(items.size())};
    for (const QString &item : items)
        fields << escaped(item);
    return fields.join(QLatin1Char('\t'));
}

void print(const QString &name, const QStringList &fields)
{
    const QByteArray line = (QStringList{name} + fields).join(QLatin1Char('\t')).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

class Runner : public QObject
{
public:
    Runner(QStringList lines, bool fromStdin, int cancelAfterMs)
        : lines(std::move(lines)), fromStdin(fromStdin), cancelAfterMs(cancelAfterMs)
    {
        engine = new CommandEngine;
        engine->moveToThread(&worker);
        connect(&worker, &QThread::finished, engine, &QObject::deleteLater);

        connect(engine, &CommandEngine::logMessage, this, [](int level, const QString &text) {
            print(QStringLiteral("logMessage"), {QString::number(level), escaped(text)});
        });
        connect(engine, &CommandEngine::progressChanged, this, [](qint64 done, qint64 total, const QString &stage) {
            print(QStringLiteral("progressChanged"), {QString::number(done), QString::number(total), escaped(stage)});
        });
        connect(engine, &CommandEngine::busyChanged, this, [](bool busy) {
            print(QStringLiteral("busyChanged"), {QString::number(int(busy))});
        });
        connect(engine, &CommandEngine::connectionChanged, this,
                [](bool connected, const QString &kind, const QString &info, uint flashBase, uint flashKB) {
                    print(QStringLiteral("connectionChanged"),
                          {QString::number(int(connected)), escaped(kind), escaped(info), util::hex32(flashBase),
                           QString::number(flashKB)});
                });
        connect(engine, &CommandEngine::imageLoaded, this,
                [](const QString &path, const QString &summary, const QStringList &rows) {
                    print(QStringLiteral("imageLoaded"), {escaped(path), escaped(summary), list(rows)});
                });
        connect(engine, &CommandEngine::probesListed, this, [](const QStringList &rows) {
            print(QStringLiteral("probesListed"), {list(rows)});
        });
        connect(engine, &CommandEngine::memoryRead, this, [](uint addr, const QByteArray &data) {
            print(QStringLiteral("memoryRead"), {util::hex32(addr), QString::fromLatin1(data.toHex())});
        });
        connect(engine, &CommandEngine::commandFinished, this, [this](const QString &line, int result) {
            print(QStringLiteral("commandFinished"), {escaped(line), QString::number(result)});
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
            QTimer::singleShot(cancelAfterMs, this, [e] { e->cancelFlag.exchange(true); });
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
    CommandEngine *engine = nullptr;
    QStringList lines;
    bool fromStdin = false;
    int cancelAfterMs = -1;
    int lastResult = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    int cancelAfterMs = -1;
    QTranslator translator;
    QStringList lines;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--cancel-after") && i + 1 < args.size()) {
            cancelAfterMs = args.at(++i).toInt();
        } else if (a == QLatin1String("--lang") && i + 1 < args.size()) {
            const QString lang = args.at(++i);
            if (!translator.load(QStringLiteral(":/i18n/korvane_%1.qm").arg(lang))) {
                std::fprintf(stderr, "engine_runner: no catalogue for %s\n", qPrintable(lang));
                return 64;
            }
            QCoreApplication::installTranslator(&translator);
        } else {
            lines.append(a);
        }
    }

    Runner runner(lines, lines.isEmpty(), cancelAfterMs);
    QTimer::singleShot(0, &runner, [&runner] { runner.postNext(); });
    return app.exec();
}
