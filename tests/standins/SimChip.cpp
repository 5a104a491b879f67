/*
 * Models a microcontroller whose flash and settings outlive the process in chip.json and
 * flash.bin. load() has to come first: it overlays the JSON keys on built-in defaults, derives the
 * erase units and fills the flash image. Erasing and programming change that image in memory, and
 * save() writes it back. save() starts from the JSON as loaded and updates just the protection
 * flag, so changes to the other public identity fields are not kept.
 */
#include "SimChip.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Defaults for one device id; keys in chip.json take precedence over them.
struct Personality {
    quint16 pid;
    const char *name;
    const char *cpu;
    quint32 flashKB;
    quint32 pageSize;          // 0: sector list below
    QList<quint32> sectorsKB;  // repeated to cover the flash
};

const QList<Personality> &personalities()
{
    static const QList<Personality> list = {
        {0x413, "STM32F405xx/F407xx/F415xx/F417xx", "Cortex-M4", 1024, 0,
         {16, 16, 16, 16, 64, 128, 128, 128, 128, 128, 128, 128}},
        {0x410, "STM32F101/F102/F103 Medium-density", "Cortex-M3", 128, 1024, {}},
        {0x460, "STM32G07x/STM32G08x", "Cortex-M0+", 128, 2048, {}},
        {0x482, "STM32U575/STM32U585", "Cortex-M33", 2048, 8192, {}},
    };
    return list;
}

// The position of a unit in the returned list is the index that eraseUnit() takes. Pages of 1024
// bytes over 128 KB give units 0 to 127, with unit 1 at 0x08000400.
QList<EraseUnit> layout(quint32 flashKB, quint32 pageSize, const QList<quint32> &sectorsKB)
{
    QList<EraseUnit> units;
    const quint64 total = quint64(flashKB) * 1024;
    quint64 offset = 0;
    if (pageSize) {
        for (; offset < total; offset += pageSize)
            units.append({quint32(SimChip::kFlashBase + offset), pageSize});
        return units;
    }
    // Starts the list again until the flash is covered: sizes 16 and 64 over 128 KB give units at
    // 0, 16, 80 and 96 KB. The last one reaches 160 KB, beyond the flash, and eraseUnit() clips
    // it.
    while (!sectorsKB.isEmpty() && offset < total) {
        for (quint32 kb : sectorsKB) {
            if (offset >= total)
                break;
            units.append({quint32(SimChip::kFlashBase + offset), kb * 1024});
            offset += quint64(kb) * 1024;
        }
    }
    return units;
}

QString flashPath(const QString &home)
{
    return QDir(home).filePath(QStringLiteral("flash.bin"));
}

} // namespace

bool SimChip::load(const QString &folder, QString *error)
{
    home = folder;
    QFile file(QDir(home).filePath(QStringLiteral("chip.json")));
    // A missing chip.json is no error; the state stays empty and the defaults below apply.
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (!doc.isObject()) {
            *error = QStringLiteral("chip.json: %1").arg(parseError.errorString());
            return false;
        }
        state = doc.object();
    }

    pid = quint16(state.value(QStringLiteral("pid")).toInt(0x413));
    // An id without a table entry keeps this generic chip of 256 KB in 2048-byte pages, 128 units
    // in all.
    Personality base{pid, "STM32 (stand-in)", "Cortex-M4", 256, 2048, {}};
    for (const Personality &p : personalities()) {
        if (p.pid == pid)
            base = p;
    }
    name = state.value(QStringLiteral("name")).toString(QString::fromLatin1(base.name));
    cpu = state.value(QStringLiteral("cpu")).toString(QString::fromLatin1(base.cpu));
    const quint32 flashKB = quint32(state.value(QStringLiteral("flashKB")).toInt(int(base.flashKB)));
    quint32 pageSize = base.pageSize;
    QList<quint32> sectorsKB = base.sectorsKB;
    if (state.contains(QStringLiteral("pageSize"))) {
        pageSize = quint32(state.value(QStringLiteral("pageSize")).toInt());
        sectorsKB.clear();
    }
    // Looked at after pageSize, so the sector list wins when both keys are present. The zero page
    // size makes layout() use it.
    if (state.contains(QStringLiteral("sectorsKB"))) {
        pageSize = 0;
        sectorsKB.clear();
        for (const QJsonValue &v : state.value(QStringLiteral("sectorsKB")).toArray())
            sectorsKB.append(quint32(v.toInt()));
    }
    units = layout(flashKB, pageSize, sectorsKB);

    // 1024 KB is shown as "1 MBytes", 128 KB as "128 KBytes".
    const QString defaultSize = flashKB % 1024 == 0 ? QStringLiteral("%1 MBytes").arg(flashKB / 1024)
                                                    : QStringLiteral("%1 KBytes").arg(flashKB);
    // "sizeText": null drops the line; a string replaces the value.
    const QJsonValue size = state.value(QStringLiteral("sizeText"));
    // A missing key yields an undefined value, not null, so the line stays and shows the default.
    hasSizeLine = !size.isNull();
    sizeText = size.isString() ? size.toString() : defaultSize;
    voltage = state.value(QStringLiteral("voltage")).toString(QStringLiteral("3.27V"));
    readProtected = state.value(QStringLiteral("rdp")).toBool(false);

    // Tests for the key and not for an empty list, since an empty array stands for no probe
    // attached.
    if (state.contains(QStringLiteral("probes"))) {
        for (const QJsonValue &v : state.value(QStringLiteral("probes")).toArray()) {
            const QJsonObject o = v.toObject();
            probes.append({o.value(QStringLiteral("sn")).toString(), o.value(QStringLiteral("fw")).toString(),
                           o.value(QStringLiteral("board")).toString()});
        }
    } else {
        probes.append({QStringLiteral("066DFF485457725187092515"), QStringLiteral("V2J37M26"),
                       QStringLiteral("NUCLEO-F401RE")});
    }

    // Starts out erased, so a stored image that is too short leaves 0xFF behind it; one that is
    // too long is cut to the flash size.
    flash = QByteArray(qsizetype(flashKB) * 1024, char(0xFF));
    QFile image(flashPath(home));
    if (image.open(QIODevice::ReadOnly)) {
        const QByteArray stored = image.readAll();
        flash.replace(0, qMin(stored.size(), flash.size()), stored.left(flash.size()));
    }
    return true;
}

bool SimChip::save(QString *error) const
{
    QJsonObject out = state;
    out.insert(QStringLiteral("rdp"), readProtected);
    QFile file(QDir(home).filePath(QStringLiteral("chip.json")));
    QFile image(flashPath(home));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !image.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(QJsonDocument(out).toJson()) < 0 || image.write(flash) != flash.size()) {
        *error = QStringLiteral("cannot save the simulated chip in %1").arg(home);
        return false;
    }
    return true;
}

// The operation's own entry wins over "*", and an empty one counts as absent. Without either the
// result is empty and the run is normal.
QString SimChip::scenario(const QString &operation) const
{
    const QJsonObject scenarios = state.value(QStringLiteral("scenario")).toObject();
    const QString own = scenarios.value(operation).toString();
    return own.isEmpty() ? scenarios.value(QStringLiteral("*")).toString() : own;
}

bool SimChip::contains(quint32 address, quint64 length) const
{
    // The sum is taken in 64 bits; in 32 bits an address near 0xFFFFFFFF plus a length would wrap
    // and appear to fit.
    return address >= kFlashBase && quint64(address) + length <= quint64(kFlashBase) + quint64(flash.size());
}

bool SimChip::readMemory(quint32 address, quint32 length, QByteArray &out) const
{
    if (contains(address, length)) {
        out = flash.mid(address - kFlashBase, length);
        return true;
    }
    // RAM has no stored contents and reads as zeros. A range has to lie wholly in flash or wholly
    // in RAM; otherwise out is left untouched.
    if (address >= kSramBase && quint64(address) + length <= quint64(kSramBase) + kSramSize) {
        out = QByteArray(length, '\0');
        return true;
    }
    return false;
}

void SimChip::eraseUnit(int index)
{
    const EraseUnit &u = units.at(index);
    const qsizetype start = qsizetype(u.address - kFlashBase);
    // The last unit may extend past the flash, and replacing its full size would make the image
    // grow.
    const qsizetype size = qMin<qsizetype>(u.size, flash.size() - start);
    flash.replace(start, size, QByteArray(size, char(0xFF)));
}

void SimChip::massErase()
{
    flash.fill(char(0xFF));
}

bool SimChip::program(quint32 address, const QByteArray &data)
{
    if (!contains(address, quint64(data.size())))
        return false;
    // contains() has ruled out addresses below the base, so the subtraction cannot wrap.
    char *cells = flash.data() + (address - kFlashBase);
    // Writing 0x3C over 0xF0 leaves 0x30, while an erased 0xFF cell takes the new byte as it is.
    for (qsizetype i = 0; i < data.size(); ++i)
        cells[i] = char(cells[i] & data.at(i));
    return true;
}

// Compares half-open ranges. With 16 KB sectors, 4 bytes at 0x08003FFE end at 0x08004002 and touch
// units 0 and 1; 2 bytes there end at 0x08004000 and touch unit 0 alone.
QList<int> SimChip::unitsTouched(quint32 address, quint32 length) const
{
    QList<int> touched;
    const quint64 end = quint64(address) + length;
    for (int i = 0; i < units.size(); ++i) {
        const quint64 uStart = units.at(i).address;
        const quint64 uEnd = uStart + units.at(i).size;
        if (uStart < end && uEnd > address)
            touched.append(i);
    }
    return touched;
}
