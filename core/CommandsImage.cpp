/*
 * Image loading answers with fixed results: loadImage returns false, and the command handlers
 * return what notBuilt gives.
 */
#include "CommandEngine.h"

bool CommandEngine::loadImage(const QString &, const QString &, MemoryImage &, QString *)
{
    // The image and the error text keep whatever the caller had in them.
    return false;
}

int CommandEngine::imageFromArgs(const Args &, MemoryImage &)
{
    return notBuilt(QStringLiteral("load"));
}

int CommandEngine::cmdLoad(const Args &) { return notBuilt(QStringLiteral("load")); }
int CommandEngine::cmdLoadBin(const Args &) { return notBuilt(QStringLiteral("loadbin")); }
int CommandEngine::cmdHexInfo(const Args &) { return notBuilt(QStringLiteral("hexinfo")); }
