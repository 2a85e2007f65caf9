#include "internedstring.h"

#include <QMutex>
#include <QSet>

QString internedString(const QString &text)
{
    if (text.isEmpty())
        return text;
    static QBasicMutex mutex;
    // Never destroyed: copies of its strings may outlive any destructor.
    static auto *const known = new QSet<QString>;
    const QMutexLocker lock(&mutex);
    const auto it = known->constFind(text);
    if (it != known->cend())
        return *it;
    QString shared = text;
    if (shared.data_ptr()->ref.isStatic()) {
        known->insert(shared);
        return shared;
    }
    // A buffer of its own, marked as static data as string literals are:
    // copying one then leaves its reference count alone, and nothing
    // frees it. Changing a copy detaches it, as for a literal.
    QString copy(text.constData(), text.size());
    copy.data_ptr()->ref.atomic.storeRelaxed(-1);
    known->insert(copy);
    return copy;
}
