// Test tool: a simulated STM32 board served on a pseudo-terminal, for hosts
// that need a real serial device path (the program's own transport,
// stm32flash). Prints "pty <slave path>" first, then one "event <text>" line
// per reset, jump, line change or unplug; on SIGTERM or SIGINT it writes
// the flash image and the transcript and exits 0.
//
//   stm32_sim [--pid 0x410] [--report-pid ID] [--flash-size-value KB]
//             [--flash-in FILE] [--flash-out FILE] [--transcript FILE]
//             [--fault SPEC ...] [--readout-protected] [--write-protected]
//             [--erase-ms-per-kb MS] [--wiring direct|inverted|none]
//             [--boot bootloader|application] [--lines-socket PATH]
//             [--link PATH]

#include "SimProgram.h"
#include "SimPtyServer.h"
#include "SimStm32Board.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

using namespace SimProgram;

// Turns the command line into a simulated STM32 board and serves it on a pseudo-terminal. A
// personality is looked up by product id and may have two of its answers overridden, after which
// the board is built from it. Wiring, power-on mode, faults, erase time, protection and flash
// contents follow as calls on the board, and only then does the pty open. Bad option values return
// through fail before that point. Control ends in serve, which gets the pty, a way to save the
// flash, and the output paths.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Simulated STM32 system bootloader on a pseudo-terminal"));
    cli.addHelpOption();
    const QList<QCommandLineOption> options = {
        {QStringLiteral("pid"), QStringLiteral("Personality by product id."), QStringLiteral("id"), QStringLiteral("0x410")},
        {QStringLiteral("report-pid"), QStringLiteral("Product id answered by Get ID."), QStringLiteral("id")},
        {QStringLiteral("flash-size-value"), QStringLiteral("Value of the flash-size register (KiB)."), QStringLiteral("kb")},
        {QStringLiteral("flash-in"), QStringLiteral("Initial flash contents."), QStringLiteral("file")},
        {QStringLiteral("flash-out"), QStringLiteral("Flash image written at exit."), QStringLiteral("file")},
        {QStringLiteral("transcript"), QStringLiteral("Byte transcript written at exit."), QStringLiteral("file")},
        {QStringLiteral("fault"), QStringLiteral("Fault switch, e.g. nack,cmd=0x31,nth=2."), QStringLiteral("spec")},
        {QStringLiteral("readout-protected"), QStringLiteral("Start with readout protection on.")},
        {QStringLiteral("write-protected"), QStringLiteral("Start with write protection on.")},
        {QStringLiteral("erase-ms-per-kb"), QStringLiteral("Erase time per KiB."), QStringLiteral("ms"), QStringLiteral("0")},
        {QStringLiteral("wiring"), QStringLiteral("DTR/RTS wiring: direct, inverted or none."), QStringLiteral("kind"), QStringLiteral("direct")},
        {QStringLiteral("boot"), QStringLiteral("Power-on mode: bootloader or application."), QStringLiteral("mode"), QStringLiteral("bootloader")},
        {QStringLiteral("lines-socket"), QStringLiteral("Socket for the pty shim's line reports."), QStringLiteral("path")},
        {QStringLiteral("link"), QStringLiteral("Symbolic link to the slave device."), QStringLiteral("path")},
    };
    // An option that is not declared in this list makes process() print an error and exit, so a
    // new switch has to be added above before it can be read below.
    cli.addOptions(options);
    cli.process(app);

    quint32 pid = 0;
    if (!number(cli.value(QStringLiteral("pid")), &pid) || !Stm32Personality::forPid(quint16(pid)))
        return fail(QStringLiteral("unknown personality %1").arg(cli.value(QStringLiteral("pid"))));
    // The lookup was tested just above, so dereferencing it here is valid. The result is a local
    // value, and the overrides below change this one board's description and not the table behind
    // forPid.
    Stm32Personality personality = *Stm32Personality::forPid(quint16(pid));
    quint32 v = 0;
    // Changes only the id that Get ID answers. With --pid 0x410 --report-pid 0x413 the host is
    // told 0x413 while the flash still has the 1 KiB pages of 0x410.
    if (cli.isSet(QStringLiteral("report-pid"))) {
        // The field is 16 bits wide, so larger numbers are refused here and the cast below loses
        // nothing.
        if (!number(cli.value(QStringLiteral("report-pid")), &v) || v > 0xFFFF)
            return fail(QStringLiteral("bad --report-pid"));
        personality.pid = quint16(v);
    }
    if (cli.isSet(QStringLiteral("flash-size-value"))) {
        if (!number(cli.value(QStringLiteral("flash-size-value")), &v) || v > 0xFFFF)
            return fail(QStringLiteral("bad --flash-size-value"));
        // Only the register's content changes; flashKB, the real size of the array, stays as it
        // was. This lets a host meet a chip whose register disagrees with its flash.
        personality.flashSizeValue = quint16(v);
    }

    // The board takes the personality in its constructor, so both overrides have to be done before
    // this line.
    SimStm32Board board(personality);
    const QString wiring = cli.value(QStringLiteral("wiring"));
    if (wiring == QLatin1String("direct"))
        board.setWiring(SimStm32Board::Wiring::Direct);
    else if (wiring == QLatin1String("inverted"))
        board.setWiring(SimStm32Board::Wiring::Inverted);
    else if (wiring == QLatin1String("none"))
        board.setWiring(SimStm32Board::Wiring::None);
    else
        return fail(QStringLiteral("bad --wiring %1").arg(wiring));
    const QString boot = cli.value(QStringLiteral("boot"));
    if (boot != QLatin1String("bootloader") && boot != QLatin1String("application"))
        return fail(QStringLiteral("bad --boot %1").arg(boot));
    // The default mode is the bootloader, where esp_sim starts in the application. A test that
    // wants to see the host's reset sequence do its work has to pass --boot application.
    board.powerOn(boot == QLatin1String("bootloader") ? SimStm32Board::Mode::Bootloader
                                                       : SimStm32Board::Mode::Application);
    // A spec that does not parse stops the program with the parser's message, so a mistyped fault
    // cannot pass for a run without faults.
    for (const QString &spec : cli.values(QStringLiteral("fault"))) {
        QString error;
        const std::optional<Stm32Fault> f = Stm32Fault::parse(spec, &error);
        if (!f)
            return fail(error);
        board.addFault(*f);
    }
    // No isSet test is needed, since the option defaults to 0. It also means v is read afresh here
    // and no value left from the overrides above can slip through.
    if (!number(cli.value(QStringLiteral("erase-ms-per-kb")), &v))
        return fail(QStringLiteral("bad --erase-ms-per-kb"));
    board.setEraseTime(int(v));
    // Both switches are passed on whether given or not, so a missing option sets the protection to
    // off explicitly.
    board.setReadoutProtected(cli.isSet(QStringLiteral("readout-protected")));
    board.setWriteProtected(cli.isSet(QStringLiteral("write-protected")));
    if (cli.isSet(QStringLiteral("flash-in"))) {
        QFile in(cli.value(QStringLiteral("flash-in")));
        // An unreadable file ends the program here rather than leaving the host with a board whose
        // contents are not what the test asked for.
        if (!in.open(QIODevice::ReadOnly))
            return fail(in.errorString());
        board.loadFlash(in.readAll());
    }
    // Leaves out of the transcript whatever the setup above may have recorded.
    board.clearTranscript();

    // Declared after the board it points to, and so destroyed before it.
    SimPtyServer pty(&board);
    QString error;
    if (!pty.open(&error))
        return fail(error);
    // The listen call runs only when a path was given, because && stops at the failed isSet test.
    if (cli.isSet(QStringLiteral("lines-socket"))
        && !pty.listenForLines(cli.value(QStringLiteral("lines-socket")), &error))
        return fail(error);
    // The last member, where esp_sim puts a test that holds back line changes, is left empty here.
    // The save callback refers to board by reference, so it must not outlive main's locals.
    const Board served{&board, [&board](const QString &path, QString *err) { return board.saveFlash(path, err); },
                       {}};
    // Unset options reach serve as empty strings, as value() has no default to return for these
    // three.
    return serve(pty, served, cli.value(QStringLiteral("link")), cli.value(QStringLiteral("flash-out")),
                 cli.value(QStringLiteral("transcript")));
}
