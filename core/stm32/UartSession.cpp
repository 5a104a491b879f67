#include "UartSession.h"

#include "ResetSequence.h"
#include "SerialTransport.h"
#include "Stm32Bootloader.h"
#include "Util.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <climits>
#include <cstring>

namespace {

constexpr int kMaxTransfer = 256;
constexpr int kWriteAttempts = 3;
constexpr int kResyncAttempts = 2;
constexpr int kReinitAttempts = 10;
constexpr int kMassEraseMs = 120000;
constexpr int kExtendedBatch = 16;
constexpr int kEraseBatch = 32;
constexpr int kEraseBaseMs = 2000;
constexpr int kEraseMsPerKB = 40;
constexpr quint32 kUnknownUnitBytes = 2048;
constexpr int kListedIndexes = 24;
constexpr quint32 kMinFlashKB = 8;
constexpr quint32 kMaxFlashKB = 16384;
constexpr quint64 kAddressSpace = Q_UINT64_C(0x100000000);

QString hexByte(quint8 value)
{
    return QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

} // namespace

UartSession::UartSession()
    : UartSession([] { return std::unique_ptr<ISerialTransport>(new QtSerialTransport); })
{
}

UartSession::UartSession(TransportFactory factory)
    : makeTransport(std::move(factory))
{
}

UartSession::~UartSession()
{
    disconnectChip();
}

QString UartSession::kind() const
{
    return QStringLiteral("UART");
}

bool UartSession::isConnected() const
{
    return connected;
}

quint32 UartSession::flashBase() const
{
    return info.flashBase;
}

quint32 UartSession::flashKB() const
{
    return flashSizeKB;
}

void UartSession::setTrace(bool on)
{
    FlashBackend::setTrace(on);
    applyTrace();
}

void UartSession::applyTrace()
{
    if (!transport)
        return;
    if (traceEnabled)
        transport->trace = [this](const QString &line) { log(0, line); };
    else
        transport->trace = nullptr;
}

void UartSession::disconnectChip()
{
    connected = false;
    bootloader.reset();
    if (transport)
        transport->close();
    transport.reset();
    info = ChipInfo();
    flashSizeKB = 0;
    pid = 0;
}

bool UartSession::portVanished(QString *reason)
{
    // The transport closes a port whose device vanished. The chip is gone
    // with it; the transport's text is the reason, which the bootloader's
    // own texts can hide behind a protection hint.
    if (!transport || transport->isOpen())
        return false;
    if (reason)
        *reason = transport->errorString();
    disconnectChip();
    return true;
}

QString UartSession::stepFailure()
{
    QString reason;
    return portVanished(&reason) ? reason : bootloader->lastError;
}

bool UartSession::connectChip(const ConnectOptions &options)
{
    disconnectChip();
    port = options.port;
    baud = options.baud;
    resetSequence = options.resetSequence;
    exitSequence = options.exitSequence;
    attempts = qMax(1, options.attempts);

    ResetSequence enter;
    ResetSequence exit;
    QString err;
    if (!ResetSequence::parse(resetSequence, enter, &err) || !ResetSequence::parse(exitSequence, exit, &err))
        return fail(err);

    transport = makeTransport();
    applyTrace();
    log(1, tr("Mở %1 @ %2 baud, 8E1").arg(port, QString::number(baud)));
    if (!transport->open(port, baud, QSerialPort::EvenParity)) {
        lastError = tr("Không mở được %1: %2").arg(port, transport->errorString());
        transport.reset();
        return false;
    }
    bootloader = std::make_unique<Stm32Bootloader>(transport.get(), baud);

    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (isCancelled()) {
            disconnectChip();
            return fail(cancelledText());
        }
        if (!enter.steps.isEmpty()) {
            log(1, tr("Reset vào bootloader: %1").arg(enter.toString()));
            if (!enter.run(*transport))
                log(2, tr("Không điều khiển được DTR/RTS trên cổng này"));
        }
        if (!bootloader->init(1)) {
            QString lost;
            if (portVanished(&lost))
                return fail(lost);
            log(2, tr("Lần %1/%2: chưa đồng bộ được").arg(QString::number(attempt), QString::number(attempts)));
            if (attempt < attempts)
                continue;
            const QString reason = bootloader->lastError;
            disconnectChip();
            return fail(reason);
        }
        if (!bootloader->get()) {
            const QString reason = tr("Lệnh Get thất bại: %1").arg(stepFailure());
            disconnectChip();
            return fail(reason);
        }
        quint16 id = 0;
        if (!bootloader->getId(id)) {
            const QString reason = tr("Lệnh Get ID thất bại: %1").arg(stepFailure());
            disconnectChip();
            return fail(reason);
        }
        pid = id;
        info = ChipDb::lookup(pid);
        connected = true;
        flashSizeKB = info.defaultFlashKB;
        readFlashSize();
        QString lost;
        if (portVanished(&lost))
            return fail(lost);
        log(1, infoText());
        return true;
    }
    return false;
}

void UartSession::readFlashSize()
{
    if (info.flashSizeReg == 0)
        return;
    const quint32 aligned = info.flashSizeReg & ~quint32(3);
    const int offset = int(info.flashSizeReg - aligned);
    QByteArray data;
    if (!bootloader->readMemory(aligned, offset <= 2 ? 4 : 8, data)) {
        log(2, tr("Không đọc được thanh ghi flash size (%1) - dùng %2 KB")
                   .arg(bootloader->lastError, QString::number(info.defaultFlashKB)));
        return;
    }
    const quint32 value = quint8(data.at(offset)) | (quint32(quint8(data.at(offset + 1))) << 8);
    if (value >= kMinFlashKB && value <= kMaxFlashKB) {
        flashSizeKB = value;
        return;
    }
    log(2, tr("Thanh ghi flash size trả %1 KB - dùng giá trị mặc định %2 KB")
               .arg(QString::number(value), QString::number(info.defaultFlashKB)));
}

QString UartSession::infoText() const
{
    if (!connected)
        return tr("Chưa kết nối");
    QStringList codes;
    for (char c : bootloader->commands)
        codes.append(hexByte(quint8(c)));
    const QString eraseName = bootloader->hasExtendedErase() ? QStringLiteral("Extended Erase (0x44)")
                                                             : QStringLiteral("Erase (0x43)");
    QString text = tr("Chip: %1 (PID 0x%2)\nBootloader: v%3.%4, lệnh hỗ trợ: %5\nErase: %6\nFlash: %7 KB tại %8")
                       .arg(info.name, QString::number(pid, 16).toUpper(),
                            QString::number(bootloader->version >> 4), QString::number(bootloader->version & 0xF),
                            codes.join(QLatin1Char(' ')), eraseName, QString::number(flashSizeKB),
                            util::hex32(info.flashBase));
    if (!info.known)
        text += tr("\nCảnh báo: PID chưa có trong ChipDb -> chỉ hỗ trợ mass erase");
    else if (info.pageSize > 0)
        text += QStringLiteral(", page %1 byte").arg(info.pageSize);
    else
        text += tr(", sector không đều (%1 sector)").arg(ChipDb::layout(info, flashSizeKB).size());
    return text;
}

bool UartSession::read(quint32 address, quint32 length, QByteArray &out)
{
    if (!connected)
        return fail(notConnectedText());
    if (quint64(address) + length > kAddressSpace)
        return fail(tr("Vùng đọc vượt quá địa chỉ 0xFFFFFFFF: %1 + %2 byte")
                        .arg(util::hex32(address), QString::number(length)));
    out.clear();
    out.reserve(qsizetype(length));
    QByteArray chunk;
    const QString label = tr("Đọc"); // translated once, not for every chunk
    while (quint32(out.size()) < length) {
        if (isCancelled())
            return fail(cancelledText());
        const int count = int(qMin<quint32>(length - quint32(out.size()), kMaxTransfer));
        if (!bootloader->readMemory(address + quint32(out.size()), count, chunk))
            return fail(stepFailure());
        out.append(chunk);
        progress(out.size(), length, label);
    }
    return true;
}

bool UartSession::write(const MemoryImage &image)
{
    if (!connected)
        return fail(notConnectedText());
    const QList<MemoryImage::Block> blocks = image.toBlocks(kMaxTransfer, info.writeAlign);
    qint64 total = 0;
    for (const MemoryImage::Block &block : blocks)
        total += block.data.size();
    QElapsedTimer timer;
    timer.start();
    log(1, tr("Ghi %1 byte (%2 khối)...").arg(QString::number(total), QString::number(blocks.size())));

    qint64 written = 0;
    for (const MemoryImage::Block &block : blocks) {
        if (isCancelled())
            return fail(cancelledText() + tr(" - flash đang ở trạng thái DỞ DANG"));
        bool ok = false;
        for (int attempt = 1; attempt <= kWriteAttempts && !ok; ++attempt) {
            ok = bootloader->writeMemory(block.address, block.data);
            if (ok)
                break;
            // No retry can reach a device that is gone.
            QString lost;
            if (portVanished(&lost))
                return fail(tr("Ghi thất bại tại %1: %2").arg(util::hex32(block.address), lost));
            log(2, tr("Ghi %1 lỗi (lần %2): %3")
                       .arg(util::hex32(block.address), QString::number(attempt), bootloader->lastError));
            const QString reason = bootloader->lastError;
            transport->clearInput();
            bootloader->init(kResyncAttempts);
            bootloader->lastError = reason;
        }
        if (!ok)
            return fail(tr("Ghi thất bại tại %1: %2").arg(util::hex32(block.address), bootloader->lastError));
        written += block.data.size();
        progress(written, total, QStringLiteral("Ghi"));
    }
    const qint64 ms = qMax<qint64>(1, timer.elapsed());
    const double seconds = double(ms) / 1000.0;
    log(1, QStringLiteral("Ghi xong %1 byte trong %2 s (%3 KB/s)")
               .arg(QString::number(total), QString::number(seconds, 'f', 2),
                    QString::number(double(total) / 1024.0 / seconds, 'f', 1)));
    return true;
}

bool UartSession::verify(const MemoryImage &image)
{
    if (!connected)
        return fail(notConnectedText());
    const QList<MemoryImage::Block> blocks = image.toBlocks(kMaxTransfer, 4);
    qint64 total = 0;
    for (const MemoryImage::Block &block : blocks)
        total += block.data.size();
    // Comparing nothing proves nothing.
    if (blocks.isEmpty())
        return fail(tr("Ảnh firmware rỗng - không có gì để verify"));
    log(1, tr("Verify %1 byte bằng Read Memory...").arg(total));

    qint64 compared = 0;
    QByteArray flash;
    for (const MemoryImage::Block &block : blocks) {
        if (isCancelled())
            return fail(cancelledText());
        bool ok = false;
        for (int attempt = 1; attempt <= kWriteAttempts && !ok; ++attempt) {
            ok = bootloader->readMemory(block.address, int(block.data.size()), flash);
            if (ok)
                break;
            QString lost;
            if (portVanished(&lost))
                return fail(tr("Đọc lại tại %1 thất bại: %2").arg(util::hex32(block.address), lost));
            const QString reason = bootloader->lastError;
            transport->clearInput();
            bootloader->init(kResyncAttempts);
            bootloader->lastError = reason;
        }
        if (!ok)
            return fail(tr("Đọc lại tại %1 thất bại: %2").arg(util::hex32(block.address), bootloader->lastError));
        const char *want = block.data.constData();
        const char *mask = block.mask.constData();
        const char *got = flash.constData();
        // Equal bytes everywhere leave nothing for the mask to excuse.
        const bool same = std::memcmp(got, want, size_t(block.data.size())) == 0;
        for (qsizetype i = 0; !same && i < block.data.size(); ++i) {
            if (mask[i] && got[i] != want[i])
                return fail(tr("VERIFY SAI tại %1: flash = 0x%2, file = 0x%3")
                                .arg(util::hex32(block.address + quint32(i)), hexByte(quint8(got[i])),
                                     hexByte(quint8(want[i]))));
        }
        compared += block.data.size();
        progress(compared, total, QStringLiteral("Verify"));
    }
    log(1, QStringLiteral("Verify OK"));
    return true;
}

QList<quint32> UartSession::pagesFor(const QList<MemoryImage::Block> &blocks, QString *warning) const
{
    QList<ChipDb::Range> ranges;
    ranges.reserve(blocks.size());
    for (const MemoryImage::Block &block : blocks)
        ranges.append(ChipDb::Range{block.address, quint32(block.data.size())});
    quint64 outside = 0;
    const QList<quint32> pages = ChipDb::sectorsFor(ChipDb::layout(info, flashSizeKB), ranges, &outside);
    if (outside != 0 && warning)
        *warning = tr("%1 byte nằm ngoài vùng flash đã biết - không xóa phần đó").arg(outside);
    return pages;
}

bool UartSession::erase(EraseMode mode, const MemoryImage *image)
{
    if (!connected)
        return fail(notConnectedText());
    if (mode == EraseNone)
        return true;
    if (mode == EraseAuto && image && info.known) {
        QElapsedTimer timer;
        timer.start();
        QString warning;
        const QList<quint32> pages = pagesFor(image->toBlocks(kMaxTransfer, info.writeAlign), &warning);
        if (!warning.isEmpty())
            log(2, warning);
        if (pages.isEmpty()) {
            log(2, tr("Không có page nào cần xóa"));
            return true;
        }
        QStringList listed;
        for (qsizetype i = 0; i < pages.size() && i < kListedIndexes; ++i)
            listed.append(QString::number(pages.at(i)));
        QString list = listed.join(QLatin1Char(' '));
        if (pages.size() > kListedIndexes)
            list += QStringLiteral(" ... (+%1)").arg(pages.size() - kListedIndexes);
        log(1, tr("Xóa %1 page/sector: %2").arg(QString::number(pages.size()), list));
        if (!erasePageList(pages))
            return false;
        log(1, tr("Xóa xong sau %1 ms").arg(timer.elapsed()));
        return true;
    }
    if (mode == EraseAuto)
        log(2, tr("Không biết layout page của chip -> chuyển sang mass erase"));
    return massErase();
}

bool UartSession::massErase()
{
    QElapsedTimer timer;
    timer.start();
    log(1, tr("Mass erase toàn bộ flash (có thể mất tới vài chục giây)..."));
    progress(0, 1, QStringLiteral("Mass erase"));
    if (!bootloader->massErase(kMassEraseMs))
        return fail(tr("Mass erase thất bại: %1").arg(stepFailure()));
    progress(1, 1, QStringLiteral("Mass erase"));
    log(1, QStringLiteral("Mass erase xong sau %1 ms").arg(timer.elapsed()));
    return true;
}

bool UartSession::erasePageList(const QList<quint32> &pages)
{
    const QList<FlashSector> units = ChipDb::layout(info, flashSizeKB);
    const qsizetype batchSize = bootloader->hasExtendedErase() ? kExtendedBatch : kEraseBatch;
    const qsizetype count = pages.size();
    const QString label = tr("Xóa");
    for (qsizetype start = 0; start < count; start += batchSize) {
        if (isCancelled())
            return fail(cancelledText());
        const QList<quint32> batch = pages.mid(start, batchSize);
        quint64 bytes = 0;
        for (quint32 index : batch)
            bytes += index < quint32(units.size()) ? units.at(index).size : kUnknownUnitBytes;
        const int timeoutMs = int(qMin<quint64>(kEraseBaseMs + kEraseMsPerKB * (bytes / 1024), INT_MAX / 2));
        progress(start, count, label);
        if (!bootloader->erasePages(batch, timeoutMs))
            return fail(tr("Xóa page/sector %1..%2 thất bại: %3")
                            .arg(QString::number(batch.first()), QString::number(batch.last()), stepFailure()));
    }
    progress(count, count, label);
    return true;
}

bool UartSession::eraseRange(quint32 address, quint32 length)
{
    if (!connected)
        return fail(notConnectedText());
    if (!info.known)
        return fail(tr("Chip chưa có trong ChipDb - chỉ dùng được 'erase mass'"));
    const QList<quint32> pages =
        ChipDb::sectorsFor(ChipDb::layout(info, flashSizeKB), {ChipDb::Range{address, length}});
    if (pages.isEmpty())
        return fail(tr("Vùng %1 không nằm trong flash").arg(util::hex32(address)));
    log(1, tr("Xóa %1 page/sector").arg(pages.size()));
    return erasePageList(pages);
}

bool UartSession::go(quint32 address)
{
    if (!connected)
        return fail(notConnectedText());
    log(1, QStringLiteral("Go -> %1").arg(util::hex32(address)));
    if (!bootloader->go(address))
        return fail(tr("Lệnh Go thất bại: %1").arg(stepFailure()));
    // The chip now runs the code; the bootloader no longer listens.
    disconnectChip();
    return true;
}

bool UartSession::runApp()
{
    if (!transport || !transport->isOpen())
        return fail(tr("Cổng chưa mở"));
    ResetSequence exit;
    QString err;
    if (!ResetSequence::parse(exitSequence, exit, &err))
        return fail(err);
    if (exit.steps.isEmpty())
        return fail(tr("Chưa cấu hình chuỗi reset exit (dùng preset 'direct'/'inverted', hoặc lệnh 'go')"));
    log(1, tr("Reset chạy app: %1").arg(exit.toString()));
    // Without the control lines the board was never reset: the chip still
    // sits in its bootloader, so this is no success.
    if (!exit.run(*transport))
        return fail(tr("Không điều khiển được DTR/RTS trên cổng này"));
    disconnectChip();
    return true;
}

bool UartSession::unprotectRead()
{
    if (!connected)
        return fail(notConnectedText());
    log(2, tr("Readout Unprotect: TOÀN BỘ flash sẽ bị xóa"));
    if (!bootloader->readoutUnprotect())
        return fail(stepFailure());
    log(1, tr("Đã gỡ RDP, chip đang reset..."));
    return reinitAfterReset(500);
}

bool UartSession::unprotectWrite()
{
    if (!connected)
        return fail(notConnectedText());
    if (!bootloader->writeUnprotect())
        return fail(stepFailure());
    log(1, tr("Đã gỡ write protection, chip đang reset..."));
    return reinitAfterReset(300);
}

bool UartSession::reinitAfterReset(int pauseMs)
{
    QThread::msleep(ulong(pauseMs));
    if (!bootloader->init(kReinitAttempts) || !bootloader->get())
        return fail(tr("Không đồng bộ lại được sau khi chip reset: %1").arg(stepFailure()));
    return true;
}
