#pragma once

#include <QObject>

class QAbstractScrollArea;

// Keeps a turn of the mouse wheel from changing a setting the user is not
// working with: the combo boxes and spin boxes of a scrolling page take the
// wheel only while they have keyboard focus (given by a click or Tab, no
// longer by the wheel itself); otherwise the wheel scrolls the page.
class WheelGuard : public QObject
{
public:
    // Guards every combo box and spin box on the page's widget.
    static void protect(QAbstractScrollArea *page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelGuard(QAbstractScrollArea *page);

    QAbstractScrollArea *page;
};
