// Test tool: the serial monitor's line splitter, value parser, text helpers
// and plot widget, driven from standard input, one command a line; every
// answer ends with a line holding a single ".".
//
//   serial_probe [--lang en]
//
//   reset                       the splitter alone back to its start
//   feed MS HEX | idle MS | flush
//                               feed, flushIfIdle, flushAll: "line <timeMs> <1|0> <HEX>" each
//   parse HEX                   "value <name>\t<value>" each
//   display HEX | hex HEX | time MS
//                               "text <result>"
//   plot series NAME            "index <n>" (the rest of the line is the name)
//   plot sample I T V | plot now T | plot window S | plot pause 0|1 |
//   plot visible I 0|1 | plot clear
//   plot range                  "range <x0> <x1> <y0> <y1>"
//   plot render W H             "rendered <pixels not of the background>"
//   plot ticks W H              "ystep", "ytick <value> <label>"..., "xstep", "xtick ..."...
//
// HEX is an even number of hex digits, "-" for none; values are printed
// with %.17g. A bad command answers "error <text>".

#include "LineValueParser.h"
#include "PlotWidget.h"
#include "RxLineSplitter.h"
#include "SerialPlotDialog.h"

#include <QApplication>
#include <QImage>
#include <QTranslator>

#include <cctype>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr int kMaxSide = 16384;
constexpr qint64 kMaxRenderPixels = 16 * 1024 * 1024;

QByteArray number(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return QByteArray(buf);
}

QByteArray hexOrDash(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QByteArray("-") : bytes.toHex().toUpper();
}

// The words of one command, read as the arguments it needs; the first word
// that does not read keeps its complaint in error.
class Words
{
public:
    explicit Words(const QByteArray &line)
        : words(line.simplified().split(' '))
    {
    }

    qsizetype size() const { return words.size(); }
    QByteArray at(qsizetype i) const { return words.value(i); }
    bool ok() const { return error.isEmpty(); }

    bool count(qsizetype expected)
    {
        if (words.size() != expected)
            fail("wrong number of words");
        return ok();
    }

    QByteArray bytes(qsizetype i)
    {
        const QByteArray word = at(i);
        if (word == "-")
            return QByteArray();
        bool hex = !word.isEmpty() && word.size() % 2 == 0;
        for (char c : word)
            hex = hex && std::isxdigit(static_cast<unsigned char>(c));
        if (!hex)
            fail("bad hex: " + word);
        return QByteArray::fromHex(word);
    }

    qint64 time(qsizetype i)
    {
        bool good = false;
        const qint64 v = at(i).toLongLong(&good, 10);
        if (!good)
            fail("bad time: " + at(i));
        return v;
    }

    double real(qsizetype i)
    {
        bool good = false;
        const double v = at(i).toDouble(&good);
        if (!good)
            fail("bad number: " + at(i));
        return v;
    }

    int integer(qsizetype i, int low, int high)
    {
        bool good = false;
        const int v = at(i).toInt(&good, 10);
        if (!good || v < low || v > high)
            fail("bad integer: " + at(i));
        return v;
    }

    bool flag(qsizetype i)
    {
        if (at(i) != "0" && at(i) != "1")
            fail("bad flag: " + at(i));
        return at(i) == "1";
    }

    void fail(const QByteArray &text)
    {
        if (error.isEmpty())
            error = text;
    }

    QByteArray error;

private:
    QList<QByteArray> words;
};

class Probe
{
public:
    Probe()
    {
        splitter.idleFlushMs = 100;
        splitter.maxLineLen = 4096;
        // Any size is painted as asked, also below the window's minimum.
        plot.setMinimumSize(1, 1);
    }

    // The answer's lines, without the closing ".".
    QList<QByteArray> run(const QByteArray &line)
    {
        Words w(line);
        const QByteArray command = w.at(0);
        QList<QByteArray> out;
        if (command == "reset") {
            if (w.count(1))
                splitter.reset();
        } else if (command == "feed") {
            const bool counted = w.count(3);
            const qint64 ms = w.time(1);
            const QByteArray bytes = w.bytes(2);
            if (counted && w.ok())
                out = lines(splitter.feed(ms, bytes));
        } else if (command == "idle") {
            const bool counted = w.count(2);
            const qint64 ms = w.time(1);
            if (counted && w.ok())
                out = lines(splitter.flushIfIdle(ms));
        } else if (command == "flush") {
            if (w.count(1))
                out = lines(splitter.flushAll());
        } else if (command == "parse") {
            const bool counted = w.count(2);
            const QByteArray bytes = w.bytes(1);
            if (counted && w.ok()) {
                for (const LineValue &v : LineValueParser::parse(bytes))
                    out.append("value " + v.name.toUtf8() + '\t' + number(v.value));
            }
        } else if (command == "display" || command == "hex") {
            const bool counted = w.count(2);
            const QByteArray bytes = w.bytes(1);
            if (counted && w.ok()) {
                const QString text =
                    command == "hex" ? RxLineSplitter::toHex(bytes) : RxLineSplitter::toDisplayText(bytes);
                out.append("text " + text.toUtf8());
            }
        } else if (command == "time") {
            const bool counted = w.count(2);
            const qint64 ms = w.time(1);
            if (counted && w.ok())
                out.append("text " + RxLineSplitter::formatTime(ms).toUtf8());
        } else if (command == "plot") {
            out = runPlot(line, w);
        } else {
            w.fail("unknown command: " + command);
        }
        if (!w.ok())
            return {"error " + w.error};
        return out;
    }

private:
    static QList<QByteArray> lines(const QList<RxLine> &rx)
    {
        QList<QByteArray> out;
        for (const RxLine &l : rx)
            out.append("line " + QByteArray::number(l.timeMs) + ' ' + (l.terminated ? '1' : '0') + ' '
                       + hexOrDash(l.data));
        return out;
    }

    QList<QByteArray> runPlot(const QByteArray &line, Words &w)
    {
        const QByteArray what = w.at(1);
        const int lastSeries = int(plot.seriesList().size()) - 1;
        QList<QByteArray> out;
        if (what == "series") {
            // The name is the rest of the line after "series" and one blank.
            const qsizetype at = line.indexOf("series") + 6;
            const QString name = QString::fromUtf8(line.mid(at + 1));
            const auto &colors = SerialPlotDialog::colorChoices();
            const int index = plot.addSeries(name, colors.at(plot.seriesList().size() % colors.size()).color);
            out.append("index " + QByteArray::number(index));
        } else if (what == "sample") {
            const bool counted = w.count(5);
            const int index = w.integer(2, 0, lastSeries);
            const double t = w.real(3);
            const double v = w.real(4);
            if (counted && w.ok())
                plot.addSample(index, t, v);
        } else if (what == "now" || what == "window") {
            const bool counted = w.count(3);
            const double v = w.real(2);
            if (counted && w.ok() && what == "now")
                plot.setNow(v);
            else if (counted && w.ok())
                plot.setWindowSeconds(v);
        } else if (what == "pause") {
            const bool counted = w.count(3);
            const bool paused = w.flag(2);
            if (counted && w.ok())
                plot.setPaused(paused);
        } else if (what == "visible") {
            const bool counted = w.count(4);
            const int index = w.integer(2, 0, lastSeries);
            const bool visible = w.flag(3);
            if (counted && w.ok())
                plot.setSeriesVisible(index, visible);
        } else if (what == "clear") {
            if (w.count(2))
                plot.clear();
        } else if (what == "range") {
            if (w.count(2)) {
                const PlotWidget::Range r = plot.currentRange();
                out.append("range " + number(r.x0) + ' ' + number(r.x1) + ' ' + number(r.y0) + ' ' + number(r.y1));
            }
        } else if (what == "render" || what == "ticks") {
            const bool counted = w.count(4);
            const QSize size(w.integer(2, 1, kMaxSide), w.integer(3, 1, kMaxSide));
            if (what == "render" && qint64(size.width()) * size.height() > kMaxRenderPixels)
                w.fail("picture too large");
            if (counted && w.ok())
                out = what == "render" ? render(size) : ticks(size);
        } else {
            w.fail("unknown command: plot " + what);
        }
        return out;
    }

    QList<QByteArray> render(const QSize &size)
    {
        plot.resize(size);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::black);
        plot.render(&image);
        qint64 painted = 0;
        const QRgb background = qRgb(0xFF, 0xFF, 0xFF);
        for (int y = 0; y < image.height(); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                painted += row[x] != background;
        }
        return {"rendered " + QByteArray::number(painted)};
    }

    QList<QByteArray> ticks(const QSize &size)
    {
        plot.resize(size);
        const PlotWidget::Ticks ticks = plot.ticksAt(size);
        QList<QByteArray> out{"ystep " + number(ticks.stepY)};
        for (const PlotWidget::Tick &t : ticks.y)
            out.append("ytick " + number(t.value) + ' ' + t.label.toUtf8());
        out.append("xstep " + number(ticks.stepX));
        for (const PlotWidget::Tick &t : ticks.x)
            out.append("xtick " + number(t.value) + ' ' + t.label.toUtf8());
        return out;
    }

    RxLineSplitter splitter;
    PlotWidget plot;
};

void write(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    // The plot paints into images only; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTranslator translator;
    if (args.size() == 2 && args.at(0) == QLatin1String("--lang")) {
        if (!translator.load(QStringLiteral(":/i18n/korvane_%1.qm").arg(args.at(1)))) {
            std::fprintf(stderr, "serial_probe: no catalogue for %s\n", qPrintable(args.at(1)));
            return 64;
        }
        QCoreApplication::installTranslator(&translator);
    } else if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: serial_probe [--lang en]\n");
        return 64;
    }

    Probe probe;
    std::string raw;
    while (std::getline(std::cin, raw)) {
        QByteArray line = QByteArray::fromStdString(raw);
        if (line.endsWith('\r'))
            line.chop(1);
        for (const QByteArray &out : probe.run(line))
            write(out);
        write(".");
        std::fflush(stdout);
    }
    return 0;
}
