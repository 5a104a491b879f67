// Erases, writes and verifies an image through UartSession on the simulated
// STM32 board, with the wire modelled at 115200 baud 8E1 (11 bits a byte) and
// a 1 ms adapter turnaround before each answer. The baseline is the time the
// protocol's bytes and turnarounds need on that wire, counted in the same
// run; the ratio is what the user waits beyond it.
//
//     uart_flash [--kib N] [--baud B]

#include "BorrowedTransport.h"
#include "SimSerialTransport.h"
#include "SimStm32Board.h"
#include "UartSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <deque>
#include <thread>

namespace {

constexpr double kTurnaroundUs = 1000.0;
constexpr int kBitsPerByte = 11;

// The wire between host and simulated device. A host write takes its bytes'
// time to cross, the answer starts one turnaround later and its bytes follow
// one byte time apart. A read sleeps once, until the last byte it needs is
// due (or its deadline), so the benchmark's own waiting adds one scheduler
// wake-up per read and no more.
class WireDelay : public ISerialTransport
{
public:
    explicit WireDelay(SimSerialTransport *device)
        : device(device)
    {
        clock.start();
    }

    qint64 hostBytes = 0;
    qint64 deviceBytes = 0;
    qint64 exchanges = 0;

    bool open(const QString &p, int b, QSerialPort::Parity parity) override
    {
        byteUs = double(kBitsPerByte) * 1e6 / b;
        pending.clear();
        return device->open(p, b, parity);
    }
    void close() override { device->close(); }
    bool isOpen() const override { return device->isOpen(); }
    QString portName() const override { return device->portName(); }
    bool setDtr(bool level) override { return device->setDtr(level); }
    bool setRts(bool level) override { return device->setRts(level); }
    bool setBaudRate(int baud) override
    {
        byteUs = double(kBitsPerByte) * 1e6 / baud;
        return device->setBaudRate(baud);
    }
    QString errorString() const override { return lastError; }

    bool write(const QByteArray &data) override
    {
        if (!device->write(data)) {
            lastError = device->errorString();
            return false;
        }
        const double now = nowUs();
        txFreeUs = std::max(now, txFreeUs) + byteUs * double(data.size());
        hostBytes += data.size();
        // The simulated device answers at once; its bytes are due on the wire model's time.
        const QByteArray answer = device->read(1 << 20, 0);
        if (!answer.isEmpty()) {
            const double start = std::max(txFreeUs + kTurnaroundUs, rxFreeUs);
            pending.push_back({start, answer});
            rxFreeUs = start + byteUs * double(answer.size());
            deviceBytes += answer.size();
            ++exchanges;
        }
        return true;
    }

    QByteArray read(int count, int timeoutMs) override
    {
        QByteArray out;
        if (!device->isOpen()) {
            lastError = device->errorString();
            return out;
        }
        const double deadline = nowUs() + double(timeoutMs) * 1000.0;
        // A sleep may end a little before the moment asked for, so the bytes
        // due are taken again until they are all there or the deadline passed.
        for (;;) {
            sleepUntil(std::min(dueOf(count - int(out.size())), deadline));
            const double now = nowUs();
            takeArrived(out, count, now);
            if (out.size() >= count || now >= deadline)
                break;
        }
        if (out.size() < count)
            lastError = QStringLiteral("Timeout: %1/%2 bytes after %3 ms").arg(out.size()).arg(count).arg(timeoutMs);
        return out;
    }

    void clearInput() override
    {
        device->clearInput();
        pending.clear();
    }

private:
    struct Chunk {
        double startUs = 0; // the first byte is due at startUs + byteUs
        QByteArray bytes;
        int taken = 0;
    };

    double nowUs() const { return double(clock.nsecsElapsed()) / 1000.0; }

    // Moves the bytes that have arrived by now into out, up to count in all.
    void takeArrived(QByteArray &out, int count, double now)
    {
        while (out.size() < count && !pending.empty()) {
            Chunk &c = pending.front();
            const int arrived = int(std::min<double>(double(c.bytes.size()), (now - c.startUs) / byteUs + 1e-9));
            const int take = std::min(int(count - out.size()), arrived - c.taken);
            if (take <= 0)
                break;
            out += c.bytes.mid(c.taken, take);
            c.taken += take;
            if (c.taken < c.bytes.size())
                break;
            pending.pop_front();
        }
    }

    // When the count-th byte not yet taken is due; infinity when it never comes.
    double dueOf(int count) const
    {
        int left = count;
        for (const Chunk &c : pending) {
            const int here = int(c.bytes.size()) - c.taken;
            if (left <= here)
                return c.startUs + byteUs * double(c.taken + left);
            left -= here;
        }
        return 1e300;
    }

    void sleepUntil(double us) const
    {
        const double wait = us - nowUs();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(qint64(wait + 0.5)));
    }

    SimSerialTransport *device;
    QElapsedTimer clock;
    std::deque<Chunk> pending;
    double byteUs = 0;
    double txFreeUs = 0;
    double rxFreeUs = 0;
    QString lastError;
};


int argValue(const QStringList &args, const QString &name, int fallback)
{
    const int at = int(args.indexOf(name));
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int kib = argValue(args, QStringLiteral("--kib"), 128);
    const int baud = argValue(args, QStringLiteral("--baud"), 115200);

    SimStm32Board board(*Stm32Personality::forPid(0x410));
    SimSerialTransport device(&board);
    WireDelay wire(&device);
    UartSession session([&wire] { return std::unique_ptr<ISerialTransport>(new BorrowedTransport(&wire)); });

    ConnectOptions options;
    options.port = QStringLiteral("sim");
    options.baud = baud;
    if (!session.connectChip(options)) {
        std::fprintf(stderr, "connect failed: %s\n", qPrintable(session.lastError));
        return 1;
    }

    QByteArray firmware(kib * 1024, Qt::Uninitialized);
    QRandomGenerator generator(20240611);
    for (char &c : firmware)
        c = char(generator.bounded(256));
    MemoryImage image;
    image.addData(0x08000000, firmware);

    const qint64 hostBefore = wire.hostBytes;
    const qint64 deviceBefore = wire.deviceBytes;
    const qint64 exchangesBefore = wire.exchanges;
    QElapsedTimer timer;
    timer.start();
    const bool ok = session.erase(EraseAuto, &image) && session.write(image) && session.verify(image);
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    if (!ok) {
        std::fprintf(stderr, "flash failed: %s\n", qPrintable(session.lastError));
        return 1;
    }
    if (board.flash().left(firmware.size()) != firmware) {
        std::fprintf(stderr, "flash content differs from the image\n");
        return 1;
    }

    const qint64 bytes = (wire.hostBytes - hostBefore) + (wire.deviceBytes - deviceBefore);
    const qint64 turnarounds = wire.exchanges - exchangesBefore;
    const double byteSeconds = double(bytes) * kBitsPerByte / baud;
    const double turnSeconds = double(turnarounds) * kTurnaroundUs / 1e6;
    const double wireSeconds = byteSeconds + turnSeconds;
    std::printf("uart_flash: %d KiB erased, written and verified at %d baud 8E1, 1 ms turnaround\n", kib, baud);
    std::printf("wire time: %.3f s (%lld bytes: %.3f s; %lld turnarounds: %.3f s)\n", wireSeconds,
                static_cast<long long>(bytes), byteSeconds, static_cast<long long>(turnarounds), turnSeconds);
    std::printf("elapsed:   %.3f s\n", elapsed);
    std::printf("ratio (elapsed / wire time): %.4f (goal <= 1.05)\n", elapsed / wireSeconds);
    return 0;
}
