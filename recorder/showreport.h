#pragma once

#include <QByteArray>
#include <QString>

class System;

// The post-show report: per machine its events, peak levels and time in
// limit per output (from the recorder's database), the alarms, and the last
// load check. HTML, and PDF through Qt's own PDF writer.
namespace ShowReport {

// `databasePath` may be empty or unreadable: the report then has no levels.
// `sampleSeconds` is the recorder's sampling interval (time in limit counts samples).
QString html(const System &system, const QString &databasePath, double sampleSeconds = 1.0);
QByteArray pdf(const QString &html);

// Both write through the one file module; true when the file was committed.
bool writeHtml(const QString &path, const System &system, const QString &databasePath);
bool writePdf(const QString &path, const System &system, const QString &databasePath);

} // namespace ShowReport
