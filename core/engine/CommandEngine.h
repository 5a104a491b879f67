#pragma once

#include "FlashBackend.h"
#include "MemoryImage.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class ISerialTransport;
class UartSession;

// Runs lines of the command language on the thread it lives on and reports
// everything through its eight signals. The front end posts lines with a
// queued call of execute and may set the cancel flag from any thread.
class CommandEngine : public QObject
{
    Q_OBJECT

public:
    struct Args {
        QStringList positional;
        QMap<QString, QString> options; // lower-case name -> value; a flag maps to a null string
    };

    struct Command {
        QString name;
        QString synopsis;
        QString help;
        QStringList valueOptions;
        std::function<int(const Args &)> handler;
    };

    explicit CommandEngine(QObject *parent = nullptr);
    ~CommandEngine() override;

    Q_INVOKABLE int execute(const QString &line);

    static QList<QStringList> tokenize(const QString &line, QString *err);

    // Whether a text can stand as one word of a line a front end composes:
    // quoting cannot carry a double quote, a control character ends or splits
    // the line, and a leading '#' or '-' makes a comment or an option.
    static bool isSafeWord(const QString &word, QString *reason = nullptr);
    // The word as a line must carry it: quoted when it holds white space or ';'.
    static QString quoteWord(const QString &word);
    int runOne(const QStringList &tokens);
    // The words after a command name as positional words and options; false
    // when a value option is the last word (its name goes to missingOption).
    static bool parseArgs(const QStringList &words, const QStringList &valueOptions, Args &args,
                          QString *missingOption);

    // Set from the front end's thread to cancel the running operation.
    std::atomic<bool> cancelFlag{false};
    // Set once by the front end before it stops the worker: cancels the
    // running line and makes every line still queued return at once.
    std::atomic<bool> shutdownFlag{false};
    void requestShutdown();

    // Installs a back-end: the old one is disconnected and deleted, the new
    // one gets the cancel flag, both callbacks and the trace switch.
    void attach(std::unique_ptr<FlashBackend> backend);

    const QList<Command> &registry() const { return commands; }

    // The image "write", "verify" and "flash" work on: the file the
    // arguments name, else the loaded image. Public for tests.
    int imageFromArgs(const Args &args, MemoryImage &out);

    // Where UART back-ends get their serial transport; empty: a real port.
    // Tests and benchmarks put a simulated chip behind it.
    std::function<std::unique_ptr<ISerialTransport>()> uartTransportFactory;
    // The same for the ESP32 back-end.
    std::function<std::unique_ptr<ISerialTransport>()> espTransportFactory;

signals:
    void logMessage(int level, const QString &text);
    void progressChanged(qint64 done, qint64 total, const QString &stage);
    void busyChanged(bool busy);
    void connectionChanged(bool connected, const QString &kind, const QString &info, uint flashBase, uint flashKB);
    void imageLoaded(const QString &path, const QString &summary, const QStringList &segmentRows);
    void commandFinished(const QString &line, int result);
    void probesListed(const QStringList &rows);
    void memoryRead(uint addr, const QByteArray &data);

private:
    void registerCommands();
    // The statements of one line, run until the first that fails.
    int runLine(const QString &line);
    // Logs that memory ran out and gives the result that ends the line.
    int outOfMemory();
    void log(int level, const QString &text) { emit logMessage(level, text); }
    // read() that also fails when the back-end hands back a different amount.
    int checkedRead(quint32 address, quint32 length, QByteArray &data);

    // Back-end attachment, shared by every form of "connect".
    FlashBackend *backend();
    std::unique_ptr<UartSession> newUartSession() const;
    void emitConnection();
    int sessionError(int code);
    static bool isStLinkName(const QString &word);

    // Image loading, shared by the image and device commands.
    bool loadImage(const QString &path, const QString &addrText, MemoryImage &image, QString *err);

    int cmdHelp(const Args &args);
    int cmdSleep(const Args &args);
    int cmdScript(const Args &args);
    int cmdPorts(const Args &args);
    int cmdConnect(const Args &args);
    int connectStLink(const Args &args);
    int connectEsp32(const Args &args);
    int cmdLoadBin(const Args &args);
    int cmdProbes(const Args &args);
    int cmdDisconnect(const Args &args);
    int cmdInfo(const Args &args);
    int cmdLoad(const Args &args);
    int cmdHexInfo(const Args &args);
    int cmdErase(const Args &args);
    int cmdWrite(const Args &args);
    int cmdFlash(const Args &args);
    int cmdVerify(const Args &args);
    int cmdRead(const Args &args);
    int cmdDump(const Args &args);
    int cmdGo(const Args &args);
    int cmdRun(const Args &args);
    int cmdUnprotect(const Args &args);
    int cmdTrace(const Args &args);

    QList<Command> commands;
    std::unique_ptr<FlashBackend> activeBackend;
    MemoryImage image;
    QString imagePath;
    bool traceEnabled = false;
    int depth = 0;
};
