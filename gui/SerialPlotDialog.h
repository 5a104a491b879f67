#pragma once

#include "FileQuestion.h"

#include <QByteArray>
#include <QColor>
#include <QDialog>
#include <QList>
#include <QString>

class PlotWidget;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

// The live plotter beside the serial monitor: the numbers of every received
// line become samples of named series, drawn in a PlotWidget, with a table
// to hide series, pick their colours (remembered per name) and read their
// latest values, a time window, a pause, a clear and a saved picture.
class SerialPlotDialog : public QDialog
{
    Q_OBJECT

public:
    struct ColorChoice {
        const char *name; // translated when shown
        QColor color;
    };

    // More series than any plot can show; further names are ignored, so a
    // device that keeps inventing names cannot grow the window without end.
    static constexpr int kMaxSeries = 32;

    // File names are asked through files (empty: the system's dialogs).
    explicit SerialPlotDialog(const FileAsker &files, QWidget *parent = nullptr);
    ~SerialPlotDialog() override;

    void addLine(qint64 ms, const QByteArray &bytes);
    void setNow(qint64 ms);
    // The series of that name, created when needed; -1 when it is new and
    // there are kMaxSeries already.
    int ensureSeries(const QString &name);
    void refreshTable();
    void savePicture();

    static const QList<ColorChoice> &colorChoices();

private:
    friend class SerialPlotDialogTester;

    void addTableRow(int row);

    FileAsker files;
    PlotWidget *plot = nullptr;
    QTableWidget *seriesTable = nullptr;
    QComboBox *windowCombo = nullptr;
    QPushButton *pauseBtn = nullptr;
    QPushButton *clearBtn = nullptr;
    QPushButton *saveBtn = nullptr;
    QLabel *statusLabel = nullptr;
    QTimer *refreshTimer = nullptr;
    qint64 sampleCount = 0;
    bool namesIgnored = false; // a name came after the last series the cap allows
};
