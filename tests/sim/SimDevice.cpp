/*
 * Stands between a port adapter and the simulated device: host bytes and line changes go to the
 * subclass's handlers, and their replies are logged and returned for the adapter to send. An
 * unplugged device answers nothing. The mutex is held throughout a call and must be recursive,
 * since the handlers call note(), which locks it again.
 */
#include "SimDevice.h"

#include <QMutexLocker>

QString SimFraming::text() const
{
    QChar p = QLatin1Char('N');
    if (parity == QSerialPort::EvenParity)
        p = QLatin1Char('E');
    else if (parity == QSerialPort::OddParity)
        p = QLatin1Char('O');
    else if (parity != QSerialPort::NoParity)
        p = QLatin1Char('?');
    return QStringLiteral("%1 %2%3%4").arg(baud).arg(dataBits).arg(p).arg(stopBits);
}

SimReplies SimDevice::hostWrite(const QByteArray &bytes)
{
    QMutexLocker lock(&mutex);
    if (!plugged || bytes.isEmpty())
        return {};
    if (logging)
        log.fromHost(bytes);
    // Until an adapter has reported a framing, bytes pass unchecked. The host's bytes are logged
    // before this test, so the transcript shows them even when the device can't read them.
    if (framing && !acceptsFraming(*framing)) {
        note(QStringLiteral("framing %1 garbles these bytes").arg(framing->text()));
        return {};
    }
    const SimReplies replies = handleBytes(bytes);
    record(replies);
    return replies;
}

SimReplies SimDevice::hostSetLines(std::optional<bool> dtr, std::optional<bool> rts)
{
    QMutexLocker lock(&mutex);
    if (!plugged)
        return {};
    QStringList parts;
    if (dtr)
        parts << QStringLiteral("dtr=%1").arg(*dtr ? 1 : 0);
    if (rts)
        parts << QStringLiteral("rts=%1").arg(*rts ? 1 : 0);
    if (parts.isEmpty())
        return {};
    note(QStringLiteral("lines ") + parts.join(QLatin1Char(' ')));
    const SimReplies replies = handleLines(dtr, rts);
    record(replies);
    return replies;
}

void SimDevice::hostFraming(const SimFraming &f)
{
    QMutexLocker lock(&mutex);
    // Repeated settings leave no note, so a framing event always means a change.
    if (framing && framing->text() == f.text())
        return;
    framing = f;
    note(QStringLiteral("framing ") + f.text());
}

void SimDevice::record(const SimReplies &replies)
{
    for (const SimReply &r : replies) {
        // Nothing after the unplug piece is logged. The device counts as gone as soon as the
        // replies are made, before the adapter has waited out any delayMs.
        if (r.unplug) {
            plugged = false;
            note(QStringLiteral("unplugged"));
            break;
        }
        if (logging)
            log.fromDevice(r.bytes);
    }
}

bool SimDevice::isPlugged() const
{
    QMutexLocker lock(&mutex);
    return plugged;
}

void SimDevice::unplug()
{
    QMutexLocker lock(&mutex);
    if (!plugged)
        return;
    plugged = false;
    note(QStringLiteral("unplugged"));
}

void SimDevice::replug()
{
    QMutexLocker lock(&mutex);
    if (plugged)
        return;
    plugged = true;
    note(QStringLiteral("plugged in"));
}

SimTranscript SimDevice::transcript() const
{
    QMutexLocker lock(&mutex);
    return log;
}

void SimDevice::clearTranscript()
{
    QMutexLocker lock(&mutex);
    log.clear();
}

void SimDevice::setTranscriptEnabled(bool on)
{
    QMutexLocker lock(&mutex);
    logging = on;
}

void SimDevice::setEventHandler(std::function<void(const QString &)> handler)
{
    QMutexLocker lock(&mutex);
    eventHandler = std::move(handler);
}

void SimDevice::note(const QString &text)
{
    QMutexLocker lock(&mutex);
    if (logging)
        log.note(text);
    // The handler runs on the caller's thread with the mutex held, even when logging is off. It
    // may call back into the device, but must not wait for another thread that needs it.
    if (eventHandler)
        eventHandler(text);
}
