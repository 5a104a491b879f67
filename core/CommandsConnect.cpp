/*
 * Puts a flash backend under the engine's control and turns its state into signals and exit codes.
 * attach wires the backend's log, progress and cancel hooks to the engine; later failures pass
 * through sessionError, which also reports a lost link through emitConnection. The connect,
 * disconnect and trace handlers just return what notBuilt gives for their name.
 */
#include "CommandEngine.h"

void CommandEngine::attach(std::unique_ptr<FlashBackend> backend)
{
    // The old backend is disconnected while its callbacks still work. The new one must not be
    // null, since it is dereferenced below without a check.
    if (activeBackend)
        activeBackend->disconnectChip();
    // After the swap the parameter holds the old backend, so its destruction happens when
    // activeBackend already points to the new one.
    std::swap(activeBackend, backend);
    backend.reset();
    activeBackend->cancelFlag = &cancelFlag;
    activeBackend->logCallback = [this](int level, const QString &text) { emit logMessage(level, text); };
    activeBackend->progressCallback = [this](qint64 done, qint64 total, const QString &stage) {
        emit progressChanged(done, total, stage);
    };
    // Comes after the callbacks, so anything a backend logs from setTrace is delivered.
    activeBackend->setTrace(traceEnabled);
}

FlashBackend *CommandEngine::backend()
{
    return activeBackend.get();
}

void CommandEngine::emitConnection()
{
    // No backend and a disconnected one look the same to receivers: false with empty texts and
    // zeros.
    if (activeBackend && activeBackend->isConnected())
        emit connectionChanged(true, activeBackend->kind(), activeBackend->infoText(), activeBackend->flashBase(),
                               activeBackend->flashKB());
    else
        emit connectionChanged(false, QString(), QString(), 0, 0);
}

int CommandEngine::sessionError(int code)
{
    const QString text = activeBackend ? activeBackend->lastError : QString();
    // A cancelled operation outranks the caller's code: called with 3 while the flag is set, this
    // logs at level 2 and returns 6; otherwise it logs at level 3 and returns 3.
    if (cancelFlag.load()) {
        log(2, text.isEmpty() ? tr("Đã hủy") : text);
        code = 6;
    } else {
        log(3, text);
    }
    if (activeBackend && !activeBackend->isConnected())
        emitConnection();
    return code;
}

bool CommandEngine::isStLinkName(const QString &word)
{
    const QString w = word.toLower();
    return w == QLatin1String("stlink") || w == QLatin1String("st-link") || w == QLatin1String("swd");
}

int CommandEngine::cmdConnect(const Args &) { return notBuilt(QStringLiteral("connect")); }
int CommandEngine::cmdDisconnect(const Args &) { return notBuilt(QStringLiteral("disconnect")); }
int CommandEngine::cmdTrace(const Args &) { return notBuilt(QStringLiteral("trace")); }
