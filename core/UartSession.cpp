/*
 * Serial-link backend whose transport comes from a factory, so a caller can supply a simulated
 * wire in place of the Qt serial port. The chip operations report failure through fail with the
 * shared not-connected text, and disconnectChip clears the connection state.
 */
#include "UartSession.h"

#include "SerialTransport.h"
#include "Stm32Bootloader.h"

// Delegates to the factory constructor, with QtSerialTransport as the default link.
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
    // Inside a destructor this virtual call resolves to UartSession's own version, even for a
    // derived object.
    disconnectChip();
}

bool UartSession::connectChip(const ConnectOptions &)
{
    return fail(notConnectedText()); // the full back-end follows
}

void UartSession::setTrace(bool on)
{
    FlashBackend::setTrace(on);
}

QString UartSession::kind() const { return QStringLiteral("UART"); }

void UartSession::disconnectChip()
{
    connected = false;
    // The bootloader goes before the transport, so it is never left alive after the link is gone.
    // Resetting empty pointers does nothing, so repeated calls are harmless.
    bootloader.reset();
    transport.reset();
}

bool UartSession::isConnected() const { return connected; }
QString UartSession::infoText() const { return tr("Chưa kết nối"); }
quint32 UartSession::flashBase() const { return info.flashBase; }
quint32 UartSession::flashKB() const { return flashSizeKB; }
// From here on, each operation sets lastError and returns false, leaving its arguments alone,
// including the output buffer of read.
bool UartSession::erase(EraseMode, const MemoryImage *) { return fail(notConnectedText()); }
bool UartSession::eraseRange(quint32, quint32) { return fail(notConnectedText()); }
bool UartSession::write(const MemoryImage &) { return fail(notConnectedText()); }
bool UartSession::verify(const MemoryImage &) { return fail(notConnectedText()); }
bool UartSession::read(quint32, quint32, QByteArray &) { return fail(notConnectedText()); }
bool UartSession::go(quint32) { return fail(notConnectedText()); }
bool UartSession::runApp() { return fail(notConnectedText()); }
bool UartSession::unprotectRead() { return fail(notConnectedText()); }
bool UartSession::unprotectWrite() { return fail(notConnectedText()); }
