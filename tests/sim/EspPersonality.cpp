/*
 * Holds the simulator's table of ESP32-family chips. chip() fills in a row with the register
 * offsets the later chips share, and table() builds the list anew on each call and then adjusts
 * the ESP32 row. forKey() and all() hand out copies, so a caller may alter one without affecting
 * others.
 */
#include "EspPersonality.h"

namespace {

EspPersonality chip(const char *key, const char *name, quint32 magic, EspPersonality::SecurityInfo info,
                    quint32 chipId, quint32 macWords, quint32 spiBase)
{
    EspPersonality p;
    p.key = QString::fromLatin1(key);
    p.name = QString::fromLatin1(name);
    p.magic = magic;
    p.securityInfo = info;
    p.chipId = chipId;
    p.macWords = macWords;
    p.spiBase = spiBase;
    // The later controllers share one layout.
    p.spiUsr = 0x18;
    p.spiUsr2 = 0x20;
    p.spiMosiDlen = 0x24;
    p.spiMisoDlen = 0x28;
    p.spiW0 = 0x58;
    return p;
}

QList<EspPersonality> table()
{
    using S = EspPersonality::SecurityInfo;
    QList<EspPersonality> list;
    EspPersonality esp32 = chip("esp32", "ESP32", 0x00F01D83, S::Unsupported, 0, 0x3FF5A004, 0x3FF42000);
    // The ESP32 replaces each of the five offsets from chip(); its data words, for example, start
    // at 0x80 instead of 0x58. It is also the one row with four begin words and the slow read; the
    // others keep the defaults.
    esp32.spiUsr = 0x1C;
    esp32.spiUsr2 = 0x24;
    esp32.spiMosiDlen = 0x28;
    esp32.spiMisoDlen = 0x2C;
    esp32.spiW0 = 0x80;
    esp32.beginWords = 4;
    esp32.slowRead = true;
    list << esp32;
    list << chip("esp32s2", "ESP32-S2", 0x000007C6, S::NoChipId, 2, 0x3F41A044, 0x3F402000);
    list << chip("esp32s3", "ESP32-S3", 0x00000009, S::WithChipId, 9, 0x60007044, 0x60002000);
    list << chip("esp32c3", "ESP32-C3", 0x1B31506F, S::WithChipId, 5, 0x60008844, 0x60002000);
    list << chip("esp32c2", "ESP32-C2", 0x6F51306F, S::WithChipId, 12, 0x60008840, 0x60002000);
    list << chip("esp32c6", "ESP32-C6", 0x2CE0806F, S::WithChipId, 13, 0x600B0844, 0x60003000);
    list << chip("esp32h2", "ESP32-H2", 0xD7B73E80, S::WithChipId, 16, 0x600B0844, 0x60003000);
    // Chips the host knows by chip id only; the simulator gives them no MAC
    // words and no SPI controller that a host could rely on.
    list << chip("esp32p4", "ESP32-P4", 0x0ADDBAD0, S::WithChipId, 18, 0, 0);
    list << chip("esp32c61", "ESP32-C61", 0x33F0206F, S::WithChipId, 20, 0, 0);
    list << chip("esp32c5", "ESP32-C5", 0x1101406F, S::WithChipId, 23, 0, 0);
    return list;
}

} // namespace

std::optional<EspPersonality> EspPersonality::forKey(const QString &key)
{
    for (const EspPersonality &p : table()) {
        // Only case is ignored: "ESP32S3" finds the S3, but its display name "ESP32-S3" does not
        // match and gives nullopt.
        if (p.key.compare(key, Qt::CaseInsensitive) == 0)
            return p;
    }
    return std::nullopt;
}

QList<EspPersonality> EspPersonality::all()
{
    return table();
}
