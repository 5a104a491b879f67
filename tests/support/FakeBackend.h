#pragma once

#include "FlashBackend.h"

#include <QMap>
#include <QStringList>

#include <functional>
#include <optional>

// A FlashBackend for tests: it answers from scripted fields and records every
// call in order. Device operations behave like a real back-end's: on a fake
// that is not connected they fail with the shared not-connected text, and
// they notice the cancel flag when they start.
class FakeBackend : public FlashBackend
{
public:
    FakeBackend() = default;
    ~FakeBackend() override;

    // --- what the fake answers
    bool connected = false;
    QString kindName = QStringLiteral("UART");
    QString info = QStringLiteral("Fake STM32F103 (64 KB)");
    quint32 base = 0x08000000;
    quint32 kb = 64;
    // Operation name (as in `calls`, e.g. "write") -> the lastError it fails
    // with (an empty text too).
    QMap<QString, QString> failures;
    // A failing operation also loses the chip, like an unplugged adapter.
    bool dropLinkOnFailure = false;
    // "go" and "runApp" release the link, as the UART back-end does.
    bool startReleasesLink = false;
    // A faulty read that still reports success: this many bytes short.
    int readShortBy = 0;
    // Runs at the start of every operation that is recorded, before the
    // fake decides its answer (set the cancel flag, log, report progress).
    std::function<void(FakeBackend &fake, const QString &operation)> onCall;
    // Counts destructions, to prove that an engine deleted the fake, and
    // receives its calls when it goes.
    int *destroyed = nullptr;
    QStringList *callsAtDestruction = nullptr;

    // --- what the fake saw: one entry a call, e.g. "erase mass -",
    // "eraseRange 0x08000000 16", "write 0x08000000 24", "read 0x20000000 16",
    // "go 0x08000000", "runApp", "setTrace 1", "disconnectChip".
    QStringList calls;
    MemoryImage lastWritten;
    MemoryImage lastVerified;

    // The byte the fake's memory holds at an address.
    static char byteAt(quint64 address) { return char((address * 7 + 3) & 0xFF); }
    static QByteArray bytesAt(quint32 address, quint32 length);

    // The protected helpers of the contract, for onCall hooks.
    using FlashBackend::isCancelled;
    using FlashBackend::log;
    using FlashBackend::progress;

    void setTrace(bool on) override;
    QString kind() const override { return kindName; }
    void disconnectChip() override;
    bool isConnected() const override { return connected; }
    QString infoText() const override;
    quint32 flashBase() const override { return base; }
    quint32 flashKB() const override { return connected ? kb : 0; }
    bool erase(EraseMode mode, const MemoryImage *image) override;
    bool eraseRange(quint32 address, quint32 length) override;
    bool write(const MemoryImage &image) override;
    bool verify(const MemoryImage &image) override;
    bool read(quint32 address, quint32 length, QByteArray &out) override;
    bool go(quint32 address) override;
    bool runApp() override;
    bool unprotectRead() override;
    bool unprotectWrite() override;

private:
    // Records the call and gives the failure it must report, if any.
    std::optional<QString> begin(const QString &operation, const QString &details = QString());
    bool answer(const std::optional<QString> &failure);
};
