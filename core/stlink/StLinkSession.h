#pragma once

#include "ChipDb.h"
#include "FlashBackend.h"
#include "StLinkRunner.h"

#include <QCoreApplication>
#include <QStringList>

#include <optional>

// STM32 through an ST-LINK probe: every operation that reaches the chip is
// one run of STM32_Programmer_CLI; no probe or process is held in between.
class StLinkSession : public FlashBackend
{
    Q_DECLARE_TR_FUNCTIONS(StLinkSession)

public:
    StLinkSession();
    ~StLinkSession() override;

    // Finds the programmer, connects and identifies the chip.
    bool connectChip(const StLinkOptions &options);

    QString kind() const override { return QStringLiteral("ST-Link (SWD)"); }
    void disconnectChip() override { connected = false; }
    bool isConnected() const override { return connected; }
    QString infoText() const override;
    quint32 flashBase() const override { return info.flashBase; }
    quint32 flashKB() const override { return flashSizeKB; }
    bool erase(EraseMode mode, const MemoryImage *image) override;
    bool eraseRange(quint32 address, quint32 length) override;
    bool write(const MemoryImage &image) override;
    bool verify(const MemoryImage &image) override;
    bool read(quint32 address, quint32 length, QByteArray &out) override;
    bool go(quint32 address) override;
    bool runApp() override;
    bool unprotectRead() override;
    bool unprotectWrite() override;

    // One "-e" run for the given sector or page indexes.
    bool eraseSectors(const QList<quint32> &indexes);

    QStringList connectArgs() const;
    // Runs the programmer with the connection arguments followed by args;
    // progress goes out as base + span * percent / 100 of total under label.
    bool runCli(const QStringList &args, const QString &label, qint64 base, qint64 span, qint64 total,
                QStringList *out = nullptr);

    // The size in KiB of a "Flash size" value such as "1 MBytes",
    // "1.5 MBytes" or "512 KBytes"; nothing for a value that is not a whole,
    // non-zero number of KiB that fits 32 bits.
    static std::optional<quint32> parseFlashSizeKB(const QString &value);

private:
    bool requireConnection();
    // Fills pid and the reported texts; gives the flash size found, or 0.
    quint32 parseIdentity(const QStringList &lines);

    QString cliPath;
    StLinkOptions options;
    ChipInfo info;
    quint32 flashSizeKB = 0;
    quint16 pid = 0;
    QString deviceName;
    QString deviceCpu;
    QString voltage;
    QString probeSerial;
    QString probeFirmware;
    bool connected = false;
    bool cliErasesOnWrite = false;
};
