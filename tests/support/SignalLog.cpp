/*
 * Turns engine signals into lines of text: a lambda connected in the constructor builds a Line
 * field by field and passes its text to record(), which can store it, hand it to onLine, or both.
 * The other methods filter or empty the stored lines. No lock guards this state, so with a direct
 * connection from another thread, set keepLines and onLine before signals start and leave the
 * lines alone while they arrive.
 */
#include "SignalLog.h"

#include "CommandEngine.h"
#include "Util.h"

namespace {

// Escaping the backslash too keeps the result reversible: a real TAB becomes \t, while a backslash
// followed by a t becomes \\t.
void appendEscaped(QString &out, const QString &text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        default: out += c;
        }
    }
}

// One line built in a single buffer: a signal's name, then a TAB before
// each field.
class Line
{
public:
    explicit Line(QLatin1String name)
    {
        // Room for the usual numbers and short texts: one allocation a line.
        text.reserve(name.size() + 64);
        text += name;
    }

    Line &number(qint64 value)
    {
        text += QLatin1Char('\t');
        text += QString::number(value);
        return *this;
    }
    // Adds the value unescaped, so it must hold no TAB or line break; the callers here pass hex
    // text.
    Line &plain(const QString &value)
    {
        text += QLatin1Char('\t');
        text += value;
        return *this;
    }
    Line &escaped(const QString &value)
    {
        text += QLatin1Char('\t');
        appendEscaped(text, value);
        return *this;
    }
    Line &list(const QStringList &items)
    {
        // The count comes first so a reader knows how many fields follow: items a and b give 2, a,
        // b, and an empty list gives just 0.
        number(items.size());
        for (const QString &item : items)
            escaped(item);
        return *this;
    }

    QString text;
};

} // namespace

SignalLog::SignalLog(CommandEngine *engine, QObject *parent, Qt::ConnectionType type)
    : QObject(parent)
{
    // With this as the context object, the connection ends when the log is destroyed, and an
    // automatic connection runs the lambda on the log's thread.
    connect(engine, &CommandEngine::logMessage, this, [this](int level, const QString &text) {
        record(Line(QLatin1String("logMessage")).number(level).escaped(text).text);
    }, type);
    connect(engine, &CommandEngine::progressChanged, this, [this](qint64 done, qint64 total, const QString &stage) {
        record(Line(QLatin1String("progressChanged")).number(done).number(total).escaped(stage).text);
    }, type);
    connect(engine, &CommandEngine::busyChanged, this, [this](bool busy) {
        record(Line(QLatin1String("busyChanged")).number(busy ? 1 : 0).text);
    }, type);
    connect(engine, &CommandEngine::connectionChanged, this,
            [this](bool connected, const QString &kind, const QString &info, uint flashBase, uint flashKB) {
                record(Line(QLatin1String("connectionChanged"))
                           .number(connected ? 1 : 0)
                           .escaped(kind)
                           .escaped(info)
                           .plain(util::hex32(flashBase))
                           .number(flashKB)
                           .text);
            }, type);
    connect(engine, &CommandEngine::imageLoaded, this,
            [this](const QString &path, const QString &summary, const QStringList &rows) {
                record(Line(QLatin1String("imageLoaded")).escaped(path).escaped(summary).list(rows).text);
            }, type);
    connect(engine, &CommandEngine::commandFinished, this, [this](const QString &line, int result) {
        record(Line(QLatin1String("commandFinished")).escaped(line).number(result).text);
    }, type);
    connect(engine, &CommandEngine::probesListed, this, [this](const QStringList &rows) {
        record(Line(QLatin1String("probesListed")).list(rows).text);
    }, type);
    connect(engine, &CommandEngine::memoryRead, this, [this](uint addr, const QByteArray &data) {
        record(Line(QLatin1String("memoryRead"))
                   .plain(util::hex32(addr))
                   .plain(QString::fromLatin1(data.toHex()))
                   .text);
    }, type);
}

QStringList SignalLog::take()
{
    QStringList out;
    // Swapping with an empty list hands the lines over without copying them and leaves the log
    // empty.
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
        // The message starts with its level, and the TAB in the test makes it match level 4 but
        // not 40.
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
        // The TAB in the prefix keeps a name from matching a longer one that starts with it; the
        // equality covers a line without fields.
        if (line.startsWith(prefix) || line == signalName)
            out << line;
    }
    return out;
}

// Applies the same escapes as the recorded fields, so a caller can build the text it expects in a
// line.
QString SignalLog::escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

void SignalLog::record(const QString &line)
{
    if (keepLines)
        lines << line;
    // Runs after the line is stored, so a callback that looks at lines finds it at the end. An
    // empty onLine is skipped because calling it would throw.
    if (onLine)
        onLine(line);
}
