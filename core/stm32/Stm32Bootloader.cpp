#include "Stm32Bootloader.h"

#include "SerialTransport.h"
#include "Util.h"

#include <utility>

namespace {

constexpr quint8 kSync = 0x7F;
constexpr quint8 kGet = 0x00;
constexpr quint8 kGetId = 0x02;
constexpr quint8 kReadMemory = 0x11;
constexpr quint8 kWriteMemory = 0x31;
constexpr quint8 kErase = 0x43;
constexpr quint8 kExtendedErase = 0x44;
constexpr quint8 kGo = 0x21;
constexpr quint8 kReadoutUnprotect = 0x92;
constexpr quint8 kWriteUnprotect = 0x73;

constexpr int kSyncReplyMs = 500;
constexpr int kCommandAckMs = 1000;
constexpr int kAddressAckMs = 1000;
constexpr int kListReplyMs = 500;
constexpr int kReadCountAckMs = 1000;
constexpr int kReadDataMs = 1000;
constexpr int kWriteDataAckMs = 2000;
constexpr int kReadoutUnprotectMs = 60000;
constexpr int kWriteUnprotectMs = 5000;

constexpr int kMaxTransfer = 256;
constexpr int kMaxErasePages = 255;
// Extended Erase counts of 0xFFF0 and above (N-1) are the special erase codes.
constexpr int kMaxExtendedPages = 0xFFF0;
constexpr int kBitsPerByte = 11; // 8E1: start, 8 data, parity, stop

char checksum(const QByteArray &block)
{
    char x = 0;
    for (char c : block)
        x ^= c;
    return x;
}

} // namespace

Stm32Bootloader::Stm32Bootloader(ISerialTransport *transport, int baud)
    : transport(transport)
    , baud(baud > 0 ? baud : 115200)
{
}

int Stm32Bootloader::wireMs(qsizetype count) const
{
    return int((qint64(count) * kBitsPerByte * 1000 + baud - 1) / baud);
}

bool Stm32Bootloader::writeRaw(const QByteArray &bytes)
{
    if (transport->write(bytes))
        return true;
    lastError = transport->errorString();
    return false;
}

bool Stm32Bootloader::waitAck(int timeoutMs, const char *what)
{
    const QByteArray reply = transport->read(1, timeoutMs);
    if (!reply.isEmpty() && quint8(reply.at(0)) == Ack)
        return true;
    // Built only for a failure: every block waits for several ACKs.
    const QString suffix = what ? QStringLiteral(" (%1)").arg(QString::fromUtf8(what)) : QString();
    if (reply.isEmpty()) {
        lastError = tr("Không nhận được ACK%1: %2").arg(suffix, transport->errorString());
        return false;
    }
    const quint8 byte = quint8(reply.at(0));
    if (byte == Nack)
        lastError = tr("Bootloader trả NACK%1").arg(suffix);
    else
        lastError = tr("Byte lạ 0x%1 thay vì ACK%2")
                        .arg(QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0')), suffix);
    return false;
}

bool Stm32Bootloader::sendCommand(quint8 code)
{
    const char frame[2] = {char(code), char(code ^ 0xFF)};
    return writeRaw(QByteArray(frame, 2)) && waitAck(kCommandAckMs, "lệnh");
}

bool Stm32Bootloader::sendAddress(quint32 address)
{
    char frame[5] = {char(address >> 24), char(address >> 16), char(address >> 8), char(address), 0};
    frame[4] = char(frame[0] ^ frame[1] ^ frame[2] ^ frame[3]);
    return writeRaw(QByteArray(frame, 5)) && waitAck(kAddressAckMs, "địa chỉ");
}

bool Stm32Bootloader::sendWithChecksum(QByteArray block)
{
    // Callers reserve room for the checksum, so this appends in place.
    const char sum = checksum(block);
    block.append(sum);
    return writeRaw(block);
}

bool Stm32Bootloader::init(int attempts)
{
    for (int i = 0; i < attempts; ++i) {
        transport->clearInput();
        if (!writeRaw(QByteArray(1, char(kSync))))
            return false;
        const QByteArray reply = transport->read(1, kSyncReplyMs);
        // A bootloader that is already synchronised answers 0x7F with NACK.
        if (!reply.isEmpty() && (quint8(reply.at(0)) == Ack || quint8(reply.at(0)) == Nack))
            return true;
    }
    lastError = tr("Không đồng bộ được với bootloader (không phản hồi 0x7F). Kiểm tra BOOT0=1, đã reset chip, "
                   "TX/RX không bị đảo, đúng cổng.");
    return false;
}

bool Stm32Bootloader::get()
{
    if (!sendCommand(kGet))
        return false;
    const QByteArray count = transport->read(1, kListReplyMs);
    if (count.isEmpty()) {
        lastError = tr("Get: không nhận được số byte");
        return false;
    }
    const int n = quint8(count.at(0));
    const QByteArray body = transport->read(n + 1, kListReplyMs);
    if (body.size() < n + 1) {
        lastError = tr("Get: thiếu dữ liệu");
        return false;
    }
    if (!waitAck(kListReplyMs, "Get"))
        return false;
    version = quint8(body.at(0));
    commands = body.mid(1);
    return true;
}

bool Stm32Bootloader::getId(quint16 &pid)
{
    if (!sendCommand(kGetId))
        return false;
    const QByteArray count = transport->read(1, kListReplyMs);
    if (count.isEmpty()) {
        lastError = tr("Get ID: không nhận được số byte");
        return false;
    }
    const int n = quint8(count.at(0));
    const QByteArray body = transport->read(n + 1, kListReplyMs);
    if (body.size() < n + 1 || n == 0) {
        lastError = tr("Get ID: dữ liệu không hợp lệ");
        return false;
    }
    if (!waitAck(kListReplyMs, "Get ID"))
        return false;
    pid = quint16((quint8(body.at(0)) << 8) | quint8(body.at(1)));
    return true;
}

bool Stm32Bootloader::readMemory(quint32 address, int count, QByteArray &data)
{
    if (count < 1 || count > kMaxTransfer) {
        lastError = tr("Read Memory: độ dài phải 1..256");
        return false;
    }
    if (!sendCommand(kReadMemory)) {
        lastError = tr("Read Memory bị từ chối - chip có thể đang bật Readout Protection (RDP)");
        return false;
    }
    if (!sendAddress(address)) {
        lastError = tr("Read Memory: địa chỉ %1 bị từ chối").arg(util::hex32(address));
        return false;
    }
    const char frame[2] = {char(count - 1), char((count - 1) ^ 0xFF)};
    if (!writeRaw(QByteArray(frame, 2)) || !waitAck(kReadCountAckMs, "số byte đọc"))
        return false;
    // The data takes its own time on the wire: 256 bytes need 2.3 s at 1200 baud.
    data = transport->read(count, kReadDataMs + wireMs(count));
    if (data.size() < count) {
        lastError = tr("Read Memory: nhận %1/%2 byte tại %3")
                        .arg(QString::number(data.size()), QString::number(count), util::hex32(address));
        return false;
    }
    return true;
}

bool Stm32Bootloader::writeMemory(quint32 address, const QByteArray &data)
{
    if (data.isEmpty() || data.size() > kMaxTransfer || data.size() % 4 != 0) {
        lastError = tr("Write Memory: dữ liệu phải 4..256 byte và chia hết cho 4");
        return false;
    }
    if (!sendCommand(kWriteMemory)) {
        lastError = tr("Write Memory bị từ chối - chip có thể đang bật RDP");
        return false;
    }
    if (!sendAddress(address)) {
        lastError = tr("Write Memory: địa chỉ %1 bị từ chối").arg(util::hex32(address));
        return false;
    }
    const qsizetype frameSize = data.size() + 2; // length byte, data, checksum
    QByteArray block;
    block.reserve(frameSize);
    block.append(char(data.size() - 1)).append(data);
    if (!sendWithChecksum(std::move(block)))
        return false;
    // The block may still be on the wire when the write returns.
    if (!waitAck(kWriteDataAckMs + wireMs(frameSize), "ghi dữ liệu")) {
        lastError = tr("Ghi thất bại tại %1: %2").arg(util::hex32(address), lastError);
        return false;
    }
    return true;
}

bool Stm32Bootloader::erasePages(const QList<quint32> &pages, int timeoutMs)
{
    if (pages.isEmpty())
        return true;
    QByteArray block;
    if (hasExtendedErase()) {
        if (pages.size() > kMaxExtendedPages) {
            lastError = tr("Extended Erase (0x44): tối đa %1 page mỗi lệnh").arg(kMaxExtendedPages);
            return false;
        }
        for (quint32 page : pages) {
            if (page > 0xFFFF) {
                lastError = tr("Extended Erase (0x44) chỉ hỗ trợ page 0..65535; page %1 vượt giới hạn").arg(page);
                return false;
            }
        }
        block.reserve(3 + 2 * pages.size());
        const int n = int(pages.size()) - 1;
        block.append(char(n >> 8)).append(char(n));
        for (quint32 page : pages)
            block.append(char(page >> 8)).append(char(page));
        if (!sendCommand(kExtendedErase))
            return false;
    } else {
        if (pages.size() > kMaxErasePages) {
            lastError = tr("Erase (0x43): tối đa 255 page mỗi lệnh");
            return false;
        }
        for (quint32 page : pages) {
            if (page > 255) {
                lastError = tr("Erase (0x43) chỉ hỗ trợ page 0..255; page %1 vượt giới hạn").arg(page);
                return false;
            }
        }
        block.reserve(2 + pages.size());
        block.append(char(pages.size() - 1));
        for (quint32 page : pages)
            block.append(char(page));
        if (!sendCommand(kErase))
            return false;
    }
    return sendWithChecksum(std::move(block)) && waitAck(timeoutMs, "xóa page");
}

bool Stm32Bootloader::massErase(int timeoutMs)
{
    const bool extended = hasExtendedErase();
    if (!sendCommand(extended ? kExtendedErase : kErase))
        return false;
    const QByteArray frame = extended ? QByteArray::fromHex("ffff00") : QByteArray::fromHex("ff00");
    return writeRaw(frame) && waitAck(timeoutMs, "mass erase");
}

bool Stm32Bootloader::go(quint32 address)
{
    return sendCommand(kGo) && sendAddress(address);
}

bool Stm32Bootloader::readoutUnprotect()
{
    return sendCommand(kReadoutUnprotect) && waitAck(kReadoutUnprotectMs, "readout unprotect");
}

bool Stm32Bootloader::writeUnprotect()
{
    return sendCommand(kWriteUnprotect) && waitAck(kWriteUnprotectMs, "write unprotect");
}
