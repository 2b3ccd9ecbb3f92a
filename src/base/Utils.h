#pragma once

#include <QChar>
#include <QString>
#include <QtGlobal>
#include <functional>

// Shared helpers for number, time and size texts, paths, files and colours. All are stateless, so
// the same value gives the same text everywhere in the program.

// --- Numbers and texts ----------------------------------------------------------------------

// Prefixes padChar until the text is width characters long; a longer text is returned unchanged.
QString PadLeft(const QString &text, int width, QChar padChar = u'0');

// Decimal text with the separator between groups of three digits: 1234567 -> "1 234 567".
// A negative value keeps its sign in front of the first group.
QString GroupDigits(qint32 value, QChar separator = u' ');
QString GroupDigits(qint64 value, QChar separator = u' ');

// A signed 32-bit decimal integer, optional sign, blanks around it ignored.
bool IsIntegerText(const QString &text);
int TextToInt(const QString &text, int def = 0); // def when IsIntegerText is false

// A decimal number in the user's notation (the locale's decimal separator).
bool IsFloatText(const QString &text);
// Accepts "," and "." alike as the decimal mark, whatever the locale; def on failure.
double TextToFloatDef(const QString &text, double def);

QString BoolToDigit(bool b); // "1" / "0"
QString UpperTrim(const QString &text);
int LastCharPos(const QString &text, QChar ch); // 1-based; 0 when absent

// --- Times ----------------------------------------------------------------------------------

// "HH:MM:SS.mmm", or "HH:MM:SS" (rounded to whole seconds, half up) when shortForm is set.
// Hours are not wrapped at 24 and take more digits when needed. Zero or less gives zeros.
QString MsToTimeText(qint64 ms, bool shortForm = false);
// Whole seconds zero-filled to secDigits digits, ".", three digits of milliseconds:
// 5250 with 4 -> "0005.250". A negative value is written with a leading "-".
QString MsToSecText(qint64 ms, int secDigits = 0);
QString SecToTimeText(qint64 sec); // "HH:MM:SS"; zero or less gives "00:00:00"
qint64 SecToMs(qint64 sec);

// --- Sizes ----------------------------------------------------------------------------------

// Below 1 KiB: the count at least two characters wide, then unitWord (which carries its own
// leading blank); then "x.xx KB", "x.xx MB", "x.xx GB" with "." as the decimal mark.
// A negative size is written as its absolute value with a leading "-".
QString SizeToText(qint64 bytes, const QString &unitWord);
QString SizeToTextBytes(qint64 bytes); // unit word " bytes"

// --- Paths and files ------------------------------------------------------------------------

enum class TSpecialFolder { Desktop, MyMusic, MyDocuments };

// Removes one trailing "." and then one trailing "/"; the root "/" stays "/".
// Sorts names as people read them: digits by value (clip2 before clip10), letters in the
// locale's order without regard to case; equal names keep their order.
void SortNatural(QStringList &names);

QString TidyPath(const QString &path);
// Runs of "/" become one; a leading "/" stays (it is the root).
QString CollapseSlashes(const QString &path);
// The folder of the running executable; the current folder when there is no application object.
QString ProgramFolder();
QString TempFolder(const QString &def = {});
QString SpecialFolder(TSpecialFolder id, const QString &def = {});
bool FolderExists(const QString &path);
// Deletes a file (never a folder); when it survives, makes it writable and tries again.
// True when nothing is left under the path. Never throws.
bool ForceDeleteFile(const QString &path);
// Size of a file: 0 when there is no file (or a folder) under the path, -1 when its size cannot
// be read.
qint64 FileSizeEx(const QString &path);

// Progress of FileCrc32: percent done (0..100) and blocks read so far; return false to stop.
using TCrcProgress = std::function<bool(int percent, qint64 blocks)>;
// Standard CRC-32 of the file read in blocks of 102 400 bytes. Stopping returns the CRC so far.
// A file that cannot be read gives 0, with *ok (when given) false.
quint32 FileCrc32(const QString &path, const TCrcProgress &progress = {}, bool *ok = nullptr);

// --- Colours --------------------------------------------------------------------------------

// Red in the low byte, then green, then blue; the high byte is 0.
using TColor = quint32;

TColor RgbToColor(int r, int g, int b); // each channel clamped to 0..255
TColor GreyColor(int level);
inline int ColorRed(TColor c)
{
    return int(c & 0xFF);
}
inline int ColorGreen(TColor c)
{
    return int((c >> 8) & 0xFF);
}
inline int ColorBlue(TColor c)
{
    return int((c >> 16) & 0xFF);
}

// Each channel c becomes c + p*c/100 (lighten) or c - p*c/100, clamped to 0..255.
TColor LightenColor(TColor color, int percent, bool lighten = true);
// Each channel moves p percent of the way towards 255 (a negative p darkens).
TColor TintColor(TColor color, int percent);
TColor OffsetColor(TColor color, int dr, int dg, int db);
TColor OffsetColorAll(TColor color, int d);

// Reads "$BBGGRR" / "0xBBGGRR" / "BBGGRR" (hexadecimal colour values), "#RRGGBB" / "#RGB" (web),
// "r, g, b" / "r g b" / "rgb(r, g, b)" (triples) and decimal colour values. False (and out
// unchanged) when the text is none of these or names a value outside 0..0xFFFFFF.
bool ColorFromText(const QString &text, TColor &out);
