/*
 * Manages the one back-end the engine owns and tells the front end about its connection.
 * Connecting by UART gathers the options, installs a new session with attach and only then talks
 * to the chip, because attach supplies the cancel flag and the callbacks the session works with.
 * Failures of back-end calls go through sessionError, which settles the code and the message. The
 * trace switch is kept in the engine and so carries over from one back-end to the next.
 */
#include "CommandEngine.h"

#include "ResetSequence.h"
#include "UartSession.h"
#include "Util.h"

namespace {

constexpr quint64 kMinUartBaud = 1200;
// Both limits are accepted values, and this one also keeps the later cast to int in range.
constexpr quint64 kMaxUartBaud = 4000000;

} // namespace

// Takes ownership and needs a non-null back-end. It does not announce the change; the caller does
// so once the outcome of connecting is known.
void CommandEngine::attach(std::unique_ptr<FlashBackend> backend)
{
    // The old back-end still has its callbacks here, so what it logs while disconnecting reaches
    // the signals.
    if (activeBackend)
        activeBackend->disconnectChip();
    // The new back-end is in place before the old one is deleted.
    std::swap(activeBackend, backend);
    backend.reset();
    // The back-end keeps a pointer into the engine. cancelFlag is declared before activeBackend,
    // so it is destroyed after it.
    activeBackend->cancelFlag = &cancelFlag;
    activeBackend->logCallback = [this](int level, const QString &text) { emit logMessage(level, text); };
    activeBackend->progressCallback = [this](qint64 done, qint64 total, const QString &stage) {
        emit progressChanged(done, total, stage);
    };
    activeBackend->setTrace(traceEnabled);
}

// Creates an unconnected UART session on first use, so device commands need no null check.
FlashBackend *CommandEngine::backend()
{
    if (!activeBackend)
        attach(newUartSession());
    return activeBackend.get();
}

std::unique_ptr<UartSession> CommandEngine::newUartSession() const
{
    if (uartTransportFactory)
        return std::make_unique<UartSession>(uartTransportFactory);
    return std::make_unique<UartSession>();
}

void CommandEngine::emitConnection()
{
    if (activeBackend && activeBackend->isConnected())
        emit connectionChanged(true, activeBackend->kind(), activeBackend->infoText(), activeBackend->flashBase(),
                               activeBackend->flashKB());
    else
        emit connectionChanged(false, QString(), QString(), 0, 0);
}

// Call this right after the failed call, as it reads that back-end's lastError. A cancel overrides
// the code: a verify that would give 4 gives 6 and is logged at level 2 instead of 3.
int CommandEngine::sessionError(int code)
{
    const QString text = activeBackend ? activeBackend->lastError : QString();
    if (cancelFlag.load()) {
        log(2, text.isEmpty() ? tr("Đã hủy") : text);
        code = 6;
    } else {
        log(3, text);
    }
    // The failure may have cost the link; the front end hears of it only in that case.
    if (activeBackend && !activeBackend->isConnected())
        emitConnection();
    return code;
}

bool CommandEngine::isStLinkName(const QString &word)
{
    const QString w = word.toLower();
    return w == QLatin1String("stlink") || w == QLatin1String("st-link") || w == QLatin1String("swd");
}

// The words for the other two forms are tested first, and anything else is a port name. A bad baud
// returns before attach, so the present connection survives it.
int CommandEngine::cmdConnect(const Args &args)
{
    if (args.positional.isEmpty())
        return 1;
    const QString &first = args.positional.first();
    if (isStLinkName(first))
        return connectStLink(args);
    if (first.compare(QLatin1String("esp32"), Qt::CaseInsensitive) == 0)
        return connectEsp32(args);

    ConnectOptions options;
    options.port = first;
    if (args.positional.size() > 1) {
        const QString &text = args.positional.at(1);
        const std::optional<quint64> baud = util::parseNumber(text);
        if (!baud || *baud < kMinUartBaud || *baud > kMaxUartBaud) {
            log(3, tr("Baud không hợp lệ: %1").arg(text));
            return 1;
        }
        options.baud = int(*baud);
    }
    // A name that is no preset is a sequence text of its own; the back-end
    // decides whether it is valid when it connects.
    const QString reset = args.options.value(QStringLiteral("reset"), QStringLiteral("none"));
    if (!ResetSequence::preset(reset, options.resetSequence, options.exitSequence))
        options.resetSequence = reset;
    // Read after the preset, so an explicit exit sequence replaces the one the preset filled in.
    if (args.options.contains(QStringLiteral("exit")))
        options.exitSequence = args.options.value(QStringLiteral("exit"));

    std::unique_ptr<UartSession> session = newUartSession();
    // Ownership moves to the engine on the next line; this pointer stays good until another
    // back-end is attached.
    UartSession *uart = session.get();
    attach(std::move(session));
    if (!uart->connectChip(options))
        return sessionError(2);
    emitConnection();
    return 0;
}

// Succeeds with nothing attached as well. The back-end is kept, so later device commands still go
// to the same one.
int CommandEngine::cmdDisconnect(const Args &)
{
    if (activeBackend)
        activeBackend->disconnectChip();
    emitConnection();
    log(1, tr("Đã đóng cổng"));
    return 0;
}

int CommandEngine::cmdTrace(const Args &args)
{
    const QString word = args.positional.value(0).toLower();
    if (word != QLatin1String("on") && word != QLatin1String("off"))
        return 1;
    traceEnabled = word == QLatin1String("on");
    if (activeBackend)
        activeBackend->setTrace(traceEnabled);
    log(1, QStringLiteral("Trace %1").arg(word));
    return 0;
}
