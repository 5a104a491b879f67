/*
 * Plays a serial port against a simulated device by giving each reply a due time instead of moving
 * bytes over a wire. Host writes and line changes go to the device at once, and schedule() queues
 * its answers as chunks in rx; read() and clearInput() sleep to the next due moment and collect
 * through take(). All times are microseconds on the clock behind nowUs(), real or virtual. Once
 * the device vanishes, the port closes itself and stays unusable until the next open().
 */
#include "SimSerialTransport.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <chrono>
#include <thread>

namespace {

// The real transport's texts, so that hosts see the same messages.
QString lostText()
{
    return QCoreApplication::translate("QtSerialTransport", "Mất kết nối cổng (thiết bị bị rút?)");
}

QString notOpenText()
{
    return QCoreApplication::translate("QtSerialTransport", "Cổng chưa mở");
}

} // namespace

SimSerialTransport::SimSerialTransport(SimDevice *d) : device(d)
{
    clock.start();
}

qint64 SimSerialTransport::nowUs() const
{
    return virtualTime ? virtualUs : clock.nsecsElapsed() / 1000;
}

qint64 SimSerialTransport::byteUs() const
{
    if (!wire.enabled || baudRate <= 0)
        return 0;
    // Rounds up to whole microseconds: 11 bits at 115200 baud take 95.5, so 96.
    return (qint64(wire.bitsPerByte) * 1000000 + baudRate - 1) / baudRate;
}

void SimSerialTransport::sleepUntil(qint64 us)
{
    // A moment already past is no wait, which also keeps the virtual clock from running backwards.
    const qint64 wait = us - nowUs();
    if (wait <= 0)
        return;
    if (virtualTime)
        virtualUs = us;
    else
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
}

bool SimSerialTransport::unpluggedAt(qint64 us) const
{
    // A scheduled unplug decides alone, whatever isPlugged() says by then, so bytes due before it
    // can still be read.
    if (unplugUs >= 0)
        return us >= unplugUs;
    return !device->isPlugged();
}

void SimSerialTransport::schedule(const SimReplies &replies, qint64 fromUs)
{
    qint64 t = fromUs;
    const qint64 perByte = byteUs();
    for (const SimReply &r : replies) {
        // Delays add up along the list, each counted from the end of the reply before it. At 96 us
        // per byte from 1000, a 2-byte reply delayed 1 ms starts at 2000 and frees the line at
        // 2192, where an undelayed second one starts.
        t += qint64(r.delayMs) * 1000;
        if (r.unplug) {
            // Replies listed after the unplug are dropped.
            unplugUs = t;
            break;
        }
        if (r.bytes.isEmpty())
            continue;
        // The device answers in order: a reply waits for the ones before it.
        Chunk c;
        c.startUs = std::max(t, rxFreeUs);
        c.bytes = r.bytes;
        rxFreeUs = c.startUs + perByte * r.bytes.size();
        t = rxFreeUs;
        rx.push_back(c);
    }
}

int SimSerialTransport::available(qint64 atUs) const
{
    const qint64 perByte = byteUs();
    int n = 0;
    for (const Chunk &c : rx) {
        if (atUs < c.startUs + perByte)
            break;
        // Only bytes that have fully arrived count: 200 us into a 4-byte chunk at 96 us each, 2
        // are due. Without a wire model the chunk is due whole at its start.
        const qint64 due = perByte ? std::min<qint64>(c.bytes.size(), (atUs - c.startUs) / perByte)
                                   : c.bytes.size();
        n += int(due) - c.taken;
        if (due < c.bytes.size())
            break;
    }
    return n;
}

qint64 SimSerialTransport::nextByteUs() const
{
    if (rx.empty())
        return -1;
    const Chunk &c = rx.front();
    return c.startUs + byteUs() * (c.taken + 1);
}

QByteArray SimSerialTransport::take(int count, qint64 atUs)
{
    // Nothing due after the unplug is handed out, even if the caller looks later.
    if (unplugUs >= 0)
        atUs = std::min(atUs, unplugUs);
    int n = std::min(count, available(atUs));
    QByteArray out;
    while (n > 0 && !rx.empty()) {
        Chunk &c = rx.front();
        const int k = std::min(n, int(c.bytes.size()) - c.taken);
        out += c.bytes.mid(c.taken, k);
        c.taken += k;
        n -= k;
        if (c.taken == c.bytes.size())
            rx.pop_front();
    }
    receivedBytes += out.size();
    return out;
}

bool SimSerialTransport::open(const QString &port, int baud, QSerialPort::Parity p)
{
    close();
    if (!device->isPlugged()) {
        lastError = QStringLiteral("No such file or directory");
        return false;
    }
    name = port.trimmed();
    baudRate = baud;
    parity = p;
    opened = true;
    lost = false;
    unplugUs = -1;
    // Both directions start idle, so traffic queued in an earlier session cannot delay this one.
    txFreeUs = rxFreeUs = nowUs();
    device->hostFraming({baudRate, 8, parity, 1});
    return true;
}

void SimSerialTransport::close()
{
    opened = false;
    lost = false;
    name.clear();
    rx.clear();
}

void SimSerialTransport::dropLostPort()
{
    close();
    // Must follow close(), which clears the flag. While it is set, later reads and writes keep the
    // lost-connection text instead of saying the port is not open.
    lost = true;
    lastError = lostText();
}

bool SimSerialTransport::isOpen() const
{
    return opened;
}

QString SimSerialTransport::portName() const
{
    return name;
}

bool SimSerialTransport::write(const QByteArray &data)
{
    if (!opened) {
        if (!lost)
            lastError = notOpenText();
        return false;
    }
    if (trace)
        trace(QStringLiteral("TX ") + traceBytes(data));
    const qint64 now = nowUs();
    if (unpluggedAt(now)) {
        dropLostPort();
        return false;
    }
    qint64 arrival = now;
    if (wire.enabled) {
        // A write queues behind the one before it: at 96 us per byte, 10 bytes sent at 0 hold the
        // line until 960, so a write at 100 starts there. The call itself does not wait; only the
        // answers are put off.
        txFreeUs = std::max(now, txFreeUs) + byteUs() * data.size();
        arrival = txFreeUs + wire.turnaroundUs;
    }
    sentBytes += data.size();
    ++writes;
    schedule(device->hostWrite(data), arrival);
    return true;
}

QByteArray SimSerialTransport::read(int count, int timeoutMs)
{
    QByteArray result;
    if (!opened) {
        if (!lost)
            lastError = notOpenText();
        return result;
    }
    const qint64 deadline = nowUs() + qint64(timeoutMs) * 1000;
    bool gone = false;
    while (result.size() < count) {
        const qint64 now = nowUs();
        result += take(count - int(result.size()), now);
        // Tested before the unplug, so a read that is already complete succeeds even if the device
        // has just gone.
        if (result.size() >= count)
            break;
        if (unpluggedAt(now)) {
            gone = true;
            break;
        }
        // Wakes at the next byte or the unplug, whichever is first, so a vanished device ends the
        // read without waiting out the time-out.
        qint64 next = nextByteUs();
        if (unplugUs >= 0 && (next < 0 || unplugUs < next))
            next = unplugUs;
        if (next < 0 || next > deadline) {
            // With nothing due in time, it sleeps to the deadline and goes round once more to take
            // late bytes; less than 1 ms left counts as expired.
            if (deadline - now < 1000)
                break;
            sleepUntil(deadline);
            continue;
        }
        sleepUntil(next);
    }
    if (trace && !result.isEmpty())
        trace(QStringLiteral("RX ") + traceBytes(result));
    // Bytes that came before the loss or the time-out are still returned, so callers must compare
    // the size with count.
    if (gone) {
        dropLostPort();
    } else if (result.size() < count) {
        lastError = QCoreApplication::translate("QtSerialTransport", "Timeout: nhận %1/%2 byte sau %3 ms")
                        .arg(QString::number(result.size()), QString::number(count),
                             QString::number(timeoutMs));
    }
    return result;
}

void SimSerialTransport::clearInput()
{
    if (!opened)
        return;
    qint64 now = nowUs();
    take(INT_MAX, now);
    // Input still streaming in is dropped as well: each byte due within 10 ms prolongs the drain,
    // up to 200 ms in all. Dropped bytes count in bytesFromDevice().
    const qint64 end = now + 200000;
    while (now < end) {
        const qint64 wait = std::min(now + 10000, end);
        const qint64 next = nextByteUs();
        if (next < 0 || next > wait) {
            sleepUntil(wait);
            break;
        }
        sleepUntil(next);
        now = nowUs();
        take(INT_MAX, now);
    }
    // A real sleep can overrun, so whatever came due meanwhile goes too.
    take(INT_MAX, nowUs());
}

bool SimSerialTransport::setLine(bool isDtr, bool level)
{
    if (!opened)
        return false;
    if (trace)
        trace(QStringLiteral("%1=%2").arg(isDtr ? QLatin1String("DTR") : QLatin1String("RTS")).arg(level ? 1 : 0));
    if (!modemLines) {
        lastError = QStringLiteral("Inappropriate ioctl for device");
        return false;
    }
    const std::optional<bool> value = level;
    // Only the line being set carries a value; the other is passed as nullopt.
    schedule(device->hostSetLines(isDtr ? value : std::nullopt, isDtr ? std::nullopt : value),
             nowUs());
    return true;
}

bool SimSerialTransport::setDtr(bool level)
{
    return setLine(true, level);
}

bool SimSerialTransport::setRts(bool level)
{
    return setLine(false, level);
}

bool SimSerialTransport::setBaudRate(int baud)
{
    if (!opened)
        return false;
    baudRate = baud;
    device->hostFraming({baudRate, 8, parity, 1});
    return true;
}

QString SimSerialTransport::errorString() const
{
    return lastError;
}

QString SimSerialTransport::traceBytes(const QByteArray &data)
{
    // Long data is cut at 64 bytes: 70 bytes end in "... (+6)".
    const int shown = std::min<int>(int(data.size()), 64);
    QString out = QString::fromLatin1(data.left(shown).toHex(' ').toUpper());
    if (data.size() > shown)
        out += QStringLiteral(" ... (+%1)").arg(data.size() - shown);
    return out;
}
