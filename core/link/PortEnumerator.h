#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One serial port as the system exposes it.
struct PortEntry {
    QString name;
    QString description;
    QString manufacturer;
    quint16 vid = 0;
    quint16 pid = 0;
    bool hasUsbIds = false;
    int origin = 0;
};

// The serial ports that are present now, in natural order, and their one-line
// descriptions. Stateless; safe on any thread.
namespace PortEnumerator {

struct Options {
    bool includeWindowsPorts = true;
    bool includeNativePorts = true;
};

// What the system's list of present serial devices said.
enum class PresentListState {
    Missing,    // the list does not exist: no port counts as present
    Unreadable, // the list could not be opened: trust every reported port
    Read,       // the names below are the present ports
};

// Qt's ports filtered by the system's list of present names, then the names
// that only that list knows. Raw names are cleaned (trailing NULs, blanks)
// and deduplicated case-insensitively.
QList<PortEntry> mergePresent(const QList<PortEntry> &reported, PresentListState state,
                              const QStringList &presentNames);

// The ports Qt reports, with their USB ids when known.
QList<PortEntry> reportedPorts();

// Platform source: reportedPorts() merged with the system's present list.
QList<PortEntry> nativePorts();

bool naturalLess(const QString &a, const QString &b);
void sortNatural(QList<PortEntry> &ports);
QString describe(const PortEntry &port);

// nativePorts() in natural order; options and notes are accepted for callers
// that pass them and change nothing.
QList<PortEntry> list(const Options &options, QStringList *notes = nullptr);

} // namespace PortEnumerator
