#pragma once

#include "MemoryImage.h"

#include <QCoreApplication>
#include <QString>

#include <atomic>
#include <functional>

enum EraseMode {
    EraseAuto = 0, // only the pages or sectors that the image touches
    EraseMass = 1, // the whole flash
    EraseNone = 2, // skip erasing
};

// The one contract through which the command engine drives a chip, whatever
// the link. Connecting is each implementation's own (its connectChip and
// option record). Failures are false plus lastError; a back-end never logs
// at level 3 or above.
class FlashBackend
{
    Q_DECLARE_TR_FUNCTIONS(FlashBackend)

public:
    virtual ~FlashBackend() = default;

    virtual void setTrace(bool on);
    virtual QString kind() const = 0;
    virtual void disconnectChip() = 0;
    virtual bool isConnected() const = 0;
    virtual QString infoText() const = 0;
    virtual quint32 flashBase() const = 0;
    virtual quint32 flashKB() const = 0;
    virtual bool erase(EraseMode mode, const MemoryImage *image) = 0;
    virtual bool eraseRange(quint32 address, quint32 length) = 0;
    virtual bool write(const MemoryImage &image) = 0;
    virtual bool verify(const MemoryImage &image) = 0;
    virtual bool read(quint32 address, quint32 length, QByteArray &out) = 0;
    virtual bool go(quint32 address) = 0;
    virtual bool runApp() = 0;
    virtual bool unprotectRead() = 0;
    virtual bool unprotectWrite() = 0;

    QString lastError;
    bool traceEnabled = false;
    std::function<void(int level, const QString &text)> logCallback;
    std::function<void(qint64 done, qint64 total, const QString &label)> progressCallback;
    const std::atomic<bool> *cancelFlag = nullptr;

    // The two texts every back-end shares.
    static QString notConnectedText()
    {
        return tr("Chưa kết nối chip (dùng lệnh: connect <port> [baud] hoặc connect stlink)");
    }
    static QString cancelledText() { return tr("Đã hủy bởi người dùng"); }

protected:
    void log(int level, const QString &text) const
    {
        if (logCallback)
            logCallback(level, text);
    }
    void progress(qint64 done, qint64 total, const QString &label) const
    {
        if (progressCallback)
            progressCallback(done, total, label);
    }
    bool isCancelled() const { return cancelFlag && cancelFlag->load(); }
    bool fail(const QString &message)
    {
        lastError = message;
        return false;
    }
};
