#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

class ISerialTransport;

// A short program of DTR/RTS settings and pauses that resets a board into
// its bootloader or its application. Text form: "dtr=1,w100,rts=0".
class ResetSequence
{
    Q_DECLARE_TR_FUNCTIONS(ResetSequence)

public:
    struct Step {
        enum Kind { Dtr = 0, Rts = 1, Wait = 2 };
        int kind = Dtr;
        int value = 0; // line level 0/1, or milliseconds 0..10000
        bool operator==(const Step &other) const { return kind == other.kind && value == other.value; }
    };

    QList<Step> steps;

    // The empty text and "none" give the empty sequence. On failure the steps
    // accepted before the bad piece stay; use a sequence only after success.
    static bool parse(const QString &text, ResetSequence &sequence, QString *err = nullptr);

    // Runs every step even after a failed line setting; true when all succeeded.
    bool run(ISerialTransport &transport) const;

    QString toString() const;

    // "none", "direct" or "inverted" (any case): fills both texts and gives
    // true; any other name gives false and leaves them unchanged.
    static bool preset(const QString &name, QString &enter, QString &exit);
};
