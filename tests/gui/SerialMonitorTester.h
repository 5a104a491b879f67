/*
 * Gives a test direct access to a live SerialMonitorDialog. The accessors hand back the dialog's
 * own widgets and counters, so whatever a test does through them happens to the dialog itself.
 * Lines go in through appendLine or appendBatch and are read back with log or entries, which take
 * them from the log widget's document and not from a copy.
 */
#pragma once

#include "SerialMonitorDialog.h"
#include "SerialPlotDialogTester.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

// Friend of SerialMonitorDialog: its widgets, counters and steps.
class SerialMonitorTester
{
public:
    explicit SerialMonitorTester(SerialMonitorDialog *d)
        : d(d)
    {
    }
    QComboBox *portCombo() const { return d->portCombo; }
    QComboBox *baudCombo() const { return d->baudCombo; }
    QComboBox *formatCombo() const { return d->formatCombo; }
    QPushButton *openBtn() const { return d->openBtn; }
    QPushButton *rescanBtn() const { return d->rescanBtn; }
    QCheckBox *hexCheck() const { return d->hexCheck; }
    QCheckBox *autoScrollCheck() const { return d->autoScrollCheck; }
    QPushButton *clearBtn() const { return d->clearBtn; }
    QPushButton *saveBtn() const { return d->saveBtn; }
    QPushButton *plotBtn() const { return d->plotBtn; }
    QPlainTextEdit *logView() const { return d->logView; }
    QLineEdit *sendEdit() const { return d->sendEdit; }
    QComboBox *lineEndCombo() const { return d->lineEndCombo; }
    QPushButton *sendBtn() const { return d->sendBtn; }
    QLabel *statsLabel() const { return d->statsLabel; }
    SerialPlotDialog *plotDialog() const { return d->plotDialog; }
    // Dereferences plotDialog, so the plot window must exist by now; plotDialog() above hands out
    // the bare pointer and can be checked first.
    SerialPlotDialogTester plot() const { return SerialPlotDialogTester(*d->plotDialog); }
    bool isOpen() const { return d->serialPort->isOpen(); }
    qint64 rxBytes() const { return d->rxBytes; }
    qint64 txBytes() const { return d->txBytes; }

    // One pass of the 50 ms idle timer, as the event loop would run it.
    void idleTick() const { d->onIdleTick(); }

    void appendLine(qint64 ms, const QString &direction, const QString &text) const
    {
        d->appendLine(ms, direction, text);
    }

    // Lines as one received chunk brings them: appended together.
    void appendBatch(const QStringList &texts) const
    {
        // The flag covers the whole loop and is cleared before flushLog(), so the flush runs with
        // batching off.
        d->batching = true;
        for (const QString &text : texts)
            d->appendLine(1, QStringLiteral("RX"), text);
        d->batching = false;
        d->flushLog();
    }

    // One text per block of the log.
    QStringList log() const
    {
        QStringList lines;
        for (QTextBlock b = d->logView->document()->begin(); b.isValid(); b = b.next())
            lines.append(b.text());
        // An empty QTextDocument still has one block, so an untouched log would read as one empty
        // line. A log whose sole line is empty therefore reads as no lines too.
        if (lines.size() == 1 && lines.constFirst().isEmpty())
            lines.clear();
        return lines;
    }
    // The log without the time column: "RX  text", "--  note".
    QStringList entries() const
    {
        QStringList out;
        // The time column takes the first 12 characters; a line no longer than that gives an empty
        // entry.
        for (const QString &line : log())
            out.append(line.mid(12));
        return out;
    }

private:
    // Not owned: the dialog must outlive the tester.
    SerialMonitorDialog *d;
};
