/*
 * Lists serial ports and ST-LINK probes for the user, while the two link-specific connect
 * functions return the result of notBuilt. Ports go to the log only; probes go both to the log as
 * readable text and to probesListed as rows.
 */
#include "CommandEngine.h"

#include "PortEnumerator.h"
#include "StLinkRunner.h"

int CommandEngine::connectStLink(const Args &) { return notBuilt(QStringLiteral("connect stlink")); }
int CommandEngine::connectEsp32(const Args &) { return notBuilt(QStringLiteral("connect esp32")); }

int CommandEngine::cmdPorts(const Args &args)
{
    PortEnumerator::Options options;
    // The "native" option drops the Windows ports; native ports are listed either way.
    options.includeWindowsPorts = !args.options.contains(QStringLiteral("native"));
    options.includeNativePorts = true;
    QStringList notes;
    const QList<PortEntry> ports = PortEnumerator::list(options, &notes);
    // Finding no port is a normal result, so it returns 0.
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
    // listProbes runs only when a path was found, so error comes from whichever step failed.
    // Receivers then get an empty list, and the command returns 2.
    if (cliPath.isEmpty() || !StLinkRunner::listProbes(cliPath, probes, &error)) {
        log(3, error);
        emit probesListed(QStringList());
        return 2;
    }

    QStringList rows;
    QStringList lines;
    for (const StLinkProbeInfo &probe : std::as_const(probes)) {
        // Rows keep the raw fields: serial A1, firmware V2 and board "--" give "A1|V2|--", while
        // the log line leaves that board out.
        rows.append(QStringLiteral("%1|%2|%3").arg(probe.serial, probe.firmware, probe.board));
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
