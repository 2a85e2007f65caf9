#pragma once

#include <QObject>
#include <QVariantList>

#include <vector>

#include "followedvalue.h"

// Whether any of its sources is on: a boolean that is true, or a number
// that is not zero (an amplifier's gain reduction). An output's lamp shows
// its limiter's activity so, and the limiter's reports move on every display
// tick while the answer seldom changes: followed here, only a change reaches
// the lamp's bindings, instead of a binding run for every report of every
// lamp in sight.
// A source is a parameter (BoolParam, DoubleParam), or any object with a
// notifying "value" property; entries that are no object are passed over.
class LimiterActivity : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList sources READ sources WRITE setSources NOTIFY sourcesChanged)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)

public:
    explicit LimiterActivity(QObject *parent = nullptr);

    QVariantList sources() const;
    void setSources(const QVariantList &sources);
    bool active() const { return m_active; }

signals:
    void sourcesChanged();
    void activeChanged();

private slots:
    void update();

private:
    std::vector<FollowedValue> m_sources;
    bool m_active = false;
};
