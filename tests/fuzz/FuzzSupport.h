#pragma once

// Shared by the fuzz targets: a check that stops the run, the bound on a
// report's text, and a hostile device behind the serial interface.

#include "ReportPages.h"
#include "SerialTransport.h"

#include <QByteArray>
#include <QString>

// Stops the fuzzer with the input that broke a contract.
inline void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The text of a report made from inputBytes stays within the bound that
// BinaryReport::analyze keeps: no page goes past it by more than its closing
// line (the pages that repeat names stop by themselves), and after the same
// cut that analyze makes the whole saved text holds at most the limit.
inline void checkReportBound(BinaryReport::Result result, qsizetype inputBytes)
{
    using namespace BinaryReport::detail;
    const qsizetype limit = textLimit(inputBytes);
    for (const BinaryReport::Page &page : std::as_const(result.pages))
        check(page.text.size() <= limit + linesLeftOut(~quint64(0)).size());
    const QString path = QStringLiteral("fuzz");
    const qsizetype header = BinaryReport::headerText(path, result).size();
    fitToLimit(result, limit - header);
    qsizetype saved = header;
    for (const BinaryReport::Page &page : std::as_const(result.pages))
        saved += savedBlockLength(page);
    check(saved <= limit);
}

// Whatever the host sends, the answers are the fuzz bytes in order, and a
// read past their end times out at once.
class FuzzTransport : public ISerialTransport
{
public:
    explicit FuzzTransport(const QByteArray &bytes, bool open = false)
        : bytes(bytes)
        , opened(open)
    {
    }

    bool open(const QString &, int, QSerialPort::Parity) override { return opened = true; }
    void close() override { opened = false; }
    bool isOpen() const override { return opened; }
    QString portName() const override { return QStringLiteral("fuzz"); }
    bool write(const QByteArray &) override { return opened; }
    QByteArray read(int count, int) override
    {
        check(count >= 0);
        const QByteArray out = bytes.mid(at, count);
        at += out.size();
        check(out.size() <= count);
        if (out.size() < count)
            error = QStringLiteral("timeout");
        return out;
    }
    void clearInput() override {} // a hostile device keeps talking
    bool setDtr(bool) override { return opened; }
    bool setRts(bool) override { return opened; }
    bool setBaudRate(int) override { return opened; }
    QString errorString() const override { return error; }

    QByteArray bytes;
    qsizetype at = 0;
    bool opened = false;
    QString error;
};
