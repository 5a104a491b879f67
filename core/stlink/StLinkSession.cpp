/*
 * Drives an ST-LINK probe by starting the external programmer anew for every operation, each time
 * with the connect arguments in front. connectChip() must succeed first: it reads the chip's
 * identity from the programmer's output and fills the size and layout data that the erase and
 * report functions use. Firmware and flash contents travel through files in a temporary folder
 * that is deleted when the operation returns. erase() and write() are linked by cliErasesOnWrite,
 * which hands sector erasing over to the programmer when the chip is unknown, so erase() has to
 * come before its write(). Failures leave their reason in lastError.
 */
#include "StLinkSession.h"

#include "IntelHex.h"
#include "Util.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Limits the log line only; all sectors are still erased.
constexpr qsizetype kListedIndexes = 24;
constexpr quint64 kVerifyGapBytes = 4096;

// The 64-bit length lets start + length go past the top of the 32-bit address space without
// wrapping.
struct ReadRange {
    quint32 start = 0;
    quint64 length = 0;
};

// The image's segments, with gaps of up to 4096 bytes read along so that one
// upload covers them.
QList<ReadRange> readRanges(const MemoryImage &image)
{
    // Relies on the segments coming in ascending address order. Example: 0x100 bytes at 0x08000000
    // and 0x10 bytes at 0x08001000 leave a gap of 3840 bytes, so they become one range of 0x1010
    // bytes; a further segment at 0x08003000 is more than 4096 bytes away and starts a new range.
    QList<ReadRange> ranges;
    for (auto it = image.segments.cbegin(); it != image.segments.cend(); ++it) {
        const quint64 end = quint64(it.key()) + quint64(it.value().size());
        if (!ranges.isEmpty() && quint64(ranges.last().start) + ranges.last().length + kVerifyGapBytes >= it.key())
            ranges.last().length = end - ranges.last().start;
        else
            ranges.append({it.key(), quint64(it.value().size())});
    }
    return ranges;
}

QString byteHex(char b)
{
    // Goes through quint8 because char may be signed: 0xFF would otherwise widen to FFFFFFFF.
    return QStringLiteral("%1").arg(uint(quint8(b)), 2, 16, QLatin1Char('0')).toUpper();
}

QString nativeFile(const QTemporaryDir &dir, const QString &name)
{
    return QDir::toNativeSeparators(dir.filePath(name));
}

} // namespace

StLinkSession::StLinkSession() = default;

// Nothing is held between runs, so there is nothing to release.
StLinkSession::~StLinkSession() = default;

QStringList StLinkSession::connectArgs() const
{
    return StLinkRunner::connectArgs(options);
}

// Each run is a fresh process that knows nothing of the previous one, so the connect arguments are
// repeated every time. On failure lastError holds the programmer's reason, which most callers then
// wrap in a message of their own.
bool StLinkSession::runCli(const QStringList &args, const QString &label, qint64 base, qint64 span, qint64 total,
                           QStringList *out)
{
    StLinkRunner::RunReport report;
    report.log = logCallback;
    report.progress = progressCallback;
    report.trace = traceEnabled;
    report.label = label;
    report.base = base;
    report.span = span;
    report.total = total;
    return StLinkRunner::run(cliPath, connectArgs() + args, report, cancelFlag, &lastError, out);
}

// Tells whether the last connectChip() succeeded; it does not ask the probe, so a cable pulled
// since then shows up as a failed run.
bool StLinkSession::requireConnection()
{
    if (connected)
        return true;
    return fail(notConnectedText());
}

// Gives whole KiB or nothing. For "1.5 MBytes" units is 1, the fraction 5 and the scale 10: 1 *
// 1024 + 5 * 1024 / 10 = 1536. KBytes is tried first, MBytes only if that does not match.
std::optional<quint32> StLinkSession::parseFlashSizeKB(const QString &value)
{
    // The number may have a fraction ("1.5 MBytes"); a digit or separator
    // right before it means the match started inside a longer number.
    static const QRegularExpression kb(QStringLiteral("(?<![\\d.,])(\\d+)(?:[.,](\\d+))?\\s*KBytes"),
                                       QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mb(QStringLiteral("(?<![\\d.,])(\\d+)(?:[.,](\\d+))?\\s*MBytes"),
                                       QRegularExpression::CaseInsensitiveOption);
    quint64 multiplier = 1;
    QRegularExpressionMatch m = kb.match(value);
    if (!m.hasMatch()) {
        m = mb.match(value);
        multiplier = 1024;
    }
    if (!m.hasMatch())
        return std::nullopt;

    bool ok = false;
    const QString whole = m.captured(1);
    // Ten digits at most keep units * 1024 far below the 64-bit limit; a longer number leaves ok
    // false and is rejected.
    const quint64 units = whole.size() <= 10 ? whole.toULongLong(&ok) : 0;
    if (!ok)
        return std::nullopt;
    QString fraction = m.captured(2);
    // Trailing zeros carry no value, and removing them keeps "1.5000000000" within the nine-digit
    // limit below, which in turn keeps scale and the product inside 64 bits.
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction.size() > 9)
        return std::nullopt;
    quint64 scale = 1;
    for (qsizetype i = 0; i < fraction.size(); ++i)
        scale *= 10;
    const quint64 fractionValue = fraction.isEmpty() ? 0 : fraction.toULongLong();
    // A size that is not a whole number of KiB is refused instead of rounded: 0.3 MBytes would be
    // 3072 / 10.
    if (fractionValue * multiplier % scale != 0)
        return std::nullopt;
    const quint64 kib = units * multiplier + fractionValue * multiplier / scale;
    // Zero is refused because the callers use 0 for "size not reported".
    if (kib == 0 || kib > 0xFFFFFFFFull)
        return std::nullopt;
    return quint32(kib);
}

// Clears the old identity first, so a field the programmer does not print stays empty and does not
// keep the value of the chip connected before. Returns the flash size in KiB, or 0 if no usable
// size line was found.
quint32 StLinkSession::parseIdentity(const QStringList &lines)
{
    pid = 0;
    deviceName.clear();
    deviceCpu.clear();
    voltage.clear();
    probeSerial.clear();
    probeFirmware.clear();
    quint32 sizeKB = 0;
    for (const QString &line : lines) {
        QString key;
        QString value;
        if (!StLinkRunner::keyValue(line, &key, &value))
            continue;
        if (key == QLatin1String("Device ID")) {
            // An unreadable number becomes 0, which connectChip() takes as no answer from the
            // chip.
            pid = quint16(util::parseNumber(value).value_or(0) & 0xFFFF);
        } else if (key == QLatin1String("Device name")) {
            deviceName = value;
        } else if (key == QLatin1String("Device CPU")) {
            deviceCpu = value;
        } else if (key == QLatin1String("Voltage")) {
            voltage = value;
        } else if (key == QLatin1String("ST-LINK SN")) {
            probeSerial = value;
        } else if (key == QLatin1String("ST-LINK FW")) {
            probeFirmware = value;
        } else if (key == QLatin1String("NVM size") || key == QLatin1String("Flash size")) {
            if (const std::optional<quint32> kib = parseFlashSizeKB(value))
                sizeKB = *kib;
        }
    }
    return sizeKB;
}

bool StLinkSession::connectChip(const StLinkOptions &newOptions)
{
    // Dropped before anything can fail, so after an unsuccessful reconnect the other operations
    // refuse to work with the old chip's data.
    connected = false;
    options = newOptions;
    cliErasesOnWrite = false;

    QString error;
    cliPath = StLinkRunner::findProgrammer(options.programmer, &error);
    if (cliPath.isEmpty())
        return fail(error);
    log(1, tr("Kết nối ST-LINK (SWD) qua %1").arg(QDir::toNativeSeparators(cliPath)));

    QStringList lines;
    // No command is added: connecting alone makes the programmer print the identity lines that
    // parseIdentity() needs.
    if (!runCli(QStringList(), QString(), 0, 100, 100, &lines)) {
        // The hints depend on words in the programmer's own error text. A missing probe is tested
        // first, because its message must not get the advice about target wiring.
        if (lastError.contains(QLatin1String("No debug probe"), Qt::CaseInsensitive))
            lastError += tr(" - kiểm tra ST-LINK đã cắm và không bị chương trình khác (CubeIDE, OpenOCD) chiếm");
        else if (lastError.contains(QLatin1String("target"), Qt::CaseInsensitive))
            lastError += tr(" - kiểm tra dây SWDIO/SWCLK/GND, nguồn cho chip; nếu firmware tắt SWD thì thử chế độ "
                            "'Under reset' (cần nối NRST)");
        return false;
    }

    const quint32 sizeKB = parseIdentity(lines);
    if (pid == 0)
        return fail(tr("STM32_Programmer_CLI không trả về Device ID - chip không phản hồi qua SWD?"));
    info = ChipDb::lookup(pid);
    // The reported name fills in only for a chip the table does not know; infoText() prefers the
    // reported name in either case.
    if (!deviceName.isEmpty() && !info.known)
        info.name = deviceName;
    // The reported size wins; the table's default is used when the size line was missing or
    // unreadable.
    flashSizeKB = sizeKB ? sizeKB : info.defaultFlashKB;
    // Must be set before infoText(), which otherwise returns just the "not connected" text.
    connected = true;
    log(1, infoText());
    return true;
}

QString StLinkSession::infoText() const
{
    if (!connected)
        return tr("Chưa kết nối");
    const QString cpu = deviceCpu.isEmpty() ? QString() : QLatin1String(", ") + deviceCpu;
    // One arg() call with all values fills the places in a single pass, so a percent sign in a
    // device name cannot be mistaken for a placeholder.
    QString text = QStringLiteral("Chip: %1 (PID 0x%2)%3\n")
                       .arg(deviceName.isEmpty() ? info.name : deviceName, QString::number(pid, 16).toUpper(), cpu);
    const QString volts = voltage.isEmpty() ? QString() : tr(", điện áp ") + voltage;
    const QString clock = options.freqKHz >= 1 ? QStringLiteral("%1 kHz").arg(options.freqKHz) : tr("tần số mặc định");
    text += QStringLiteral("ST-LINK: SN %1, FW %2%3, SWD %4\n").arg(probeSerial, probeFirmware, volts, clock);
    text += tr("Flash: %1 KB tại %2").arg(QString::number(flashSizeKB), util::hex32(info.flashBase));
    if (!info.known)
        text += tr("\nPID chưa có trong ChipDb -> erase auto do STM32_Programmer_CLI tự chọn sector khi ghi");
    else if (info.pageSize)
        text += QStringLiteral(", page %1 byte").arg(info.pageSize);
    else
        text += tr(", sector không đều (%1 sector)").arg(ChipDb::layout(info, flashSizeKB).size());
    return text;
}

// True means that write() may follow, not that flash has been erased: EraseNone, an unknown chip
// and an empty sector list also succeed. Only the automatic mode needs the image.
bool StLinkSession::erase(EraseMode mode, const MemoryImage *image)
{
    if (!requireConnection())
        return false;
    // Cleared for each call, so the choice made for an earlier image does not carry over to this
    // one.
    cliErasesOnWrite = false;
    if (mode == EraseNone)
        return true;

    QElapsedTimer timer;
    timer.start();
    if (mode == EraseMass) {
        const QString label = QStringLiteral("Mass erase");
        log(1, tr("Mass erase toàn bộ flash qua SWD..."));
        progress(0, 1, label);
        // With a span of 1 the integer progress stays at 0 until the programmer prints 100 percent
        // (1 * 50 / 100 = 0).
        if (!runCli({QStringLiteral("-e"), QStringLiteral("all")}, label, 0, 1, 1))
            return fail(tr("Mass erase thất bại: %1").arg(lastError));
        progress(1, 1, label);
        log(1, QStringLiteral("Mass erase xong sau %1 ms").arg(timer.elapsed()));
        return true;
    }

    if (!image)
        return fail(tr("Erase auto cần firmware đã load"));
    if (!info.known) {
        log(1, tr("Chip chưa có trong ChipDb - để STM32_Programmer_CLI tự xóa sector khi ghi"));
        // Without a sector layout no indexes can be computed, so the erase is postponed: the next
        // write() omits --skipErase and the programmer erases what it needs.
        cliErasesOnWrite = true;
        return true;
    }

    QList<ChipDb::Range> ranges;
    for (auto it = image->segments.cbegin(); it != image->segments.cend(); ++it)
        ranges.append({it.key(), quint32(it.value().size())});
    quint64 outside = 0;
    // Segments are turned into sector indexes; bytes that fit no known sector are counted in
    // outside and cause a warning, not a failure.
    const QList<quint32> indexes = ChipDb::sectorsFor(ChipDb::layout(info, flashSizeKB), ranges, &outside);
    if (outside)
        log(2, tr("%1 byte nằm ngoài vùng flash đã biết - không xóa phần đó").arg(outside));
    if (indexes.isEmpty()) {
        log(2, tr("Không có page nào cần xóa"));
        return true;
    }

    QStringList listed;
    // With 30 sectors the log shows the first 24 and then "(+6)".
    for (qsizetype i = 0; i < indexes.size() && i < kListedIndexes; ++i)
        listed.append(QString::number(indexes.at(i)));
    QString list = listed.join(QLatin1Char(' '));
    if (indexes.size() > kListedIndexes)
        list += QStringLiteral(" ... (+%1)").arg(indexes.size() - kListedIndexes);
    log(1, tr("Xóa %1 page/sector: %2").arg(QString::number(indexes.size()), list));
    if (!eraseSectors(indexes))
        return false;
    log(1, tr("Xóa xong sau %1 ms").arg(timer.elapsed()));
    return true;
}

// All indexes go into one run, for example "-e 0 1 2", which saves a new connection per sector.
// Both callers here make sure that the list is not empty, as "-e" needs at least one index.
bool StLinkSession::eraseSectors(const QList<quint32> &indexes)
{
    const QString label = tr("Xóa");
    QStringList args{QStringLiteral("-e")};
    for (quint32 index : indexes)
        args.append(QString::number(index));
    progress(0, 1, label);
    if (!runCli(args, label, 0, 1, 1))
        return fail(tr("Xóa sector thất bại: %1").arg(lastError));
    progress(1, 1, label);
    return true;
}

bool StLinkSession::eraseRange(quint32 address, quint32 length)
{
    if (!requireConnection())
        return false;
    // Unlike erase(), this cannot leave the work to a later write(), so an unknown chip is an
    // error.
    if (!info.known)
        return fail(tr("Chip chưa có trong ChipDb - chỉ dùng được 'erase mass'"));
    // Erasing works on whole sectors, so data next to the range but in the same sector is lost as
    // well.
    const QList<quint32> indexes = ChipDb::sectorsFor(ChipDb::layout(info, flashSizeKB), {{address, length}});
    if (indexes.isEmpty())
        return fail(tr("Vùng %1 không nằm trong flash").arg(util::hex32(address)));
    log(1, tr("Xóa %1 page/sector").arg(indexes.size()));
    return eraseSectors(indexes);
}

bool StLinkSession::write(const MemoryImage &image)
{
    if (!requireConnection())
        return false;
    QTemporaryDir dir;
    if (!dir.isValid())
        return fail(tr("Không tạo được thư mục tạm: %1").arg(dir.errorString()));
    const QString hexPath = nativeFile(dir, QStringLiteral("firmware.hex"));
    {
        // The inner block closes the file before the programmer opens it.
        QFile file(dir.filePath(QStringLiteral("firmware.hex")));
        const QByteArray text = IntelHex::write(image, 16);
        // A full disk may show up only at the flush, so the size and the flush are both checked
        // before a file goes to the programmer; a cut-off file would flash part of the firmware.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush())
            return fail(tr("Không ghi được file tạm %1").arg(hexPath));
    }

    QElapsedTimer timer;
    timer.start();
    const qint64 total = image.totalBytes();
    log(1, QStringLiteral("Ghi %1 byte qua SWD...").arg(total));
    QStringList args{QStringLiteral("-d"), hexPath};
    // The sectors were dealt with by erase(); without this switch the programmer would erase again
    // on its own.
    if (!cliErasesOnWrite)
        args.append(QStringLiteral("--skipErase"));
    // Used up by this write whether it succeeds or not. A retry for an unknown chip has to call
    // erase() again to get the programmer's erasing back.
    cliErasesOnWrite = false;

    const QString label = QStringLiteral("Ghi");
    progress(0, total, label);
    if (!runCli(args, label, 0, total, total))
        return fail(tr("Ghi thất bại: %1").arg(lastError));
    progress(total, total, label);
    const double seconds = double(qMax<qint64>(1, timer.elapsed())) / 1000.0;
    log(1, QStringLiteral("Ghi xong %1 byte trong %2 s").arg(QString::number(total), QString::number(seconds, 'f', 2)));
    return true;
}

bool StLinkSession::verify(const MemoryImage &image)
{
    if (!requireConnection())
        return false;
    // Comparing nothing would report a verified flash that was never read.
    if (image.segments.isEmpty())
        return fail(tr("Firmware rỗng - không có gì để verify"));
    QTemporaryDir dir;
    if (!dir.isValid())
        return fail(tr("Không tạo được thư mục tạm: %1").arg(dir.errorString()));

    const QList<ReadRange> ranges = readRanges(image);
    qint64 readTotal = 0;
    // All ranges are read in one run, each as "-u address length file". The index in the file name
    // ties a file to its range in the loop below.
    QStringList args;
    for (qsizetype j = 0; j < ranges.size(); ++j) {
        const ReadRange &range = ranges.at(j);
        // Counts the gaps too, so the progress total can be larger than the byte count in the log.
        readTotal += qint64(range.length);
        args << QStringLiteral("-u") << util::hex32(range.start) << QString::number(range.length)
             << nativeFile(dir, QStringLiteral("r%1.bin").arg(j));
    }
    log(1, tr("Verify %1 byte (đọc lại qua SWD)...").arg(image.totalBytes()));

    const QString label = QStringLiteral("Verify");
    if (!runCli(args, label, 0, readTotal, readTotal))
        return fail(tr("Đọc lại flash thất bại: %1").arg(lastError));

    // Moves on through all ranges without a restart: both lists ascend and each segment lies
    // wholly inside one range.
    auto segment = image.segments.cbegin();
    for (qsizetype j = 0; j < ranges.size(); ++j) {
        const ReadRange &range = ranges.at(j);
        QFile file(dir.filePath(QStringLiteral("r%1.bin").arg(j)));
        if (!file.open(QIODevice::ReadOnly))
            return fail(tr("Không đọc được dữ liệu tại %1").arg(util::hex32(range.start)));
        const QByteArray flash = file.readAll();
        // Tested before comparing, because the indexes into flash below rely on the full length.
        if (quint64(flash.size()) < range.length)
            return fail(tr("Đọc lại tại %1 chỉ được %2/%3 byte")
                            .arg(util::hex32(range.start), QString::number(flash.size()),
                                 QString::number(range.length)));
        const quint64 rangeEnd = quint64(range.start) + range.length;
        for (; segment != image.segments.cend() && segment.key() < rangeEnd; ++segment) {
            const QByteArray &bytes = segment.value();
            // A segment at 0x08001000 in a range from 0x08000000 starts at offset 4096. Gap bytes
            // are read but not compared, so whatever lies between segments cannot fail the check.
            const qsizetype offset = qsizetype(segment.key() - range.start);
            for (qsizetype i = 0; i < bytes.size(); ++i) {
                // The first difference ends the comparison, and its flash address is reported.
                if (flash.at(offset + i) != bytes.at(i))
                    return fail(tr("VERIFY SAI tại %1: flash = 0x%2, file = 0x%3")
                                    .arg(util::hex32(quint64(segment.key()) + quint64(i)), byteHex(flash.at(offset + i)),
                                         byteHex(bytes.at(i))));
            }
        }
    }
    progress(readTotal, readTotal, label);
    log(1, QStringLiteral("Verify OK"));
    return true;
}

bool StLinkSession::read(quint32 address, quint32 length, QByteArray &out)
{
    if (!requireConnection())
        return false;
    QTemporaryDir dir;
    if (!dir.isValid())
        return fail(tr("Không tạo được thư mục tạm: %1").arg(dir.errorString()));
    const QString path = nativeFile(dir, QStringLiteral("read.bin"));
    // Here lastError keeps the programmer's text as it is, without a prefix.
    if (!runCli({QStringLiteral("-u"), util::hex32(address), QString::number(length), path}, tr("Đọc"), 0, length,
                length))
        return false;
    QFile file(dir.filePath(QStringLiteral("read.bin")));
    if (!file.open(QIODevice::ReadOnly))
        return fail(tr("Không đọc được file tạm %1").arg(path));
    out = file.readAll();
    // On a length mismatch out already holds the bytes that were read, so callers must go by the
    // result and not by out being empty.
    if (quint64(out.size()) != length)
        return fail(tr("Chỉ đọc được %1/%2 byte").arg(QString::number(out.size()), QString::number(length)));
    return true;
}

bool StLinkSession::go(quint32 address)
{
    if (!requireConnection())
        return false;
    log(1, QStringLiteral("Go -> %1").arg(util::hex32(address)));
    // The empty label keeps this run from reporting progress, as there is no amount of work to
    // measure.
    if (!runCli({QStringLiteral("-g"), util::hex32(address)}, QString(), 0, 0, 0))
        return fail(tr("Lệnh Go thất bại: %1").arg(lastError));
    return true;
}

bool StLinkSession::runApp()
{
    if (!requireConnection())
        return false;
    // Follows the reset option given at connect time; any value other than "hw" means a software
    // reset.
    const bool hardware = options.reset.toLower() == QLatin1String("hw");
    if (hardware)
        log(1, tr("Reset cứng (NRST) để chạy app"));
    else
        log(1, tr("Reset (software) để chạy app"));
    if (!runCli({hardware ? QStringLiteral("-hardRst") : QStringLiteral("-rst")}, QString(), 0, 0, 0))
        return fail(tr("Reset thất bại: %1").arg(lastError));
    return true;
}

bool StLinkSession::unprotectRead()
{
    if (!requireConnection())
        return false;
    // Logged as a warning before the run, since removing the read protection wipes the flash and
    // cannot be undone.
    log(2, tr("Readout Unprotect: TOÀN BỘ flash sẽ bị xóa"));
    if (!runCli({QStringLiteral("-rdu")}, QString(), 0, 0, 0))
        return fail(tr("Gỡ RDP thất bại: %1").arg(lastError));
    log(1, tr("Đã gỡ RDP"));
    return true;
}

// Fails without starting the programmer or asking for a connection, and the message sends the user
// to the programmer's own window.
bool StLinkSession::unprotectWrite()
{
    return fail(tr("Gỡ write protection qua ST-LINK khác nhau theo dòng chip - hãy dùng STM32CubeProgrammer (tab "
                   "Option bytes)"));
}
