/*
 * Provides small helpers: number and text conversions, time and size formatting, path tidying and
 * file removal, a block-wise CRC-32 of a file through zlib, colour arithmetic and parsing, and a
 * natural sort. The functions share no state beyond one compiled regular expression. They build on
 * each other only locally: the time texts on PadLeft, the colour functions on RgbToColor and
 * clampChannel, and SortNatural on a run-by-run comparison of digit and text runs. A colour keeps
 * red in the lowest byte, green in the next and blue in the third.
 */
#include "base/Utils.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <climits>
#include <cmath>
#include <zlib.h>

// --- Numbers and texts ----------------------------------------------------------------------

QString PadLeft(const QString &text, int width, QChar padChar)
{
    // Text as long as width or longer comes back unchanged, never cut.
    if (text.size() >= width)
        return text;
    return QString(width - text.size(), padChar) + text;
}

static QString groupUnsigned(quint64 value, bool negative, QChar separator)
{
    const QString digits = QString::number(value);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit that starts a group of three counted from the right:
        // 1234567 has seven digits, so separators fall before positions 1 and 4, giving 1,234,567
        // with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits.at(i);
    }
    if (negative)
        out.prepend(u'-');
    return out.trimmed();
}

QString GroupDigits(qint32 value, QChar separator)
{
    return GroupDigits(qint64(value), separator);
}

QString GroupDigits(qint64 value, QChar separator)
{
    // Unsigned arithmetic so the most negative value has a magnitude too.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    // For the smallest qint64 the subtraction wraps to 2^63, which is its true magnitude.
    return groupUnsigned(magnitude, value < 0, separator);
}

static bool parseDecimalInt(const QString &text, int &out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // QString::toInt would also take a leading blank after the sign; insist on sign and digits.
    qsizetype i = (t.at(0) == u'+' || t.at(0) == u'-') ? 1 : 0;
    // A lone sign holds no digit and is rejected.
    if (i == t.size())
        return false;
    for (; i < t.size(); ++i) {
        if (t.at(i) < u'0' || t.at(i) > u'9')
            return false;
    }
    bool ok = false;
    // Only ASCII digits reach here; a value beyond the int range still fails in toInt and gives
    // false.
    const int v = t.toInt(&ok, 10);
    if (ok)
        out = v;
    return ok;
}

bool IsIntegerText(const QString &text)
{
    int v = 0;
    return parseDecimalInt(text, v);
}

int TextToInt(const QString &text, int def)
{
    int v = def;
    return parseDecimalInt(text, v) ? v : def;
}

bool IsFloatText(const QString &text)
{
    bool ok = false;
    // Reads in the user's locale only, so whether "1,5" or "1.5" passes depends on that locale;
    // infinities and NaN count as no number.
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(v);
}

double TextToFloatDef(const QString &text, double def)
{
    // Both marks count as the decimal mark; converting with "." in the C locale is the same as
    // putting the user's mark in and converting in the user's locale.
    QString t = text.trimmed();
    // "1,5" and "1.5" both give 1.5; "inf" gives def because of the finiteness check.
    t.replace(u',', u'.');
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    return ok && std::isfinite(v) ? v : def;
}

QString BoolToDigit(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

QString UpperTrim(const QString &text)
{
    return text.toUpper().trimmed();
}

int LastCharPos(const QString &text, QChar ch)
{
    // A one-based position, 0 when the character is absent: "a/b/c" with '/' gives 4.
    return int(text.lastIndexOf(ch) + 1);
}

// --- Times ----------------------------------------------------------------------------------

static QString twoDigits(qint64 v)
{
    return PadLeft(QString::number(v), 2);
}

QString MsToTimeText(qint64 ms, bool shortForm)
{
    // Zero and negative durations give all zeros.
    if (ms <= 0)
        return shortForm ? QStringLiteral("00:00:00") : QStringLiteral("00:00:00.000");
    if (shortForm)
        return SecToTimeText((ms + 500) / 1000);
    // Hours are not wrapped at a day: 3723456 ms gives 1 h, 2 min, 3 s and 456 ms, and 100 hours
    // or more widen the hour field since PadLeft never cuts.
    const qint64 h = ms / 3600000;
    const qint64 m = ms / 60000 % 60;
    const qint64 s = ms / 1000 % 60;
    return twoDigits(h) + u':' + twoDigits(m) + u':' + twoDigits(s) + u'.' +
           PadLeft(QString::number(ms % 1000), 3);
}

QString MsToSecText(qint64 ms, int secDigits)
{
    // A negative value gets its sign in front of the formatted magnitude; 1234 ms gives seconds 1
    // padded to secDigits and milliseconds 234, and 5 ms gives seconds 0 with milliseconds 5
    // padded to three places.
    if (ms < 0)
        return u'-' + MsToSecText(-ms, secDigits);
    return PadLeft(QString::number(ms / 1000), secDigits) + u'.' +
           PadLeft(QString::number(ms % 1000), 3);
}

QString SecToTimeText(qint64 sec)
{
    // Negative seconds show as zero; 3661 gives 1 h, 1 min, 1 s.
    if (sec < 0)
        sec = 0;
    return twoDigits(sec / 3600) + u':' + twoDigits(sec / 60 % 60) + u':' + twoDigits(sec % 60);
}

qint64 SecToMs(qint64 sec)
{
    return sec * 1000;
}

// --- Sizes ----------------------------------------------------------------------------------

QString SizeToText(qint64 bytes, const QString &unitWord)
{
    if (bytes < 0) {
        const quint64 magnitude = quint64(0) - quint64(bytes);
        // The most negative value has no positive twin; its magnitude still fits as GB.
        return u'-' + SizeToText(qint64(qMin<quint64>(magnitude, quint64(LLONG_MAX))), unitWord);
    }
    // Binary steps of 1024: 1536 bytes give "1.50 KB".
    constexpr qint64 kb = 1024, mb = kb * 1024, gb = mb * 1024;
    // Below 1 KB the count is right-aligned in two places and unitWord brings its own spacing, as
    // SizeToTextBytes' " bytes" does.
    if (bytes < kb)
        return QStringLiteral("%1").arg(bytes, 2) + unitWord;
    if (bytes < mb)
        return QString::number(double(bytes) / kb, 'f', 2) + QStringLiteral(" KB");
    if (bytes < gb)
        return QString::number(double(bytes) / mb, 'f', 2) + QStringLiteral(" MB");
    return QString::number(double(bytes) / gb, 'f', 2) + QStringLiteral(" GB");
}

QString SizeToTextBytes(qint64 bytes)
{
    return SizeToText(bytes, QStringLiteral(" bytes"));
}

// --- Paths and files ------------------------------------------------------------------------

QString TidyPath(const QString &path)
{
    QString p = path;
    // One trailing dot, then one trailing slash, are dropped: "/a/b/." gives "/a/b", and a name
    // such as "file." loses its dot too.
    if (p.endsWith(u'.'))
        p.chop(1);
    if (p.endsWith(u'/') && p.size() > 1) // the root stays the root
        p.chop(1);
    return p;
}

QString CollapseSlashes(const QString &path)
{
    // Compiled once for all calls; "a//b///c" becomes "a/b/c".
    static const QRegularExpression repeated(QStringLiteral("/{2,}"));
    return QString(path).replace(repeated, QStringLiteral("/"));
}

QString ProgramFolder()
{
    // Without the application object (a plain library caller) the current folder stands in.
    if (!QCoreApplication::instance())
        return QDir::currentPath();
    const QString dir = TidyPath(QCoreApplication::applicationDirPath());
    // An empty result after tidying stands for the root.
    return dir.isEmpty() ? QStringLiteral("/") : dir;
}

QString TempFolder(const QString &def)
{
    const QString temp = TidyPath(QDir::tempPath());
    return temp.isEmpty() ? def : temp;
}

QString SpecialFolder(TSpecialFolder id, const QString &def)
{
    // Starts at the desktop so the variable holds a location whatever id holds.
    QStandardPaths::StandardLocation location = QStandardPaths::DesktopLocation;
    switch (id) {
    case TSpecialFolder::Desktop:
        location = QStandardPaths::DesktopLocation;
        break;
    case TSpecialFolder::MyMusic:
        location = QStandardPaths::MusicLocation;
        break;
    case TSpecialFolder::MyDocuments:
        location = QStandardPaths::DocumentsLocation;
        break;
    }
    // writableLocation gives an empty text when the location cannot be determined; def is returned
    // then.
    const QString path = TidyPath(QStandardPaths::writableLocation(location));
    return path.isEmpty() ? def : path;
}

bool FolderExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool ForceDeleteFile(const QString &path)
{
    // An empty path names nothing, so nothing is left to delete and the result is true.
    if (path.isEmpty())
        return true;
    const auto present = [&path] {
        const QFileInfo fi(path);
        return fi.exists() || fi.isSymLink(); // a dangling link is still an entry
    };
    if (!present())
        return true;
    const QFileInfo fi(path);
    // A real directory is refused; a link to a directory is removed as a link.
    if (fi.isDir() && !fi.isSymLink())
        return false;
    // The first attempt is a plain remove; only if the entry is still there are the owner's read
    // and write permissions added and removal tried again.
    QFile::remove(path);
    if (!present())
        return true;
    // chmod would follow a link to its target; only a plain file gets its permissions changed.
    if (!fi.isSymLink()) {
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner |
                                        QFileDevice::ReadOwner);
        QFile::remove(path);
    }
    // True exactly when no entry is left at path.
    return !present();
}

qint64 FileSizeEx(const QString &path)
{
    if (path.isEmpty())
        return 0;
    const QFileInfo fi(path);
    // A missing path or a directory gives 0, the same as an empty file.
    if (!fi.exists() || fi.isDir())
        return 0;
    // The size comes from the file system's entry, so a file that cannot be opened still has one.
    return fi.size();
}

quint32 FileCrc32(const QString &path, const TCrcProgress &progress, bool *ok)
{
    constexpr qint64 blockSize = 102400;
    // ok stays false until the loop has ended, so every early return reports failure.
    if (ok)
        *ok = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || QFileInfo(path).isDir())
        return 0;
    const qint64 total = file.size();
    QByteArray block(blockSize, Qt::Uninitialized);
    // zlib's starting value for a CRC-32.
    uLong crc = crc32(0L, Z_NULL, 0);
    qint64 done = 0, blocks = 0;
    for (;;) {
        const qint64 n = file.read(block.data(), blockSize);
        // A read error returns the CRC of the blocks read so far with ok still false.
        if (n < 0)
            return quint32(crc);
        if (n == 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(block.constData()), uInt(n));
        done += n;
        ++blocks;
        // Progress counts bytes against the size found at the start, capped at 100: a 250000-byte
        // file reports 40, 81 and 100 for its three blocks. A size of 0 with data still coming
        // reports 100.
        const int percent = total > 0 ? int(qMin<qint64>(100, done * 100 / total)) : 100;
        // A false return from the callback stops reading; the CRC of the blocks read so far is
        // then returned with ok set.
        if (progress && !progress(percent, blocks))
            break;
    }
    if (ok)
        *ok = true;
    return quint32(crc);
}

// --- Colours --------------------------------------------------------------------------------

static int clampChannel(qint64 v)
{
    // Takes qint64 so a channel plus an offset cannot overflow before clamping.
    return int(std::clamp<qint64>(v, 0, 255));
}

TColor RgbToColor(int r, int g, int b)
{
    // (1, 2, 3) gives 0x030201; 300 is clamped to 255 and -5 to 0.
    return TColor(clampChannel(r)) | TColor(clampChannel(g)) << 8 | TColor(clampChannel(b)) << 16;
}

TColor GreyColor(int level)
{
    return RgbToColor(level, level, level);
}

template <typename F> static TColor mapChannels(TColor color, F f)
{
    return RgbToColor(f(ColorRed(color)), f(ColorGreen(color)), f(ColorBlue(color)));
}

TColor LightenColor(TColor color, int percent, bool lighten)
{
    return mapChannels(color, [=](int c) {
        // The change is proportional to the channel itself: 100 at 20 percent becomes 120
        // lightened or 80 darkened, and 0 stays 0.
        const qint64 delta = qint64(percent) * c / 100;
        return clampChannel(lighten ? c + delta : c - delta);
    });
}

TColor TintColor(TColor color, int percent)
{
    return mapChannels(color, [=](int c) {
        // Moves each channel toward 255 by a share of the remaining distance: 55 at 50 percent
        // becomes 55 + 100 = 155.
        return clampChannel(c + std::lround(double(percent) * (255 - c) / 100.0));
    });
}

TColor OffsetColor(TColor color, int dr, int dg, int db)
{
    // No offset returns the value as given, without rebuilding it.
    if (dr == 0 && dg == 0 && db == 0)
        return color;
    return RgbToColor(clampChannel(qint64(ColorRed(color)) + dr),
                      clampChannel(qint64(ColorGreen(color)) + dg),
                      clampChannel(qint64(ColorBlue(color)) + db));
}

TColor OffsetColorAll(TColor color, int d)
{
    return OffsetColor(color, d, d, d);
}

namespace {

QString withoutBlanks(QString t)
{
    t.remove(u' ');
    t.remove(u'\t');
    return t;
}

bool allHexDigits(const QString &t)
{
    if (t.isEmpty())
        return false;
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        // Only ASCII hexadecimal digits count, unlike QChar::isDigit, which also accepts digits of
        // other scripts.
        const bool hex =
            (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
        if (!hex)
            return false;
    }
    return true;
}

bool allDecimalDigits(const QString &t)
{
    if (t.isEmpty())
        return false;
    for (const QChar c : t) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

bool inColorRange(qint64 v)
{
    return v >= 0 && v <= 0xFFFFFF;
}

bool colorFromHex(const QString &text, TColor &out)
{
    QString t = withoutBlanks(text);
    // Every "0x" is removed, not just a leading one, and then one "$".
    t.remove(QStringLiteral("0x"), Qt::CaseInsensitive);
    if (t.startsWith(u'$'))
        t.remove(0, 1);
    // At most 16 digits fit in 64 bits, so toULongLong cannot overflow here.
    if (!allHexDigits(t) || t.size() > 16)
        return false;
    bool ok = false;
    const qulonglong v = t.toULongLong(&ok, 16);
    if (!ok || v > 0xFFFFFF)
        return false;
    // The number is the stored value itself, red in the lowest byte: "$FF8000" has blue 255, green
    // 128 and red 0, unlike "#FF8000".
    out = TColor(v);
    return true;
}

bool colorFromWeb(const QString &text, TColor &out)
{
    QString t = withoutBlanks(text);
    t.remove(u'#');
    // The short web form doubles each digit: "f80" becomes "ff8800".
    if (t.size() == 3)
        t = QString(t.at(0)) + t.at(0) + t.at(1) + t.at(1) + t.at(2) + t.at(2);
    if (t.size() != 6 || !allHexDigits(t))
        return false;
    // The web form is written red first: "#FF8000" gives red 255, green 128, blue 0.
    const int r = t.mid(0, 2).toInt(nullptr, 16);
    const int g = t.mid(2, 2).toInt(nullptr, 16);
    const int b = t.mid(4, 2).toInt(nullptr, 16);
    out = RgbToColor(r, g, b);
    return true;
}

bool colorFromTriple(const QString &text, TColor &out)
{
    QString t = text.simplified(); // runs of blanks become one blank
    t.replace(u' ', u',');
    // Blanks become commas and runs of commas one comma: "rgb(1, 2, 3)" turns into "rgb(1,,2,,3)",
    // then "rgb(1,2,3)", and "1,2,3" once "rgb" and the brackets are gone.
    while (t.contains(QStringLiteral(",,")))
        t.replace(QStringLiteral(",,"), QStringLiteral(","));
    t.remove(QStringLiteral("rgb"), Qt::CaseInsensitive);
    t.remove(u'(');
    t.remove(u')');
    // "rgb (1, 2, 3)" leaves a comma where the blank after "rgb" was.
    while (t.startsWith(u','))
        t.remove(0, 1);
    while (t.endsWith(u','))
        t.chop(1);
    const QStringList parts = t.split(u',');
    if (parts.size() != 3)
        return false;
    int channel[3] = {};
    for (int i = 0; i < 3; ++i) {
        // Each part must be one to three ASCII digits with a value of at most 255.
        if (!allDecimalDigits(parts[i]) || parts[i].size() > 3)
            return false;
        channel[i] = parts[i].toInt();
        if (channel[i] > 255)
            return false;
    }
    out = RgbToColor(channel[0], channel[1], channel[2]);
    return true;
}

bool colorFromDecimal(const QString &text, TColor &out)
{
    const QString t = withoutBlanks(text);
    const QString digits = (t.startsWith(u'+') || t.startsWith(u'-')) ? t.mid(1) : t;
    // At most 18 digits keep toLongLong within range; a sign is accepted, but a negative value
    // then fails the range check.
    if (!allDecimalDigits(digits) || digits.size() > 18)
        return false;
    const qint64 v = t.toLongLong();
    if (!inColorRange(v))
        return false;
    out = TColor(v);
    return true;
}

bool containsHexLetter(const QString &t)
{
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f'))
            return true;
    }
    return false;
}

} // namespace

bool ColorFromText(const QString &text, TColor &out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    TColor color = 0;
    bool ok = false;
    // The order decides: a "$" or "#" prefix first, then "rgb", then any hex letter or "0x", then
    // separators for a triple, and plain digits last, read as the stored decimal value, so "255"
    // is red 255.
    if (t.startsWith(u'$'))
        ok = colorFromHex(t, color);
    else if (t.startsWith(u'#'))
        ok = colorFromWeb(t, color);
    // "rgb(...)" would otherwise be taken for hexadecimal because of its "b".
    else if (t.startsWith(QStringLiteral("rgb"), Qt::CaseInsensitive))
        ok = colorFromTriple(t, color);
    // "0x10" holds no letter A..F but is plainly hexadecimal.
    else if (containsHexLetter(t) || t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        ok = colorFromHex(t, color);
    else if (t.contains(u',') || t.contains(u' ') || t.contains(u'\t'))
        ok = colorFromTriple(t, color);
    else
        ok = colorFromDecimal(t, color);
    // out is left untouched on failure.
    if (ok)
        out = color;
    return ok;
}

namespace {

// The next run of digits or of other characters from pos.
QStringView NextRun(QStringView text, qsizetype &pos)
{
    const qsizetype start = pos;
    // pos must lie inside text; CompareNatural calls this only while both positions do.
    const bool digits = text[pos].isDigit();
    while (pos < text.size() && text[pos].isDigit() == digits)
        ++pos;
    return text.mid(start, pos - start);
}

// Digit runs by value, whatever their length or leading zeros.
int CompareNumbers(QStringView a, QStringView b)
{
    // Leading zeros go but one digit stays, so "007" compares as "7" and "0" stays "0".
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    // Without leading zeros a longer run is the larger number, so "7" is less than "10"; equal
    // lengths compare digit by digit, and "01" equals "1".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// QCollator's own numeric mode is lost in the C locale (a service, a minimal container): the
// digit runs are compared here and only the text between them goes to the collator.
int CompareNatural(const QCollator &collator, QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    // Runs are compared pairwise: "file9" against "file10" matches "file", then 9 against 10 puts
    // it first.
    while (i < a.size() && j < b.size()) {
        const QStringView ra = NextRun(a, i);
        const QStringView rb = NextRun(b, j);
        const bool na = ra.front().isDigit();
        const bool nb = rb.front().isDigit();
        int order = 0;
        // Two digit runs compare by value; any other pair, a digit run against a text run
        // included, goes to the collator on case-folded text.
        if (na && nb)
            order = CompareNumbers(ra, rb);
        else
            order = collator.compare(ra.toString().toCaseFolded(), rb.toString().toCaseFolded());
        if (order != 0)
            return order;
    }
    // When one name runs out while all runs so far matched, the longer sorts after: "file" before
    // "file2".
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

} // namespace

void SortNatural(QStringList &names)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps names that compare equal, such as "a1" and "a01", in their given order.
    std::stable_sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        return CompareNatural(collator, a, b) < 0;
    });
}
