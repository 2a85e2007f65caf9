#pragma once

#include <QObject>

// Holder of the workspace view identifiers; QML reads them as
// WorkspaceView.SetupView and so on, it never creates one.
class WorkspaceView : public QObject
{
    Q_OBJECT

public:
    enum ViewIds { SetupView = 0, TuningView = 1, MonitoringView = 2, ModulesView = 3 };
    Q_ENUM(ViewIds)

    explicit WorkspaceView(QObject *parent = nullptr) : QObject(parent) {}
};
