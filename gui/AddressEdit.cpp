#include "AddressEdit.h"

#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// The room a line edit keeps between its text and its frame on each side.
constexpr int kTextMargin = 2;

} // namespace

QSize AddressEdit::sizeHint() const
{
    return QSize(addressWidth(), QLineEdit::sizeHint().height());
}

QSize AddressEdit::minimumSizeHint() const
{
    return QSize(addressWidth(), QLineEdit::minimumSizeHint().height());
}

int AddressEdit::addressWidth() const
{
    ensurePolished();
    const QFontMetrics metrics(font());
    int digit = 0;
    for (const QChar c : QStringLiteral("0123456789ABCDEF"))
        digit = qMax(digit, metrics.horizontalAdvance(c));
    // A line edit scrolls its text once text, cursor and overhanging glyph
    // edges no longer fit.
    const int text = metrics.horizontalAdvance(QStringLiteral("0x")) + 8 * digit + 1
        + qMax(0, -metrics.minLeftBearing()) + qMax(0, -metrics.minRightBearing());
    const QMargins textRoom = textMargins() + contentsMargins();
    const int contents = text + 2 * kTextMargin + textRoom.left() + textRoom.right();

    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(contents, metrics.height()), this).width();
}
