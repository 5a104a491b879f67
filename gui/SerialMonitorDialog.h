#pragma once

#include "FileQuestion.h"
#include "PortEnumerator.h"
#include "RxLineSplitter.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QSerialPort>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class SerialPlotDialog;

// The serial terminal: opens a port with its own QSerialPort, shows every
// received line (or the raw bytes as hex) and every sent one in a
// time-stamped log, sends lines with a chosen ending, saves the log, and
// feeds the live plotter with every received line. It shares nothing with
// the command engine. Deletes itself when closed.
class SerialMonitorDialog : public QDialog
{
    Q_OBJECT

public:
    // What the window asks the outside world for; empty members mean the
    // system's port list and file dialogs.
    struct Environment {
        std::function<QList<PortEntry>()> ports;
        FileAsker files;
    };

    // preferredPort empty: the port stored by the last monitor.
    SerialMonitorDialog(const QString &preferredPort, const Environment &environment, QWidget *parent = nullptr);
    ~SerialMonitorDialog() override;

    // The lines handed out by the splitter wait this long before a partial
    // line is shown, and are cut at this length.
    static constexpr int kIdleFlushMs = 100;
    static constexpr int kMaxLineLen = 4096;
    static constexpr int kMaxLogBlocks = 50000;
    static constexpr int kLogFlushMs = 20;

private:
    friend class SerialMonitorTester;

    void onReadyRead();
    void onIdleTick();
    void onPortError(QSerialPort::SerialPortError error);
    void refreshPorts();
    void togglePort();
    void sendData();
    void saveLog();
    void openPort();
    void closePort(const QString &reason);
    void handleRxLine(const RxLine &line);
    void appendLine(qint64 ms, const QString &direction, const QString &text);
    void flushLog();
    void note(const QString &text);
    void updateUi();
    void updateStats();

    Environment environment;

    QComboBox *portCombo = nullptr;
    QComboBox *baudCombo = nullptr;
    QComboBox *formatCombo = nullptr;
    QPushButton *openBtn = nullptr;
    QPushButton *rescanBtn = nullptr;
    QCheckBox *hexCheck = nullptr;
    QCheckBox *autoScrollCheck = nullptr;
    QPushButton *clearBtn = nullptr;
    QPushButton *saveBtn = nullptr;
    QPushButton *plotBtn = nullptr;
    QPlainTextEdit *logView = nullptr;
    QLineEdit *sendEdit = nullptr;
    QComboBox *lineEndCombo = nullptr;
    QPushButton *sendBtn = nullptr;
    QLabel *statsLabel = nullptr;
    SerialPlotDialog *plotDialog = nullptr;
    QSerialPort *serialPort = nullptr;
    QTimer *idleTimer = nullptr;
    QElapsedTimer clock;
    RxLineSplitter splitter;
    qint64 rxBytes = 0;
    qint64 txBytes = 0;
    QString preferredPort;
    QString openName; // the port as it was opened, for the closing note
    bool connectionLost = false; // a close for a lost line is on its way
    // Received lines go into the view in batches, at most every
    // kLogFlushMs, so a fast stream costs one layout pass, scroll and paint
    // per batch instead of per line. Notes and sent lines go at once.
    QStringList pendingLog;
    bool batching = false;
    QTimer *logFlushTimer = nullptr;
};
