#pragma once

#include <QObject>
#include <QSettings>

// The interface size preference: the whole window drawn at 100, 125, 150 or
// 200 %. It takes effect at start-up (Qt scales the window before it is
// made); the layouts at 100 % are the fixed ones.
class InterfaceScale : public QObject
{
    Q_OBJECT

    // The size the window has now, and the one the next start will use.
    Q_PROPERTY(int percent READ percent CONSTANT)
    Q_PROPERTY(int chosenPercent READ chosenPercent NOTIFY chosenPercentChanged)
    Q_PROPERTY(QList<int> choices READ choices CONSTANT)

public:
    static constexpr const char *Key = "interface_scale_percent";

    explicit InterfaceScale(int percent, QObject *parent = nullptr);

    // The stored choice; 100 when none, or when it is not one of the choices.
    static int storedPercent(const QSettings &settings);
    // Before the application object: the window is drawn at `percent`, on
    // top of the screen's own device-pixel ratio. A scale the user set in
    // the environment (QT_SCALE_FACTOR) wins.
    static void applyAtStartup(int percent);
    static QList<int> choices() { return {100, 125, 150, 200}; }

    int percent() const { return m_percent; }
    int chosenPercent() const { return m_chosen; }
    // Stores the choice for the next start; others are refused. False also
    // when the settings file could not take it (saveFailed says why).
    Q_INVOKABLE bool actionChoose(int percent);

signals:
    void chosenPercentChanged();
    void saveFailed(const QString &filename, const QString &reason);

private:
    const int m_percent;
    int m_chosen;
};
