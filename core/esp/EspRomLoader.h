#pragma once

#include "Slip.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <optional>

class ISerialTransport;

// The ESP32-family chips the ROM loader can tell apart.
enum class EspChip : quint32 {
    ChipUnknown = 0,
    Esp32 = 1,
    Esp32S2 = 2,
    Esp32S3 = 3,
    Esp32C3 = 4,
    Esp32C2 = 5,
    Esp32C6 = 6,
    Esp32H2 = 7,
    Esp32P4 = 8,
    Esp32C5 = 9,
    Esp32C61 = 10,
};

// Host side of the serial loader in the chip's mask ROM: SLIP frames, one
// request at a time, each answered by a response with the same opcode. No
// stub is uploaded. Works through a transport it does not own; the caller
// opens, re-clocks and resets. Every failure is false plus lastError.
class EspRomLoader
{
    Q_DECLARE_TR_FUNCTIONS(EspRomLoader)

public:
    enum Opcode : quint8 {
        OpFlashBegin = 0x02,
        OpSync = 0x08,
        OpWriteReg = 0x09,
        OpReadReg = 0x0A,
        OpSpiSetParams = 0x0B,
        OpSpiAttach = 0x0D,
        OpReadFlashSlow = 0x0E,
        OpChangeBaudrate = 0x0F,
        OpFlashDeflBegin = 0x10,
        OpFlashDeflData = 0x11,
        OpSpiFlashMd5 = 0x13,
        OpGetSecurityInfo = 0x14,
    };

    struct Response {
        quint32 value = 0;
        QByteArray data;  // without the status trailer
        quint8 status = 0; // 0: success
        quint8 error = 0;  // the ROM's code when status is not 0
    };

    // The chip's SPI controller: the command register is at base, the others
    // at base plus their offset.
    struct SpiRegs {
        quint32 base = 0;
        quint32 usr = 0;
        quint32 usr2 = 0;
        quint32 w0 = 0;
        quint32 mosiDlen = 0;
        quint32 misoDlen = 0;
    };

    static constexpr quint32 kChipMagicReg = 0x40001000;
    static constexpr int kDeflBlockSize = 1024;

    explicit EspRomLoader(ISerialTransport *transport = nullptr);

    static QByteArray buildCommand(quint8 op, const QByteArray &payload, quint32 checksum);
    static quint8 checksum(const QByteArray &data);
    static bool parseResponse(const QByteArray &frame, quint8 &op, Response &out);
    static QString errorText(quint8 code);
    static QString chipName(EspChip chip);
    static EspChip chipFromId(quint32 id);
    static EspChip chipFromMagic(quint32 value);
    static quint32 flashSizeFromJedec(quint32 jedecId);
    static std::optional<SpiRegs> spiRegs(EspChip chip);
    static std::optional<quint32> macRegister(EspChip chip);
    // Time-outs that grow with the size handled.
    static int deflBeginTimeoutMs(quint32 eraseSize);
    static int md5TimeoutMs(quint32 size);

    bool command(quint8 op, const QByteArray &payload, Response *out, int timeoutMs, quint32 checksum = 0);
    bool readFrame(QByteArray &out, int timeoutMs);

    bool sync(int attempts);
    bool detectChip(EspChip &out);
    bool readReg(quint32 address, quint32 &value);
    bool writeReg(quint32 address, quint32 value, quint32 mask = 0xFFFFFFFF, quint32 delayUs = 0);
    bool readMac(QByteArray &mac);
    bool spiAttach();
    bool spiSetParams(quint32 totalSize);
    bool changeBaud(quint32 baud);
    bool flashBegin(quint32 eraseSize, quint32 blocks, quint32 blockSize, quint32 offset, int timeoutMs);
    bool deflBegin(quint32 uncompressedSize, quint32 compressedSize, quint32 offset);
    bool deflData(const QByteArray &block, quint32 seq);
    bool md5(quint32 address, quint32 size, QByteArray &hex);
    bool runSpiCommand(quint8 spiCommand, int readBits, quint32 &result);
    bool flashId(quint32 &jedecId);
    bool readFlashSlow(quint32 address, quint32 size, QByteArray &out);

    ISerialTransport *transport = nullptr;
    EspChip chip = EspChip::ChipUnknown;
    Slip::Decoder decoder; // lives across commands; reset only by sync
    quint32 flashSize = 0; // as given with SPI_SET_PARAMS; 0 before
    QString lastError;

private:
    // FLASH_BEGIN and FLASH_DEFL_BEGIN take a fifth word on every chip but
    // the ESP32.
    QByteArray beginPayload(quint32 eraseSize, quint32 blocks, quint32 blockSize, quint32 offset) const;
    bool fail(const QString &message)
    {
        lastError = message;
        return false;
    }
};
