#include "WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QWheelEvent>

WheelGuard::WheelGuard(QAbstractScrollArea *page)
    : QObject(page)
    , page(page)
{
}

void WheelGuard::protect(QAbstractScrollArea *page)
{
    auto *guard = new WheelGuard(page);
    QList<QWidget *> guarded;
    for (QComboBox *combo : page->viewport()->findChildren<QComboBox *>())
        guarded.append(combo);
    for (QAbstractSpinBox *spin : page->viewport()->findChildren<QAbstractSpinBox *>())
        guarded.append(spin);
    for (QWidget *widget : std::as_const(guarded)) {
        if (widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
        widget->installEventFilter(guard);
    }
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || static_cast<QWidget *>(watched)->hasFocus())
        return false;
    // Handed to the page directly: Qt passes only spontaneous wheel events
    // on to the parents, and accepting this one keeps such an event from
    // reaching the page a second time that way.
    const auto *wheel = static_cast<QWheelEvent *>(event);
    QWidget *viewport = page->viewport();
    QWheelEvent forwarded(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                          wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                          wheel->phase(), wheel->inverted(), wheel->source());
    QCoreApplication::sendEvent(viewport, &forwarded);
    event->accept();
    return true;
}
