#pragma once

#include <QList>
#include <QString>

#include <optional>

// What a simulated ESP32-family chip is, as its ROM loader shows it: the
// chip-detect magic word, the GET_SECURITY_INFO answer, where the eFuse MAC
// words and the SPI controller sit, and which commands its ROM has. The
// table is the simulator's own, so that it can disagree with the host's.
struct EspPersonality
{
    enum class SecurityInfo {
        Unsupported, // the ROM rejects GET_SECURITY_INFO
        NoChipId,    // 12 bytes: flags, crypt count, key purposes
        WithChipId,  // 20 bytes: the above, chip id, API version
    };

    QString key;  // command-line name: "esp32", "esp32s3", ...
    QString name; // "ESP32-S3"
    quint32 magic = 0; // what the chip-detect register 0x40001000 reads
    SecurityInfo securityInfo = SecurityInfo::WithChipId;
    quint32 chipId = 0;
    quint32 macWords = 0; // eFuse word with the MAC's low 4 bytes (0: none)
    quint32 spiBase = 0;  // SPI controller; its command register (0: none)
    quint32 spiUsr = 0, spiUsr2 = 0, spiMosiDlen = 0, spiMisoDlen = 0, spiW0 = 0;
    int beginWords = 5;    // FLASH_BEGIN / FLASH_DEFL_BEGIN payload words
    bool slowRead = false; // READ_FLASH_SLOW

    static std::optional<EspPersonality> forKey(const QString &key);
    static QList<EspPersonality> all();
};
