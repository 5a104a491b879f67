#pragma once

#include "FileQuestion.h"
#include "PortEnumerator.h"
#include "StLinkProbe.h"

#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

class BinaryViewDialog;
class CommandEngine;
class EspImageTable;
class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class SerialMonitorDialog;

// The program's main window. It owns the worker thread and, through it, the
// command engine; it turns the user's choices into command lines and shows
// what the engine reports.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // What the window asks the outside world for. Empty members mean the
    // system's port list, the system's USB probe list, the engine and the
    // system's file dialogs.
    struct Environment {
        std::function<QList<PortEntry>()> ports;
        std::function<QList<StLinkUsbDevice>()> probes;
        std::function<void(const QString &line)> commands;
        FileAsker files;
    };

    explicit MainWindow(QWidget *parent = nullptr);
    explicit MainWindow(const Environment &environment, QWidget *parent = nullptr);
    ~MainWindow() override;

    void showInitial();

    // The exit code of the event loop that asks qMain for a new window.
    static constexpr int kLanguageRestartCode = 0x4C414E47;
    // Lines the log view keeps; older ones drop off the top.
    static constexpr int kLogMaxBlocks = 5000;

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

public slots:
    void refreshPorts(bool force = false);
    void refreshStLink(bool force = false);
    void onLog(int level, const QString &text);
    void onProgress(qint64 done, qint64 total, const QString &stage);
    void onBusy(bool busy);
    void onConnection(bool connected, const QString &kind, const QString &info, uint flashBase, uint flashKB);
    void onImageLoaded(const QString &path, const QString &summary, const QStringList &rows);
    void onFinished(const QString &line, int result);
    void onProbes(const QStringList &rows);
    void onMemoryRead(uint addr, const QByteArray &data);

private:
    friend class MainWindowTester;

    struct PendingLogLine {
        int level;
        QString text;
        qint64 msecsSinceEpoch; // reading the local time costs more than the rest of onLog
    };

    void buildUi();
    void buildConnectionGroup(QWidget *central);
    void buildFirmwareGroup(QWidget *central);
    void buildOperationsGroup(QWidget *central);
    void buildPanels(QWidget *central);
    void buildMenus();
    void connectUi();

    // Engine link and log view.
    void run(const QString &line);
    void cancel();
    void flushLog();
    void clearLog();
    void refuse(const QString &message);
    void onLogScrolled(int value);
    void keepLogAtEnd();
    void showProgressBusy();
    void showProgressFigures();

    // Ports, probes, board and connection.
    bool isEsp32() const;
    bool isStLink() const;
    QString selectedPort() const;
    void updateAfterOptions();
    void applyBoard();
    void onInterfaceChanged();
    void onConnectClicked();
    void rescanDevices();
    QString connectLine();

    // Firmware file and chip actions.
    QString fileArgs() const;
    bool checkFlashable();
    bool checkFileArgs();
    void loadCurrentFile();
    void browseFile();
    void onLoadAddressEdited();
    void onFlash();
    void onErase();
    void onVerify();
    void onRunApp();
    void onInfo();
    void onRemoveRdp();
    QString espLine(bool *ok);
    // Yes/No; shown (when given) points at the box while it is open.
    bool confirm(const QString &question, QMessageBox::Icon icon = QMessageBox::Question,
                 QPointer<QMessageBox> *shown = nullptr);
    void inform(const QString &text);

    // Memory view.
    void onRead();
    void onWholeFlash();
    void saveMemory();
    bool writeMemoryFile(const QString &path);

    // Settings, language, About.
    void loadSettings();
    void saveSettings();
    void switchLanguage(const QString &code);
    void showAbout();
    void openBinaryView();
    void openSerialMonitor();

    Environment environment;

    QThread worker;
    CommandEngine *engine = nullptr;
    bool busy = false;
    bool connected = false;
    bool viaStLink = false;
    quint32 flashBase = 0x08000000;
    quint32 flashKB = 0;
    QTimer *debounceTimer = nullptr;
    QStringList knownPorts;
    bool firstPortScan = true;
    QString savedPort;
    QString lastConnectPort;
    int stLinkCount = -1;
    QStringList stLinkModels;
    QString savedProbe;
    bool swdHintShown = false;
    QList<QPushButton *> chipButtons;
    bool geometryRestored = false;
    quint32 memAddr = 0;
    QByteArray memData;
    BinaryViewDialog *binaryView = nullptr; // made on first use, then kept
    QPointer<SerialMonitorDialog> serialMonitor; // cleared when the monitor closes

    // Only the override cursor that this window set is ever restored, once.
    bool busyCursorSet = false;
    QList<PendingLogLine> pendingLog;
    QTimer *logFlushTimer = nullptr;
    // The log view shows its last line and keeps doing so as lines come
    // and its height changes; scrolling away from the end stops that.
    bool logFollowsEnd = true;
    bool drawingLog = false;
    // Runs while a step has reported nothing past its start.
    QTimer *progressStallTimer = nullptr;
    // Cancel was clicked during the running line.
    bool cancelRequested = false;
    // The quit question asked while busy; answered for the user when the
    // work ends, since closing is what they asked for.
    QPointer<QMessageBox> quitQuestion;

    QComboBox *boardCombo = nullptr;
    QComboBox *ifaceCombo = nullptr;
    QStackedWidget *ifaceStack = nullptr;
    QComboBox *probeCombo = nullptr;
    QComboBox *swdFreqCombo = nullptr;
    QComboBox *swdModeCombo = nullptr;
    QComboBox *portCombo = nullptr;
    QComboBox *baudCombo = nullptr;
    QLabel *flashBaudLabel = nullptr;
    QComboBox *flashBaudCombo = nullptr;
    QLabel *resetLabel = nullptr;
    QComboBox *resetCombo = nullptr;
    QPushButton *connectBtn = nullptr;
    QPushButton *portRescanBtn = nullptr;
    QPushButton *probeRescanBtn = nullptr;
    QLabel *connLabel = nullptr;

    QGroupBox *firmwareGroup = nullptr;
    QStackedWidget *firmwareStack = nullptr;
    QLineEdit *fileEdit = nullptr;
    QPushButton *browseBtn = nullptr;
    QPushButton *reloadBtn = nullptr;
    QLineEdit *loadAddrEdit = nullptr;
    QLabel *imageInfoLabel = nullptr;
    QTreeWidget *segmentTree = nullptr;
    EspImageTable *espTable = nullptr;

    QComboBox *eraseCombo = nullptr;
    QCheckBox *verifyCheck = nullptr;
    QComboBox *afterCombo = nullptr;
    QPushButton *flashBtn = nullptr;
    QPushButton *eraseBtn = nullptr;
    QPushButton *verifyBtn = nullptr;
    QPushButton *runAppBtn = nullptr;
    QPushButton *infoBtn = nullptr;
    QPushButton *rdpBtn = nullptr;
    QPushButton *cancelBtn = nullptr;
    QLabel *opLabel = nullptr;
    QProgressBar *progressBar = nullptr;

    QAction *showMemoryAction = nullptr;
    QAction *showLogAction = nullptr;
    QAction *clearLogAction = nullptr;
    QAction *binaryFileAction = nullptr;
    QAction *serialMonitorAction = nullptr;
    QAction *aboutAction = nullptr;
    QAction *aboutQtAction = nullptr;
    QActionGroup *languageGroup = nullptr;

    QSplitter *bottomSplitter = nullptr;
    QGroupBox *memoryGroup = nullptr;
    QLineEdit *memAddrEdit = nullptr;
    QLineEdit *memLenEdit = nullptr;
    QPushButton *wholeFlashBtn = nullptr;
    QPushButton *readBtn = nullptr;
    QPushButton *saveMemBtn = nullptr;
    QLabel *memInfoLabel = nullptr;
    QPlainTextEdit *memView = nullptr;
    QGroupBox *logGroup = nullptr;
    QPlainTextEdit *logView = nullptr;
};
