#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariant>

#include "listenercount.h"

// An observable mirror of one device slot, named by its slot path. Values
// arrive through setValue (from the device, or a local echo); writes go
// through the lease the parameter is registered with.
class Parameter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // A value received for the slot; emits refreshed(), and valueChanged() on a change.
    virtual void setValue(const QVariant &value) = 0;
    virtual QVariant value() const = 0;
    // The slot path.
    virtual QString name() const = 0;
    virtual QJsonValue toJson() const;
    // Acts like a value received from the device: nothing is sent.
    virtual void fromJson(const QJsonValue &json);

signals:
    void valueChanged();
    void refreshed();

protected:
    // Runs on every change of the value, just before valueChanged(): how an
    // object that wraps the parameter follows it without a connection.
    virtual void changing() {}

    // Whether anything is connected to refreshed() or valueChanged(). Most
    // parameters have no listener of their own, and a value then costs no
    // look into the object's connection lists (ListenerCount).
    bool refreshedListened() const { return m_refreshedListeners.any(); }
    bool changeListened() const { return m_changeListeners.any(); }
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    ListenerCount m_refreshedListeners;
    ListenerCount m_changeListeners;
};
