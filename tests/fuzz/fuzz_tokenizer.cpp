// Any text split into statements and words: no crash, no empty statement.

#include "CommandEngine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString err;
    const QList<QStringList> statements = CommandEngine::tokenize(line, &err);
    for (const QStringList &statement : statements) {
        if (statement.isEmpty())
            __builtin_trap();
    }
    return 0;
}
