/*
 * Watches one window's input through an event filter and reports events that cannot have landed on
 * it. Positions are checked against the window's current size and keys against its exposure; a
 * fault becomes a test failure or a warning. The guard is a child of the window, so it lives as
 * long as the window does.
 */
#include "outsideeventguard.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>

OutsideEventGuard::OutsideEventGuard(QWindow *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

bool OutsideEventGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    QString fault;
    // In window coordinates, edges included: at 1280 x 800 a point at 1280, 800 passes and one at
    // -1, 10 does not.
    const QRectF area(QPointF(0, 0), QSizeF(m_window->size()));
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const QPointF at = static_cast<QMouseEvent *>(event)->localPos();
        if (!area.contains(at))
            fault = QStringLiteral("Mouse event at %1, %2").arg(at.x()).arg(at.y());
        break;
    }
    case QEvent::Wheel: {
        const QPointF at = static_cast<QWheelEvent *>(event)->position();
        if (!area.contains(at))
            fault = QStringLiteral("Wheel event at %1, %2").arg(at.x()).arg(at.y());
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (!m_window->isExposed())
            fault = QStringLiteral("Key event %1").arg(static_cast<QKeyEvent *>(event)->key());
        break;
    default:
        break;
    }
    // One failure per test case: a drag off the window is one fault.
    const QString testCase = QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('/')
        + QString::fromLatin1(QTest::currentDataTag());
    // The name always holds a slash, so it never equals the initial empty m_failedCase and the
    // first fault is reported.
    if (!fault.isEmpty() && testCase != m_failedCase) {
        m_failedCase = testCase;
        const QString message = fault
            + QStringLiteral(" occurs outside of target window (%1x%2)")
                  .arg(m_window->width())
                  .arg(m_window->height());
        // Outside a test run (the screenshot tool) a warning says it.
        if (QTest::currentTestFunction())
            QTest::qFail(qPrintable(message), __FILE__, __LINE__);
        else
            qWarning().noquote() << message;
    }
    // The event is never swallowed, so the window handles it as it would without the guard.
    return false;
}
