// A hostile device: whatever the host sends, the answers are the fuzz bytes
// in order, and a read past their end times out at once. The bootloader
// protocol and the UART back-end on it must never crash, hang or report a
// success that breaks their contract.

#include "BorrowedTransport.h"
#include "FuzzSupport.h"
#include "SerialTransport.h"
#include "Stm32Bootloader.h"
#include "UartSession.h"

#include <cstddef>
#include <cstdint>

namespace {

// Passes ok through unchanged, so despite the name a true result means success: callers guard
// success-only checks with it and negate it for the failure path. A failure must have left a
// non-empty error.
bool failedWithReason(bool ok, const QString &error)
{
    check(ok || !error.isEmpty());
    return ok;
}

void runBootloader(FuzzTransport &port)
{
    // No session opens the port here, so the flag is set by hand.
    port.opened = true;
    Stm32Bootloader bl(&port);
    failedWithReason(bl.init(3), bl.lastError);
    if (failedWithReason(bl.get(), bl.lastError))
        check(bl.commands.size() <= 255);
    quint16 pid = 0;
    failedWithReason(bl.getId(pid), bl.lastError);
    QByteArray data;
    if (failedWithReason(bl.readMemory(0x08000000, 256, data), bl.lastError))
        check(data.size() == 256);
    failedWithReason(bl.writeMemory(0x08000000, QByteArray(256, 'x')), bl.lastError);
    failedWithReason(bl.erasePages({0, 1, 2, 300}, 10), bl.lastError);
    failedWithReason(bl.massErase(10), bl.lastError);
    failedWithReason(bl.go(0x08000000), bl.lastError);
    failedWithReason(bl.readoutUnprotect(), bl.lastError);
    failedWithReason(bl.writeUnprotect(), bl.lastError);
}

void runSession(FuzzTransport &port)
{
    // The session owns only the wrapper it gets from this factory; the port stays with the caller,
    // which uses it again afterwards.
    UartSession session([&port] { return std::unique_ptr<ISerialTransport>(new BorrowedTransport(&port)); });
    ConnectOptions options;
    options.port = QStringLiteral("fuzz");
    if (!failedWithReason(session.connectChip(options), session.lastError)) {
        check(!session.isConnected());
        return;
    }
    check(session.isConnected());
    check(!session.infoText().isEmpty());
    QByteArray out;
    // One Read Memory command returns at most 256 bytes, so 600 takes at least three, and success
    // must mean that all of them arrived.
    if (failedWithReason(session.read(0x08000000, 600, out), session.lastError))
        check(out.size() == 600);
    MemoryImage image;
    // Two segments with a gap: the first is longer than one 256-byte block, the second is not a
    // multiple of four.
    image.addData(0x08000000, QByteArray(300, 'a'));
    image.addData(0x08001000, QByteArray(3, 'b'));
    failedWithReason(session.erase(EraseAuto, &image), session.lastError);
    failedWithReason(session.write(image), session.lastError);
    failedWithReason(session.verify(image), session.lastError);
    failedWithReason(session.eraseRange(0x08000000, 0x2000), session.lastError);
    failedWithReason(session.erase(EraseMass, nullptr), session.lastError);
    failedWithReason(session.go(0x08000000), session.lastError);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzTransport port(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    // Both runs share one port, so runBootloader() starts from the state the session leaves
    // behind.
    runSession(port);
    runBootloader(port);
    return 0;
}
