#pragma once

#include "EspFault.h"
#include "EspPersonality.h"
#include "SimDevice.h"

#include <QHash>
#include <QList>

#include <memory>
#include <optional>

// The device side of the ESP ROM serial loader: SLIP frames in, one answer
// per request out (eight for SYNC), each with a 4-byte status trailer.
// Requests are checked as the ROM checks them (direction, length, payload
// form, data checksum, sequence) and refused with the ROM's error codes.
// Serves SYNC, READ_REG and WRITE_REG over a register map (chip magic,
// eFuse MAC words, the SPI controller running a user command such as the
// JEDEC id read), SPI_ATTACH, SPI_SET_PARAMS, CHANGE_BAUDRATE, FLASH_BEGIN
// and FLASH_DEFL_BEGIN (erasing whole 4 KiB sectors), FLASH_DEFL_DATA
// (inflating the stream as it comes into NOR flash: programming only clears
// bits), SPI_FLASH_MD5, READ_FLASH_SLOW where the chip has it and
// GET_SECURITY_INFO. Used by SimEspBoard, which owns the flash.
class SimEspRomLoader
{
public:
    SimEspRomLoader(const EspPersonality &personality, QByteArray &flash, quint32 jedecId);
    ~SimEspRomLoader();

    // Fresh out of a reset into download mode.
    void restart();
    SimReplies feed(const QByteArray &bytes);
    // A CHANGE_BAUDRATE answered since the last call: the new baud.
    std::optional<int> takeBaudChange();

    void setMac(const QByteArray &mac);
    void addFault(const EspFault &fault);
    void clearFaults() { faults.clear(); }
    // Answer SPI_FLASH_MD5 with the 16 raw digest bytes instead of 32 hex
    // characters.
    bool md5Raw = false;
    // Reads of the SPI command register that still show it busy after a
    // user command was started.
    int spiBusyReads = 1;

    // Valid requests received since power-on, per opcode.
    int commandCount(int op) const { return counts.value(op); }
    quint32 spiParamsSize() const { return paramsSize; }
    quint32 reg(quint32 address) const { return regs.value(address); }

private:
    struct ArmedFault
    {
        EspFault fault;
        int matches = 0;
    };
    struct Inflater;

    void frame(const QByteArray &packet, SimReplies &out);
    QByteArray answer(quint8 op, quint32 value, const QByteArray &data, quint8 status = 0, quint8 error = 0) const;
    QByteArray handle(quint8 op, const QByteArray &payload, quint32 checksumWord, bool &executed);
    QList<EspFault> strike(quint8 op);

    QByteArray refuse(quint8 op, quint8 error) const { return answer(op, 0, {}, 1, error); }
    QByteArray onWriteReg(const QByteArray &payload);
    QByteArray onReadReg(const QByteArray &payload);
    QByteArray onBegin(quint8 op, const QByteArray &payload);
    QByteArray onDeflData(const QByteArray &payload, quint32 checksumWord);
    QByteArray onMd5(const QByteArray &payload);
    QByteArray onReadFlashSlow(const QByteArray &payload);
    QByteArray onSecurityInfo();
    void runSpiCommand();
    void eraseSectors(quint64 start, quint64 size);

    EspPersonality chip;
    QByteArray &flash;
    quint32 jedec = 0;
    QByteArray macBytes;
    QHash<quint32, quint32> regs;
    int spiBusyLeft = 0;
    QList<ArmedFault> faults;
    QHash<int, int> counts;
    quint32 paramsSize = 0;
    std::optional<int> baudChange;

    // SLIP receive state.
    QByteArray rx;
    bool inFrame = false;
    bool escaped = false;
    bool badEscape = false;

    // The compressed write in progress.
    std::unique_ptr<Inflater> inflater;
    quint32 writeAt = 0;
    quint64 writeEnd = 0;
    quint32 blocksLeft = 0;
    quint32 blockSize = 0;
    quint32 nextSeq = 0;
};
