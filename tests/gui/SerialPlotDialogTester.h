/*
 * Reaches a plot dialog's private widgets through a reference, so the dialog must outlive this
 * object and its copies.
 */
#pragma once

#include "PlotWidget.h"
#include "SerialPlotDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

// Friend of SerialPlotDialog: its widgets.
class SerialPlotDialogTester
{
public:
    explicit SerialPlotDialogTester(SerialPlotDialog &d)
        : d(d)
    {
    }
    PlotWidget *plot() const { return d.plot; }
    QTableWidget *table() const { return d.seriesTable; }
    QComboBox *windowCombo() const { return d.windowCombo; }
    QPushButton *pauseBtn() const { return d.pauseBtn; }
    QPushButton *clearBtn() const { return d.clearBtn; }
    QLabel *statusLabel() const { return d.statusLabel; }
    // Null when the cell holds no combo box.
    QComboBox *colorCombo(int row) const { return qobject_cast<QComboBox *>(d.seriesTable->cellWidget(row, 1)); }
    // The row must exist and have an item in column 2.
    QString value(int row) const { return d.seriesTable->item(row, 2)->text(); }
    // Taken from the plot, not the table, with the row used as series index.
    QColor color(int row) const { return d.plot->seriesList().at(row).color; }
    qint64 sampleCount() const { return d.sampleCount; }

private:
    SerialPlotDialog &d;
};
