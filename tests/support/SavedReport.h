#pragma once

// The saved text of a report as the window and report_runner write it, in
// memory, for tests to compare.

#include "BinaryReport.h"

#include <QBuffer>
#include <QByteArray>

inline QByteArray savedReport(const QString &path, const BinaryReport::Result &result,
                              BinaryReport::LineEnd lineEnd = BinaryReport::LineEnd::Lf)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    BinaryReport::writeSavedText(buffer, path, result, lineEnd);
    return bytes;
}
