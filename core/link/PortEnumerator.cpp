/*
 * Builds the list of serial ports, orders it and formats its entries as text. reportedPorts takes
 * what Qt knows, and mergePresent filters that by the system's own names and adds the ones Qt
 * lacks. list then sorts with naturalLess, which compares digit runs by value, so COM2 comes
 * before COM10. The functions keep no state between calls.
 */
#include "PortEnumerator.h"

#include <QCoreApplication>
#include <QSerialPortInfo>

#include <algorithm>

namespace PortEnumerator {

namespace {

bool isDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return true;
    // Decimal digits of other scripts count too; ASCII was settled above without the category
    // lookup.
    return u > 127 && c.category() == QChar::Number_DecimalDigit;
}

qsizetype digitRunEnd(const QString &s, qsizetype from)
{
    qsizetype end = from;
    while (end < s.size() && isDigit(s.at(end)))
        ++end;
    return end;
}

// Skips leading '0' but keeps the last character of the run.
qsizetype significantStart(const QString &s, qsizetype from, qsizetype end)
{
    // The bound keeps one character, so "000" still has a digit to compare.
    while (from + 1 < end && s.at(from) == QLatin1Char('0'))
        ++from;
    return from;
}

bool containsName(const QList<PortEntry> &entries, const QString &name)
{
    return std::any_of(entries.cbegin(), entries.cend(), [&name](const PortEntry &e) {
        return e.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

QString cleanPresentName(QString raw)
{
    // NULs go first: trimmed does not treat them as white space, so they would shield blanks
    // before them.
    while (raw.endsWith(QChar(0)))
        raw.chop(1);
    return raw.trimmed();
}

} // namespace

QList<PortEntry> mergePresent(const QList<PortEntry> &reported, PresentListState state,
                              const QStringList &presentNames)
{
    QList<PortEntry> result;
    result.reserve(reported.size());
    if (state == PresentListState::Missing)
        return result;
    if (state == PresentListState::Unreadable) {
        // Returned as it is, without filtering or deduplication.
        result = reported;
        return result;
    }

    QStringList present;
    for (const QString &raw : presentNames) {
        const QString name = cleanPresentName(raw);
        if (!name.isEmpty() && !present.contains(name, Qt::CaseInsensitive))
            present.append(name);
    }

    // Reported entries come first, because they carry description, maker and USB ids that a bare
    // name lacks. With COM3 and COM5 reported and "com3" and "com7" present, the result is COM3,
    // then COM7.
    for (const PortEntry &port : reported) {
        if (present.contains(port.name, Qt::CaseInsensitive))
            result.append(port);
    }
    for (const QString &name : std::as_const(present)) {
        if (containsName(result, name))
            continue;
        PortEntry entry;
        // Upper case for names known from the present list alone; reported names keep their
        // spelling.
        entry.name = name.toUpper();
        entry.description = QCoreApplication::translate("PortEnumerator", "Cổng nối tiếp");
        result.append(entry);
    }
    return result;
}

QList<PortEntry> reportedPorts()
{
    QList<PortEntry> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    ports.reserve(infos.size());
    for (const QSerialPortInfo &info : infos) {
        PortEntry entry;
        entry.name = info.portName();
        entry.description = info.description();
        entry.manufacturer = info.manufacturer();
        // Both ids or neither: with one missing, vid and pid stay 0 and hasUsbIds stays false.
        if (info.hasVendorIdentifier() && info.hasProductIdentifier()) {
            entry.vid = info.vendorIdentifier();
            entry.pid = info.productIdentifier();
            entry.hasUsbIds = true;
        }
        ports.append(entry);
    }
    return ports;
}

bool naturalLess(const QString &a, const QString &b)
{
    // The loop reads a.at(i) before testing a's length, so it needs a non-empty a; later passes
    // keep i inside a by returning as soon as a is used up.
    if (a.isEmpty())
        return !b.isEmpty();
    qsizetype i = 0;
    qsizetype j = 0;
    while (j < b.size()) {
        if (isDigit(a.at(i)) && isDigit(b.at(j))) {
            const qsizetype endA = digitRunEnd(a, i);
            const qsizetype endB = digitRunEnd(b, j);
            const qsizetype startA = significantStart(a, i, endA);
            const qsizetype startB = significantStart(b, j, endB);
            const qsizetype lenA = endA - startA;
            const qsizetype lenB = endB - startB;
            // Without leading zeros the longer run is the larger number. Comparing lengths and
            // then digits avoids converting to an integer, which a long run could overflow.
            if (lenA != lenB)
                return lenA < lenB;
            for (qsizetype k = 0; k < lenA; ++k) {
                const QChar ca = a.at(startA + k);
                const QChar cb = b.at(startB + k);
                if (ca != cb)
                    return ca.unicode() < cb.unicode();
            }
            // Equal numbers, and a ends here: a is less just when b goes on. "COM01" and "COM1"
            // are thus equivalent, neither less than the other.
            if (endA == a.size())
                return endB < b.size();
            i = endA;
            j = endB;
            continue;
        }
        // Case is ignored; a digit facing a non-digit is also compared here, by code unit.
        const QChar la = a.at(i).toLower();
        const QChar lb = b.at(j).toLower();
        if (la != lb)
            return la.unicode() < lb.unicode();
        ++i;
        ++j;
        if (i == a.size())
            return j < b.size();
    }
    // b ran out while a still has characters, or b was empty, so a is not less.
    return false;
}

void sortNatural(QList<PortEntry> &ports)
{
    // Stable, because names such as COM1 and com01 compare as equivalent and should keep their
    // incoming order.
    std::stable_sort(ports.begin(), ports.end(),
                     [](const PortEntry &x, const PortEntry &y) { return naturalLess(x.name, y.name); });
}

QString describe(const PortEntry &port)
{
    // Zero-padded to four lower-case hex digits: 0x12 and 0xAB give "0012:00ab", the 9 columns
    // reserved below.
    const QString ids = port.hasUsbIds ? QStringLiteral("%1:%2")
                                             .arg(port.vid, 4, 16, QLatin1Char('0'))
                                             .arg(port.pid, 4, 16, QLatin1Char('0'))
                                       : QStringLiteral("-");
    // One arg call with three strings replaces all places in a single pass, so a "%1" inside a
    // name or description stays literal. Longer names are not cut; they push the columns right.
    QString s = QStringLiteral("%1  %2  %3").arg(port.name.leftJustified(14), ids.leftJustified(9), port.description);
    const QString &m = port.manufacturer;
    if (!m.isEmpty()) {
        // A maker already in parentheses is not wrapped again.
        if (m.startsWith(QLatin1Char('(')) && m.endsWith(QLatin1Char(')')))
            s += QLatin1Char(' ') + m;
        else
            s += QStringLiteral(" (%1)").arg(m);
    }
    // Trimming drops the padding left by an empty description; the indent is added afterwards so
    // it survives.
    return QLatin1String("  ") + s.trimmed();
}

QList<PortEntry> list(const Options &, QStringList *)
{
    QList<PortEntry> ports = nativePorts();
    sortNatural(ports);
    return ports;
}

} // namespace PortEnumerator
