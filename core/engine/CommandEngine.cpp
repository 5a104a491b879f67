#include "CommandEngine.h"

#include "FileAccess.h"
#include "Util.h"

#include <algorithm>
#include <new>

#include <QFile>
#include <QThread>

namespace {

constexpr int kMaxScriptDepth = 8;
// Far beyond any command line; a longer line means the file is not a script,
// and it is refused before more of it is read.
constexpr qint64 kMaxScriptLineBytes = 1 << 20;
// An allocation failure counts as a file or image error: what the engine
// holds in memory is files and images (and data read back for them).
constexpr int kOutOfMemoryResult = 5;
constexpr quint64 kMaxSleepMs = 600000;
// A sleep is cut into slices of this length so that a cancel is noticed soon; the wait is rounded
// up to whole slices.
constexpr int kSleepStepMs = 50;

} // namespace

CommandEngine::CommandEngine(QObject *parent)
    : QObject(parent)
{
    registerCommands();
}

// The back-end's own destructor closes its link; it must not reach the
// signals of an engine that is being torn down.
CommandEngine::~CommandEngine()
{
    // The members are destroyed after this body, so the back-end still exists here and its
    // callbacks, which hold this engine, can be cleared in time.
    if (activeBackend) {
        activeBackend->logCallback = nullptr;
        activeBackend->progressCallback = nullptr;
    }
}

// The line load "a b.hex"; flash --go # x gives two statements, [load, a b.hex] and [flash, --go].
// An unclosed quote sets err, but the statements found so far are still returned; err is not
// cleared on success, so the caller passes in an empty string.
QList<QStringList> CommandEngine::tokenize(const QString &line, QString *err)
{
    QList<QStringList> statements;
    QStringList statement;
    QString word;
    bool inWord = false;
    bool inQuote = false;

    auto endWord = [&] {
        // The flag decides, not the length of the word, so a pair of quotes with nothing between
        // them still yields an empty word.
        if (inWord) {
            statement.append(word);
            word.clear();
            inWord = false;
        }
    };
    auto endStatement = [&] {
        endWord();
        // Doubled or trailing semicolons leave no empty statement behind.
        if (!statement.isEmpty())
            statements.append(statement);
        statement.clear();
    };

    for (const QChar c : line) {
        // Inside quotes blanks, ';' and '#' are plain text. There is no escape character, so a
        // quoted part cannot hold a double quote.
        if (inQuote) {
            if (c == QLatin1Char('"'))
                inQuote = false;
            else
                word += c;
            continue;
        }
        if (c == QLatin1Char('"')) {
            // A quote may also open in the middle of a word: --exit="a b" becomes the single word
            // --exit=a b.
            inQuote = true;
            inWord = true;
        } else if (c == QLatin1Char('#') && !inWord) {
            // Only a '#' at the start of a word begins a comment; a#b stays one word.
            break;
        } else if (c == QLatin1Char(';')) {
            endStatement();
        } else if (c.isSpace()) {
            endWord();
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inQuote && err)
        *err = tr("Thiếu dấu \" đóng");
    endStatement();
    return statements;
}

// An empty word passes, and reason is written only on refusal. A tab counts as a control
// character, so it is refused here although quoteWord would quote it.
bool CommandEngine::isSafeWord(const QString &word, QString *reason)
{
    QString why;
    if (word.contains(QLatin1Char('"')))
        why = tr("có dấu \"");
    else if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        why = tr("có ký tự điều khiển");
    else if (word.startsWith(QLatin1Char('#')) || word.startsWith(QLatin1Char('-')))
        why = tr("bắt đầu bằng %1").arg(word.at(0));
    if (why.isEmpty())
        return true;
    if (reason)
        *reason = why;
    return false;
}

// Adds quotes but escapes nothing, so the word should have passed isSafeWord first. An empty word
// comes back without quotes and so vanishes from the composed line.
QString CommandEngine::quoteWord(const QString &word)
{
    // Any white space splits a word, not just a blank.
    const bool needsQuotes = std::any_of(word.begin(), word.end(), [](QChar c) {
        return c.isSpace() || c == QLatin1Char(';');
    });
    return !word.isEmpty() && needsQuotes ? QLatin1Char('"') + word + QLatin1Char('"') : word;
}

// The typed name is lowered before the lookup, so the names in the table have to be lower case
// themselves.
int CommandEngine::runOne(const QStringList &tokens)
{
    if (tokens.isEmpty())
        return 0;
    const QString name = tokens.first().toLower();
    const Command *command = nullptr;
    for (const Command &c : commands) {
        if (c.name == name) {
            command = &c;
            break;
        }
    }
    if (!command) {
        log(3, tr("Lệnh không tồn tại: '%1'. Gõ 'help' để xem danh sách.").arg(name));
        return 1;
    }

    Args args;
    QString missing;
    if (!parseArgs(tokens.mid(1), command->valueOptions, args, &missing)) {
        log(3, tr("Thiếu giá trị cho --%1. Cú pháp: %2").arg(missing, command->synopsis));
        return 1;
    }

    const int result = command->handler(args);
    // Handlers can return 1 without logging anything, because the synopsis is shown here.
    if (result == 1)
        log(2, tr("Cú pháp: %1").arg(command->synopsis));
    return result;
}

// With "erase" as the only value option, app.hex --erase mass --go gives the positional word
// app.hex, erase = mass and go as a flag. A repeated option keeps its last value.
bool CommandEngine::parseArgs(const QStringList &words, const QStringList &valueOptions, Args &args,
                              QString *missingOption)
{
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        // A bare "--" and words with a single dash count as positional.
        if (!word.startsWith(QLatin1String("--")) || word.size() <= 2) {
            args.positional.append(word);
            continue;
        }
        const QString body = word.mid(2);
        // The first '=' splits name from value, so the value may contain more of them. This form
        // works for options outside valueOptions too, and only the name is lowered.
        const qsizetype eq = body.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            args.options.insert(body.left(eq).toLower(), body.mid(eq + 1));
            continue;
        }
        const QString option = body.toLower();
        // An option not listed here becomes a flag and leaves the next word positional, so a
        // command must list each option whose value may follow as a separate word.
        if (!valueOptions.contains(option)) {
            args.options.insert(option, QString());
            continue;
        }
        if (i + 1 >= words.size()) {
            if (missingOption)
                *missingOption = option;
            return false;
        }
        // The next word is taken whatever it looks like: --erase --go makes "--go" the value. The
        // increment keeps it from being read again.
        args.options.insert(option, words.at(++i));
    }
    return true;
}

int CommandEngine::execute(const QString &line)
{
    // Lines still queued when the front end shuts down are dropped, so the
    // worker can stop without running them (they would clear the cancel flag).
    if (shutdownFlag.load())
        return 6;

    const bool outermost = depth == 0;
    ++depth;
    int result = 0;
    // An allocation failure must not leave the worker thread: it ends this
    // line (and, inside a script, this script line) like any failed command.
    try {
        if (outermost) {
            cancelFlag.exchange(false);
            emit busyChanged(true);
        }
        result = runLine(line);
    } catch (const std::bad_alloc &) {
        result = outOfMemory();
    }
    --depth;
    if (outermost) {
        try {
            emit busyChanged(false);
            emit commandFinished(line, result);
        } catch (const std::bad_alloc &) {
            // Nothing is left to report it with; the engine goes on.
        }
    }
    return result;
}

int CommandEngine::runLine(const QString &line)
{
    QString err;
    const QList<QStringList> statements = tokenize(line, &err);
    if (!err.isEmpty()) {
        log(3, err);
        return 1;
    }
    for (const QStringList &statement : statements) {
        log(4, QLatin1String("> ") + statement.join(QLatin1Char(' ')));
        if (const int result = runOne(statement))
            return result;
    }
    return 0;
}

int CommandEngine::outOfMemory()
{
    try {
        log(3, tr("Không đủ bộ nhớ - lệnh đã dừng"));
    } catch (const std::bad_alloc &) {
    }
    return kOutOfMemoryResult;
}

// The order matters. Were the cancel flag set first, the running line could end and the next
// queued one clear that flag before seeing the shutdown. Only atomics are touched, so another
// thread may call this.
void CommandEngine::requestShutdown()
{
    shutdownFlag.exchange(true);
    cancelFlag.exchange(true);
}

// The order of the entries is the order in which help lists them.
void CommandEngine::registerCommands()
{
    auto add = [this](const char *name, const char *synopsis, const char *help, QStringList valueOptions,
                      int (CommandEngine::*handler)(const Args &)) {
        Command c;
        c.name = QString::fromUtf8(name);
        c.synopsis = QString::fromUtf8(synopsis);
        c.help = QString::fromUtf8(help);
        c.valueOptions = std::move(valueOptions);
        // The handler is bound to this engine, so a Command copied out of the registry must not be
        // called after the engine is gone.
        c.handler = [this, handler](const Args &args) { return (this->*handler)(args); };
        commands.append(c);
    };

    add("help", "help [lệnh]", "Hiển thị trợ giúp", {}, &CommandEngine::cmdHelp);
    add("ports", "ports [--native]",
        "Liệt kê cổng serial (kèm VID:PID). Trong WSL có thêm cổng COM của Windows", {},
        &CommandEngine::cmdPorts);
    // One option list serves the three forms, since the words are sorted before cmdConnect knows
    // which form was asked for.
    add("connect",
        "connect <port> [baud] [--reset none|direct|inverted|\"<seq>\"] [--exit \"<seq>\"]\n"
        "  connect stlink [--freq <kHz>] [--mode normal|ur|hotplug] [--reset sw|hw] [--sn <serial>] "
        "[--programmer <path>]\n"
        "  connect esp32 <port> [baud] [--flash-baud <baud>] [--chip auto|esp32|esp32s3|...]",
        "UART: mở cổng 8E1, reset vào bootloader, đồng bộ 0x7F, đọc Get/Get ID.\n"
        "      stlink: nhận diện chip qua SWD bằng STM32_Programmer_CLI (không cần BOOT0)\n"
        "      esp32: mở 8N1, reset vào bootloader ROM qua DTR/RTS, đồng bộ SLIP, đọc chip + MAC + flash",
        {QStringLiteral("reset"), QStringLiteral("exit"), QStringLiteral("freq"), QStringLiteral("mode"),
         QStringLiteral("sn"), QStringLiteral("programmer"), QStringLiteral("flash-baud"),
         QStringLiteral("chip")},
        &CommandEngine::cmdConnect);
    add("loadbin", "loadbin <địa_chỉ> <file.bin> [<địa_chỉ> <file.bin> ...]",
        "Nạp nhiều file .bin vào các địa chỉ (vd ESP32: 0x1000 bootloader.bin 0x8000 partitions.bin "
        "0x10000 app.bin)",
        {}, &CommandEngine::cmdLoadBin);
    add("probes", "probes [--programmer <path>]", "Liệt kê các ST-LINK đang cắm (serial, firmware)",
        {QStringLiteral("programmer")}, &CommandEngine::cmdProbes);
    add("disconnect", "disconnect", "Đóng cổng", {}, &CommandEngine::cmdDisconnect);
    add("info", "info", "Thông tin chip đang kết nối", {}, &CommandEngine::cmdInfo);
    add("load", "load <file.hex|file.bin> [địa_chỉ]", "Nạp firmware vào bộ nhớ tool (chưa ghi xuống chip)", {},
        &CommandEngine::cmdLoad);
    add("hexinfo", "hexinfo <file> [địa_chỉ]", "Phân tích file HEX/BIN: record, segment, entry point", {},
        &CommandEngine::cmdHexInfo);
    add("erase", "erase [auto|mass|<địa_chỉ> <độ_dài>]",
        "auto = chỉ xóa page mà firmware đã load chiếm; mass = xóa toàn bộ", {}, &CommandEngine::cmdErase);
    add("write", "write [file [địa_chỉ]]", "Chỉ ghi (không xóa, không verify)", {}, &CommandEngine::cmdWrite);
    add("flash", "flash [file [địa_chỉ]] [--erase auto|mass|none] [--no-verify] [--go | --run]",
        "Xóa + ghi + verify (+ chạy app)", {QStringLiteral("erase")}, &CommandEngine::cmdFlash);
    add("verify", "verify [file [địa_chỉ]]", "Đọc lại flash và so với file", {}, &CommandEngine::cmdVerify);
    add("read", "read <địa_chỉ> <độ_dài> <out.bin|out.hex>",
        "Đọc bộ nhớ ra file (vd: read 0x08000000 64K dump.bin)", {}, &CommandEngine::cmdRead);
    add("dump", "dump <địa_chỉ> <độ_dài>",
        "Đọc bộ nhớ và hiển thị dạng hex (tối đa 1 MB; CLI chỉ in khi ≤ 4 KB)", {}, &CommandEngine::cmdDump);
    add("go", "go [địa_chỉ]", "Lệnh Go: nhảy tới địa chỉ (mặc định đầu flash)", {}, &CommandEngine::cmdGo);
    add("run", "run", "Chạy chuỗi reset exit (BOOT0=0 + reset) để khởi động app", {}, &CommandEngine::cmdRun);
    add("unprotect", "unprotect read|write", "Gỡ bảo vệ. 'read' sẽ XÓA TOÀN BỘ flash", {},
        &CommandEngine::cmdUnprotect);
    add("trace", "trace on|off", "In hex mọi byte TX/RX", {}, &CommandEngine::cmdTrace);
    add("sleep", "sleep <ms>", "Chờ (dùng trong script)", {}, &CommandEngine::cmdSleep);
    add("script", "script <file.txt>", "Chạy lần lượt các lệnh trong file (dừng ở lỗi đầu tiên)", {},
        &CommandEngine::cmdScript);
}

int CommandEngine::cmdHelp(const Args &args)
{
    if (args.positional.isEmpty()) {
        QString text = tr("Các lệnh (nhiều lệnh trên một dòng: cách nhau bởi ';', path có dấu cách: \"...\"):\n");
        for (const Command &c : commands)
            text += QStringLiteral("  %1\n      %2\n").arg(c.synopsis.leftJustified(10), c.help);
        text += tr("Ctrl+C trong console để hủy thao tác đang chạy.");
        log(5, text);
        return 0;
    }
    const QString wanted = args.positional.first().toLower();
    for (const Command &c : commands) {
        if (c.name == wanted) {
            log(5, QStringLiteral("%1\n  %2").arg(c.synopsis, c.help));
            return 0;
        }
    }
    log(3, tr("Không có lệnh '%1'").arg(args.positional.first()));
    return 1;
}

int CommandEngine::cmdSleep(const Args &args)
{
    const std::optional<quint64> ms = util::parseNumber(args.positional.value(0));
    if (!ms || *ms > kMaxSleepMs)
        return 1;
    // The flag is tested before each slice: 120 ms takes three slices, 150 ms in all, and 0
    // returns at once.
    for (quint64 offset = 0; offset < *ms; offset += kSleepStepMs) {
        if (cancelFlag.load())
            return 6;
        QThread::msleep(kSleepStepMs);
    }
    return 0;
}

int CommandEngine::cmdScript(const Args &args)
{
    if (args.positional.isEmpty())
        return 1;
    if (depth > kMaxScriptDepth) {
        log(3, tr("Script lồng nhau quá sâu"));
        return 1;
    }
    const QString path = args.positional.first();
    QFile file(path);
    if (!FileAccess::openForReading(file, nullptr, QIODevice::ReadOnly | QIODevice::Text)) {
        log(3, tr("Không mở được script %1").arg(path));
        return 5;
    }

    // One buffer for every line: room for a byte more than a line may hold,
    // a CR LF line end and the terminator that readLine adds.
    QByteArray buffer(kMaxScriptLineBytes + 4, Qt::Uninitialized);
    int lineNumber = 0;
    while (!file.atEnd()) {
        qint64 size = file.readLine(buffer.data(), buffer.size());
        ++lineNumber;
        // A failed read leaves the position where it was: stop, or it would
        // be tried again for ever.
        if (size < 0) {
            log(3, tr("Không đọc được script %1: %2").arg(path, file.errorString()));
            return 5;
        }
        if (size > 0 && buffer.at(size - 1) == '\n')
            --size;
        if (size > kMaxScriptLineBytes) {
            log(3, tr("Script %1: dòng %2 dài hơn %3 byte")
                       .arg(path, QString::number(lineNumber), QString::number(kMaxScriptLineBytes)));
            return 5;
        }
        QByteArrayView raw(buffer.constData(), size);
        // Editors on Windows like to start UTF-8 files with a byte-order mark.
        if (lineNumber == 1 && raw.startsWith("\xEF\xBB\xBF"))
            raw = raw.sliced(3);
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int result = execute(line);
        if (result != 0) {
            log(3, tr("Script dừng ở dòng %1").arg(lineNumber));
            return result;
        }
    }
    return 0;
}
