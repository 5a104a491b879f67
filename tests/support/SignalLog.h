#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class CommandEngine;

// Records every signal of a CommandEngine as one line: the signal's name and
// its arguments, TAB-separated. Strings escape backslash, TAB, CR and LF;
// booleans are 0 or 1, addresses 0x and 8 upper-case hex digits, a string
// list its count and then its items, a byte array lower-case hex. This is
// also the output format of engine_runner.
//
// With the automatic connection type the lines are recorded on the thread
// of the log's own object, as a window receives them. engine_runner asks
// for direct connections: the engine's thread then writes each line as the
// signal is emitted, in the same order, without waking another thread for
// every progress step.
class SignalLog : public QObject
{
public:
    explicit SignalLog(CommandEngine *engine, QObject *parent = nullptr,
                       Qt::ConnectionType type = Qt::AutoConnection);

    QStringList lines;
    // False: lines are only handed to onLine, not kept.
    bool keepLines = true;
    // Called with each line as it is recorded.
    std::function<void(const QString &line)> onLine;

    // The recorded lines, then forgets them.
    QStringList take();
    // "level\ttext" of the logMessage lines, without the level-4 echoes
    // unless asked for.
    QStringList messages(bool withEcho = false) const;
    // The recorded lines whose signal name is the one given.
    QStringList only(const QString &signalName) const;

    static QString escaped(const QString &text);

private:
    void record(const QString &line);
};
