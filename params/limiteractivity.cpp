#include "limiteractivity.h"

#include <algorithm>

#include "boolparaminterface.h"
#include "doubleparaminterface.h"

LimiterActivity::LimiterActivity(QObject *parent) : QObject(parent) {}

LimiterActivity::~LimiterActivity()
{
    release();
}

QVariantList LimiterActivity::sources() const
{
    QVariantList list;
    for (const Source &source : m_sources) {
        if (source.object)
            list.append(QVariant::fromValue(source.object.data()));
    }
    return list;
}

void LimiterActivity::setSources(const QVariantList &sources)
{
    std::vector<QObject *> objects;
    for (const QVariant &entry : sources) {
        if (QObject *object = entry.value<QObject *>())
            objects.push_back(object);
    }
    // A lamp's binding gives the same list again whenever it runs.
    if (objects.size() == m_sources.size()
        && std::equal(objects.cbegin(), objects.cend(), m_sources.cbegin(),
                      [](QObject *object, const Source &source) { return object == source.object; }))
        return;
    release();
    m_sources.reserve(objects.size());
    for (QObject *object : objects) {
        Source source;
        source.object = object;
        source.flag = qobject_cast<BoolParamInterface *>(object);
        source.number = qobject_cast<DoubleParamInterface *>(object);
        if (source.flag) {
            source.changed = connect(source.flag, &BoolParamInterface::valueChanged, this, &LimiterActivity::update);
        } else if (source.number) {
            source.changed =
                connect(source.number, &DoubleParamInterface::valueChanged, this, &LimiterActivity::update);
        } else {
            const QMetaObject *meta = object->metaObject();
            const int index = meta->indexOfProperty("value");
            if (index >= 0) {
                source.value = meta->property(index);
                if (source.value.hasNotifySignal())
                    source.changed = QMetaObject::connect(object, source.value.notifySignalIndex(), this,
                                                          metaObject()->indexOfSlot("update()"));
            }
        }
        // Gone with a source: the others decide.
        source.destroyed = connect(object, &QObject::destroyed, this, &LimiterActivity::update);
        m_sources.push_back(std::move(source));
    }
    emit sourcesChanged();
    update();
}

bool LimiterActivity::isOn(const Source &source)
{
    // Already null while the source's destroyed() runs.
    QObject *object = source.object.data();
    if (!object)
        return false;
    if (source.flag)
        return source.flag->value();
    if (source.number)
        return source.number->value() != 0; // a reduction not known (NaN) lights too
    if (!source.value.isValid())
        return false;
    const QVariant value = source.value.read(object);
    if (value.userType() == QMetaType::Bool)
        return value.toBool();
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    return isNumber && number != 0;
}

void LimiterActivity::update()
{
    bool active = false;
    for (const Source &source : m_sources)
        active = active || isOn(source);
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
}

void LimiterActivity::release()
{
    for (Source &source : m_sources) {
        disconnect(source.changed);
        disconnect(source.destroyed);
    }
    m_sources.clear();
}
