#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

// Magnitude responses, in dB, of the channel filters: the analogue
// prototypes evaluated at a frequency f (Hz). The shelves and the peaking
// cell are the analogue prototypes of the Audio EQ Cookbook.
//
// Every function gives a finite number: settings that make the formula
// non-finite (a slope of 0, a steep slope with a large gain, a width of 0 at
// the centre) give 0 dB, and the curve forms then give a flat curve.
namespace FilterResponse {

// Corners beyond which a pass filter counts as switched off (a disabled
// high pass parks at 20 Hz, a disabled low pass at 25585 Hz).
constexpr double HighPassMinFreq = 20.184;
constexpr double LowPassMaxFreq = 25176.0;

// 20 log10 |(C + jD) / (E + jF)|.
double magnitudeDb(double c, double d, double e, double f);

// Peaking cell: gain in dB, width in octaves.
double parametricDb(double f, double fc, double gainDb, double widthOctaves);
// Shelves: slope in dB per octave.
double lowShelfDb(double f, double fc, double gainDb, double slopeDbPerOctave);
double highShelfDb(double f, double fc, double gainDb, double slopeDbPerOctave);
// The FIR high shelf is drawn as a high shelf of 6 dB per octave.
constexpr double FirShelfSlope = 6.0;
double firHighShelfDb(double f, double fc, double gainDb);

// The crossover filter types by their names in the device's enumeration.
enum class PassType {
    Unknown,
    FirstOrder,
    Bessel12,
    Bessel18,
    Bessel24,
    Butterworth12,
    Butterworth18,
    Butterworth24,
    Butterworth48,
    LinkwitzRiley12,
    LinkwitzRiley24, // also "4th Hardman"
    LinkwitzRiley48, // also "8th Hardman" and "LIR"
};
PassType passType(const QString &name);

// 20 log10 |P(w)| of the low-pass prototype; 0 for an unknown type.
double lowPassPrototypeDb(PassType type, double w);
// Flat for an unknown type and for a corner outside the working range.
double highPassDb(double f, double fc, const QString &type);
double lowPassDb(double f, double fc, const QString &type);

// The same responses over a list of frequencies, with the coefficients
// computed once: one value per frequency, all zeros when any value would not
// be finite.
QVector<qreal> parametric(const QVector<qreal> &f, double fc, double gainDb, double widthOctaves);
QVector<qreal> lowShelf(const QVector<qreal> &f, double fc, double gainDb, double slopeDbPerOctave);
QVector<qreal> highShelf(const QVector<qreal> &f, double fc, double gainDb, double slopeDbPerOctave);
QVector<qreal> highPass(const QVector<qreal> &f, double fc, PassType type);
QVector<qreal> lowPass(const QVector<qreal> &f, double fc, PassType type);

} // namespace FilterResponse
