/*
 * Simulates an ESP board around its ROM loader: DTR and RTS act through the chosen wiring on reset
 * and IO0, a boot selects loader or application, and bytes reach the loader only in Loader mode.
 * No timer runs; a boot that has fallen due happens when handleLines(), handleBytes() or mode()
 * next calls settle(). The handlers and helpers such as boot() take no lock, as their callers
 * already hold it.
 */
#include "SimEspBoard.h"

#include <QMutexLocker>
#include <QSaveFile>
#include <QStringList>

namespace {

constexpr int kSyncOp = 0x08;

const char kLoaderBootText[] = "rst:0x1 (POWERON_RESET),boot:0x3 (DOWNLOAD_BOOT(UART0/UART1/SDIO_REI_REO_V2))\r\n"
                               "waiting for download\r\n";
const char kAppBootText[] = "rst:0x1 (POWERON_RESET),boot:0x13 (SPI_FAST_FLASH_BOOT)\r\n"
                            "entry 0x40080000\r\napp running\r\n";

} // namespace

SimEspBoard::SimEspBoard(const EspPersonality &personality, quint32 flashSize, quint32 jedecId)
    : chip(personality), memory(int(flashSize), char(0xFF)), loader(chip, memory, jedecId)
{
    realClock.start();
}

EspPersonality SimEspBoard::personality() const
{
    return chip;
}

QString SimEspBoard::modeName(Mode mode)
{
    switch (mode) {
    case Mode::Reset: return QStringLiteral("reset");
    case Mode::Loader: return QStringLiteral("loader");
    case Mode::Application: return QStringLiteral("application");
    }
    return {};
}

void SimEspBoard::setWiring(Wiring w)
{
    QMutexLocker lock(&mutex);
    wiring = w;
}

void SimEspBoard::setStrapDelayMs(int ms)
{
    QMutexLocker lock(&mutex);
    strapDelayMs = ms;
}

void SimEspBoard::setArmWindowMs(int ms)
{
    QMutexLocker lock(&mutex);
    armWindowMs = ms;
}

void SimEspBoard::setClock(std::function<qint64()> msClock)
{
    QMutexLocker lock(&mutex);
    clock = std::move(msClock);
}

qint64 SimEspBoard::now() const
{
    // strapAt and armedAt hold absolute times from this clock, so a clock swapped in while one of
    // them is set would be compared with times from the old one.
    return clock ? clock() : realClock.elapsed();
}

void SimEspBoard::powerOn(Mode mode)
{
    QMutexLocker lock(&mutex);
    // Anything but Application, Reset included, powers up in the loader. The boot text is dropped,
    // since there is no host call here to return it to.
    powerOnMode = mode == Mode::Application ? Mode::Application : Mode::Loader;
    dtr = rts = false;
    strapAt.reset();
    armedAt.reset();
    SimReplies ignored;
    boot(powerOnMode == Mode::Loader, QStringLiteral("power on"), ignored);
}

SimEspBoard::Mode SimEspBoard::mode()
{
    QMutexLocker lock(&mutex);
    SimReplies ignored;
    // A boot may be overdue, so the mode is brought up to date first. If that boot happens here,
    // its text is dropped.
    settle(now(), ignored);
    return current;
}

int SimEspBoard::bootCount() const
{
    QMutexLocker lock(&mutex);
    return starts;
}

int SimEspBoard::loaderBaud() const
{
    QMutexLocker lock(&mutex);
    return baud;
}

QList<SimEspBoard::LineChange> SimEspBoard::lineChanges() const
{
    QMutexLocker lock(&mutex);
    return changes;
}

void SimEspBoard::clearLineChanges()
{
    QMutexLocker lock(&mutex);
    changes.clear();
}

void SimEspBoard::addFault(const EspFault &fault)
{
    QMutexLocker lock(&mutex);
    loader.addFault(fault);
}

void SimEspBoard::clearFaults()
{
    QMutexLocker lock(&mutex);
    loader.clearFaults();
}

void SimEspBoard::setMd5Raw(bool on)
{
    QMutexLocker lock(&mutex);
    loader.md5Raw = on;
}

void SimEspBoard::setMac(const QByteArray &mac)
{
    QMutexLocker lock(&mutex);
    loader.setMac(mac);
}

QByteArray SimEspBoard::flash() const
{
    QMutexLocker lock(&mutex);
    return memory;
}

QByteArray SimEspBoard::flashBytes(quint32 address, int length) const
{
    QMutexLocker lock(&mutex);
    return memory.mid(int(address), length);
}

void SimEspBoard::loadFlash(const QByteArray &bytes, quint32 offset)
{
    QMutexLocker lock(&mutex);
    // Signed 64-bit arithmetic lets an offset past the end give a negative count, which writes
    // nothing. Data that overhangs is cut: 0x200 bytes at 0xF00 in a 0x1000-byte flash store only
    // the first 0x100.
    const int n = int(qMin<qint64>(bytes.size(), qint64(memory.size()) - offset));
    if (n > 0)
        memory.replace(int(offset), n, bytes.left(n));
}

bool SimEspBoard::saveFlash(const QString &path, QString *error) const
{
    // flash() copies under the lock, so the slow file write doesn't block the device. QSaveFile
    // leaves an existing file untouched unless commit() succeeds.
    const QByteArray bytes = flash();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

int SimEspBoard::commandCount(int op) const
{
    QMutexLocker lock(&mutex);
    return loader.commandCount(op);
}

quint32 SimEspBoard::spiParamsSize() const
{
    QMutexLocker lock(&mutex);
    return loader.spiParamsSize();
}

quint32 SimEspBoard::reg(quint32 address) const
{
    QMutexLocker lock(&mutex);
    return loader.reg(address);
}

// Reset needs RTS on with DTR off, and io0Low() needs the reverse. With both lines on or both off
// neither applies, so one line alone always decides.
bool SimEspBoard::inReset() const
{
    switch (wiring) {
    case Wiring::None: return false;
    case Wiring::AutoReset:
    case Wiring::UsbJtag: return rts && !dtr;
    }
    return false;
}

bool SimEspBoard::io0Low() const
{
    return wiring == Wiring::AutoReset && dtr && !rts;
}

void SimEspBoard::boot(bool toLoader, const QString &why, SimReplies &out)
{
    current = toLoader ? Mode::Loader : Mode::Application;
    ++starts;
    // Zero means that any rate is accepted until the first SYNC fixes it. Clearing strapAt below
    // is what keeps settle() from booting again for the same reset.
    baud = 0;
    strapAt.reset();
    armedAt.reset();
    downloadLatched = false;
    loader.restart();
    note(QStringLiteral("%1 -> %2").arg(why, modeName(current)));
    out.append({QByteArray(toLoader ? kLoaderBootText : kAppBootText), 0, false});
}

// Reads IO0 from the stored lines, so it must run before a change is applied. The boot then sees
// the levels that held at the deadline, however late the call comes.
void SimEspBoard::settle(qint64 at, SimReplies &out)
{
    if (strapAt && at >= *strapAt)
        boot(io0Low(), io0Low() ? QStringLiteral("IO0 low at boot") : QStringLiteral("IO0 high at boot"), out);
}

// With AutoReset, RTS alone at 0 ms holds reset; DTR alone at 100 ms releases it and sets strapAt
// to 100 + strapDelayMs. The first call from then on finds IO0 low and boots the loader. Had DTR
// been off by the deadline, the application would start.
SimReplies SimEspBoard::handleLines(std::optional<bool> newDtr, std::optional<bool> newRts)
{
    SimReplies out;
    const qint64 t = now();
    settle(t, out);
    const bool wasDtrAlone = dtr && !rts;
    if (newDtr)
        dtr = *newDtr;
    if (newRts)
        rts = *newRts;
    QStringList set;
    if (newDtr)
        set << QStringLiteral("dtr=%1").arg(*newDtr ? 1 : 0);
    if (newRts)
        set << QStringLiteral("rts=%1").arg(*newRts ? 1 : 0);
    changes.append({t, set.join(QLatin1Char(' ')), dtr, rts});
    if (wiring == Wiring::None)
        return out;

    if (inReset()) {
        // Reset asserted again during the strap delay counts as a new reset and cancels the
        // pending boot. Further line changes while reset stays held do nothing, so the latch below
        // is set once per reset.
        if (current != Mode::Reset || strapAt) {
            if (wiring == Wiring::UsbJtag)
                downloadLatched = armedAt && t - *armedAt <= armWindowMs;
            current = Mode::Reset;
            strapAt.reset();
            note(QStringLiteral("reset held"));
        }
        return out;
    }
    if (current == Mode::Reset) {
        // USB-JTAG decided the mode when reset began and boots at once. AutoReset waits for the
        // strap delay, and later line changes don't extend it.
        if (wiring == Wiring::UsbJtag)
            boot(downloadLatched, QStringLiteral("reset released"), out);
        else if (!strapAt)
            strapAt = t + strapDelayMs;
    }
    // Arms only on the step into DTR alone, so repeating the same levels doesn't renew the window.
    // It has to follow the release above, because boot() clears armedAt.
    if (wiring == Wiring::UsbJtag && dtr && !rts && !wasDtrAlone && current != Mode::Reset)
        armedAt = t;
    return out;
}

bool SimEspBoard::acceptsFraming(const SimFraming &framing) const
{
    if (framing.dataBits != 8 || framing.parity != QSerialPort::NoParity || framing.stopBits != 1)
        return false;
    // Remembered before the rate is judged, because hostWrite() calls this just before
    // handleBytes(), which fixes the rate from it.
    lastFramingBaud = framing.baud;
    return baud == 0 || framing.baud == baud;
}

SimReplies SimEspBoard::handleBytes(const QByteArray &bytes)
{
    SimReplies out;
    settle(now(), out);
    if (current != Mode::Loader)
        return out;
    // Counted before and after feeding, so that only a SYNC completed by these bytes fixes the
    // rate, not one from earlier.
    const int syncs = loader.commandCount(kSyncOp);
    out.append(loader.feed(bytes));
    if (baud == 0 && loader.commandCount(kSyncOp) > syncs && lastFramingBaud > 0)
        baud = lastFramingBaud;
    // Taken after the bytes are handled, so the new rate applies from the next write on: after a
    // change from 115200 to 921600, bytes still sent at 115200 are refused by acceptsFraming().
    if (const std::optional<int> changed = loader.takeBaudChange()) {
        baud = *changed;
        note(QStringLiteral("baud %1").arg(baud));
    }
    return out;
}
