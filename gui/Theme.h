#pragma once

#include <QString>

class QApplication;

// The program's look: the Fusion style and one stylesheet, "style.qss"
// beside the executable when present, else the built-in light sheet.
class Theme
{
public:
    static void apply(QApplication &app);

    // Expands the variables of the sheet's "@define" ... "@enddefine" block
    // and removes the block.
    static QString preprocess(const QString &text);
};
