// The command language core: tokenizer, option parser, statement runner,
// execute's signals, and the "help", "sleep" and "script" commands.

#include "CommandEngine.h"
#include "FakeBackend.h"
#include "FileFaults.h"
#include "SignalLog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Expected log entries are written as the level number, a tab and the text. This hint follows
// whenever a script command ends with result 1, so several tests append it.
const QString kUsageScript = QStringLiteral("2\tCú pháp: script <file.txt>");

// "name=value" per option, a flag (null value) as its bare name.
QStringList optionList(const QMap<QString, QString> &options)
{
    QStringList out;
    // QMap iterates in key order, so expected lists are sorted by name, not by typing order:
    // "--no-verify fw.hex --GO" gives go, no-verify. Testing isNull() and not isEmpty() keeps
    // "--exit=", shown as "exit=", apart from a bare flag.
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        out << (it.value().isNull() ? it.key() : it.key() + QLatin1Char('=') + it.value());
    return out;
}

// An engine on its own worker thread, hosted the way the main window does.
struct ThreadedEngine {
    QThread worker;
    // Created without a parent, because moveToThread() refuses an object that has one.
    CommandEngine *engine = new CommandEngine;

    ThreadedEngine()
    {
        // From here on queued calls to the engine run on the worker, which leaves the test thread
        // free to set flags while a line is running.
        engine->moveToThread(&worker);
        // The engine belongs to the worker thread, so it is deleted there: QThread still handles
        // deferred deletes after finished, before wait() returns.
        QObject::connect(&worker, &QThread::finished, engine, &QObject::deleteLater);
        worker.start();
    }
    ~ThreadedEngine()
    {
        // quit() takes effect when the current line returns, and wait() blocks until then. A test
        // that starts a long sleep therefore has to cancel it or shut the engine down before the
        // host goes out of scope.
        worker.quit();
        worker.wait();
    }
    void post(const QString &line)
    {
        // A local copy lets the lambda capture the pointer and the line by value; naming the
        // member inside it would capture this instead.
        CommandEngine *e = engine;
        // Queued, so post() returns at once and the lines run one after another in the order they
        // were posted.
        QMetaObject::invokeMethod(engine, [e, line] { e->execute(line); }, Qt::QueuedConnection);
    }
    // Returns once every line posted so far has run.
    void drain()
    {
        // The empty call lines up behind the posted lines and blocks until its turn has passed. It
        // would deadlock if called from the worker thread itself.
        QMetaObject::invokeMethod(engine, [] {}, Qt::BlockingQueuedConnection);
        // Handles the events the worker queued to the test thread in the meantime.
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestCommandEngine : public QObject
{
    Q_OBJECT

private slots:
    void tokenize_data();
    void tokenize();
    void tokenizeWithoutErrorText();
    void parseArgs_data();
    void parseArgs();
    void runnerMessages_data();
    void runnerMessages();
    void statementsStopAtFirstFailure();
    void unclosedQuoteRunsNothing();
    void signalsOfOneLine_data();
    void signalsOfOneLine();
    void lineStartClearsCancelFlag();
    void helpListing();
    void helpForOneCommand_data();
    void helpForOneCommand();
    void sleepRoundsUpToSteps_data();
    void sleepRoundsUpToSteps();
    void sleepLimit();
    void sleepCancelled();
    void script_data();
    void script();
    void scriptCallingItselfStopsAtEightLevels();
    void scriptCancelledInside();
    void scriptOfASpecialFile_data();
    void scriptOfASpecialFile();
    void shutdownDropsQueuedLines();
    void scriptLineLimit_data();
    void scriptLineLimit();
    void outOfMemoryEndsTheCommand_data();
    void outOfMemoryEndsTheCommand();

private:
    // Lives as long as the test object and is removed with it. The rows of script() write the same
    // file name in it one after another.
    QTemporaryDir dir;
    QString writeFile(const QString &name, const QByteArray &content);
};

// Opening with WriteOnly truncates, so a shorter script leaves no tail of an earlier one. The
// QFile is closed, and so flushed, when the function returns, before the caller lets the engine
// open the path.
QString TestCommandEngine::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // qFatal ends the whole run; QVERIFY would merely return from this helper and let the test go
    // on.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The rows pin a small grammar: blanks separate words, semicolons separate statements, quotes
// switch that off, and "#" opens a comment where a new word could start. Tokens are kept as typed,
// since lower-casing the command name is left to later steps.
void TestCommandEngine::tokenize_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QList<QStringList>>("statements");
    QTest::addColumn<QString>("error");

    const QString noError;
    const QString unclosed = QStringLiteral("Thiếu dấu \" đóng");
    using S = QList<QStringList>;

    QTest::newRow("empty") << "" << S{} << noError;
    QTest::newRow("blanks") << " \t  " << S{} << noError;
    QTest::newRow("words") << "  load   a.hex\t0x800 " << S{{"load", "a.hex", "0x800"}} << noError;
    QTest::newRow("quoted path") << "load \"C:/My Files/app.hex\"" << S{{"load", "C:/My Files/app.hex"}}
                                 << noError;
    // A quote may open and close in the middle of a word; it protects the blank and is itself
    // dropped.
    QTest::newRow("quote inside word") << "load C:/My\" \"Files/app.hex" << S{{"load", "C:/My Files/app.hex"}}
                                       << noError;
    QTest::newRow("quote joins word") << "a\"b c\"d" << S{{"ab cd"}} << noError;
    // A quoted nothing is still a word, so the tokenizer has to remember that a word was begun,
    // not just look at whether text was collected.
    QTest::newRow("empty word") << "a \"\" b" << S{{"a", "", "b"}} << noError;
    QTest::newRow("only empty word") << "\"\"" << S{{""}} << noError;
    QTest::newRow("quoted separators") << "a \"x;y # z\"" << S{{"a", "x;y # z"}} << noError;
    QTest::newRow("comment after word") << "info # note" << S{{"info"}} << noError;
    QTest::newRow("hash inside word") << "info#note" << S{{"info#note"}} << noError;
    QTest::newRow("quoted hash") << "\"#x\"" << S{{"#x"}} << noError;
    // Closing a quote does not end the word, so the "#" still stands inside it and is plain text.
    QTest::newRow("hash after closing quote") << "\"x\"#y" << S{{"x#y"}} << noError;
    QTest::newRow("only comment") << "# erase mass" << S{} << noError;
    // A comment runs to the end of the line, so the semicolon in it starts no new statement.
    QTest::newRow("comment swallows semicolon") << "a # b; c" << S{{"a"}} << noError;
    QTest::newRow("comment after semicolon") << "a;#b" << S{{"a"}} << noError;
    // Statements without words are dropped, so "; ;;" adds nothing between help and info.
    QTest::newRow("statements") << "help; ;; info" << S{{"help"}, {"info"}} << noError;
    QTest::newRow("semicolon alone") << ";" << S{} << noError;
    QTest::newRow("semicolon without blanks") << "a b;c" << S{{"a", "b"}, {"c"}} << noError;
    QTest::newRow("empty word before semicolon") << "a \"\";b" << S{{"a", ""}, {"b"}} << noError;
    // Line breaks count as blanks here, not as statement ends: all five letters land in one
    // statement.
    QTest::newRow("control spaces") << "a\vb\fc\rd\ne" << S{{"a", "b", "c", "d", "e"}} << noError;
    // No-break space, em space and next-line separate words as well. The row below shows that
    // zero-width space and control character 0x1C do not.
    QTest::newRow("unicode spaces") << QStringLiteral("a\u00A0b\u2003c\u0085d") << S{{"a", "b", "c", "d"}}
                                    << noError;
    QTest::newRow("not spaces") << QStringLiteral("a\u200Bb\x1c") << S{{QStringLiteral("a\u200Bb\x1c")}}
                                << noError;
    // The error comes on top of the words, not in place of them: the text after the open quote is
    // returned as a last word.
    QTest::newRow("unclosed keeps words") << "info \"unterminated" << S{{"info", "unterminated"}} << unclosed;
    QTest::newRow("unclosed after statement") << "a; b \"c d" << S{{"a"}, {"b", "c d"}} << unclosed;
    // A lone quote at the end has already begun a word, hence the empty one.
    QTest::newRow("unclosed empty") << "a \"" << S{{"a", ""}} << unclosed;
}

void TestCommandEngine::tokenize()
{
    QFETCH(QString, line);
    QFETCH(QList<QStringList>, statements);
    QFETCH(QString, error);

    QString err;
    QCOMPARE(CommandEngine::tokenize(line, &err), statements);
    QCOMPARE(err, error);
}

void TestCommandEngine::tokenizeWithoutErrorText()
{
    const QList<QStringList> expected{{"a", "b c"}};
    // Callers that don't need the message may pass a null pointer; the words are the same.
    QCOMPARE(CommandEngine::tokenize(QStringLiteral("a \"b c"), nullptr), expected);
}

// Each row gives the words, the option names that take a value, and the expected split. Options
// are written as optionList() prints them, and a non-empty "missing" means that parsing has to
// fail.
void TestCommandEngine::parseArgs_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("valueOptions");
    QTest::addColumn<QStringList>("positional");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("missing");

    const QStringList none;
    // Names listed here may take the next word as their value; any other option without "="
    // becomes a flag.
    const QStringList connect{"reset", "exit"};
    QTest::newRow("positional only") << QStringList{"COM3", "115200"} << connect << QStringList{"COM3", "115200"}
                                     << none << QString();
    // It takes two dashes and a name to make an option, so these three stay positional and "--"
    // does not end option parsing.
    QTest::newRow("dashes are positional") << QStringList{"--", "-x", "-"} << connect
                                           << QStringList{"--", "-x", "-"} << none << QString();
    // The option name is lower-cased but its value is not: "--ERASE=Mass" becomes erase=Mass.
    QTest::newRow("equals keeps value case") << QStringList{"app.hex", "--ERASE=Mass"} << QStringList{"erase"}
                                             << QStringList{"app.hex"} << QStringList{"erase=Mass"} << QString();
    // Split at the first "=", so the value "dtr=1,w10" keeps its own.
    QTest::newRow("equals in value") << QStringList{"--reset=dtr=1,w10"} << connect << none
                                     << QStringList{"reset=dtr=1,w10"} << QString();
    // Text after "=" may be empty; that counts as a value given, not as a missing one.
    QTest::newRow("empty value after equals") << QStringList{"--exit="} << connect << none
                                              << QStringList{"exit="} << QString();
    // "inverted" is consumed as the value, and 9600 is positional again.
    QTest::newRow("value option takes next word") << QStringList{"COM3", "--Reset", "inverted", "9600"} << connect
                                                  << QStringList{"COM3", "9600"} << QStringList{"reset=inverted"}
                                                  << QString();
    // The next word is taken without looking at it, so "--exit" becomes the value of reset and no
    // option of its own.
    QTest::newRow("value may look like option") << QStringList{"COM3", "--reset", "--exit", "x"} << connect
                                                << QStringList{"COM3", "x"} << QStringList{"reset=--exit"}
                                                << QString();
    QTest::newRow("flags") << QStringList{"--no-verify", "fw.hex", "--GO"} << QStringList{"erase"}
                           << QStringList{"fw.hex"} << QStringList{"go", "no-verify"} << QString();
    QTest::newRow("repeated flag") << QStringList{"--no-verify", "--no-verify"} << none << none
                                   << QStringList{"no-verify"} << QString();
    QTest::newRow("last repeat wins") << QStringList{"--erase", "mass", "--erase", "none"} << QStringList{"erase"}
                                      << none << QStringList{"erase=none"} << QString();
    // The parser rejects no unknown name. As speed is not in the value list it is stored as a
    // flag, and "fast" stays positional.
    QTest::newRow("unknown option kept") << QStringList{"--speed", "fast"} << connect << QStringList{"fast"}
                                         << QStringList{"speed"} << QString();
    // Nothing follows the option, so parsing fails and reports its name in lower case without
    // dashes.
    QTest::newRow("missing value") << QStringList{"COM3", "--RESET"} << connect << QStringList{"COM3"} << none
                                   << QStringLiteral("reset");
}

void TestCommandEngine::parseArgs()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, valueOptions);
    QFETCH(QStringList, positional);
    QFETCH(QStringList, options);
    QFETCH(QString, missing);

    CommandEngine::Args args;
    QString missingOption;
    const bool ok = CommandEngine::parseArgs(words, valueOptions, args, &missingOption);
    QCOMPARE(ok, missing.isEmpty());
    QCOMPARE(missingOption, missing);
    // On failure the contents of args are not part of the contract, so they are compared only when
    // parsing succeeds.
    if (ok) {
        QCOMPARE(args.positional, positional);
        QCOMPARE(optionList(args.options), options);
    }
}

// The results seen here are 0 for success, 1 for an unknown command or wrong usage, and 5 for a
// file that can't be opened. With 1, a known command also logs its synopsis, at level 2 or inside
// the error text.
void TestCommandEngine::runnerMessages_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("unknown command") << "FrobNicate x" << 1
                                     << QStringList{"3\tLệnh không tồn tại: 'frobnicate'. Gõ 'help' để xem danh sách."};
    // Two quotes make a statement whose command name is empty. That is an unknown command, whereas
    // a blank line has no statement and succeeds.
    QTest::newRow("empty command name") << "\"\"" << 1
                                        << QStringList{"3\tLệnh không tồn tại: ''. Gõ 'help' để xem danh sách."};
    QTest::newRow("hash glued to name") << "info#note" << 1
                                        << QStringList{"3\tLệnh không tồn tại: 'info#note'. Gõ 'help' để xem danh sách."};
    // The synopsis is part of the level 3 message, so no separate level 2 hint follows. The
    // doubled backslash matches the log, which writes a line break as backslash and n.
    QTest::newRow("missing value") << "connect COM3 --reset" << 1
                                   << QStringList{"3\tThiếu giá trị cho --reset. Cú pháp: connect <port> [baud] "
                                                  "[--reset none|direct|inverted|\"<seq>\"] [--exit \"<seq>\"]\\n"
                                                  "  connect stlink [--freq <kHz>] [--mode normal|ur|hotplug] "
                                                  "[--reset sw|hw] [--sn <serial>] [--programmer <path>]\\n"
                                                  "  connect esp32 <port> [baud] [--flash-baud <baud>] "
                                                  "[--chip auto|esp32|esp32s3|...]"};
    QTest::newRow("usage hint after own error") << "help nothing" << 1
                                                << QStringList{"3\tKhông có lệnh 'nothing'",
                                                               "2\tCú pháp: help [lệnh]"};
    QTest::newRow("usage hint alone") << "sleep soon" << 1 << QStringList{"2\tCú pháp: sleep <ms>"};
    // Result 5 brings no usage hint. The "%2" in the path must come out unchanged; a further
    // QString::arg() on the finished text would replace it.
    QTest::newRow("no hint for other results") << "script /nonexistent/a%2b.txt" << 5
                                               << QStringList{"3\tKhông mở được script /nonexistent/a%2b.txt"};
    QTest::newRow("no hint for success") << "sleep 0" << 0 << QStringList{};
}

void TestCommandEngine::runnerMessages()
{
    QFETCH(QString, line);
    QFETCH(int, result);
    QFETCH(QStringList, messages);

    CommandEngine engine;
    // Attached before execute(), because signals emitted earlier would be missed.
    SignalLog log(&engine);
    QCOMPARE(engine.execute(line), result);
    // messages() leaves out the level 4 echo of each statement; messages(true) includes it.
    QCOMPARE(log.messages(), messages);
}

void TestCommandEngine::statementsStopAtFirstFailure()
{
    CommandEngine engine;
    SignalLog log(&engine);
    // The echo is rebuilt from the tokens, so double blanks and quotes vanish. "sleep x" fails
    // with 1, which ends the line before the last help is echoed.
    QCOMPARE(engine.execute(QStringLiteral("help  \"sleep\" ; sleep x; help")), 1);
    const QStringList echoes = log.messages(true).filter(QRegularExpression(QStringLiteral("^4\t")));
    QCOMPARE(echoes, (QStringList{"4\t> help sleep", "4\t> sleep x"}));
}

// The whole line is tokenized before its first statement runs. An open quote near the end
// therefore stops the complete help in front of it too, and not even an echo is logged.
void TestCommandEngine::unclosedQuoteRunsNothing()
{
    CommandEngine engine;
    SignalLog log(&engine);
    QCOMPARE(engine.execute(QStringLiteral("help; info \"unterminated")), 1);
    QCOMPARE(log.messages(true), QStringList{"3\tThiếu dấu \" đóng"});
}

// Expected entries are the signal name and its arguments joined by tabs, in order of emission.
// busyChanged 0 comes before commandFinished, so a receiver of the latter finds the engine already
// reported idle.
void TestCommandEngine::signalsOfOneLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");

    // A line without statements still sends the full set of signals and finishes with 0, so a
    // front end waiting for commandFinished is not left hanging.
    QTest::newRow("empty statement list")
        << ";" << QStringList{"busyChanged\t1", "busyChanged\t0", "commandFinished\t;\t0"};
    QTest::newRow("comment only")
        << "  # nothing  " << QStringList{"busyChanged\t1", "busyChanged\t0", "commandFinished\t  # nothing  \t0"};
    // commandFinished returns the line exactly as typed, while both echoes show the normalized
    // "sleep 0".
    QTest::newRow("two statements, line kept as typed")
        << "sleep 0 ;  sleep  \"0\""
        << QStringList{"busyChanged\t1", "logMessage\t4\t> sleep 0", "logMessage\t4\t> sleep 0", "busyChanged\t0",
                       "commandFinished\tsleep 0 ;  sleep  \"0\"\t0"};
    QTest::newRow("failure") << "sleep -1"
                             << QStringList{"busyChanged\t1", "logMessage\t4\t> sleep -1",
                                            "logMessage\t2\tCú pháp: sleep <ms>", "busyChanged\t0",
                                            "commandFinished\tsleep -1\t1"};
}

void TestCommandEngine::signalsOfOneLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, expected);

    CommandEngine engine;
    SignalLog log(&engine);
    engine.execute(line);
    QCOMPARE(log.lines, expected);
}

void TestCommandEngine::lineStartClearsCancelFlag()
{
    CommandEngine engine;
    // Stands for a cancel that arrived after the previous line had ended. If the flag were not
    // cleared at the start of a line, this sleep would end with 6 and not 0.
    engine.cancelFlag = true;
    QCOMPARE(engine.execute(QStringLiteral("sleep 50")), 0);
    QVERIFY(!engine.cancelFlag.load());
}

void TestCommandEngine::helpListing()
{
    // Synopses shorter than ten characters are padded with blanks: "info" gets six and "run"
    // seven, while "sleep <ms>" is exactly ten. The trailing blanks are part of the expected text,
    // so an editor that strips them from these strings breaks the test.
    const QString expected = QStringLiteral(
        "Các lệnh (nhiều lệnh trên một dòng: cách nhau bởi ';', path có dấu cách: \"...\"):\n"
        "  help [lệnh]\n"
        "      Hiển thị trợ giúp\n"
        "  ports [--native]\n"
        "      Liệt kê cổng serial (kèm VID:PID). Trong WSL có thêm cổng COM của Windows\n"
        "  connect <port> [baud] [--reset none|direct|inverted|\"<seq>\"] [--exit \"<seq>\"]\n"
        "  connect stlink [--freq <kHz>] [--mode normal|ur|hotplug] [--reset sw|hw] [--sn <serial>] "
        "[--programmer <path>]\n"
        "  connect esp32 <port> [baud] [--flash-baud <baud>] [--chip auto|esp32|esp32s3|...]\n"
        "      UART: mở cổng 8E1, reset vào bootloader, đồng bộ 0x7F, đọc Get/Get ID.\n"
        "      stlink: nhận diện chip qua SWD bằng STM32_Programmer_CLI (không cần BOOT0)\n"
        "      esp32: mở 8N1, reset vào bootloader ROM qua DTR/RTS, đồng bộ SLIP, đọc chip + MAC + flash\n"
        "  loadbin <địa_chỉ> <file.bin> [<địa_chỉ> <file.bin> ...]\n"
        "      Nạp nhiều file .bin vào các địa chỉ (vd ESP32: 0x1000 bootloader.bin 0x8000 partitions.bin "
        "0x10000 app.bin)\n"
        "  probes [--programmer <path>]\n"
        "      Liệt kê các ST-LINK đang cắm (serial, firmware)\n"
        "  disconnect\n"
        "      Đóng cổng\n"
        "  info      \n"
        "      Thông tin chip đang kết nối\n"
        "  load <file.hex|file.bin> [địa_chỉ]\n"
        "      Nạp firmware vào bộ nhớ tool (chưa ghi xuống chip)\n"
        "  hexinfo <file> [địa_chỉ]\n"
        "      Phân tích file HEX/BIN: record, segment, entry point\n"
        "  erase [auto|mass|<địa_chỉ> <độ_dài>]\n"
        "      auto = chỉ xóa page mà firmware đã load chiếm; mass = xóa toàn bộ\n"
        "  write [file [địa_chỉ]]\n"
        "      Chỉ ghi (không xóa, không verify)\n"
        "  flash [file [địa_chỉ]] [--erase auto|mass|none] [--no-verify] [--go | --run]\n"
        "      Xóa + ghi + verify (+ chạy app)\n"
        "  verify [file [địa_chỉ]]\n"
        "      Đọc lại flash và so với file\n"
        "  read <địa_chỉ> <độ_dài> <out.bin|out.hex>\n"
        "      Đọc bộ nhớ ra file (vd: read 0x08000000 64K dump.bin)\n"
        "  dump <địa_chỉ> <độ_dài>\n"
        "      Đọc bộ nhớ và hiển thị dạng hex (tối đa 1 MB; CLI chỉ in khi ≤ 4 KB)\n"
        "  go [địa_chỉ]\n"
        "      Lệnh Go: nhảy tới địa chỉ (mặc định đầu flash)\n"
        "  run       \n"
        "      Chạy chuỗi reset exit (BOOT0=0 + reset) để khởi động app\n"
        "  unprotect read|write\n"
        "      Gỡ bảo vệ. 'read' sẽ XÓA TOÀN BỘ flash\n"
        "  trace on|off\n"
        "      In hex mọi byte TX/RX\n"
        "  sleep <ms>\n"
        "      Chờ (dùng trong script)\n"
        "  script <file.txt>\n"
        "      Chạy lần lượt các lệnh trong file (dừng ở lỗi đầu tiên)\n"
        "Ctrl+C trong console để hủy thao tác đang chạy.");

    CommandEngine engine;
    // A plain spy keeps the raw text with its real line breaks, which SignalLog would show
    // escaped.
    QSignalSpy spy(&engine, &CommandEngine::logMessage);
    QCOMPARE(engine.execute(QStringLiteral("help")), 0);
    // Entry 0 is the echo of "help", entry 1 the complete listing as a single level 5 message.
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(1).at(0).toInt(), 5);
    QCOMPARE(spy.at(1).at(1).toString(), expected);
    // One entry per command, not per synopsis line: the three forms of connect count once. A new
    // command changes this number and the text above.
    QCOMPARE(engine.registry().size(), 21);
}

void TestCommandEngine::helpForOneCommand_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");

    // The name is matched without regard to case, and words after it are ignored.
    QTest::newRow("case-insensitive")
        << "help FLASH extra"
        << "flash [file [địa_chỉ]] [--erase auto|mass|none] [--no-verify] [--go | --run]\n"
           "  Xóa + ghi + verify (+ chạy app)";
    // The listing pads this synopsis to ten characters; the single entry has to leave the blanks
    // out.
    QTest::newRow("short synopsis is not padded") << "help run"
                                                  << "run\n  Chạy chuỗi reset exit (BOOT0=0 + reset) để khởi động app";
    // Only the first line of the description is indented by two here. The lines after it keep the
    // six blanks they also have in the listing.
    QTest::newRow("multi-line entry")
        << "help connect"
        << "connect <port> [baud] [--reset none|direct|inverted|\"<seq>\"] [--exit \"<seq>\"]\n"
           "  connect stlink [--freq <kHz>] [--mode normal|ur|hotplug] [--reset sw|hw] [--sn <serial>] "
           "[--programmer <path>]\n"
           "  connect esp32 <port> [baud] [--flash-baud <baud>] [--chip auto|esp32|esp32s3|...]\n"
           "  UART: mở cổng 8E1, reset vào bootloader, đồng bộ 0x7F, đọc Get/Get ID.\n"
           "      stlink: nhận diện chip qua SWD bằng STM32_Programmer_CLI (không cần BOOT0)\n"
           "      esp32: mở 8N1, reset vào bootloader ROM qua DTR/RTS, đồng bộ SLIP, đọc chip + MAC + flash";
}

void TestCommandEngine::helpForOneCommand()
{
    QFETCH(QString, line);
    QFETCH(QString, text);

    CommandEngine engine;
    SignalLog log(&engine);
    QCOMPARE(engine.execute(line), 0);
    QCOMPARE(log.messages(), QStringList{"5\t" + SignalLog::escaped(text)});
}

// Sleep waits in whole steps of 50 ms: 1 becomes one step, 120 becomes three and takes 150 ms. The
// hex row is 51 ms, so it needs two steps, 100 ms.
void TestCommandEngine::sleepRoundsUpToSteps_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("atLeastMs");

    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("one") << "1" << 50;
    QTest::newRow("one step") << "50" << 50;
    QTest::newRow("rounded up") << "120" << 150;
    QTest::newRow("hex") << "0x33" << 100;
}

void TestCommandEngine::sleepRoundsUpToSteps()
{
    QFETCH(QString, value);
    QFETCH(int, atLeastMs);

    CommandEngine engine;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(engine.execute(QStringLiteral("sleep ") + value), 0);
    // There is no upper bound, as a loaded machine may take longer.
    QVERIFY2(clock.elapsed() >= atLeastMs, qPrintable(QString::number(clock.elapsed())));
}

void TestCommandEngine::sleepLimit()
{
    // Ten minutes is accepted (and then cancelled), one millisecond more is not.
    ThreadedEngine host;
    // Declared after the host, so it is destroyed first, while the engine it listens to still
    // exists.
    SignalLog log(host.engine);
    host.post(QStringLiteral("sleep 600001"));
    host.post(QStringLiteral("sleep 600000"));
    // The flag must not be set before this echo appears: the start of a line clears it, and a
    // cancel sent too early would be lost, leaving a ten-minute wait.
    QTRY_VERIFY(log.lines.contains(QStringLiteral("logMessage\t4\t> sleep 600000")));
    host.engine->cancelFlag = true;
    // The refused line ends with 1, the cancelled one with 6.
    QTRY_COMPARE_WITH_TIMEOUT(log.only(QStringLiteral("commandFinished")),
                              (QStringList{"commandFinished\tsleep 600001\t1", "commandFinished\tsleep 600000\t6"}),
                              10000);
    // The single hint belongs to 600001; being cancelled logs nothing further.
    QCOMPARE(log.messages(), QStringList{"2\tCú pháp: sleep <ms>"});
}

void TestCommandEngine::sleepCancelled()
{
    ThreadedEngine host;
    SignalLog log(host.engine);
    host.post(QStringLiteral("sleep 60000; help"));
    QTRY_VERIFY(log.lines.contains(QStringLiteral("logMessage\t4\t> sleep 60000")));
    // Lets more than two 50 ms steps go by, so the cancel arrives in the middle of the sleep and
    // not at its start.
    QTest::qWait(120);
    // Written straight from the test thread; a queued call would have to wait until the sleep was
    // over.
    host.engine->cancelFlag = true;
    // Far below the minute the sleep would take.
    QTRY_COMPARE_WITH_TIMEOUT(log.only(QStringLiteral("commandFinished")),
                              QStringList{"commandFinished\tsleep 60000; help\t6"}, 10000);
    // A cancelled sleep says nothing of its own and ends the line.
    QCOMPARE(log.messages(true), QStringList{"4\t> sleep 60000"});
}

void TestCommandEngine::script_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("messages");

    // The text of "help sleep" in escaped form; its doubled backslash is the line break between
    // synopsis and description.
    const QString helpSleep = QStringLiteral("5\tsleep <ms>\\n  Chờ (dùng trong script)");
    QTest::newRow("line numbers count blank and comment lines")
        << QByteArray("help sleep\n\n# comment\n   \n  # indented comment\nnosuch\nhelp\n") << 1
        << QStringList{"4\t> help sleep", helpSleep, "4\t> nosuch",
                       "3\tLệnh không tồn tại: 'nosuch'. Gõ 'help' để xem danh sách.",
                       "3\tScript dừng ở dòng 6", kUsageScript};
    // If the mark were left in, it would become part of the first word and "help" would not be
    // recognized.
    QTest::newRow("byte-order mark skipped") << QByteArray("\xEF\xBB\xBFhelp sleep\n") << 0
                                             << QStringList{"4\t> help sleep", helpSleep};
    // The carriage return is not taken as part of a word, and the last line runs although no line
    // end follows it.
    QTest::newRow("CRLF and no final line end")
        << QByteArray("  help   sleep  \r\n\r\nsleep x") << 1
        << QStringList{"4\t> help sleep", helpSleep, "4\t> sleep x", "2\tCú pháp: sleep <ms>",
                       "3\tScript dừng ở dòng 3", kUsageScript};
    QTest::newRow("UTF-8 text") << QByteArray("lệnh_lạ \"tệp có dấu cách\"\n") << 1
                                << QStringList{"4\t> lệnh_lạ tệp có dấu cách",
                                               "3\tLệnh không tồn tại: 'lệnh_lạ'. Gõ 'help' để xem danh sách.",
                                               "3\tScript dừng ở dòng 1", kUsageScript};
    // The script returns the failing statement's own result. As that is 5 and not 1, the stop
    // message comes without the usage hint.
    QTest::newRow("result passed through")
        << QByteArray("sleep 0; script /nonexistent/x.txt\n") << 5
        << QStringList{"4\t> sleep 0", "4\t> script /nonexistent/x.txt",
                       "3\tKhông mở được script /nonexistent/x.txt", "3\tScript dừng ở dòng 1"};
    QTest::newRow("comment after command") << QByteArray("sleep 0 # short\n") << 0
                                           << QStringList{"4\t> sleep 0"};
    QTest::newRow("empty file") << QByteArray() << 0 << QStringList{};
}

void TestCommandEngine::script()
{
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(QStringList, messages);

    const QString path = writeFile(QStringLiteral("script.txt"), content);
    CommandEngine engine;
    SignalLog log(&engine);
    // Quoted in case the temporary path contains blanks; the echo expected below shows it without
    // quotes.
    QCOMPARE(engine.execute(QStringLiteral("script \"%1\"").arg(path)), result);
    QStringList expected{QStringLiteral("4\t> script ") + path};
    expected += messages;
    QCOMPARE(log.messages(true), expected);
    // One line from the front end, however many lines the script ran.
    QCOMPARE(log.only(QStringLiteral("busyChanged")), (QStringList{"busyChanged\t1", "busyChanged\t0"}));
    QCOMPARE(log.only(QStringLiteral("commandFinished")).size(), 1);
}

// A script that calls itself may open eight files deep. The ninth call is refused with an error,
// and the failure then travels back through all eight open files.
void TestCommandEngine::scriptCallingItselfStopsAtEightLevels()
{
    const QString path = dir.filePath(QStringLiteral("self.txt"));
    writeFile(QStringLiteral("self.txt"), "# calls itself\nscript " + path.toUtf8() + "\n");

    CommandEngine engine;
    SignalLog log(&engine);
    QCOMPARE(engine.execute(QStringLiteral("script ") + path), 1);

    QStringList expected;
    // Nine echoes: the typed line, then one from each of the eight open files, the last being the
    // call that is refused.
    for (int open = 0; open <= 8; ++open)
        expected << QStringLiteral("4\t> script ") + path;
    expected << QStringLiteral("3\tScript lồng nhau quá sâu") << kUsageScript;
    // The refusal returns 1, and each file passes that on, so the stop message and the hint repeat
    // eight times, innermost file first.
    for (int file = 8; file >= 1; --file)
        expected << QStringLiteral("3\tScript dừng ở dòng 2") << kUsageScript;
    QCOMPARE(log.messages(true), expected);
    // Nested scripts send no commandFinished of their own; just the typed line does.
    QCOMPARE(log.only(QStringLiteral("commandFinished")),
             QStringList{QStringLiteral("commandFinished\tscript %1\t1").arg(path)});
}

void TestCommandEngine::scriptCancelledInside()
{
    const QString path = writeFile(QStringLiteral("long.txt"), "sleep 0\nsleep 60000\nsleep 0\n");
    ThreadedEngine host;
    SignalLog log(host.engine);
    host.post(QStringLiteral("script ") + path);
    // Waiting for this echo makes sure the script has reached its second line, the one that will
    // be cancelled.
    QTRY_VERIFY(log.lines.contains(QStringLiteral("logMessage\t4\t> sleep 60000")));
    host.engine->cancelFlag = true;
    QTRY_COMPARE_WITH_TIMEOUT(log.only(QStringLiteral("commandFinished")),
                              QStringList{"commandFinished\tscript " + path + "\t6"}, 10000);
    // Cancelling makes the script return 6, so it names the line it stopped at but logs no usage
    // hint.
    QCOMPARE(log.messages(), QStringList{"3\tScript dừng ở dòng 2"});
}

void TestCommandEngine::scriptOfASpecialFile_data()
{
    QTest::addColumn<QString>("node");
    // A tag, not a path: the test replaces it with a FIFO made in the temporary directory.
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("/dev/zero") << "/dev/zero";
}

// A FIFO would block the engine in open() for good; /dev/zero has no lines
// and must not pass for an empty script that succeeded.
void TestCommandEngine::scriptOfASpecialFile()
{
#ifndef Q_OS_LINUX
    QSKIP("needs FIFOs and /dev/zero");
#else
    QFETCH(QString, node);
    // Stays empty for /dev/zero, as just the FIFO row needs a guard.
    std::optional<GuardedFifo> fifo;
    QString path = node;
    if (node == QLatin1String("fifo")) {
        path = dir.filePath(QStringLiteral("script.fifo"));
        fifo.emplace(path);
        QVERIFY(fifo->isMade());
    }
    CommandEngine engine;
    SignalLog log(&engine);
    const int result = engine.execute(QStringLiteral("script ") + path);
    if (fifo)
        QVERIFY2(!fifo->rescued(), "the engine blocked in open() on the FIFO");
    // Both nodes give the same result and message as a file that doesn't exist.
    QCOMPARE(result, 5);
    QCOMPARE(log.messages(true),
             (QStringList{QStringLiteral("4\t> script ") + path, QStringLiteral("3\tKhông mở được script ") + path}));
#endif
}

void TestCommandEngine::shutdownDropsQueuedLines()
{
    {
        CommandEngine engine;
        SignalLog log(&engine);
        // Unlike the cancel flag, a shutdown request is not cleared when a line starts. The line
        // is dropped with result 6 and sends no signal at all, not even busyChanged.
        engine.requestShutdown();
        QCOMPARE(engine.execute(QStringLiteral("help")), 6);
        QVERIFY(log.lines.isEmpty());
    }

    ThreadedEngine host;
    SignalLog log(host.engine);
    host.post(QStringLiteral("sleep 60000"));
    host.post(QStringLiteral("help"));
    // The sleep has to be running first; a shutdown requested earlier would drop that line as well
    // and no commandFinished would come.
    QTRY_VERIFY(log.lines.contains(QStringLiteral("logMessage\t4\t> sleep 60000")));
    // Called directly from the test thread, it also ends the running sleep, which therefore
    // finishes with 6.
    host.engine->requestShutdown();
    // Returns after the queued help has had its turn. Without it, the check for silence below
    // could pass just because help had not been reached yet.
    host.drain();
    QTRY_COMPARE_WITH_TIMEOUT(log.only(QStringLiteral("commandFinished")),
                              QStringList{"commandFinished\tsleep 60000\t6"}, 10000);
    // Had help run, its signals would stand after this entry.
    QCOMPARE(log.lines.last(), QStringLiteral("commandFinished\tsleep 60000\t6"));
}

void TestCommandEngine::scriptLineLimit_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("messages"); // %1: the script's path

    const int limit = 1 << 20;
    const QByteArray command("sleep 0");
    const QByteArray longest = command + QByteArray(limit - command.size(), ' ');
    QTest::newRow("1 MiB line runs") << longest + "\n" << 0 << QStringList{"4\t> sleep 0"};
    QTest::newRow("1 MiB line with CR LF runs") << longest + "\r\nsleep 0" << 0
                                                << QStringList{"4\t> sleep 0", "4\t> sleep 0"};
    QTest::newRow("one byte more stops the script")
        << command + "\n" + longest + " \n" + command + "\n" << 5
        << QStringList{"4\t> sleep 0", "3\tScript %1: dòng 2 dài hơn 1048576 byte"};
    QTest::newRow("no line feed at all, like a sparse file")
        << QByteArray(3 * limit, '\0') << 5 << QStringList{"3\tScript %1: dòng 1 dài hơn 1048576 byte"};
}

void TestCommandEngine::scriptLineLimit()
{
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(QStringList, messages);

    const QString path = writeFile(QStringLiteral("long-lines.txt"), content);
    CommandEngine engine;
    SignalLog log(&engine);
    QCOMPARE(engine.execute(QStringLiteral("script ") + path), result);
    QStringList expected{QStringLiteral("4\t> script ") + path};
    for (const QString &message : messages)
        expected << (message.contains(QLatin1String("%1")) ? message.arg(path) : message);
    QCOMPARE(log.messages(true), expected);
}

void TestCommandEngine::outOfMemoryEndsTheCommand_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("messages");

    const QString outOfMemory = QStringLiteral("3\tKhông đủ bộ nhớ - lệnh đã dừng");
    QTest::newRow("a command") << "dump 0x08000000 16; help" << QStringList{"4\t> dump 0x08000000 16", outOfMemory};
    QTest::newRow("a script line")
        << "script %1"
        << QStringList{"4\t> script %1", "4\t> sleep 0", "4\t> dump 0x08000000 16", outOfMemory,
                       "3\tScript dừng ở dòng 2"};
}

// std::bad_alloc inside a command must not reach the worker thread's event
// loop, which would end the program; the line fails and the next one runs.
void TestCommandEngine::outOfMemoryEndsTheCommand()
{
    QFETCH(QString, line);
    QFETCH(QStringList, messages);

    const QString script = writeFile(QStringLiteral("oom.txt"), "sleep 0\ndump 0x08000000 16\nsleep 0\n");
    line = line.arg(script);
    for (QString &message : messages)
        message = message.arg(script);

    ThreadedEngine host;
    QMetaObject::invokeMethod(
        host.engine,
        [engine = host.engine] {
            auto fake = std::make_unique<FakeBackend>();
            fake->connected = true;
            fake->onCall = [](FakeBackend &, const QString &operation) {
                if (operation == QLatin1String("read"))
                    throw std::bad_alloc();
            };
            engine->attach(std::move(fake));
        },
        Qt::BlockingQueuedConnection);
    SignalLog log(host.engine);
    host.post(line);
    host.post(QStringLiteral("sleep 0"));
    QTRY_COMPARE_WITH_TIMEOUT(log.only(QStringLiteral("commandFinished")).size(), 2, 10000);
    QCOMPARE(log.only(QStringLiteral("commandFinished")),
             (QStringList{QStringLiteral("commandFinished\t%1\t5").arg(line), "commandFinished\tsleep 0\t0"}));
    messages << QStringLiteral("4\t> sleep 0");
    QCOMPARE(log.messages(true), messages);
    QCOMPARE(log.only(QStringLiteral("busyChanged")),
             (QStringList{"busyChanged\t1", "busyChanged\t0", "busyChanged\t1", "busyChanged\t0"}));
}

// The QCoreApplication made here gives the test thread the event handling that processEvents() and
// the QTRY_ macros depend on.
QTEST_GUILESS_MAIN(TestCommandEngine)
#include "tst_commandengine.moc"
