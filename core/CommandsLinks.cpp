#include "CommandEngine.h"

int CommandEngine::connectStLink(const Args &) { return notBuilt(QStringLiteral("connect stlink")); }
int CommandEngine::connectEsp32(const Args &) { return notBuilt(QStringLiteral("connect esp32")); }
int CommandEngine::cmdPorts(const Args &) { return notBuilt(QStringLiteral("ports")); }
int CommandEngine::cmdProbes(const Args &) { return notBuilt(QStringLiteral("probes")); }
