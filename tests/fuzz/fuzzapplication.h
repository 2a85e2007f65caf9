#pragma once
// The application object of a target that needs one (an event loop to run
// what the input posts), made once, from LLVMFuzzerInitialize.
#include <QCoreApplication>
#include <QLoggingCategory>

inline void startFuzzApplication(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    // Bad input logs by design; formatted, but not written.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
}
