/*
 * Turns parsed command arguments into probe and port work. The two connect handlers validate their
 * options first, then build a session, hand it to attach() and let that session connect;
 * emitConnection() is reached only when connecting succeeded. The two listing handlers create no
 * session and report through the log, cmdProbes() also through a signal. Bad arguments give 1, a
 * failed probe listing gives 2 and success gives 0.
 */
#include "CommandEngine.h"

#include "Esp32Session.h"
#include "PortEnumerator.h"
#include "SerialTransport.h"
#include "StLinkSession.h"
#include "Util.h"

namespace {

constexpr quint64 kMinSwdKHz = 5;
constexpr quint64 kMaxSwdKHz = 24000;
constexpr quint64 kMinEspBaud = 9600;
constexpr quint64 kMaxEspBaud = 4000000;

} // namespace

int CommandEngine::connectStLink(const Args &args)
{
    StLinkOptions options;
    options.programmer = args.options.value(QStringLiteral("programmer"));
    options.serial = args.options.value(QStringLiteral("sn"));

    // Without --freq the default in StLinkOptions stays. Both limits are inclusive: 5 and 24000
    // pass, while 4 or text that is not a number is refused before a session exists.
    if (args.options.contains(QStringLiteral("freq"))) {
        const QString text = args.options.value(QStringLiteral("freq"));
        const std::optional<quint64> freq = util::parseNumber(text);
        if (!freq || *freq < kMinSwdKHz || *freq > kMaxSwdKHz) {
            log(3, tr("Tần số SWD không hợp lệ: %1 (kHz)").arg(text));
            return 1;
        }
        options.freqKHz = int(*freq);
    }

    options.mode = args.options.value(QStringLiteral("mode"), QStringLiteral("normal")).toLower();
    if (options.mode != QLatin1String("normal") && options.mode != QLatin1String("ur")
        && options.mode != QLatin1String("hotplug")) {
        log(3, tr("--mode phải là normal|ur|hotplug"));
        return 1;
    }

    // Absent, empty and "none" all end as "sw", so the check below has only two values to accept.
    QString reset = args.options.value(QStringLiteral("reset"), QStringLiteral("sw")).toLower();
    if (reset.isEmpty() || reset == QLatin1String("none"))
        reset = QStringLiteral("sw");
    if (reset != QLatin1String("sw") && reset != QLatin1String("hw")) {
        log(3, tr("Với stlink, --reset phải là sw|hw"));
        return 1;
    }
    options.reset = reset;

    // The raw pointer is taken before the move, because session is null afterwards and
    // connectChip() still has to be called on the attached object.
    auto session = std::make_unique<StLinkSession>();
    StLinkSession *stlink = session.get();
    attach(std::move(session));
    if (!stlink->connectChip(options))
        return sessionError(2);
    emitConnection();
    return 0;
}

int CommandEngine::connectEsp32(const Args &args)
{
    if (args.positional.size() < 2)
        return 1;
    Esp32Options options;
    options.port = args.positional.at(1);

    // Logs its own error and writes out only for a baud within 9600..4000000, so callers just
    // return 1 and a refused value never reaches options.
    auto baudFrom = [this](const QString &text, int &out) {
        const std::optional<quint64> baud = util::parseNumber(text);
        if (!baud || *baud < kMinEspBaud || *baud > kMaxEspBaud) {
            log(3, tr("Baud không hợp lệ: %1").arg(text));
            return false;
        }
        out = int(*baud);
        return true;
    };
    if (args.positional.size() > 2 && !baudFrom(args.positional.at(2), options.baud))
        return 1;
    if (args.options.contains(QStringLiteral("flash-baud"))
        && !baudFrom(args.options.value(QStringLiteral("flash-baud")), options.flashBaud))
        return 1;
    if (args.options.contains(QStringLiteral("chip")))
        options.chip = args.options.value(QStringLiteral("chip")).toLower();

    // Without a factory this passes null, and Esp32Session then creates its own QtSerialTransport.
    auto session = std::make_unique<Esp32Session>(espTransportFactory ? espTransportFactory() : nullptr);
    Esp32Session *esp = session.get();
    attach(std::move(session));
    if (!esp->connectChip(options))
        return sessionError(2);
    emitConnection();
    return 0;
}

int CommandEngine::cmdPorts(const Args &args)
{
    PortEnumerator::Options options;
    options.includeWindowsPorts = !args.options.contains(QStringLiteral("native"));
    options.includeNativePorts = true;
    QStringList notes;
    const QList<PortEntry> ports = PortEnumerator::list(options, &notes);
    // Finding no port is a normal answer, not a failure: it is logged and still gives 0.
    if (ports.isEmpty()) {
        log(5, tr("Không tìm thấy cổng serial nào"));
        return 0;
    }
    QStringList lines;
    for (const PortEntry &port : ports)
        lines.append(PortEnumerator::describe(port));
    log(5, lines.join(QLatin1Char('\n')));
    return 0;
}

int CommandEngine::cmdProbes(const Args &args)
{
    QString error;
    const QString cliPath = StLinkRunner::findProgrammer(args.options.value(QStringLiteral("programmer")), &error);
    QList<StLinkProbeInfo> probes;
    // An empty path stops before listProbes(), so the reason logged belongs to the step that
    // failed. The signal is emitted with an empty list here too, so receivers hear about both
    // outcomes.
    if (cliPath.isEmpty() || !StLinkRunner::listProbes(cliPath, probes, &error)) {
        log(3, error);
        emit probesListed(QStringList());
        return 2;
    }

    QStringList rows;
    QStringList lines;
    for (const StLinkProbeInfo &probe : std::as_const(probes)) {
        rows.append(QStringLiteral("%1|%2|%3").arg(probe.serial, probe.firmware, probe.board));
        // Only the log line hides an empty or "--" board; the row above keeps the text as
        // reported.
        const QString board = probe.board.isEmpty() || probe.board == QLatin1String("--")
                                  ? QString()
                                  : QStringLiteral("  (%1)").arg(probe.board);
        lines.append(QStringLiteral("  SN %1  FW %2%3").arg(probe.serial, probe.firmware, board));
    }
    if (probes.isEmpty())
        log(5, tr("Không tìm thấy ST-LINK nào"));
    else
        log(5, tr("ST-LINK đang cắm:\n") + lines.join(QLatin1Char('\n')));
    emit probesListed(rows);
    return 0;
}
