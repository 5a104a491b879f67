// The window's half of the engine link: sending lines, cancelling, and
// showing the engine's signals (log, progress, busy state, outcome, image,
// connection).

#include "MainWindow.h"

#include "CommandEngine.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>

namespace {

constexpr int kMaxTraceLength = 400;
// One flush draws for at most this long before it lets the event loop run.
constexpr qint64 kFlushBudgetMs = 15;
constexpr int kFlushChunk = 64;
constexpr int kStatusOkMs = 8000;
constexpr int kStatusErrorMs = 15000;

QColor levelColour(int level)
{
    switch (level) {
    case 0:
        return QColor(0x6b, 0x70, 0x78);
    case 2:
        return QColor(0xa8, 0x5d, 0x00);
    case 3:
        return QColor(0xc6, 0x28, 0x28);
    default:
        return QColor();
    }
}

// The shown form of a log text: continuation lines indented by two, runs of
// blanks kept (pairs become no-break spaces, as in HTML text), other white
// space a plain blank.
QString logBody(const QString &text)
{
    static const QString kIndent = QString(QChar(QChar::LineSeparator)) + QChar(0x00A0) + QChar(0x00A0);
    static const QString kKeptPair = QString(QChar(0x00A0)) + QChar(0x00A0);
    QString body = text;
    body.remove(QLatin1Char('\r'));
    body.replace(QLatin1Char('\n'), kIndent);
    body.replace(QLatin1Char('\t'), QLatin1Char(' '));
    body.replace(QLatin1String("  "), kKeptPair);
    return body;
}

} // namespace

void MainWindow::run(const QString &line)
{
    if (environment.commands) {
        environment.commands(line);
        return;
    }
    CommandEngine *target = engine;
    QMetaObject::invokeMethod(
        engine, [target, line] { target->execute(line); }, Qt::QueuedConnection);
}

void MainWindow::cancel()
{
    engine->cancelFlag.exchange(true);
    // The command stops at its next check, which may come only when a long
    // step ends; the button shows at once that the click was taken.
    cancelRequested = true;
    cancelBtn->setEnabled(false);
}

// A trace-level engine sends thousands of lines a second; each one only joins
// a queue here, and flushLog draws them in batches.
void MainWindow::onLog(int level, const QString &text)
{
    if (level == 4 || (level == 0 && text.size() > kMaxTraceLength))
        return;
    pendingLog.append({level, text, QDateTime::currentMSecsSinceEpoch()});
    // Lines beyond what the view keeps would scroll out unseen anyway.
    if (pendingLog.size() > kLogMaxBlocks)
        pendingLog.remove(0, pendingLog.size() - kLogMaxBlocks);
    if (!logFlushTimer->isActive())
        logFlushTimer->start();
}

void MainWindow::flushLog()
{
    if (pendingLog.isEmpty())
        return;
    QTextDocument *document = logView->document();

    // One local-time offset per batch: converting each stamp on its own
    // would cost as much as drawing the line.
    constexpr qint64 kMsPerDay = 24 * 3600 * 1000;
    const qint64 offsetMs = qint64(QDateTime::currentDateTime().offsetFromUtc()) * 1000;
    auto localTime = [&](qint64 msecs) {
        return QTime::fromMSecsSinceStartOfDay(int(((msecs + offsetMs) % kMsPerDay + kMsPerDay) % kMsPerDay));
    };

    // The text goes in as plain text with colours: the same document that
    // HTML spans would give, without parsing HTML for every line.
    QTextCharFormat stampFormat;
    stampFormat.setForeground(QColor(0x80, 0x86, 0x8f));
    const QTextCharFormat plainFormat;

    QElapsedTimer clock;
    clock.start();
    // The scroll bar moves with every chunk; the view is put to its end once.
    drawingLog = true;
    qsizetype done = 0;
    while (done < pendingLog.size() && clock.elapsed() < kFlushBudgetMs) {
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        const qsizetype end = qMin(pendingLog.size(), done + kFlushChunk);
        for (; done < end; ++done) {
            const PendingLogLine &line = pendingLog.at(done);
            if (!document->isEmpty())
                cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
            cursor.insertText(localTime(line.msecsSinceEpoch).toString(QStringLiteral("HH:mm:ss.zzz")), stampFormat);
            cursor.insertText(QStringLiteral(" "), plainFormat);
            QTextCharFormat bodyFormat;
            const QColor colour = levelColour(line.level);
            if (colour.isValid())
                bodyFormat.setForeground(colour);
            cursor.insertText(logBody(line.text), bodyFormat);
        }
        cursor.endEditBlock();
    }
    pendingLog.remove(0, done);
    drawingLog = false;

    keepLogAtEnd();
    if (!pendingLog.isEmpty())
        logFlushTimer->start();
}

// Besides the user only keepLogAtEnd moves the scroll bar with its signals
// on (the view's own relayout sets it with them blocked), so this is where
// following starts and stops: at, or within a line of, the end it follows.
void MainWindow::onLogScrolled(int value)
{
    if (drawingLog)
        return;
    const QScrollBar *bar = logView->verticalScrollBar();
    logFollowsEnd = bar->maximum() - value <= bar->singleStep();
}

// New lines and every change of the view's height (the connection label
// above growing, the window resized) change the range.
void MainWindow::keepLogAtEnd()
{
    if (!logFollowsEnd || drawingLog)
        return;
    QScrollBar *bar = logView->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void MainWindow::clearLog()
{
    pendingLog.clear();
    logView->clear();
}

void MainWindow::refuse(const QString &message)
{
    onLog(3, message);
    statusBar()->showMessage(message.section(QLatin1Char('\n'), 0, 0), kStatusErrorMs);
}

void MainWindow::onProgress(qint64 done, qint64 total, const QString &stage)
{
    opLabel->setText(stage);
    showProgressFigures();
    const qint64 value = total < 1 ? 0 : done * 1000 / total;
    progressBar->setValue(int(qBound(qint64(0), value, qint64(1000))));
    progressBar->setFormat(QStringLiteral("%1 / %2  (%p%)").arg(QString::number(done), QString::number(total)));
    // A mass erase or a batch of sectors is one command that reports only
    // its start and its end.
    if (done == 0)
        progressStallTimer->start();
    else
        progressStallTimer->stop();
}

void MainWindow::showProgressBusy()
{
    progressBar->setRange(0, 0);
}

void MainWindow::showProgressFigures()
{
    progressBar->setRange(0, 1000);
}

void MainWindow::onBusy(bool b)
{
    busy = b;
    for (QPushButton *button : std::as_const(chipButtons))
        button->setEnabled(!b && connected);
    connectBtn->setEnabled(!b);
    cancelBtn->setEnabled(b && !cancelRequested);
    if (b) {
        statusBar()->showMessage(tr("Đang thực hiện..."));
        // onConnection re-applies the busy state; a second override would
        // outlive the one restore that follows.
        if (!busyCursorSet) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            busyCursorSet = true;
        }
        return;
    }
    cancelRequested = false;
    progressStallTimer->stop();
    showProgressFigures();
    if (busyCursorSet) {
        QApplication::restoreOverrideCursor();
        busyCursorSet = false;
    }
    // The user asked to close while the work ran; with the work over, the
    // question whether to leave it half done no longer stands.
    if (quitQuestion)
        quitQuestion->done(QMessageBox::Yes);
}

void MainWindow::onFinished(const QString &line, int result)
{
    if (result == 0) {
        statusBar()->showMessage(tr("OK: %1").arg(line), kStatusOkMs);
        if (line.startsWith(QLatin1String("flash")))
            opLabel->setText(tr("✔ Xong"));
    } else if (result == 6) {
        statusBar()->showMessage(tr("Đã hủy"), kStatusOkMs);
    } else {
        statusBar()->showMessage(tr("LỖI (mã %1): %2").arg(QString::number(result), line), kStatusErrorMs);
        if (line.startsWith(QLatin1String("flash")) || line.startsWith(QLatin1String("connect")))
            opLabel->setText(tr("✘ Lỗi"));
    }
}

void MainWindow::onImageLoaded(const QString &path, const QString &summary, const QStringList &rows)
{
    Q_UNUSED(path);
    imageInfoLabel->setText(summary);
    segmentTree->clear();
    QList<QTreeWidgetItem *> items;
    for (const QString &row : rows)
        items.append(new QTreeWidgetItem(row.split(QLatin1Char('|'))));
    segmentTree->addTopLevelItems(items);
}

void MainWindow::onConnection(bool isConnected, const QString &kind, const QString &info, uint base, uint kb)
{
    connected = isConnected;
    if (isConnected) {
        viaStLink = kind.startsWith(QLatin1String("ST-Link"));
        flashBase = base;
        flashKB = kb;
        connLabel->setText(info);
        connectBtn->setText(tr("Ngắt kết nối"));

        const bool ifaceBlocked = ifaceCombo->blockSignals(true);
        ifaceCombo->setCurrentIndex(
            ifaceCombo->findData(viaStLink ? QStringLiteral("stlink") : QStringLiteral("uart")));
        ifaceCombo->blockSignals(ifaceBlocked);

        const bool boardBlocked = boardCombo->blockSignals(true);
        if (kind == QLatin1String("ESP32") && !isEsp32()) {
            boardCombo->setCurrentIndex(boardCombo->findData(QStringLiteral("esp32")));
            applyBoard();
        } else if (kind != QLatin1String("ESP32") && isEsp32()) {
            boardCombo->setCurrentIndex(boardCombo->findData(QStringLiteral("stm32")));
            applyBoard();
        }
        boardCombo->blockSignals(boardBlocked);

        ifaceStack->setCurrentIndex(viaStLink ? 0 : 1);
    } else {
        connLabel->setText(tr("Chưa kết nối"));
        connectBtn->setText(tr("Kết nối", "nút kết nối"));
    }
    ifaceCombo->setEnabled(!isConnected);
    boardCombo->setEnabled(!isConnected);
    ifaceStack->setEnabled(!isConnected);
    updateAfterOptions();
    onBusy(busy);
}
