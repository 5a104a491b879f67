// Any bytes as a received line: the values are finite, named ones have a
// name, positional ones count up from Data 1; on lines short enough for a
// backtracking engine the result equals the two regular expressions'.

#include "FuzzSupport.h"
#include "LineValueOracle.h"
#include "LineValueParser.h"

#include <QRegularExpression>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<LineValue> values = LineValueParser::parse(line);
    const bool positional = !values.isEmpty() && values.constFirst().name == LineValueParser::positionalName(0);
    for (qsizetype i = 0; i < values.size(); ++i) {
        check(std::isfinite(values.at(i).value));
        check(!values.at(i).name.isEmpty());
        if (positional)
            check(values.at(i).name == LineValueParser::positionalName(int(i)));
    }
    if (size <= 256) {
        const QList<LineValue> expected = lineValuesByRegularExpressions(line);
        check(expected.size() == values.size());
        for (qsizetype i = 0; i < values.size(); ++i) {
            check(expected.at(i).name == values.at(i).name);
            check(expected.at(i).value == values.at(i).value);
        }
    }
    return 0;
}
