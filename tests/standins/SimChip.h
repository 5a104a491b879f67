#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The stand-in's simulated target: chip identity, NOR flash (erase sets 0xFF,
// programming only clears bits), readout protection, the attached probes and
// the scenario of each operation, kept in a state folder between runs:
//   chip.json   identity, layout, probes, scenarios (see load)
//   flash.bin   the flash contents
//   runs.jsonl  one line per run: {"pid": ..., "args": [...]}
struct SimProbe {
    QString serial;
    QString firmware;
    QString board;
};

struct EraseUnit {
    quint32 address = 0;
    quint32 size = 0;
};

class SimChip
{
public:
    static constexpr quint32 kFlashBase = 0x08000000;
    static constexpr quint32 kSramBase = 0x20000000;
    static constexpr quint32 kSramSize = 0x20000;

    bool load(const QString &home, QString *error);
    bool save(QString *error) const;

    QString scenario(const QString &operation) const;

    quint16 pid = 0x413;
    QString name;
    QString cpu;
    QString sizeText;
    bool hasSizeLine = true;
    QString voltage;
    bool readProtected = false;
    QList<SimProbe> probes;
    QList<EraseUnit> units;
    QByteArray flash;

    bool contains(quint32 address, quint64 length) const;
    bool readMemory(quint32 address, quint32 length, QByteArray &out) const;
    void eraseUnit(int index);
    void massErase();
    // Programs bytes as NOR flash does; false when they leave the flash.
    bool program(quint32 address, const QByteArray &data);
    QList<int> unitsTouched(quint32 address, quint32 length) const;

private:
    QString home;
    QJsonObject state;
};
