// The ESP ROM loader's receiving side on hostile bytes. First the SLIP
// decoder and the response parser on the input as it stands; then a device
// whose answers, whatever the host sends, are the input bytes in order (a
// read past their end times out at once), under the loader commands and the
// ESP32 back-end. Nothing may crash or hang, no frame may be empty, and no
// success may break its contract.

#include "Esp32Session.h"
#include "EspRomLoader.h"
#include "FuzzSupport.h"
#include "SerialTransport.h"
#include "Slip.h"

#include <cstddef>
#include <cstdint>

namespace {

bool failedWithReason(bool ok, const QString &error)
{
    check(ok || !error.isEmpty());
    return ok;
}

void decodeAndParse(const QByteArray &input)
{
    Slip::Decoder decoder;
    for (char c : input) {
        if (!decoder.feed(c))
            continue;
        const QByteArray frame = decoder.frame;
        check(!frame.isEmpty());
        // A frame survives its own encoding.
        Slip::Decoder again;
        int frames = 0;
        for (char e : Slip::encode(frame)) {
            if (again.feed(e)) {
                check(again.frame == frame);
                ++frames;
            }
        }
        check(frames == 1);
        quint8 op = 0;
        EspRomLoader::Response r;
        if (EspRomLoader::parseResponse(frame, op, r)) {
            check(frame.size() >= 10);
            check(r.data.size() <= frame.size() - 10);
            check(op == quint8(frame.at(1)));
        }
    }
}

void runLoader(const QByteArray &input)
{
    FuzzTransport port(input, true);
    EspRomLoader loader(&port);
    failedWithReason(loader.sync(2), loader.lastError);
    EspChip chip = EspChip::ChipUnknown;
    if (failedWithReason(loader.detectChip(chip), loader.lastError))
        check(chip != EspChip::ChipUnknown && chip == loader.chip);
    QByteArray mac;
    if (failedWithReason(loader.readMac(mac), loader.lastError))
        check(mac.size() == 6);
    quint32 id = 0;
    if (failedWithReason(loader.flashId(id), loader.lastError))
        check(id <= 0xFFFFFF);
    QByteArray digest;
    if (failedWithReason(loader.md5(0x1000, 0x100, digest), loader.lastError))
        check(digest.size() == 32);
    QByteArray data;
    if (failedWithReason(loader.readFlashSlow(0x1000, 64, data), loader.lastError))
        check(data.size() == 64);
    failedWithReason(loader.deflBegin(5000, 1200, 0x10000), loader.lastError);
    failedWithReason(loader.deflData(QByteArray(1024, '\xC0'), 0), loader.lastError);
}

void runSession(const QByteArray &input)
{
    auto transport = std::make_unique<FuzzTransport>(input, true);
    Esp32Session session(std::move(transport));
    session.pause = [](int) {}; // the resets' waits cost nothing here
    Esp32Options options;
    options.port = QStringLiteral("fuzz");
    options.flashBaud = 921600;
    if (!failedWithReason(session.connectChip(options), session.lastError)) {
        check(!session.isConnected());
        return;
    }
    check(session.isConnected());
    check(!session.infoText().isEmpty());
    QByteArray out;
    if (failedWithReason(session.read(0x1000, 100, out), session.lastError))
        check(out.size() == 100);
    MemoryImage image;
    image.addData(0x1000, QByteArray(300, 'a'));
    image.addData(0x1800, QByteArray(3, 'b'));
    failedWithReason(session.write(image), session.lastError);
    failedWithReason(session.verify(image), session.lastError);
    failedWithReason(session.eraseRange(0x1000, 0x2000), session.lastError);
    failedWithReason(session.erase(EraseMass, nullptr), session.lastError);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    decodeAndParse(input);
    runLoader(input);
    runSession(input);
    return 0;
}
