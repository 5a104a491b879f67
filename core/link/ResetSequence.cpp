/*
 * Turns a text of DTR/RTS levels and waits into steps, plays them on a serial transport and writes
 * them back as text. preset only supplies texts, which parse must turn into steps before run can
 * play them. parse lets through just levels 0 and 1 and waits up to kMaxWaitMs, and run relies on
 * that instead of checking again.
 */
#include "ResetSequence.h"

#include "SerialTransport.h"

#include <QStringList>
#include <QThread>

namespace {

constexpr int kMaxWaitMs = 10000;

} // namespace

bool ResetSequence::parse(const QString &text, ResetSequence &sequence, QString *err)
{
    sequence.steps.clear();
    const QString t = text.trimmed().toLower();
    if (t.isEmpty() || t == QLatin1String("none"))
        return true;

    // Empty pieces are skipped, so "dtr=1,,w5," gives two steps. A piece of blanks is not empty
    // yet; it becomes so by trimming and is then refused below.
    const QStringList pieces = t.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &raw : pieces) {
        const QString piece = raw.trimmed();
        if (piece.startsWith(QLatin1Char('w'))) {
            // Digits only: toInt alone would take "w+5" or "w 5".
            const QString digits = piece.mid(1);
            bool ok = !digits.isEmpty();
            for (QChar c : digits)
                ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            // toInt clears ok when the digits do not fit an int, so "w99999999999" is refused
            // here, while "w10000" is the longest wait accepted.
            const int ms = ok ? digits.toInt(&ok) : -1;
            if (!ok || ms < 0 || ms > kMaxWaitMs) {
                if (err)
                    *err = tr("Bước chờ không hợp lệ: '%1'").arg(piece);
                return false;
            }
            sequence.steps.append(Step{Step::Wait, ms});
            continue;
        }
        // Blanks around the equals sign are not trimmed: "dtr = 1" splits into "dtr " and " 1",
        // and neither matches.
        const QStringList parts = piece.split(QLatin1Char('='));
        const bool lineOk = parts.size() == 2
                            && (parts[0] == QLatin1String("dtr") || parts[0] == QLatin1String("rts"))
                            && (parts[1] == QLatin1String("0") || parts[1] == QLatin1String("1"));
        if (!lineOk) {
            if (err)
                *err = tr("Bước không hợp lệ: '%1' (dùng dtr=0|1, rts=0|1, w<ms>)").arg(piece);
            return false;
        }
        sequence.steps.append(Step{parts[0] == QLatin1String("dtr") ? Step::Dtr : Step::Rts,
                                   parts[1] == QLatin1String("1") ? 1 : 0});
    }
    return true;
}

bool ResetSequence::run(ISerialTransport &transport) const
{
    bool allSet = true;
    for (const Step &step : steps) {
        switch (step.kind) {
        case Step::Dtr:
            // The transport call stands left of &&. The other way round, one failed setting would
            // keep later line changes from being made.
            allSet = transport.setDtr(step.value != 0) && allSet;
            break;
        case Step::Rts:
            allSet = transport.setRts(step.value != 0) && allSet;
            break;
        default:
            // The pause blocks the calling thread; "w0" is a valid step that does nothing.
            if (step.value > 0)
                QThread::msleep(ulong(step.value));
            break;
        }
    }
    return allSet;
}

QString ResetSequence::toString() const
{
    // parse reads "none" back as the empty sequence, so the text survives a round trip.
    if (steps.isEmpty())
        return QStringLiteral("none");
    QStringList parts;
    parts.reserve(steps.size());
    for (const Step &step : steps) {
        const QString value = QString::number(step.value);
        switch (step.kind) {
        case Step::Dtr:
            parts.append(QLatin1String("dtr=") + value);
            break;
        case Step::Rts:
            parts.append(QLatin1String("rts=") + value);
            break;
        default:
            parts.append(QLatin1Char('w') + value);
            break;
        }
    }
    return parts.join(QLatin1Char(','));
}

bool ResetSequence::preset(const QString &name, QString &enter, QString &exit)
{
    // Unlike parse, this does not trim: " direct" is an unknown name.
    const QString n = name.toLower();
    if (n == QLatin1String("none")) {
        enter.clear();
        exit.clear();
    } else if (n == QLatin1String("direct")) {
        // RTS is set first and holds its level while DTR is pulsed for 100 ms. The inverted texts
        // below are the same steps with every level flipped.
        enter = QStringLiteral("rts=0,dtr=1,w100,dtr=0,w100");
        exit = QStringLiteral("rts=1,dtr=1,w100,dtr=0,w50");
    } else if (n == QLatin1String("inverted")) {
        enter = QStringLiteral("rts=1,dtr=0,w100,dtr=1,w100");
        exit = QStringLiteral("rts=0,dtr=0,w100,dtr=1,w50");
    } else {
        return false;
    }
    return true;
}
