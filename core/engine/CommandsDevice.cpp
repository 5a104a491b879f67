/*
 * Carries out the commands that work on the chip: reading, erasing, writing, verifying, starting
 * code and lifting protection. Each checks its words, calls the back-end and turns a refusal into
 * a result code through sessionError: 3 for a failed operation, 4 for a failed verify. The image
 * to write or verify comes from imageFromArgs, whose own codes are passed on as they are. Commands
 * that start code announce the connection afresh, since the link may not survive the jump.
 */
#include "CommandEngine.h"

#include "FileAccess.h"
#include "IntelHex.h"
#include "Util.h"

namespace {

// One past the highest address; it needs more than 32 bits.
constexpr quint64 kAddressSpace = Q_UINT64_C(0x100000000);
constexpr quint64 kMaxAddress = 0xFFFFFFFF;
constexpr quint64 kMaxReadLength = 0x1000000;
constexpr quint64 kMaxDumpLength = 0x100000;
constexpr int kMaxDumpLogBytes = 4096;

// An address and a length that parse, with the length in [1, maxLength] and
// the range ending at or below the top of the 32-bit space.
bool parseRange(const QString &addressText, const QString &lengthText, quint64 maxLength, quint32 &address,
                quint32 &length)
{
    const std::optional<quint64> a = util::parseNumber(addressText);
    const std::optional<quint64> n = util::parseNumber(lengthText);
    // Both values are bounded before they are added, so the 64-bit sum cannot wrap. At 0xFFFFFFF0
    // a length of 0x10 ends exactly at the top and passes, while 0x11 is refused. The outputs are
    // written only on success.
    if (!a || !n || *a > kMaxAddress || *n < 1 || *n > maxLength || *a + *n > kAddressSpace)
        return false;
    address = quint32(*a);
    length = quint32(*n);
    return true;
}

} // namespace

// Both failures give 3, unless sessionError finds a cancel and makes it 6.
int CommandEngine::checkedRead(quint32 address, quint32 length, QByteArray &data)
{
    FlashBackend *b = backend();
    if (!b->read(address, length, data))
        return sessionError(3);
    // A back-end that claims success with a different amount has failed.
    if (data.size() != qsizetype(length)) {
        log(3, tr("Đọc từ %1 trả về %2 byte thay vì %3")
                   .arg(util::hex32(address), QString::number(data.size()), QString::number(length)));
        return 3;
    }
    return 0;
}

// Looks at activeBackend directly, because backend() would create a session just to answer the
// question.
int CommandEngine::cmdInfo(const Args &)
{
    if (activeBackend && activeBackend->isConnected()) {
        log(5, activeBackend->infoText());
        return 0;
    }
    log(3, tr("Chưa kết nối"));
    return 2;
}

// Without a word this means auto. Any word other than auto, mass or all is tried as an address, so
// a misspelt mode ends as a usage error.
int CommandEngine::cmdErase(const Args &args)
{
    FlashBackend *b = backend();
    const QString word = args.positional.value(0, QStringLiteral("auto")).toLower();
    bool ok = false;
    if (word == QLatin1String("mass") || word == QLatin1String("all")) {
        ok = b->erase(EraseMass, nullptr);
    } else if (word == QLatin1String("auto")) {
        // Auto works from the image kept by load or loadbin; this command takes no file.
        if (image.segments.isEmpty()) {
            log(3, tr("'erase auto' cần firmware đã load (hoặc dùng 'erase mass')"));
            return 1;
        }
        ok = b->erase(EraseAuto, &image);
    } else {
        quint32 address = 0;
        quint32 length = 0;
        // The length limit of 0xFFFFFFFF lets the value fit in 32 bits; a full 0x100000000 is
        // refused, not cut to 0.
        if (!parseRange(args.positional.value(0), args.positional.value(1), kMaxAddress, address, length))
            return 1;
        ok = b->eraseRange(address, length);
    }
    return ok ? 0 : sessionError(3);
}

int CommandEngine::cmdWrite(const Args &args)
{
    MemoryImage firmware;
    // Any non-zero code leaves here, before the back-end is touched.
    if (const int result = imageFromArgs(args, firmware))
        return result;
    return backend()->write(firmware) ? 0 : sessionError(3);
}

int CommandEngine::cmdVerify(const Args &args)
{
    MemoryImage firmware;
    if (const int result = imageFromArgs(args, firmware))
        return result;
    // sessionError turns a cancelled read-back into 6.
    return backend()->verify(firmware) ? 0 : sessionError(4);
}

// The image, the erase mode and the connection are all checked before the erase, so a bad file or
// option leaves the chip as it was.
int CommandEngine::cmdFlash(const Args &args)
{
    MemoryImage firmware;
    if (const int result = imageFromArgs(args, firmware))
        return result;

    const QString modeWord = args.options.value(QStringLiteral("erase"), QStringLiteral("auto")).toLower();
    EraseMode mode = EraseAuto;
    if (modeWord == QLatin1String("mass")) {
        mode = EraseMass;
    } else if (modeWord == QLatin1String("none")) {
        mode = EraseNone;
    } else if (modeWord != QLatin1String("auto")) {
        log(3, tr("--erase phải là auto|mass|none"));
        return 1;
    }

    FlashBackend *b = backend();
    if (!b->isConnected()) {
        log(3, tr("Chưa kết nối chip (connect <port> [baud])"));
        return 2;
    }
    // The erase call is made for EraseNone too, which leaves that case to the back-end. A failed
    // erase stops the write.
    if (!b->erase(mode, &firmware) || !b->write(firmware))
        return sessionError(3);
    // Flags carry a null string as their value, so their presence is what counts.
    if (!args.options.contains(QStringLiteral("no-verify")) && !b->verify(firmware))
        return sessionError(4);

    // If both flags are given, go wins and run is not looked at.
    if (args.options.contains(QStringLiteral("go"))) {
        if (!b->go(b->flashBase()))
            return sessionError(3);
        emitConnection();
    } else if (args.options.contains(QStringLiteral("run"))) {
        if (!b->runApp())
            return sessionError(3);
        emitConnection();
    }
    log(1, tr("NẠP THÀNH CÔNG"));
    return 0;
}

int CommandEngine::cmdRead(const Args &args)
{
    if (args.positional.size() < 3)
        return 1;
    quint32 address = 0;
    quint32 length = 0;
    if (!parseRange(args.positional.at(0), args.positional.at(1), kMaxReadLength, address, length))
        return 1;
    const QString &path = args.positional.at(2);

    // The file is touched only once the memory has been read.
    QByteArray data;
    if (const int result = checkedRead(address, length, data))
        return result;

    QByteArray content = data;
    // Only the HEX form records the address; otherwise the file holds just the bytes read.
    if (Firmware::detectFormat(path) == Firmware::Format::Hex) {
        MemoryImage memory;
        memory.addData(address, data);
        content = IntelHex::write(memory, 16);
    }

    // A failed write leaves any earlier file as it was.
    QString reason;
    if (!FileAccess::writeWhole(path, content, &reason)) {
        log(3, tr("Không ghi được %1: %2").arg(path, reason));
        return 5;
    }
    // Counts the bytes read from memory, not the size of the file, which is larger for HEX.
    log(1, tr("Đã lưu %1 byte vào %2").arg(QString::number(data.size()), path));
    return 0;
}

int CommandEngine::cmdDump(const Args &args)
{
    if (args.positional.size() < 2)
        return 1;
    quint32 address = 0;
    quint32 length = 0;
    if (!parseRange(args.positional.at(0), args.positional.at(1), kMaxDumpLength, address, length))
        return 1;

    QByteArray data;
    if (const int result = checkedRead(address, length, data))
        return result;
    log(1, tr("Đã đọc %1 byte từ %2").arg(QString::number(data.size()), util::hex32(address)));
    // Up to 4096 bytes are also printed in the log; a longer dump reaches the front end only
    // through memoryRead.
    if (data.size() <= kMaxDumpLogBytes)
        log(5, util::hexDumpLines(address, data).trimmed());
    emit memoryRead(address, data);
    return 0;
}

// Without a word the jump goes to the start of flash. The value stays 64 bits wide until it has
// been checked, so a too large address is refused and not truncated.
int CommandEngine::cmdGo(const Args &args)
{
    FlashBackend *b = backend();
    quint64 address = b->flashBase();
    if (!args.positional.isEmpty()) {
        const std::optional<quint64> value = util::parseNumber(args.positional.first());
        if (!value || *value > kMaxAddress)
            return 1;
        address = *value;
    }
    if (!b->go(quint32(address)))
        return sessionError(3);
    emitConnection();
    return 0;
}

int CommandEngine::cmdRun(const Args &)
{
    if (!backend()->runApp())
        return sessionError(3);
    emitConnection();
    return 0;
}

// There is no default: a missing or unknown word is a usage error, as lifting read protection
// erases the whole flash.
int CommandEngine::cmdUnprotect(const Args &args)
{
    FlashBackend *b = backend();
    const QString word = args.positional.value(0).toLower();
    bool ok = false;
    if (word == QLatin1String("read"))
        ok = b->unprotectRead();
    else if (word == QLatin1String("write"))
        ok = b->unprotectWrite();
    else
        return 1;
    return ok ? 0 : sessionError(3);
}
