// Feeds 50,000 trace lines from another thread through the main window's log
// slot, the way a tracing engine does, and prints lines per second and the
// longest event-loop stall; the same lines go to a plain QPlainTextEdit that
// keeps as many blocks and appends each line as HTML (the baseline), measured
// in the same run, and the ratio compares the time of that equal work.
//
// The producer sends bursts of 500 lines with a 1 ms pause between them, at
// most 500,000 lines a second. A real engine waits for its serial port
// between lines; a producer that never pauses stalls Qt's event loop on the
// posted-event lock by itself, even with a receiver that does nothing.
//
//   log_view [lines]

#include "MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

constexpr int kTickMs = 5;
constexpr int kBurstLines = 500;

class Producer : public QObject
{
    Q_OBJECT
public:
    void feed(int count)
    {
        for (int i = 0; i < count; ++i) {
            if (i % kBurstLines == 0)
                QThread::msleep(1);
            emit line(0, QStringLiteral("RX  79 1F 00 08 00 20 00 10 00 08 C1 02 00 08 C3 02 00 08  #%1").arg(i));
        }
    }
signals:
    void line(int level, const QString &text);
};

struct Result {
    double linesPerSecond = 0;
    qint64 longestStallMs = 0;
};

// Runs the producer on its own thread, delivering to receive() queued, and
// waits until done() says the last line is on screen.
Result measure(int count, QObject *receiver, const std::function<void(int, const QString &)> &receive,
               const std::function<bool()> &done)
{
    QThread thread;
    Producer producer;
    producer.moveToThread(&thread);
    QObject::connect(&producer, &Producer::line, receiver, receive, Qt::QueuedConnection);
    thread.start();

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - lastTick - kTickMs);
        lastTick = now;
    });

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });

    clock.start();
    ticker.start();
    poll.start();
    QMetaObject::invokeMethod(&producer, [&producer, count] { producer.feed(count); }, Qt::QueuedConnection);
    loop.exec();
    const qint64 elapsed = qMax<qint64>(1, clock.elapsed());
    thread.quit();
    thread.wait();

    Result r;
    r.linesPerSecond = count * 1000.0 / double(elapsed);
    r.longestStallMs = longest;
    return r;
}

// Lets a freshly shown window lay itself out and paint before a measurement.
void settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool lastLineShown(QPlainTextEdit *view, int count)
{
    return view->document()->lastBlock().text().endsWith(QStringLiteral("#%1").arg(count - 1));
}

QPlainTextEdit *logViewOf(MainWindow &window)
{
    for (QPlainTextEdit *edit : window.findChildren<QPlainTextEdit *>()) {
        if (edit->document()->maximumBlockCount() == MainWindow::kLogMaxBlocks)
            return edit;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = qMax(1, argc > 1 ? QByteArray(argv[1]).toInt() : 50000);

    MainWindow::Environment env;
    env.ports = [] { return QList<PortEntry>(); };
    env.probes = [] { return QList<StLinkUsbDevice>(); };
    env.commands = [](const QString &) {};
    MainWindow window(env);
    window.resize(1200, 900);
    window.show();
    settle();
    QPlainTextEdit *view = logViewOf(window);
    if (!view) {
        std::fprintf(stderr, "no log view\n");
        return 1;
    }
    const Result ours = measure(
        count, &window, [&window](int level, const QString &text) { window.onLog(level, text); },
        [&] { return lastLineShown(view, count); });

    QPlainTextEdit plain;
    plain.setReadOnly(true);
    plain.document()->setMaximumBlockCount(MainWindow::kLogMaxBlocks);
    plain.resize(1200, 500);
    plain.show();
    settle();
    const Result base = measure(
        count, &plain,
        [&plain](int, const QString &text) {
            plain.appendHtml(QStringLiteral("<span style='color:#6b7078'>%1</span>").arg(text.toHtmlEscaped()));
        },
        [&] { return lastLineShown(&plain, count); });

    std::printf("log view: %d lines, %.0f lines/s, longest stall %lld ms\n", count, ours.linesPerSecond,
                ours.longestStallMs);
    std::printf("baseline (appendHtml per line): %d lines, %.0f lines/s, longest stall %lld ms\n", count,
                base.linesPerSecond, base.longestStallMs);
    // The same lines into views that keep the same number of blocks: the
    // ratio of lines per second is the inverse ratio of the time taken.
    std::printf("ratio: %.1fx the baseline's lines/s on the same %d lines\n", ours.linesPerSecond / base.linesPerSecond,
                count);
    std::printf("goal (>= 20000 lines/s, no stall over 100 ms): %s\n",
                ours.linesPerSecond >= 20000 && ours.longestStallMs <= 100 ? "met" : "NOT met");
    return 0;
}

#include "log_view.moc"
