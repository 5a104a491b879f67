/*
 * Plays the device end of the serial protocol as a state machine. In Idle a frame is a sync byte
 * or a command code; an accepted command that needs more data moves state on, and respond() hands
 * the next frame to the handler for that state. The follow-up handlers fall back to Idle before
 * checking anything, so a refused frame ends its command and the host must start it again. target
 * and pendingCode carry what earlier frames said, and log records the operations carried out, for
 * tests to compare.
 */
#pragma once

#include "ChipDb.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>

// A small device-side model of the STM32 system bootloader for back-end
// tests: it answers whole frames as the host sends them (one write each),
// keeps a NOR flash, and has switches for the faults the tests need.
class MiniBootloader
{
public:
    static constexpr char Ack = char(0x79);
    static constexpr char Nack = char(0x1F);

    explicit MiniBootloader(quint16 pid = 0x410, quint32 flashKB = 128, bool extendedErase = true)
        : pid(pid)
        , chip(ChipDb::lookup(pid))
        , flash(int(flashKB * 1024), char(0xFF))
        , flashSizeValue(quint16(flashKB))
    {
        // The lists differ in the erase code, 0x44 or 0x43. command() looks the code up here, so
        // the other erase command gets a NACK.
        commands = extendedErase ? QByteArray::fromHex("0001021121314463738292")
                                 : QByteArray::fromHex("0001021121314363738292");
    }

    quint16 pid;
    ChipInfo chip;
    QByteArray flash;          // at 0x08000000
    // Held apart from flash, so a test can report a size that differs from the real array.
    quint16 flashSizeValue;    // what the flash-size register holds
    QByteArray commands;
    quint8 version = 0x31;
    bool readProtected = false;
    bool silent = false;       // answers nothing at all
    bool silentAfterReset = false;
    int nackData = 0;          // NACK this many Write Memory data blocks
    int nackReads = 0;         // NACK this many Read Memory commands
    quint8 nackCommand = 0xFF; // NACK this command code (0xFF: none)
    bool nackFlashSizeRead = false;
    bool running = false;      // a Go was accepted
    QStringList log;           // "read 0x08000000 256", "erase 0 1 2", ...
    std::function<void()> onWriteData; // called before each data block is taken

    // Lets the model serve as a callable from frame to reply. A std::function built from the
    // object itself holds a copy, with its own flash, state and log.
    QByteArray operator()(const QByteArray &frame) { return respond(frame); }

    QByteArray respond(const QByteArray &frame)
    {
        if (silent)
            return {};
        switch (state) {
        case State::Idle:
            return command(frame);
        case State::ReadAddress:
        case State::WriteAddress:
        case State::GoAddress:
            return address(frame);
        case State::ReadCount:
            return readCount(frame);
        case State::WriteData:
            return writeData(frame);
        case State::EraseList:
            return eraseList(frame);
        }
        return {};
    }

private:
    enum class State { Idle, ReadAddress, ReadCount, WriteAddress, WriteData, GoAddress, EraseList };
    // Names the kind of frame expected next.
    State state = State::Idle;
    // Set by the first 0x7F; until then command codes get a NACK. A Go and both unprotect commands
    // clear it, so the host has to sync again.
    bool synced = false;
    quint32 target = 0;
    // The erase code accepted last; it tells eraseList() whether counts and page numbers take one
    // byte (0x43) or two (0x44).
    quint8 pendingCode = 0;

    static QString hex8(quint32 v)
    {
        // Upper case is applied before the prefix is joined, so the x stays small: 0x0801F800.
        return QLatin1String("0x") + QString::number(v, 16).toUpper().rightJustified(8, QLatin1Char('0'));
    }

    static char xorOf(const QByteArray &bytes)
    {
        char x = 0;
        for (char c : bytes)
            x ^= c;
        return x;
    }

    bool inFlash(quint32 address, quint32 length) const
    {
        // The sum is made in 64 bits so that an address near 0xFFFFFFFF cannot wrap round into
        // range. With 128 KB the end is 0x08020000: one byte at 0x0801FFFF fits, two do not.
        return address >= 0x08000000 && quint64(address) + length <= 0x08000000ull + quint64(flash.size());
    }

    // Models the restart after an unprotect command. The reply to that command still goes out with
    // silentAfterReset set, because respond() tested silent before the command ran.
    void reset()
    {
        synced = false;
        state = State::Idle;
        if (silentAfterReset)
            silent = true;
    }

    QByteArray command(const QByteArray &frame)
    {
        // The first sync byte gets an ACK, a repeated one a NACK, which still shows the host that
        // the device is listening.
        if (frame.size() == 1 && quint8(frame.at(0)) == 0x7F) {
            const bool was = synced;
            synced = true;
            return QByteArray(1, was ? Nack : Ack);
        }
        // A command is its code followed by the complement, such as 0x11 0xEE, whose XOR is 0xFF.
        if (!synced || frame.size() != 2 || quint8(frame.at(0) ^ frame.at(1)) != 0xFF)
            return QByteArray(1, Nack);
        const quint8 code = quint8(frame.at(0));
        if (code == nackCommand)
            return QByteArray(1, Nack);
        switch (code) {
        case 0x00: {
            QByteArray reply(1, Ack);
            // The count is one less than the number of bytes between it and the closing ACK: 11
            // codes give 11, followed by the version and the codes, 12 bytes.
            reply.append(char(commands.size())).append(char(version)).append(commands).append(Ack);
            return reply;
        }
        case 0x02:
            // The same counting: 1 announces two bytes, high byte first, so 0x410 goes out as 04
            // 10.
            return QByteArray(1, Ack) + char(1) + char(pid >> 8) + char(pid) + Ack;
        case 0x11:
            if (readProtected || nackReads > 0) {
                // The counter also runs down when protection is the cause of the NACK; qMax()
                // stops it at zero.
                nackReads = qMax(0, nackReads - 1);
                return QByteArray(1, Nack);
            }
            state = State::ReadAddress;
            return QByteArray(1, Ack);
        case 0x31:
            if (readProtected)
                return QByteArray(1, Nack);
            state = State::WriteAddress;
            return QByteArray(1, Ack);
        case 0x21:
            state = State::GoAddress;
            return QByteArray(1, Ack);
        case 0x43:
        case 0x44:
            if (!commands.contains(char(code)))
                return QByteArray(1, Nack);
            pendingCode = code;
            state = State::EraseList;
            return QByteArray(1, Ack);
        case 0x92:
            log.append(QStringLiteral("readout unprotect"));
            flash.fill(char(0xFF));
            readProtected = false;
            reset();
            // One ACK accepts the command and the second reports its completion; both are returned
            // in a single reply.
            return QByteArray(2, Ack);
        case 0x73:
            log.append(QStringLiteral("write unprotect"));
            reset();
            return QByteArray(2, Ack);
        default:
            return QByteArray(1, Nack);
        }
    }

    QByteArray address(const QByteArray &frame)
    {
        const State was = state;
        state = State::Idle;
        // Four address bytes, high byte first, then their XOR: 08 00 01 00 09 means 0x08000100.
        if (frame.size() != 5 || xorOf(frame.left(4)) != frame.at(4))
            return QByteArray(1, Nack);
        target = (quint32(quint8(frame.at(0))) << 24) | (quint32(quint8(frame.at(1))) << 16)
                 | (quint32(quint8(frame.at(2))) << 8) | quint8(frame.at(3));
        // Addresses in this range can be read but not written.
        const bool sysMem = target >= 0x1FF00000 && target < 0x20000000;
        // Handled before the range check, so a Go to an address outside flash, such as 0x20000000,
        // is accepted too.
        if (was == State::GoAddress) {
            log.append(QStringLiteral("go ") + hex8(target));
            running = true;
            synced = false;
            return QByteArray(1, Ack);
        }
        // Only the first address is checked at this point, as the length is not known yet.
        // writeData() checks the whole block, while a read past the end of flash yields 0xFF from
        // byteAt().
        if (!inFlash(target, 1) && !(was == State::ReadAddress && sysMem))
            return QByteArray(1, Nack);
        if (was == State::ReadAddress && sysMem && nackFlashSizeRead)
            return QByteArray(1, Nack);
        state = was == State::ReadAddress ? State::ReadCount : State::WriteData;
        return QByteArray(1, Ack);
    }

    char byteAt(quint32 address) const
    {
        if (inFlash(address, 1))
            return flash.at(qsizetype(address - 0x08000000));
        // The register is two bytes, low byte first: 128 reads as 80 00.
        if (address == chip.flashSizeReg)
            return char(flashSizeValue);
        if (address == chip.flashSizeReg + 1)
            return char(flashSizeValue >> 8);
        return char(0xFF);
    }

    QByteArray readCount(const QByteArray &frame)
    {
        state = State::Idle;
        if (frame.size() != 2 || quint8(frame.at(0) ^ frame.at(1)) != 0xFF)
            return QByteArray(1, Nack);
        // The host sends the length minus one, so FF 00 asks for 256 bytes.
        const int count = quint8(frame.at(0)) + 1;
        log.append(QStringLiteral("read %1 %2").arg(hex8(target), QString::number(count)));
        QByteArray reply(1, Ack);
        for (int i = 0; i < count; ++i)
            reply.append(byteAt(target + quint32(i)));
        return reply;
    }

    QByteArray writeData(const QByteArray &frame)
    {
        state = State::Idle;
        if (onWriteData)
            onWriteData();
        // Tested again because onWriteData may have set silent; the block is then neither stored
        // nor answered, as if the link had dropped in the middle of a write.
        if (silent)
            return {};
        const int count = frame.isEmpty() ? 0 : quint8(frame.at(0)) + 1;
        // Length minus one, the data, then the XOR of both: four data bytes make a frame of six.
        // The size is compared first, so an empty or short frame is refused before the checksum
        // byte is read.
        if (frame.size() != count + 2 || xorOf(frame.left(count + 1)) != frame.at(count + 1))
            return QByteArray(1, Nack);
        // Counts well-formed blocks only; a frame with a bad checksum does not use up a requested
        // NACK.
        if (nackData > 0) {
            --nackData;
            return QByteArray(1, Nack);
        }
        if (!inFlash(target, quint32(count)))
            return QByteArray(1, Nack);
        log.append(QStringLiteral("write %1 %2").arg(hex8(target), QString::number(count)));
        for (int i = 0; i < count; ++i) {
            char &cell = flash[qsizetype(target - 0x08000000) + i];
            // Writing 0x3C over 0xF0 without an erase leaves 0x30.
            cell = char(cell & frame.at(1 + i)); // NOR flash: bits only go from 1 to 0
        }
        return QByteArray(1, Ack);
    }

    void erasePage(quint32 index)
    {
        const QList<FlashSector> units = ChipDb::layout(chip, quint32(flash.size() / 1024));
        // An index beyond the layout changes nothing.
        if (index < quint32(units.size())) {
            const FlashSector &u = units.at(index);
            const qsizetype offset = qsizetype(u.address - 0x08000000);
            // Cut at the end of the array; a longer replacement would make flash grow.
            const qsizetype size = qMin<qsizetype>(u.size, flash.size() - offset);
            flash.replace(offset, size, QByteArray(size, char(0xFF)));
        }
    }

    QByteArray eraseList(const QByteArray &frame)
    {
        state = State::Idle;
        // Must come before the checksum test, which this frame would fail: the XOR of the single
        // byte FF is FF, not 00.
        if (pendingCode == 0x43 && frame == QByteArray::fromHex("ff00")) {
            flash.fill(char(0xFF));
            log.append(QStringLiteral("mass erase"));
            return QByteArray(1, Ack);
        }
        if (frame.size() < 2 || xorOf(frame.left(frame.size() - 1)) != frame.back())
            return QByteArray(1, Nack);
        QStringList pages;
        if (pendingCode == 0x44) {
            const int n = (quint8(frame.at(0)) << 8) | quint8(frame.at(1));
            if (n == 0xFFFF) {
                flash.fill(char(0xFF));
                log.append(QStringLiteral("mass erase"));
                return QByteArray(1, Ack);
            }
            // n is the number of pages minus one. Pages 0 and 1 give n = 1 and seven bytes: two
            // for n, two per page and the checksum. A wrong size is refused before a page is
            // erased.
            if (frame.size() != 2 * (n + 1) + 3)
                return QByteArray(1, Nack);
            for (int i = 0; i <= n; ++i) {
                const quint32 page = (quint32(quint8(frame.at(2 + 2 * i))) << 8) | quint8(frame.at(3 + 2 * i));
                erasePage(page);
                pages.append(QString::number(page));
            }
        } else {
            const int n = quint8(frame.at(0));
            // Here n and each page take one byte, so pages 0 and 1 make the four bytes 01 00 01
            // 00.
            if (frame.size() != n + 3)
                return QByteArray(1, Nack);
            for (int i = 0; i <= n; ++i) {
                erasePage(quint8(frame.at(1 + i)));
                pages.append(QString::number(quint8(frame.at(1 + i))));
            }
        }
        log.append(QStringLiteral("erase ") + pages.join(QLatin1Char(' ')));
        return QByteArray(1, Ack);
    }
};
