/*
 * Joins a chip's memory and bootloader to the two adapter lines and tracks whether the chip is
 * held in reset, in its bootloader or in its application. Line changes enter and leave reset, and
 * each start reads BOOT0 to choose the mode. Host bytes reach the bootloader only in bootloader
 * mode, and its exits move the board on. The accessors to changing state take the mutex, while the
 * device handlers and the private helpers do not lock here.
 */
#include "SimStm32Board.h"

#include <QMutexLocker>
#include <QSaveFile>

// The bootloader is built with mem, so mem has to stay declared before it in the class.
SimStm32Board::SimStm32Board(const Stm32Personality &personality)
    : chip(personality), mem(personality), bootloader(personality, mem)
{
}

Stm32Personality SimStm32Board::personality() const
{
    // Needs no lock, as chip is not changed after construction.
    return chip;
}

QString SimStm32Board::modeName(Mode mode)
{
    switch (mode) {
    case Mode::Reset: return QStringLiteral("reset");
    case Mode::Bootloader: return QStringLiteral("bootloader");
    case Mode::Application: return QStringLiteral("application");
    }
    return {};
}

void SimStm32Board::setWiring(Wiring w)
{
    QMutexLocker lock(&mutex);
    // The mode is not worked out again here; new wiring counts from the next line change or start.
    wiring = w;
}

void SimStm32Board::powerOn(Mode mode)
{
    QMutexLocker lock(&mutex);
    // Reset is not a mode to power on into and is taken as Bootloader.
    powerOnMode = mode == Mode::Application ? Mode::Application : Mode::Bootloader;
    // The lines must be forgotten before start, so that boot0High falls back on powerOnMode and
    // not on an old RTS level.
    dtr.reset();
    rts.reset();
    start(QStringLiteral("power on"));
}

SimStm32Board::Mode SimStm32Board::mode() const
{
    QMutexLocker lock(&mutex);
    return current;
}

int SimStm32Board::resetCount() const
{
    QMutexLocker lock(&mutex);
    return starts;
}

quint32 SimStm32Board::jumpAddress() const
{
    QMutexLocker lock(&mutex);
    return goAddress;
}

void SimStm32Board::addFault(const Stm32Fault &fault)
{
    QMutexLocker lock(&mutex);
    bootloader.addFault(fault);
}

void SimStm32Board::clearFaults()
{
    QMutexLocker lock(&mutex);
    bootloader.clearFaults();
}

void SimStm32Board::setEraseTime(int msPerKiB)
{
    QMutexLocker lock(&mutex);
    bootloader.eraseMsPerKiB = msPerKiB;
}

bool SimStm32Board::readoutProtected() const
{
    QMutexLocker lock(&mutex);
    return mem.readoutProtected;
}

void SimStm32Board::setReadoutProtected(bool on)
{
    QMutexLocker lock(&mutex);
    mem.readoutProtected = on;
}

bool SimStm32Board::writeProtected() const
{
    QMutexLocker lock(&mutex);
    return mem.writeProtected;
}

void SimStm32Board::setWriteProtected(bool on)
{
    QMutexLocker lock(&mutex);
    mem.writeProtected = on;
}

QByteArray SimStm32Board::flash() const
{
    QMutexLocker lock(&mutex);
    return mem.flash();
}

void SimStm32Board::loadFlash(const QByteArray &bytes, quint32 offset)
{
    QMutexLocker lock(&mutex);
    mem.loadFlash(offset, bytes);
}

bool SimStm32Board::saveFlash(const QString &path, QString *error) const
{
    // flash() locks only while it copies, so the mutex is not held during the file work.
    const QByteArray bytes = flash();
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failed save leaves an existing file as it
    // was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QByteArray SimStm32Board::memory(quint32 address, int length) const
{
    QMutexLocker lock(&mutex);
    return mem.read(address, length);
}

int SimStm32Board::eraseUnitCount() const
{
    QMutexLocker lock(&mutex);
    return mem.units().size();
}

int SimStm32Board::commandCount(int code) const
{
    QMutexLocker lock(&mutex);
    if (code >= 0)
        return bootloader.commandCount(code);
    int all = 0;
    for (int c = 0; c < 0x100; ++c) {
        if (c != 0x7F)
            all += bootloader.commandCount(c);
    }
    return all;
}

bool SimStm32Board::nrstLow() const
{
    // A line the host has not driven yet holds nothing in reset.
    if (!dtr || wiring == Wiring::None)
        return false;
    // Under Inverted wiring a DTR that is driven but not asserted holds the chip in reset.
    return wiring == Wiring::Direct ? *dtr : !*dtr;
}

bool SimStm32Board::boot0High() const
{
    if (!rts || wiring == Wiring::None)
        return powerOnMode == Mode::Bootloader;
    // Under Direct wiring, releasing DTR with RTS not asserted starts the bootloader; with RTS
    // asserted it starts the application.
    return wiring == Wiring::Direct ? !*rts : *rts;
}

void SimStm32Board::start(const QString &why)
{
    // BOOT0 matters only at this moment; moving RTS while the chip runs does not change the mode.
    current = boot0High() ? Mode::Bootloader : Mode::Application;
    bootloader.restart();
    ++starts;
    note(QStringLiteral("%1 -> %2").arg(why, modeName(current)));
}

SimReplies SimStm32Board::handleBytes(const QByteArray &bytes)
{
    if (current != Mode::Bootloader)
        return {};
    // The replies are kept before the exit is handled, so the answer to the command that caused it
    // still goes out.
    const SimReplies replies = bootloader.feed(bytes);
    switch (bootloader.exit()) {
    case SimStm32Bootloader::Exit::None:
        break;
    case SimStm32Bootloader::Exit::Jump:
        // A jump is not a chip start: resetCount stays as it was and BOOT0 is not read.
        current = Mode::Application;
        goAddress = bootloader.jumpAddress();
        // Padded to eight digits: 0x8000000 is noted as "go 0x08000000 -> application".
        note(QStringLiteral("go 0x%1 -> application")
                 .arg(QString::number(goAddress, 16).toUpper().rightJustified(8, QLatin1Char('0'))));
        break;
    case SimStm32Bootloader::Exit::SystemReset:
        // BOOT0 is read again, so the chip may come up in the application.
        start(QStringLiteral("system reset"));
        break;
    }
    return replies;
}

SimReplies SimStm32Board::handleLines(std::optional<bool> newDtr, std::optional<bool> newRts)
{
    // Taken before the levels change, so that only entering or leaving reset acts; repeating a
    // level causes no second start.
    const bool wasHeld = current == Mode::Reset;
    // An absent value leaves its line alone. Both lines are stored before NRST is judged, so a
    // release sees the BOOT0 level set in the same call.
    if (newDtr)
        dtr = newDtr;
    if (newRts)
        rts = newRts;
    if (nrstLow()) {
        if (!wasHeld) {
            current = Mode::Reset;
            note(QStringLiteral("reset held"));
        }
    } else if (wasHeld) {
        start(QStringLiteral("reset released"));
    }
    return {};
}

bool SimStm32Board::acceptsFraming(const SimFraming &f) const
{
    // The baud rate is not checked; any rate passes with 8E1.
    return f.dataBits == 8 && f.parity == QSerialPort::EvenParity && f.stopBits == 1;
}
