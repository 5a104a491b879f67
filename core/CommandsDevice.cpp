/*
 * Each device command ignores its arguments and returns the result of notBuilt, called with the
 * command's own name, so neither the active backend nor an image is touched from here.
 */
#include "CommandEngine.h"

int CommandEngine::cmdInfo(const Args &) { return notBuilt(QStringLiteral("info")); }
int CommandEngine::cmdErase(const Args &) { return notBuilt(QStringLiteral("erase")); }
int CommandEngine::cmdWrite(const Args &) { return notBuilt(QStringLiteral("write")); }
int CommandEngine::cmdFlash(const Args &) { return notBuilt(QStringLiteral("flash")); }
int CommandEngine::cmdVerify(const Args &) { return notBuilt(QStringLiteral("verify")); }
int CommandEngine::cmdRead(const Args &) { return notBuilt(QStringLiteral("read")); }
int CommandEngine::cmdDump(const Args &) { return notBuilt(QStringLiteral("dump")); }
int CommandEngine::cmdGo(const Args &) { return notBuilt(QStringLiteral("go")); }
int CommandEngine::cmdRun(const Args &) { return notBuilt(QStringLiteral("run")); }
int CommandEngine::cmdUnprotect(const Args &) { return notBuilt(QStringLiteral("unprotect")); }
