#pragma once

#include <QObject>
#include <QString>

class QWindow;

// Fails the running test on any mouse, wheel or key event that a window gets
// outside its own area (or while it is not shown): such a click lands
// nowhere, and a test that relies on it would pass on a click never made.
class OutsideEventGuard : public QObject
{
    Q_OBJECT

public:
    explicit OutsideEventGuard(QWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWindow *m_window;
    QString m_failedCase;
};
