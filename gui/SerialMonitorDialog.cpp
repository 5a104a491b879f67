/*
 * Runs a serial terminal on one QSerialPort, carrying bytes from the port to a text log and to the
 * plotter, and typed text back out. Received bytes go from onReadyRead through the splitter, whose
 * finished lines reach handleRxLine; onIdleTick hands out partial lines that stopped growing. Log
 * text passes through appendLine into pendingLog and enters the view in flushLog, at once or after
 * a short delay while bytes stream in. One clock, started with the window, stamps log and plot
 * alike. openPort and closePort bracket a session: the splitter is emptied at both ends and the
 * idle timer runs only in between.
 */
#include "SerialMonitorDialog.h"

#include "FileAccess.h"
#include "SerialPlotDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Half of kIdleFlushMs, so a partial line is noticed at most about one tick late: roughly 100 to
// 150 ms after its last byte while the event loop is not held up.
constexpr int kIdleTickMs = 50;
constexpr int kHexPieceBytes = 16;

// Read by the constructor and written by the destructor; changing a key abandons the value users
// have stored under it.
const QString kBaudKey = QStringLiteral("monitor/baud");
const QString kFormatKey = QStringLiteral("monitor/format");
const QString kLineEndKey = QStringLiteral("monitor/lineEnd");
const QString kHexKey = QStringLiteral("monitor/hex");
const QString kPortKey = QStringLiteral("monitor/port");

// Stored item data selects the item with exactly that data, else the first.
void selectData(QComboBox *combo, const QVariant &data)
{
    // findData gives -1 for no match, which would leave the combo with nothing selected.
    const int index = combo->findData(data);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

SerialMonitorDialog::SerialMonitorDialog(const QString &port, const Environment &env, QWidget *parent)
    : QDialog(parent)
    , environment(env)
    , preferredPort(port)
{
    // refreshPorts calls this without a check, and calling an empty std::function throws.
    if (!environment.ports)
        environment.ports = [] { return PortEnumerator::nativePorts(); };
    splitter.idleFlushMs = kIdleFlushMs;
    splitter.maxLineLen = kMaxLineLen;
    // Not restarted when a port is reopened, so times keep rising across sessions and the plot
    // gets them in order.
    clock.start();

    setWindowTitle(tr("Tx/Rx - Serial monitor"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Closing the window therefore runs the destructor, which is where the settings are stored.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 650);

    auto *layout = new QVBoxLayout(this);

    auto *portRow = new QHBoxLayout;
    portRow->addWidget(new QLabel(tr("Cổng"), this));
    portCombo = new QComboBox(this);
    portCombo->setMinimumWidth(240);
    portCombo->setPlaceholderText(tr("Không có cổng COM nào đang hoạt động"));
    portRow->addWidget(portCombo, 2);
    rescanBtn = new QPushButton(QStringLiteral("↻"), this);
    rescanBtn->setObjectName(QStringLiteral("iconBtn"));
    rescanBtn->setToolTip(tr("Quét lại cổng"));
    portRow->addWidget(rescanBtn);
    portRow->addWidget(new QLabel(tr("Baud"), this));
    baudCombo = new QComboBox(this);
    // Any rate can be typed, so the text is only checked when openPort parses it.
    baudCombo->setEditable(true);
    baudCombo->addItems({QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                         QStringLiteral("57600"), QStringLiteral("115200"), QStringLiteral("230400"),
                         QStringLiteral("460800"), QStringLiteral("921600")});
    portRow->addWidget(baudCombo);
    formatCombo = new QComboBox(this);
    // The item data is the parity itself: openPort casts it back and the settings store it, so the
    // labels can change freely.
    formatCombo->addItem(QStringLiteral("8N1"), int(QSerialPort::NoParity));
    formatCombo->addItem(QStringLiteral("8E1"), int(QSerialPort::EvenParity));
    formatCombo->addItem(QStringLiteral("8O1"), int(QSerialPort::OddParity));
    formatCombo->setToolTip(tr("8 bit dữ liệu, parity (N = không, E = chẵn, O = lẻ), 1 stop bit"));
    portRow->addWidget(formatCombo);
    openBtn = new QPushButton(tr("Mở cổng"), this);
    portRow->addWidget(openBtn);
    layout->addLayout(portRow);

    auto *dataGroup = new QGroupBox(tr("Dữ liệu (thời gian tính từ lúc mở cửa sổ, giây)"), this);
    auto *dataLayout = new QVBoxLayout(dataGroup);
    auto *viewRow = new QHBoxLayout;
    hexCheck = new QCheckBox(tr("Hiện dạng Hex"), dataGroup);
    viewRow->addWidget(hexCheck);
    autoScrollCheck = new QCheckBox(tr("Tự cuộn xuống"), dataGroup);
    autoScrollCheck->setChecked(true);
    viewRow->addWidget(autoScrollCheck);
    clearBtn = new QPushButton(tr("Xóa"), dataGroup);
    viewRow->addWidget(clearBtn);
    saveBtn = new QPushButton(tr("Lưu ra file..."), dataGroup);
    viewRow->addWidget(saveBtn);
    plotBtn = new QPushButton(tr("Biểu đồ"), dataGroup);
    plotBtn->setToolTip(tr("Vẽ biểu đồ đường từ các giá trị số trong từng dòng nhận được (theo thời gian)"));
    viewRow->addWidget(plotBtn);
    viewRow->addStretch();
    statsLabel = new QLabel(dataGroup);
    viewRow->addWidget(statsLabel);
    dataLayout->addLayout(viewRow);
    logView = new QPlainTextEdit(dataGroup);
    logView->setObjectName(QStringLiteral("mono"));
    logView->setReadOnly(true);
    // Each append and trim would be an undo step that outlives its lines, and
    // the document only compacts its text without undo: the log's memory
    // levels off at its line limit only with the history off.
    logView->setUndoRedoEnabled(false);
    logView->setLineWrapMode(QPlainTextEdit::NoWrap);
    logView->setPlaceholderText(
        tr("Chọn cổng COM của MCU rồi bấm \"Mở cổng\". Mỗi dòng: thời gian | RX/TX | dữ liệu"));
    dataLayout->addWidget(logView, 1);
    layout->addWidget(dataGroup, 1);

    auto *sendRow = new QHBoxLayout;
    sendRow->addWidget(new QLabel(QStringLiteral("TX"), this));
    sendEdit = new QLineEdit(this);
    sendEdit->setPlaceholderText(tr("Dữ liệu gửi xuống MCU (Enter để gửi)"));
    sendRow->addWidget(sendEdit, 1);
    lineEndCombo = new QComboBox(this);
    lineEndCombo->setToolTip(tr("Ký tự thêm vào cuối mỗi lần gửi"));
    // The item data is the exact text sendData appends, and also what the settings store.
    lineEndCombo->addItem(tr("Không thêm"), QString());
    lineEndCombo->addItem(QStringLiteral("LF (\\n)"), QStringLiteral("\n"));
    lineEndCombo->addItem(QStringLiteral("CR (\\r)"), QStringLiteral("\r"));
    lineEndCombo->addItem(QStringLiteral("CR+LF (\\r\\n)"), QStringLiteral("\r\n"));
    sendRow->addWidget(lineEndCombo);
    sendBtn = new QPushButton(tr("Gửi"), this);
    sendRow->addWidget(sendBtn);
    layout->addLayout(sendRow);

    serialPort = new QSerialPort(this);
    connect(serialPort, &QSerialPort::readyRead, this, &SerialMonitorDialog::onReadyRead);
    connect(serialPort, &QSerialPort::errorOccurred, this, &SerialMonitorDialog::onPortError);

    logFlushTimer = new QTimer(this);
    // Started only when idle, so the delay counts from the first waiting chunk; a steady stream
    // cannot keep pushing the flush back.
    logFlushTimer->setSingleShot(true);
    logFlushTimer->setInterval(kLogFlushMs);
    connect(logFlushTimer, &QTimer::timeout, this, &SerialMonitorDialog::flushLog);

    idleTimer = new QTimer(this);
    idleTimer->setInterval(kIdleTickMs);
    connect(idleTimer, &QTimer::timeout, this, &SerialMonitorDialog::onIdleTick);

    connect(rescanBtn, &QPushButton::clicked, this, &SerialMonitorDialog::refreshPorts);
    connect(openBtn, &QPushButton::clicked, this, &SerialMonitorDialog::togglePort);
    connect(clearBtn, &QPushButton::clicked, this, [this] {
        // Lines still waiting for the timer would otherwise show up in the freshly cleared view.
        pendingLog.clear();
        logView->clear();
    });
    connect(saveBtn, &QPushButton::clicked, this, &SerialMonitorDialog::saveLog);
    // Created up front rather than on the first click, so it collects lines from the start even
    // while hidden.
    plotDialog = new SerialPlotDialog(environment.files, this);
    connect(plotBtn, &QPushButton::clicked, this, [this] {
        plotDialog->show();
        plotDialog->raise();
        plotDialog->activateWindow();
    });
    connect(sendBtn, &QPushButton::clicked, this, &SerialMonitorDialog::sendData);
    connect(sendEdit, &QLineEdit::returnPressed, this, &SerialMonitorDialog::sendData);

    QSettings s;
    baudCombo->setCurrentText(s.value(kBaudKey, QStringLiteral("115200")).toString());
    // Stored text that is not a number becomes an invalid QVariant, which matches no item, so
    // selectData falls back to 8N1. A number without an item ends there too.
    bool ok = false;
    const int format = s.value(kFormatKey, 0).toInt(&ok);
    selectData(formatCombo, ok ? QVariant(format) : QVariant());
    selectData(lineEndCombo, s.value(kLineEndKey, QStringLiteral("\n")).toString());
    hexCheck->setChecked(s.value(kHexKey, false).toBool());
    // A port given by the caller wins over the stored one. This must be settled before
    // refreshPorts, which looks for it in the list.
    if (preferredPort.isEmpty())
        preferredPort = s.value(kPortKey).toString();

    refreshPorts();
    updateUi();
    updateStats();
}

SerialMonitorDialog::~SerialMonitorDialog()
{
    QSettings s;
    s.setValue(kBaudKey, baudCombo->currentText());
    s.setValue(kFormatKey, formatCombo->currentData().toInt());
    s.setValue(kLineEndKey, lineEndCombo->currentData().toString());
    s.setValue(kHexKey, hexCheck->isChecked());
    const QString port = portCombo->currentData().toString();
    // With no port plugged in the selection is empty; the port stored earlier is then kept for
    // next time.
    if (!port.isEmpty())
        s.setValue(kPortKey, port);
    // Closed directly instead of through closePort, which would write lines and a note into a log
    // that is going away.
    if (serialPort->isOpen())
        serialPort->close();
}

void SerialMonitorDialog::refreshPorts()
{
    // Taken before the list is cleared, so a rescan keeps the user's choice; the preferred port
    // counts only while nothing is selected.
    const QString current = portCombo->currentData().toString();
    const QString wanted = current.isEmpty() ? preferredPort : current;
    QList<PortEntry> ports = environment.ports();
    PortEnumerator::sortNatural(ports);
    portCombo->clear();
    for (const PortEntry &port : std::as_const(ports)) {
        const QString text =
            port.description.isEmpty() ? port.name : port.name + QLatin1String(" - ") + port.description;
        portCombo->addItem(text, port.name);
    }
    const int index = portCombo->findData(wanted);
    // With COM3 and COM7 listed, a wanted COM7 gives index 1 and an absent COM9 gives 0. An empty
    // list gives -1, which shows the placeholder.
    portCombo->setCurrentIndex(index >= 0 ? index : (portCombo->count() > 0 ? 0 : -1));
    updateUi();
}

void SerialMonitorDialog::togglePort()
{
    if (serialPort->isOpen())
        closePort(QString());
    else
        openPort();
}

void SerialMonitorDialog::openPort()
{
    const QString name = portCombo->currentData().toString();
    bool ok = false;
    // Text that is no number, or too large for an int, clears ok; "0" parses and is turned down by
    // the range test below.
    const int baud = baudCombo->currentText().trimmed().toInt(&ok, 10);
    if (name.isEmpty()) {
        QMessageBox::information(
            this, windowTitle(),
            tr("Chưa có cổng COM. Cắm USB-UART (hoặc board có cổng COM ảo) rồi bấm ↻.") + QLatin1Char('\n')
                + tr("Lưu ý: ST-LINK/V2 loại USB stick không có cổng COM."));
        return;
    }
    if (!ok || baud <= 0) {
        QMessageBox::warning(this, windowTitle(), tr("Baud không hợp lệ: %1").arg(baudCombo->currentText()));
        return;
    }
    serialPort->setPortName(name);
    serialPort->setBaudRate(baud, QSerialPort::AllDirections);
    serialPort->setDataBits(QSerialPort::Data8);
    serialPort->setParity(QSerialPort::Parity(formatCombo->currentData().toInt()));
    serialPort->setStopBits(QSerialPort::OneStop);
    serialPort->setFlowControl(QSerialPort::NoFlowControl);
    // On failure the controls stay as they were, so the user can pick another port or try again.
    if (!serialPort->open(QIODevice::ReadWrite)) {
        note(tr("Không mở được %1: %2 (cổng có thể đang được tool khác hoặc cửa sổ chính dùng)")
                 .arg(name, serialPort->errorString()));
        return;
    }
    // Also disarms a close still queued by onPortError for the previous session, which would
    // otherwise shut the port just opened.
    connectionLost = false;
    // Kept apart from the combo, because a rescan is possible while the port is open and may move
    // the selection.
    openName = name;
    // Leftover bytes of an earlier session must not be joined to the first line of this one.
    splitter.reset();
    idleTimer->start();
    note(tr("Đã mở %1 @ %2 baud, %3").arg(name, QString::number(baud), formatCombo->currentText()));
    updateUi();
}

void SerialMonitorDialog::closePort(const QString &reason)
{
    if (!serialPort->isOpen())
        return;
    // The unfinished line is handed out before the closing note is written, so the log shows them
    // in the order they happened.
    for (const RxLine &line : splitter.flushAll())
        handleRxLine(line);
    idleTimer->stop();
    serialPort->close();
    note(reason.isEmpty() ? tr("Đã đóng %1").arg(openName) : tr("Đã đóng %1: %2").arg(openName, reason));
    updateUi();
}

void SerialMonitorDialog::onPortError(QSerialPort::SerialPortError error)
{
    // A vanished adapter shows as a resource error; a hung-up line (a tty
    // whose other end is gone) as a read error that repeats without end.
    // The port is closed on the next pass of the event loop, outside the
    // port's own notification.
    if ((error != QSerialPort::ResourceError && error != QSerialPort::ReadError) || !serialPort->isOpen()
        || connectionLost)
        return;
    // Set before the call is queued: a read error that keeps repeating then queues one close, not
    // one per error.
    connectionLost = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked again because the port may have been closed and reopened before this runs;
            // openPort clears the flag.
            if (connectionLost)
                closePort(tr("mất kết nối (thiết bị bị rút?)"));
        },
        Qt::QueuedConnection);
}

void SerialMonitorDialog::onReadyRead()
{
    // Makes appendLine hold its lines back until the timer or the next unbatched line flushes
    // them.
    batching = true;
    const qint64 now = clock.elapsed();
    const QByteArray chunk = serialPort->readAll();
    rxBytes += chunk.size();
    if (hexCheck->isChecked()) {
        // A chunk of 40 bytes gives rows of 16, 16 and 8. Just the first carries the time and
        // "RX"; the -1 leaves the time column blank on the others.
        for (qsizetype at = 0; at < chunk.size(); at += kHexPieceBytes) {
            const QString hex = RxLineSplitter::toHex(chunk.mid(at, kHexPieceBytes));
            appendLine(at == 0 ? now : -1, at == 0 ? QStringLiteral("RX") : QString(), hex);
        }
    }
    // Fed in hex mode as well, since the plotter needs whole lines whatever the log shows.
    for (const RxLine &line : splitter.feed(now, chunk))
        handleRxLine(line);
    batching = false;
    // The counters are shown with the lines.
    if (!logFlushTimer->isActive())
        logFlushTimer->start();
}

void SerialMonitorDialog::handleRxLine(const RxLine &line)
{
    // In hex mode onReadyRead has already logged these bytes.
    if (!hexCheck->isChecked())
        appendLine(line.timeMs, QStringLiteral("RX"), RxLineSplitter::toDisplayText(line.data));
    plotDialog->addLine(line.timeMs, line.data);
}

void SerialMonitorDialog::onIdleTick()
{
    // After a stall of the event loop this tick can come before the port's
    // notice of bytes already waiting: take them first, so a line that is
    // still arriving is not handed out in two pieces.
    if (!splitter.buf.isEmpty() && serialPort->isOpen())
        serialPort->waitForReadyRead(0);
    // Read after the wait, which can run onReadyRead inside this call; an earlier reading could
    // lie before the time stamped on those bytes.
    const qint64 now = clock.elapsed();
    for (const RxLine &line : splitter.flushIfIdle(now))
        handleRxLine(line);
    // Sent on each tick even without new lines, so the plot's time moves on while the port is
    // silent.
    plotDialog->setNow(now);
}

void SerialMonitorDialog::sendData()
{
    if (!serialPort->isOpen())
        return;
    // Sent as UTF-8, so bytes can outnumber characters: "é" with CR+LF is 4 bytes. An empty edit
    // still sends the chosen ending.
    const QByteArray bytes = (sendEdit->text() + lineEndCombo->currentData().toString()).toUtf8();
    if (bytes.isEmpty())
        return;
    // write only puts the bytes into the port's buffer, so success means accepted, not yet
    // transmitted. On failure the text stays in the edit for another try.
    if (serialPort->write(bytes) != bytes.size()) {
        note(tr("Gửi thất bại: %1").arg(serialPort->errorString()));
        return;
    }
    txBytes += bytes.size();
    appendLine(clock.elapsed(), QStringLiteral("TX"),
               hexCheck->isChecked() ? RxLineSplitter::toHex(bytes) : RxLineSplitter::toDisplayText(bytes));
    sendEdit->clear();
    updateStats();
}

void SerialMonitorDialog::saveLog()
{
    const QStringList chosen =
        askFile(environment.files, this,
                FileQuestion{FileQuestion::Kind::SaveFile, tr("Lưu dữ liệu"), QStringLiteral("serial_log.txt"),
                             tr("Text (*.txt)")});
    if (chosen.isEmpty())
        return;
    const QString path = chosen.constFirst();
    // Brings in received lines still waiting for the timer, which the view's text would lack.
    flushLog();
    QString text = logView->toPlainText();
#ifdef Q_OS_WIN
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
#endif
    QString reason;
    if (!FileAccess::writeWhole(path, text.toUtf8(), &reason)) {
        QMessageBox::warning(this, windowTitle(), tr("Không ghi được %1: %2").arg(path, reason));
        return;
    }
    // Noted after the text was taken, so this line is not in the saved file.
    note(tr("Đã lưu vào %1").arg(QDir::toNativeSeparators(path)));
}

void SerialMonitorDialog::appendLine(qint64 ms, const QString &direction, const QString &text)
{
    // A negative time means a continuation row: ten blanks, a blank direction and the separators
    // put its text at column 16.
    const QString time = ms < 0 ? QString(10, QLatin1Char(' ')) : RxLineSplitter::formatTime(ms);
    // The multi-argument arg replaces all places in one pass, so a "%1" inside received data stays
    // as it is. Chained calls would substitute into it.
    pendingLog.append(QStringLiteral("%1  %2  %3").arg(time, direction.leftJustified(2), text));
    // Notes and sent lines take any waiting received lines with them, so the order is kept.
    if (!batching)
        flushLog();
}

void SerialMonitorDialog::flushLog()
{
    // The waiting batch goes out now, so a pending timeout has nothing left to do.
    logFlushTimer->stop();
    // Done before the empty check, because bytes may have arrived without completing a line.
    updateStats();
    if (pendingLog.isEmpty())
        return;
    // The view follows when it was at the bottom before, or when told to.
    QScrollBar *bar = logView->verticalScrollBar();
    // Both are read before the append, which raises the maximum and would make a view at the
    // bottom look scrolled up.
    const int value = bar->value();
    const int maximum = bar->maximum();
    logView->appendPlainText(pendingLog.join(QLatin1Char('\n')));
    pendingLog.clear();
    // The oldest lines drop off the top. Cut by position: the document's
    // own block limit walks the doomed blocks and lays each one out again.
    QTextDocument *doc = logView->document();
    // With 50120 blocks the excess is 120: the selection runs from the start of the document to
    // the start of block 120 and removes blocks 0 to 119.
    const int excess = doc->blockCount() - kMaxLogBlocks;
    if (excess > 0) {
        QTextCursor cut(doc);
        cut.setPosition(doc->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    }
    // The slack of 2 counts a view almost at the end as being there: 98 of 100 still follows, 97
    // does not unless the box is ticked.
    if (value >= maximum - 2 || autoScrollCheck->isChecked())
        bar->setValue(bar->maximum());
}

void SerialMonitorDialog::note(const QString &text)
{
    appendLine(clock.elapsed(), QStringLiteral("--"), text);
}

// Derives everything from whether the port is open, so it has to be called after each open and
// close. Rescan stays enabled in both states.
void SerialMonitorDialog::updateUi()
{
    const bool open = serialPort->isOpen();
    openBtn->setText(open ? tr("Đóng cổng") : tr("Mở cổng"));
    portCombo->setEnabled(!open);
    baudCombo->setEnabled(!open);
    formatCombo->setEnabled(!open);
    sendEdit->setEnabled(open);
    sendBtn->setEnabled(open);
}

// The totals cover the window's whole life; neither clearing the log nor reopening a port resets
// them.
void SerialMonitorDialog::updateStats()
{
    statsLabel->setText(tr("RX: %1 byte   TX: %2 byte").arg(QString::number(rxBytes), QString::number(txBytes)));
}
