#include "SerialTransport.h"

#include <QElapsedTimer>

namespace {

constexpr int kTraceBytes = 64;
constexpr int kWriteWaitMs = 1000;
constexpr int kWriteTotalMs = 5000;
constexpr int kClearTotalMs = 200;
constexpr int kClearStepMs = 10;
constexpr int kReadReserve = 4096;

} // namespace

QtSerialTransport::~QtSerialTransport()
{
    close();
}

QString QtSerialTransport::cleanPortName(const QString &name)
{
    QString cleaned = name.trimmed();
    const QLatin1String devicePrefix("\\\\.\\");
    if (cleaned.startsWith(devicePrefix))
        cleaned.remove(0, devicePrefix.size());
    // Only COM names are upper-cased. Unix device names are case-sensitive, so "ttyUSB0" stays as
    // it is.
    if (cleaned.startsWith(QLatin1String("com"), Qt::CaseInsensitive))
        cleaned = cleaned.toUpper();
    return cleaned;
}

QString QtSerialTransport::traceBytes(const QByteArray &data)
{
    // With 70 bytes, 64 are shown as hex pairs and the text ends in "... (+6)".
    const int shown = int(qMin<qsizetype>(data.size(), kTraceBytes));
    QString text = QString::fromLatin1(data.left(shown).toHex(' ').toUpper());
    if (data.size() > kTraceBytes)
        text += QStringLiteral(" ... (+%1)").arg(data.size() - kTraceBytes);
    return text;
}

// Leaves lastError alone. The port object dies here, so open copies its error text before calling
// this.
void QtSerialTransport::dropPort()
{
    if (serialPort && serialPort->isOpen())
        serialPort->close();
    serialPort.reset();
    openedName.clear();
}

bool QtSerialTransport::deviceGone(QSerialPort::SerialPortError ioError)
{
    // A vanished USB adapter reports a resource error; a hung-up line (end
    // of file on a tty) a read or write error of the call that met it.
    const QSerialPort::SerialPortError error = serialPort->error();
    if (error != QSerialPort::ResourceError && error != ioError)
        return false;
    dropPort();
    lost = true;
    lastError = tr("Mất kết nối cổng (thiết bị bị rút?)");
    return true;
}

bool QtSerialTransport::open(const QString &port, int baud, QSerialPort::Parity parity)
{
    // A port still open from before is closed even if the new open then fails.
    close();
    serialPort = std::make_unique<QSerialPort>();
    openedName = cleanPortName(port);
    serialPort->setPortName(openedName);

    if (!serialPort->open(QIODevice::ReadWrite)) {
        lastError = serialPort->errorString();
        dropPort();
        return false;
    }
    // The chain stops at the first setting refused, so errorString describes that one.
    const bool framed = serialPort->setBaudRate(baud, QSerialPort::AllDirections)
                        && serialPort->setDataBits(QSerialPort::Data8)
                        && serialPort->setStopBits(QSerialPort::OneStop)
                        && serialPort->setFlowControl(QSerialPort::NoFlowControl);
    if (!framed) {
        lastError = serialPort->errorString();
        dropPort();
        return false;
    }
    if (!serialPort->setParity(parity)) {
        lastError = tr("Không đặt được parity cho %1: %2").arg(openedName, serialPort->errorString());
        dropPort();
        return false;
    }
    // Drops bytes that arrived before the line settings were in force.
    serialPort->clear(QSerialPort::AllDirections);
    return true;
}

void QtSerialTransport::close()
{
    dropPort();
    lost = false;
}

bool QtSerialTransport::isOpen() const
{
    return serialPort && serialPort->isOpen();
}

QString QtSerialTransport::portName() const
{
    return serialPort ? openedName : QString();
}

QString QtSerialTransport::errorString() const
{
    return lastError;
}

bool QtSerialTransport::write(const QByteArray &data)
{
    if (!isOpen()) {
        if (!lost)
            lastError = tr("Cổng chưa mở");
        return false;
    }
    if (trace)
        trace(QLatin1String("TX ") + traceBytes(data));
    // Only an error of this write may count as the device gone.
    if (serialPort->error() != QSerialPort::NoError)
        serialPort->clearError();
    if (serialPort->write(data) != data.size()) {
        if (!deviceGone(QSerialPort::WriteError))
            lastError = serialPort->errorString();
        return false;
    }
    // Hand the bytes to the driver now instead of after a poll for writability.
    serialPort->flush();
    if (deviceGone(QSerialPort::WriteError))
        return false;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (serialPort->bytesToWrite() == 0)
            return true;
        const bool progressed = serialPort->waitForBytesWritten(kWriteWaitMs);
        if (!progressed && deviceGone(QSerialPort::WriteError))
            return false;
        if (progressed && timer.elapsed() <= kWriteTotalMs)
            continue;
        if (serialPort->bytesToWrite() > 0) {
            lastError = tr("Timeout khi ghi ra cổng: %1").arg(serialPort->errorString());
            return false;
        }
    }
}

QByteArray QtSerialTransport::read(int count, int timeoutMs)
{
    QByteArray result;
    if (!isOpen()) {
        // A stale text from an earlier call would mislead the caller; a
        // device that vanished stays the reason.
        if (!lost)
            lastError = tr("Cổng chưa mở");
        return result;
    }
    if (count <= 0)
        return result;
    // One buffer, filled in place: this runs for every acknowledgement. A
    // large count grows it as bytes arrive instead of reserving it all.
    result.resize(qMin(count, kReadReserve));
    qsizetype received = 0;
    bool timedOut = false;
    QElapsedTimer timer;
    timer.start();
    while (received < count) {
        if (serialPort->bytesAvailable() > 0) {
            if (received == result.size())
                result.resize(qMin<qsizetype>(count, 2 * result.size()));
            const qint64 n = serialPort->read(result.data() + received, result.size() - received);
            if (n > 0) {
                received += qsizetype(n);
                continue;
            }
        }
        const qint64 left = timeoutMs - timer.elapsed();
        if (left < 1) {
            timedOut = true;
            break;
        }
        // Only a fresh error may end the wait below; clearing an unset one
        // would cost a translated text and a signal on every read.
        if (serialPort->error() != QSerialPort::NoError)
            serialPort->clearError();
        if (serialPort->waitForReadyRead(int(left)))
            continue;
        if (deviceGone(QSerialPort::ReadError))
            break;
        const QSerialPort::SerialPortError error = serialPort->error();
        if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
            // A wait that fails at once would otherwise spin until the deadline.
            lastError = serialPort->errorString();
            break;
        }
    }
    result.truncate(received);
    if (trace && !result.isEmpty())
        trace(QLatin1String("RX ") + traceBytes(result));
    if (timedOut)
        lastError = tr("Timeout: nhận %1/%2 byte sau %3 ms")
                        .arg(QString::number(result.size()), QString::number(count), QString::number(timeoutMs));
    return result;
}

// Discards input until the line has been silent for one step of 10 ms. The total of 200 ms keeps a
// device that sends without pause from holding the caller here.
void QtSerialTransport::clearInput()
{
    if (!isOpen())
        return;
    serialPort->clear(QSerialPort::Input);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const qint64 left = kClearTotalMs - timer.elapsed();
        if (left < 1)
            break;
        if (!serialPort->waitForReadyRead(int(qMin<qint64>(left, kClearStepMs))))
            break;
        serialPort->clear(QSerialPort::Input);
    }
    // Catches bytes that arrived after the last clear when the loop ended because its time was up.
    serialPort->clear(QSerialPort::Input);
}

bool QtSerialTransport::setDtr(bool level)
{
    if (!isOpen())
        return false;
    if (trace)
        trace(QStringLiteral("DTR=%1").arg(level ? 1 : 0));
    return serialPort->setDataTerminalReady(level);
}

bool QtSerialTransport::setRts(bool level)
{
    if (!isOpen())
        return false;
    if (trace)
        trace(QStringLiteral("RTS=%1").arg(level ? 1 : 0));
    return serialPort->setRequestToSend(level);
}

bool QtSerialTransport::setBaudRate(int baud)
{
    if (!isOpen())
        return false;
    if (!serialPort->setBaudRate(baud, QSerialPort::AllDirections)) {
        lastError = serialPort->errorString();
        return false;
    }
    return true;
}
