#pragma once

// Shared by the main-window tests: a window whose ports, probes and command
// lines are tables, access to its widgets, a settings store in a temporary
// folder, and an answerer for the modal boxes the window opens.

#include "CommandEngine.h"
#include "EspImageTable.h"
#include "FileAnswers.h"
#include "MainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

// Points the Qt settings store at a fresh temporary folder for one test run.
class TestSettings
{
public:
    // The names and default format set here are what a default-constructed QSettings uses. They
    // are process-wide, and a path change does not reach QSettings objects that already exist.
    TestSettings()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("korvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    }
    // Can be static because the constructor's redirection is global; without a TestSettings
    // constructed first, this would clear whatever store the application names then select.
    static void clear() { QSettings().clear(); }
    QString path() const { return dir.path(); }

private:
    // Deletes the folder when destroyed, so this object must outlive all use of the settings.
    QTemporaryDir dir;
};

// Answers every message box that opens while it lives with the given button
// (none: the box's escape route). Keeps what it saw.
class ModalAnswerer : public QObject
{
public:
    explicit ModalAnswerer(QMessageBox::StandardButton answer = QMessageBox::NoButton)
        : answer(answer)
    {
        timer.setInterval(10);
        // A modal box blocks its caller in a nested event loop, which still delivers timeouts;
        // that is how poll() gets to run while the code under test waits for an answer.
        QObject::connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start();
    }

    struct Seen {
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };
    // In the order the boxes were closed, one entry for each.
    QList<Seen> boxes;

    // Read afresh at each poll, so a test can change it between two boxes.
    QMessageBox::StandardButton answer;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        // Other modal widgets fail the cast and are left open, and a null widget (nothing modal)
        // does so too.
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            Seen seen;
            seen.text = box->text();
            seen.icon = box->icon();
            // A box without an explicit default button keeps NoButton in the record.
            if (QPushButton *def = box->defaultButton())
                seen.defaultButton = box->standardButton(def);
            // Recorded before the box is closed, since closing it lets the waiting code continue
            // and the box may then be gone.
            boxes.append(seen);
            // button() gives null when the box does not offer the wanted answer; rejecting it then
            // keeps the test from waiting forever.
            QAbstractButton *button = answer != QMessageBox::NoButton ? box->button(answer) : nullptr;
            if (button)
                button->click();
            else
                box->reject();
        }
    }

    QTimer timer;
};

// Friend of MainWindow: reaches its widgets and private steps.
class MainWindowTester
{
public:
    // The window's callbacks return these lists as they are at the time of the call, so a later
    // edit shows at the next query.
    struct Tables {
        QList<PortEntry> ports;
        QList<StLinkUsbDevice> probes;
    };

    // The tables are what the system shows at start-up; with realEngine
    // false, lines are collected in sent instead of running.
    explicit MainWindowTester(Tables initial = Tables(), bool realEngine = false)
        : tables(std::move(initial))
    {
        MainWindow::Environment env;
        // The callbacks capture this, so the tester must stay at its address while the window
        // lives; moving it would leave them pointing at the old object.
        env.ports = [this] { return tables.ports; };
        env.probes = [this] { return tables.probes; };
        if (!realEngine)
            env.commands = [this](const QString &line) { sent.append(line); };
        env.files = files.asker();
        window = std::make_unique<MainWindow>(env);
    }

    Tables tables;
    QStringList sent;
    FileAnswers files; // declared before the window, which asks through it
    // Declared last and so destroyed first, while tables and sent, which its callbacks use, still
    // exist.
    std::unique_ptr<MainWindow> window;

    MainWindow *w() const { return window.get(); }

    static PortEntry port(const QString &name, const QString &description = QString(), bool usb = false)
    {
        PortEntry p;
        p.name = name;
        p.description = description;
        p.hasUsbIds = usb;
        // Without usb the ids keep the defaults of PortEntry. With it, the product id equals the
        // one probe() sets.
        if (usb) {
            p.vid = 0x0483;
            p.pid = 0x374B;
        }
        return p;
    }
    static StLinkUsbDevice probe(const QString &model)
    {
        StLinkUsbDevice d;
        d.pid = 0x374B;
        d.model = model;
        return d;
    }

    // Widgets.
    QComboBox *boardCombo() const { return w()->boardCombo; }
    QComboBox *ifaceCombo() const { return w()->ifaceCombo; }
    QStackedWidget *ifaceStack() const { return w()->ifaceStack; }
    QComboBox *probeCombo() const { return w()->probeCombo; }
    QComboBox *swdFreqCombo() const { return w()->swdFreqCombo; }
    QComboBox *swdModeCombo() const { return w()->swdModeCombo; }
    QComboBox *portCombo() const { return w()->portCombo; }
    QComboBox *baudCombo() const { return w()->baudCombo; }
    QComboBox *flashBaudCombo() const { return w()->flashBaudCombo; }
    QComboBox *resetCombo() const { return w()->resetCombo; }
    QPushButton *connectBtn() const { return w()->connectBtn; }
    QLabel *connLabel() const { return w()->connLabel; }
    QGroupBox *firmwareGroup() const { return w()->firmwareGroup; }
    QStackedWidget *firmwareStack() const { return w()->firmwareStack; }
    QLineEdit *fileEdit() const { return w()->fileEdit; }
    QPushButton *browseBtn() const { return w()->browseBtn; }
    QLineEdit *loadAddrEdit() const { return w()->loadAddrEdit; }
    QLabel *imageInfoLabel() const { return w()->imageInfoLabel; }
    QTreeWidget *segmentTree() const { return w()->segmentTree; }
    EspImageTable *espTable() const { return w()->espTable; }
    QComboBox *eraseCombo() const { return w()->eraseCombo; }
    QCheckBox *verifyCheck() const { return w()->verifyCheck; }
    QComboBox *afterCombo() const { return w()->afterCombo; }
    QPushButton *flashBtn() const { return w()->flashBtn; }
    QPushButton *eraseBtn() const { return w()->eraseBtn; }
    QPushButton *verifyBtn() const { return w()->verifyBtn; }
    QPushButton *runAppBtn() const { return w()->runAppBtn; }
    QPushButton *infoBtn() const { return w()->infoBtn; }
    QPushButton *rdpBtn() const { return w()->rdpBtn; }
    QPushButton *cancelBtn() const { return w()->cancelBtn; }
    QPushButton *probeRescanBtn() const { return w()->probeRescanBtn; }
    QPushButton *portRescanBtn() const { return w()->portRescanBtn; }
    QLabel *opLabel() const { return w()->opLabel; }
    QProgressBar *progressBar() const { return w()->progressBar; }
    QAction *showMemoryAction() const { return w()->showMemoryAction; }
    QAction *showLogAction() const { return w()->showLogAction; }
    QAction *clearLogAction() const { return w()->clearLogAction; }
    QActionGroup *languageGroup() const { return w()->languageGroup; }
    QGroupBox *memoryGroup() const { return w()->memoryGroup; }
    QGroupBox *logGroup() const { return w()->logGroup; }
    QLineEdit *memAddrEdit() const { return w()->memAddrEdit; }
    QLineEdit *memLenEdit() const { return w()->memLenEdit; }
    QPushButton *wholeFlashBtn() const { return w()->wholeFlashBtn; }
    QPushButton *readBtn() const { return w()->readBtn; }
    QPushButton *saveMemBtn() const { return w()->saveMemBtn; }
    QLabel *memInfoLabel() const { return w()->memInfoLabel; }
    QPlainTextEdit *memView() const { return w()->memView; }
    QPlainTextEdit *logView() const { return w()->logView; }
    QList<QPushButton *> chipButtons() const { return w()->chipButtons; }
    // Shows only the current temporary message, so it is empty once that has been cleared or has
    // timed out.
    QString status() const { return w()->statusBar()->currentMessage(); }

    // State.
    bool busy() const { return w()->busy; }
    bool connected() const { return w()->connected; }
    bool geometryRestored() const { return w()->geometryRestored; }
    QString selectedPort() const { return w()->selectedPort(); }
    CommandEngine *engine() const { return w()->engine; }
    // Runs while a step has reported nothing past its start; a test may
    // shorten it.
    QTimer *progressStallTimer() const { return w()->progressStallTimer; }

    // Steps.
    void rescan() { w()->rescanDevices(); }
    void switchLanguage(const QString &code) { w()->switchLanguage(code); }
    void saveSettings() { w()->saveSettings(); }
    void run(const QString &line) { w()->run(line); }
    bool writeMemoryFile(const QString &path) { return w()->writeMemoryFile(path); }
    void drop(const QStringList &paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        // Calls the handler directly, with no drag-enter or move before it. The event only points
        // at data, which is enough because the call returns before either goes out of scope.
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        w()->dropEvent(&event);
    }

    // A linked chip, as the engine reports it.
    void link(const QString &kind, uint base = 0x08000000, uint kb = 64)
    {
        // Feeds the connection handler directly, so no engine or device takes part. For example,
        // link("stm32") reports the text "stm32 chip" with base 0x08000000 and size 64.
        w()->onConnection(true, kind, kind + QStringLiteral(" chip"), base, kb);
    }

    // The log as shown: pending lines drawn, one text per block.
    QStringList logLines()
    {
        while (!w()->pendingLog.isEmpty())
            w()->flushLog();
        QStringList lines;
        for (QTextBlock b = logView()->document()->begin(); b.isValid(); b = b.next()) {
            if (!b.text().isEmpty())
                lines.append(b.text());
        }
        return lines;
    }
    // The line shown at the top or at the bottom of the log view, without
    // its time stamp.
    QString logLineShown(bool bottom)
    {
        QPlainTextEdit *view = logView();
        const int y = bottom ? view->viewport()->height() - 4 : 4;
        return view->cursorForPosition(QPoint(4, y)).block().text().section(QLatin1Char(' '), 1);
    }

    // Whether the bottom of the log view lies in the visible part of the
    // scrolling page.
    bool logBottomOnScreen() const
    {
        auto *page = w()->findChild<QScrollArea *>(QStringLiteral("centralScroll"));
        QWidget *view = logView()->viewport();
        const QPoint bottom = view->mapTo(page->viewport(), QPoint(4, view->height() - 4));
        return page->viewport()->rect().contains(bottom);
    }

    // Lets posted layout requests and the resizes they cause run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // The log lines without their time stamps, blanks and line feeds plain.
    QStringList logTexts()
    {
        QStringList texts;
        for (QString line : logLines()) {
            line.replace(QChar(0x00A0), QLatin1Char(' '));
            line.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
            texts.append(line.section(QLatin1Char(' '), 1));
        }
        return texts;
    }
};
