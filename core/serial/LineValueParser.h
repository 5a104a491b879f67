#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One number found in a received line, with the name of its series.
struct LineValue {
    QString name;
    double value = 0; // always finite
};

// Finds the numbers in one text line. A line with labelled numbers
// ("temp: 25.3, hum: 60", "x=1") gives those, each name once (the first
// wins); a line without gives its bare numbers ("25.3 60") named by
// position. A number is taken only where it need not be cut short: the
// 1.2 of "1.2.3" is not a number, nor the 1 of "adc1".
//
// The scan reads each line once, so lines of any length cost time in
// proportion to their length.
class LineValueParser
{
public:
    static QList<LineValue> parse(const QByteArray &line);
    // "Data 1" for index 0.
    static QString positionalName(int index);
};
