/*
 * Exchanges state with another process through files in one temporary folder. chip.json and
 * flash.bin carry the chip in both directions, and runs.jsonl comes back with the recorded runs. A
 * started process finds the folder only through the environment variable, so install() or
 * environment() has to come before the start. The folder goes away with the object.
 */
#pragma once

// Test-side handle of the stand-in STM32_Programmer_CLI (see main.cpp beside
// this file): a fresh state folder with a simulated chip, the runs it
// recorded, and the environment that points the stand-in at the folder.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

class ProgrammerStandin
{
public:
    explicit ProgrammerStandin(int pid = 0x413)
    {
        // Only the id is stored; SimChip::load fills in name, layout and probes from its defaults
        // until a key is set here.
        chip.insert(QStringLiteral("pid"), pid);
        save();
    }

    static QString program() { return QStringLiteral(KORVANE_STANDIN_CLI); }
    static QString folder() { return QFileInfo(program()).absolutePath(); }

    QString home() const { return dir.path(); }
    QString path(const QString &name) const { return dir.filePath(name); }

    // Points stand-ins started by this process at this state folder.
    void install() const { qputenv("KORVANE_STANDIN_HOME", home().toLocal8Bit()); }

    // For a process that is given its own environment; unlike install() it leaves the variables of
    // this process alone.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVANE_STANDIN_HOME"), home());
        return env;
    }

    // chip.json is rewritten by the stand-in (readout protection); read it
    // back before changing it.
    void reload()
    {
        // If the file cannot be opened, the copy in memory stays as it was.
        QFile file(path(QStringLiteral("chip.json")));
        if (file.open(QIODevice::ReadOnly))
            chip = QJsonDocument::fromJson(file.readAll()).object();
    }

    void set(const QString &key, const QJsonValue &value)
    {
        reload();
        chip.insert(key, value);
        save();
    }

    // An empty scenario removes the entry, after which a "*" entry applies to the operation again.
    void setScenario(const QString &operation, const QString &scenario)
    {
        reload();
        QJsonObject scenarios = chip.value(QStringLiteral("scenario")).toObject();
        if (scenario.isEmpty())
            scenarios.remove(operation);
        else
            scenarios.insert(operation, scenario);
        // toObject() returned a copy, so the changed object has to be put back under its key.
        chip.insert(QStringLiteral("scenario"), scenarios);
        save();
    }

    struct Probe {
        QString serial;
        QString firmware;
        QString board;
    };
    // An empty list is stored as an empty array and means no probe attached, whereas a missing key
    // gives the default probe.
    void setProbes(const QList<Probe> &probes)
    {
        QJsonArray list;
        for (const Probe &p : probes)
            list.append(QJsonObject{{QStringLiteral("sn"), p.serial},
                                    {QStringLiteral("fw"), p.firmware},
                                    {QStringLiteral("board"), p.board}});
        set(QStringLiteral("probes"), list);
    }

    // Empty until setFlash() or a run that saves the chip has created the file.
    QByteArray flash() const
    {
        QFile file(path(QStringLiteral("flash.bin")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The image may be shorter than the flash: load() leaves the rest at 0xFF.
    bool setFlash(const QByteArray &bytes) const
    {
        QFile file(path(QStringLiteral("flash.bin")));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    // The argument list of every run, oldest first.
    QList<QStringList> runs() const { return field<QStringList>([](const QJsonObject &o) {
        QStringList args;
        for (const QJsonValue &v : o.value(QStringLiteral("args")).toArray())
            args.append(v.toString());
        return args;
    }); }

    QList<qint64> runPids() const
    {
        return field<qint64>([](const QJsonObject &o) { return qint64(o.value(QStringLiteral("pid")).toDouble()); });
    }

    void clearRuns() const { QFile::remove(path(QStringLiteral("runs.jsonl"))); }

private:
    // Calls take once per non-blank line, even for a line that does not parse, so runs() and
    // runPids() have matching positions. A missing file gives an empty list.
    template<typename T, typename F>
    QList<T> field(F take) const
    {
        QList<T> values;
        QFile file(path(QStringLiteral("runs.jsonl")));
        if (!file.open(QIODevice::ReadOnly))
            return values;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                values.append(take(QJsonDocument::fromJson(line).object()));
        }
        return values;
    }

    void save() const
    {
        QFile file(path(QStringLiteral("chip.json")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(chip).toJson());
    }

    QTemporaryDir dir;
    // Last known content of chip.json, which may be out of date until reload().
    QJsonObject chip;
};
