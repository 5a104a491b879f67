#include "SignalLog.h"

#include "CommandEngine.h"
#include "Util.h"

namespace {

QString listFields(const QStringList &items)
{
    QStringList fields{QString::number(items.size())};
    for (const QString &item : items)
        fields << SignalLog::escaped(item);
    return fields.join(QLatin1Char('\t'));
}

} // namespace

SignalLog::SignalLog(CommandEngine *engine, QObject *parent)
    : QObject(parent)
{
    connect(engine, &CommandEngine::logMessage, this, [this](int level, const QString &text) {
        record(QStringLiteral("logMessage"), {QString::number(level), escaped(text)});
    });
    connect(engine, &CommandEngine::progressChanged, this, [this](qint64 done, qint64 total, const QString &stage) {
        record(QStringLiteral("progressChanged"), {QString::number(done), QString::number(total), escaped(stage)});
    });
    connect(engine, &CommandEngine::busyChanged, this, [this](bool busy) {
        record(QStringLiteral("busyChanged"), {QString::number(int(busy))});
    });
    connect(engine, &CommandEngine::connectionChanged, this,
            [this](bool connected, const QString &kind, const QString &info, uint flashBase, uint flashKB) {
                record(QStringLiteral("connectionChanged"),
                       {QString::number(int(connected)), escaped(kind), escaped(info), util::hex32(flashBase),
                        QString::number(flashKB)});
            });
    connect(engine, &CommandEngine::imageLoaded, this,
            [this](const QString &path, const QString &summary, const QStringList &rows) {
                record(QStringLiteral("imageLoaded"), {escaped(path), escaped(summary), listFields(rows)});
            });
    connect(engine, &CommandEngine::commandFinished, this, [this](const QString &line, int result) {
        record(QStringLiteral("commandFinished"), {escaped(line), QString::number(result)});
    });
    connect(engine, &CommandEngine::probesListed, this, [this](const QStringList &rows) {
        record(QStringLiteral("probesListed"), {listFields(rows)});
    });
    connect(engine, &CommandEngine::memoryRead, this, [this](uint addr, const QByteArray &data) {
        record(QStringLiteral("memoryRead"), {util::hex32(addr), QString::fromLatin1(data.toHex())});
    });
}

QStringList SignalLog::take()
{
    QStringList out;
    out.swap(lines);
    return out;
}

QStringList SignalLog::messages(bool withEcho) const
{
    static const QString prefix = QStringLiteral("logMessage\t");
    QStringList out;
    for (const QString &line : lines) {
        if (!line.startsWith(prefix))
            continue;
        const QString message = line.mid(prefix.size());
        if (withEcho || !message.startsWith(QLatin1String("4\t")))
            out << message;
    }
    return out;
}

QStringList SignalLog::only(const QString &signalName) const
{
    const QString prefix = signalName + QLatin1Char('\t');
    QStringList out;
    for (const QString &line : lines) {
        if (line.startsWith(prefix) || line == signalName)
            out << line;
    }
    return out;
}

QString SignalLog::escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        default: out += c;
        }
    }
    return out;
}

void SignalLog::record(const QString &name, const QStringList &fields)
{
    const QString line = (QStringList{name} + fields).join(QLatin1Char('\t'));
    if (keepLines)
        lines << line;
    if (onLine)
        onLine(line);
}
