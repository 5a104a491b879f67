// Test tool: a simulated ESP32-family board served on a pseudo-terminal,
// for hosts that need a real serial device path (the program's own
// transport, esptool-js under Node). Prints "pty <slave path>" first, then
// one "event <text>" line per reset, boot, line change or baud change; on
// SIGTERM or SIGINT it writes the flash image and the transcript and exits 0.
//
//   esp_sim [--chip esp32] [--flash-size MIB] [--jedec ID] [--mac HEX]
//           [--flash-in FILE] [--flash-out FILE] [--transcript FILE]
//           [--fault SPEC ...] [--md5-raw]
//           [--wiring auto|usb-jtag|none] [--strap-ms MS]
//           [--boot loader|application] [--lines-socket PATH]
//           [--lines-stream PATH] [--wire] [--turnaround-us US] [--link PATH]

#include "SimEspBoard.h"
#include "SimProgram.h"
#include "SimPtyServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

using namespace SimProgram;

// Builds one simulated ESP board from the command line and serves it on a pseudo-terminal until
// the program is told to stop. Option texts are turned into calls on the board in a fixed order:
// identity and wiring, power-on, faults, flash contents, and last the transcript. The board then
// goes behind a SimPtyServer, which gets its wire model before it opens. A bad value returns
// through fail before the pty opens, so a host sees no device for a refused setup. From there
// serve runs the show with the pty, the board's callbacks and the output paths.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Simulated ESP32-family ROM loader on a pseudo-terminal"));
    cli.addHelpOption();
    // Options with a fourth text have a default, so value() returns usable text for them even when
    // the user gives nothing. The others are tested with isSet or passed on as empty strings.
    const QList<QCommandLineOption> options = {
        {QStringLiteral("chip"), QStringLiteral("Personality: esp32, esp32s3, esp32c3, ..."), QStringLiteral("key"), QStringLiteral("esp32")},
        {QStringLiteral("flash-size"), QStringLiteral("Flash size in MiB."), QStringLiteral("mib"), QStringLiteral("4")},
        {QStringLiteral("jedec"), QStringLiteral("JEDEC id the flash answers."), QStringLiteral("id")},
        {QStringLiteral("mac"), QStringLiteral("MAC address in the eFuses, 12 hex digits."), QStringLiteral("hex")},
        {QStringLiteral("flash-in"), QStringLiteral("Initial flash contents."), QStringLiteral("file")},
        {QStringLiteral("flash-out"), QStringLiteral("Flash image written at exit."), QStringLiteral("file")},
        {QStringLiteral("transcript"), QStringLiteral("Byte transcript written at exit."), QStringLiteral("file")},
        {QStringLiteral("fault"), QStringLiteral("Fault switch, e.g. error,op=0x11,nth=2."), QStringLiteral("spec")},
        {QStringLiteral("md5-raw"), QStringLiteral("Answer SPI_FLASH_MD5 with 16 raw bytes.")},
        {QStringLiteral("wiring"), QStringLiteral("DTR/RTS wiring: auto, usb-jtag or none."), QStringLiteral("kind"), QStringLiteral("auto")},
        {QStringLiteral("strap-ms"), QStringLiteral("Time from EN rising to the IO0 sample."), QStringLiteral("ms")},
        {QStringLiteral("boot"), QStringLiteral("Power-on mode: loader or application."), QStringLiteral("mode"), QStringLiteral("application")},
        {QStringLiteral("lines-socket"), QStringLiteral("Socket for the pty shim's line reports."), QStringLiteral("path")},
        {QStringLiteral("lines-stream"), QStringLiteral("Stream socket for line reports, one per line."), QStringLiteral("path")},
        {QStringLiteral("wire"), QStringLiteral("Bytes take their time at the host's baud (8N1).")},
        {QStringLiteral("turnaround-us"), QStringLiteral("With --wire: the chip's time to answer."), QStringLiteral("us"), QStringLiteral("0")},
        {QStringLiteral("link"), QStringLiteral("Symbolic link to the slave device."), QStringLiteral("path")},
    };
    cli.addOptions(options);
    // process() handles --help and unknown options itself and exits the program, so the code below
    // sees only known options.
    cli.process(app);

    const std::optional<EspPersonality> personality = EspPersonality::forKey(cli.value(QStringLiteral("chip")));
    if (!personality)
        return fail(QStringLiteral("unknown chip %1").arg(cli.value(QStringLiteral("chip"))));
    quint32 v = 0;
    // The limit of 64 also keeps the shift below inside 32 bits: 64 << 20 is 0x4000000.
    if (!number(cli.value(QStringLiteral("flash-size")), &v) || v == 0 || v > 64)
        return fail(QStringLiteral("bad --flash-size"));
    const quint32 flashSize = v << 20;
    // Finds the smallest power of two that holds the flash. For 4 MiB the loop stops at 22, and 3
    // MiB also gives 22.
    int capacity = 0;
    while ((quint32(1) << capacity) < flashSize)
        ++capacity;
    // The exponent goes into the third byte. With 4 MiB, 22 is 0x16 and the id becomes 0x1640EF,
    // which a host reading the low byte first shows as EF 40 16.
    quint32 jedec = quint32(capacity) << 16 | 0x40EF;
    // A given id replaces the derived one whole, so the flash can answer a capacity that differs
    // from flashSize.
    if (cli.isSet(QStringLiteral("jedec")) && !number(cli.value(QStringLiteral("jedec")), &jedec))
        return fail(QStringLiteral("bad --jedec"));

    SimEspBoard board(*personality, flashSize, jedec);
    if (cli.isSet(QStringLiteral("mac"))) {
        // fromHex skips characters that are not hex digits, so the size test counts decoded bytes.
        // Twelve digits with colons between the pairs pass as well.
        const QByteArray mac = QByteArray::fromHex(cli.value(QStringLiteral("mac")).toLatin1());
        if (mac.size() != 6)
            return fail(QStringLiteral("bad --mac"));
        board.setMac(mac);
    }
    const QString wiring = cli.value(QStringLiteral("wiring"));
    if (wiring == QLatin1String("auto"))
        board.setWiring(SimEspBoard::Wiring::AutoReset);
    else if (wiring == QLatin1String("usb-jtag"))
        board.setWiring(SimEspBoard::Wiring::UsbJtag);
    else if (wiring == QLatin1String("none"))
        board.setWiring(SimEspBoard::Wiring::None);
    else
        return fail(QStringLiteral("bad --wiring %1").arg(wiring));
    if (cli.isSet(QStringLiteral("strap-ms"))) {
        // v is scratch space shared by several options. It has to be refilled by number() before
        // each use, as flashSize was already taken from it above.
        if (!number(cli.value(QStringLiteral("strap-ms")), &v) || v > 10000)
            return fail(QStringLiteral("bad --strap-ms"));
        board.setStrapDelayMs(int(v));
    }
    const QString boot = cli.value(QStringLiteral("boot"));
    if (boot != QLatin1String("loader") && boot != QLatin1String("application"))
        return fail(QStringLiteral("bad --boot %1").arg(boot));
    // Wiring and strap delay are in place by now. The --flash-in file is loaded further down, so
    // power-on itself runs before those contents are there.
    board.powerOn(boot == QLatin1String("loader") ? SimEspBoard::Mode::Loader : SimEspBoard::Mode::Application);
    // The option may be repeated, and the faults are added in the order values() returns them. The
    // first spec that does not parse ends the program with the parser's own message.
    for (const QString &spec : cli.values(QStringLiteral("fault"))) {
        QString error;
        const std::optional<EspFault> f = EspFault::parse(spec, &error);
        if (!f)
            return fail(error);
        board.addFault(*f);
    }
    board.setMd5Raw(cli.isSet(QStringLiteral("md5-raw")));
    if (cli.isSet(QStringLiteral("flash-in"))) {
        QFile in(cli.value(QStringLiteral("flash-in")));
        if (!in.open(QIODevice::ReadOnly))
            return fail(in.errorString());
        board.loadFlash(in.readAll());
    }
    // Drops what the setup may have recorded, so the transcript starts with the host's session.
    // Recording then stays on only if there is a file to write it to.
    board.clearTranscript();
    board.setTranscriptEnabled(cli.isSet(QStringLiteral("transcript")));

    // The server keeps company with a pointer to the board, so the board is declared first and is
    // destroyed after it.
    SimPtyServer pty(&board);
    if (cli.isSet(QStringLiteral("wire"))) {
        SimWireModel model;
        model.enabled = true;
        // 8N1 sends one start bit, eight data bits and one stop bit. At 115200 baud that makes
        // 11520 bytes a second, about 87 microseconds each.
        model.bitsPerByte = 10;
        // Read only inside the --wire branch: without --wire a turnaround value has no effect and
        // is not checked.
        if (!number(cli.value(QStringLiteral("turnaround-us")), &v))
            return fail(QStringLiteral("bad --turnaround-us"));
        model.turnaroundUs = int(v);
        pty.setWireModel(model);
    }
    QString error;
    if (!pty.open(&error))
        return fail(error);
    // The isSet test comes first so that && skips the listen call when no path was given. The same
    // holds for the stream socket below.
    if (cli.isSet(QStringLiteral("lines-socket"))
        && !pty.listenForLines(cli.value(QStringLiteral("lines-socket")), &error))
        return fail(error);
    if (cli.isSet(QStringLiteral("lines-stream"))
        && !pty.listenForStreamLines(cli.value(QStringLiteral("lines-stream")), &error))
        return fail(error);
    // Line changes come by the hundred; the tests wait for resets and boots.
    const Board served{&board, [&board](const QString &path, QString *err) { return board.saveFlash(path, err); },
                       [](const QString &event) { return !event.startsWith(QLatin1String("lines ")); }};
    // Options that were not given arrive here as empty paths. The board and the pty are locals of
    // main, so they stay alive for as long as serve runs.
    return serve(pty, served, cli.value(QStringLiteral("link")), cli.value(QStringLiteral("flash-out")),
                 cli.value(QStringLiteral("transcript")));
}
