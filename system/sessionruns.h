#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTime>

class Machine;

// The context objects of the session procedures. Each run of a procedure has
// its own: its timers and connections are its children, so deleting the run
// (a new session, another load, the system going away) cancels every step
// still to come, and no step reaches a machine that was deleted meanwhile.

// One load from a file: the parsed document for the re-application and the
// check, and the slots written after the load began, which the check leaves
// as the user set them.
class SessionLoadRun : public QObject
{
public:
    using QObject::QObject;

    QString filename;
    QTime start;
    QJsonDocument document;
    QHash<const Machine *, QSet<QString>> written;
    // Asking: a differing device is asked about rather than overwritten, and
    // the check leaves the machines asked about as the user resolves them.
    bool asking = false;
    QSet<const Machine *> asked;
    // Machines whose difference with the device the user settled after the
    // load began: neither the re-application nor the check undoes that.
    QSet<const Machine *> resolved;
    bool finished = false;
};

// One save that waits for machines still refreshing. It keeps the session as
// it was when the user saved: its machines (held after a new session until
// they are refreshed), their entries, the groups' entries and the file name.
class SessionSaveRun : public QObject
{
public:
    using QObject::QObject;

    struct Entry
    {
        QPointer<Machine> machine;
        QJsonValue json; // taken at the save; replaced once the machine is refreshed
        bool done = false;
    };

    QString filename;
    int generation = 0;
    bool written = false; // the file was committed
    QList<Entry> machines;
    QJsonArray groups;
    QJsonArray snapshots;
};

// One session taken from the network: waits for every orphan to be connected and refreshed.
class NetworkLoadRun : public QObject
{
public:
    using QObject::QObject;

    QSet<const Machine *> watched;
    bool waiting = false;
};
