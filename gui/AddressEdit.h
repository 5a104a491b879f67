#pragma once

#include <QLineEdit>

// A line edit as wide as one 32-bit address in hexadecimal ("0x" and eight
// digits) in its own font, so that the address never scrolls out of view
// whatever font the stylesheet gives it.
class AddressEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int addressWidth() const;
};
