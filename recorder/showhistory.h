#pragma once

#include <QObject>
#include <QString>
#include <QVector>

// One channel's level and gain reduction over the show, read back from the
// recorder's database for the history view. Long shows are thinned to at
// most maxPoints points, each the loudest of its stretch, so a short peak
// or a burst of limiting still shows.
class ShowHistory : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString databasePath READ databasePath WRITE setDatabasePath NOTIFY selectionChanged)
    Q_PROPERTY(int handle READ handle WRITE setHandle NOTIFY selectionChanged)
    // Inputs -1 .. -4, outputs 1 .. 8, as the recorder numbers them.
    Q_PROPERTY(int channel READ channel WRITE setChannel NOTIFY selectionChanged)
    Q_PROPERTY(int count READ count NOTIFY loaded)
    Q_PROPERTY(QString startText READ startText NOTIFY loaded)
    Q_PROPERTY(QString endText READ endText NOTIFY loaded)
    Q_PROPERTY(double peakDb READ peakDb NOTIFY loaded)
    Q_PROPERTY(double maxGainReductionDb READ maxGainReductionDb NOTIFY loaded)
    Q_PROPERTY(QString error READ error NOTIFY loaded)

public:
    static constexpr int maxPoints = 2000;

    explicit ShowHistory(QObject *parent = nullptr);
    ~ShowHistory() override;

    QString databasePath() const { return m_path; }
    void setDatabasePath(const QString &path);
    int handle() const { return m_handle; }
    void setHandle(int handle);
    int channel() const { return m_channel; }
    void setChannel(int channel);

    // Reads the chosen channel's rows; false (with `error`) when the
    // database cannot be read. What was loaded before stays otherwise.
    Q_INVOKABLE bool actionLoad();

    int count() const { return m_times.size(); }
    const QVector<qint64> &times() const { return m_times; } // epoch ms, ascending
    const QVector<double> &levels() const { return m_levels; } // dB
    const QVector<double> &gainReductions() const { return m_gainReductions; } // dB, 0 or more
    qint64 startMs() const { return m_times.isEmpty() ? 0 : m_times.first(); }
    qint64 endMs() const { return m_times.isEmpty() ? 0 : m_times.last(); }
    QString startText() const;
    QString endText() const;
    double peakDb() const { return m_peakDb; }
    double maxGainReductionDb() const { return m_maxGainReductionDb; }
    QString error() const { return m_error; }

signals:
    void selectionChanged();
    void loaded();

private:
    QString m_path;
    QString m_connection;
    int m_handle = -1;
    int m_channel = 1;
    QVector<qint64> m_times;
    QVector<double> m_levels;
    QVector<double> m_gainReductions;
    double m_peakDb = 0.0;
    double m_maxGainReductionDb = 0.0;
    QString m_error;
};
