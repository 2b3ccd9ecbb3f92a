/*
 * Runs ffprobe with ini output and turns its text into ordered key/value lists for the format,
 * each stream and each chapter, and renders them back as indented text. Output goes through
 * IniFromText while still escaped, then SectionPairs unescapes keys and values. Stream and chapter
 * sections are numbered from 0, and reading stops at the first missing number. ReadFile clears
 * everything, checks both files and runs ffprobe once per enabled part. ParseChapters separately
 * fills a fixed chapter array with millisecond times.
 */
#include "media/FFProbe.h"

#include "base/ConRun.h"
#include "base/IniFile.h"
#include "base/Log.h"
#include "media/MediaText.h"

#include <QFileInfo>

using namespace MediaText;

namespace {

// The limit is inclusive, so at most 201 stream or chapter sections are read.
constexpr int kMaxSectionIndex = 200; // streams and chapters 0..200 are read
const QString kCrLf = QStringLiteral("\r\n");

// The pairs of one section, in the order of the text, keys and values unescaped. The text is read
// as INI while still escaped, so a line break inside a value stays inside that value.
TFFKeyValueList SectionPairs(const TIniFile &ini, const QString &section)
{
    TFFKeyValueList pairs;
    for (const QString &key : ini.keys(section)) {
        // Keys that are empty after unescaping and trimming are dropped; values are unescaped but
        // not trimmed.
        const QString name = UnescapeFFprobeText(key).trimmed();
        if (name.isEmpty())
            continue;
        pairs.append({name, UnescapeFFprobeText(ini.readString(section, key))});
    }
    return pairs;
}

TIniFile IniFromText(const QString &text)
{
    TIniFile ini;
    ini.loadFromText(text);
    return ini;
}

QString PairsText(const QString &title, const TFFKeyValueList &pairs, const QString &separator)
{
    // A part without pairs adds nothing, not even its title. Example: title "FORMAT TAGS", the
    // pair title=X and separator "  " give "  FORMAT TAGS" and "    title=X", each ending in CR
    // LF.
    if (pairs.isEmpty())
        return {};
    QString text = separator + title + kCrLf;
    for (const auto &[key, value] : pairs)
        text += separator + separator + key + QLatin1Char('=') + value + kCrLf;
    return text;
}

QString StreamSection(int n)
{
    return QStringLiteral("streams.stream.%1").arg(n);
}
QString ChapterSection(int n)
{
    return QStringLiteral("chapters.chapter.%1").arg(n);
}

// Runs ffprobe with the options and the file; the collected output as one text. An ffprobe that
// cannot be started gives no text.
QString RunFFprobe(const QString &ffprobePath, QStringList options, const QString &fileName)
{
    // The absolute path starts with "/", so ffprobe never reads the name as a protocol.
    options << QFileInfo(fileName).absoluteFilePath();
    QStringList lines;
    // Output lines are collected and joined with line feeds. A failed start is logged and yields
    // empty text, which parses to empty parts.
    const TConsoleRun run = RunConsoleResult({ffprobePath, options}, lines);
    if (!run.Started()) {
        qCWarning(lcMedia) << "no analysis of" << fileName << "-" << run.StartError;
        return {};
    }
    return lines.join(QLatin1Char('\n'));
}

bool BothFilesExist(const QString &ffprobePath, const QString &fileName)
{
    return !fileName.isEmpty() && QFileInfo(fileName).isFile() && !ffprobePath.isEmpty() &&
           QFileInfo(ffprobePath).isFile();
}

QStringList ProbeOptions(const char *show)
{
    // The options end with "-i", so RunFFprobe's appended path follows it.
    return {QStringLiteral("-hide_banner"), QLatin1String(show), QStringLiteral("-print_format"),
            QStringLiteral("ini"), QStringLiteral("-i")};
}

// Seconds as text to milliseconds; -1 when the text is no number or out of range.
qint32 SecondsToMs(const QString &text)
{
    // Example: "1.5" gives 1500. The result is rounded to the nearest millisecond, and values
    // above the qint32 maximum, about 2147483 seconds, give -1.
    const auto seconds = ToDecimal(text);
    if (!seconds)
        return -1;
    const double ms = std::nearbyint(*seconds * 1000.0);
    if (ms < -1 || ms > std::numeric_limits<qint32>::max())
        return -1;
    return qint32(ms);
}

// "STREAMS (2) ", then each item under "STREAM 1", "STREAM 2", ... with its own lines indented
// by the doubled separator.
template <class TItem>
QString NumberedItemsText(const QString &word, const std::vector<TItem> &items,
                          const QString &separator)
{
    // Items are numbered from 1 although their sections count from 0. Each item's text gets a
    // further CR LF after it.
    QString text = word + QStringLiteral("S (%1) ").arg(items.size()) + kCrLf;
    for (size_t k = 0; k < items.size(); ++k) {
        text += separator + word + QStringLiteral(" %1").arg(k + 1) + kCrLf;
        text += items[k].AsText(separator + separator) + kCrLf;
    }
    return text;
}

} // namespace

// Turns a backslash before one of the listed characters into that character, and n, r and t into
// line feed, return and tab. Example: a\=b\nc becomes "a=b", a line feed, then "c".
QString UnescapeFFprobeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash as the last character is copied as it is.
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const char16_t next = text.at(i + 1).unicode();
        switch (next) {
        case u':':
        case u'\'':
        case u'"':
        case u'?':
        case u'=':
        case u'#':
        case u';':
        case u'\\':
            out += QChar(next);
            break;
        // The exact character: a file name or tag holding a line feed reads back unchanged.
        case u'n':
            out += QLatin1Char('\n');
            break;
        case u'r':
            out += QLatin1Char('\r');
            break;
        case u't':
            out += QLatin1Char('\t');
            break;
        default:
            out += c; // an unknown escape keeps its backslash; the next character follows as is
            continue;
        }
        // Skips the escaped character, so an escaped backslash followed by n yields a backslash
        // and an n, not a line feed.
        ++i;
    }
    return out;
}

// --- TFFFormat ----------------------------------------------------------------------------------

void TFFFormat::ClearAll()
{
    FFormatInfo.clear();
    FFormatTags.clear();
}

void TFFFormat::ParseIni(const TIniFile &ini)
{
    // Clearing first makes a second parse replace the lists rather than add to them.
    ClearAll();
    FFormatInfo = SectionPairs(ini, QStringLiteral("format"));
    FFormatTags = SectionPairs(ini, QStringLiteral("format.tags"));
}

void TFFFormat::ParseIniString(const QString &iniText)
{
    ParseIni(IniFromText(iniText));
}

QString TFFFormat::AsText(const QString &separator) const
{
    return QStringLiteral("FORMAT") + kCrLf +
           PairsText(QStringLiteral("FORMAT INFO"), FFormatInfo, separator) +
           PairsText(QStringLiteral("FORMAT TAGS"), FFormatTags, separator);
}

// --- Streams ------------------------------------------------------------------------------------

QString TFFStream::AsText(const QString &separator) const
{
    return PairsText(QStringLiteral("STREAM INFO"), FStreamInfo, separator) +
           PairsText(QStringLiteral("STREAM DISPOSITION"), FStreamDisposition, separator) +
           PairsText(QStringLiteral("STREAM TAGS"), FStreamTags, separator);
}

void TFFStreams::ParseIni(const TIniFile &ini)
{
    // Streams are appended without clearing; ReadFile clears first. With sections 0, 1 and 3, only
    // 0 and 1 are read because the gap stops the loop.
    for (int n = 0; n <= kMaxSectionIndex; ++n) {
        const QString section = StreamSection(n);
        if (!ini.sectionExists(section))
            break;
        TFFStream stream;
        stream.FStreamInfo = SectionPairs(ini, section);
        stream.FStreamDisposition = SectionPairs(ini, section + QStringLiteral(".disposition"));
        stream.FStreamTags = SectionPairs(ini, section + QStringLiteral(".tags"));
        FItems.push_back(std::move(stream));
    }
}

void TFFStreams::ParseIniString(const QString &iniText)
{
    ParseIni(IniFromText(iniText));
}

QString TFFStreams::AsText(const QString &separator) const
{
    return NumberedItemsText(QStringLiteral("STREAM"), FItems, separator);
}

// --- Chapters -----------------------------------------------------------------------------------

QString TFFChapter::AsText(const QString &separator) const
{
    return PairsText(QStringLiteral("CHAPTER INFO"), FChapterInfo, separator) +
           PairsText(QStringLiteral("CHAPTER TAGS"), FChapterTags, separator);
}

void TFFChapters::ParseIni(const TIniFile &ini)
{
    for (int n = 0; n <= kMaxSectionIndex; ++n) {
        const QString section = ChapterSection(n);
        if (!ini.sectionExists(section))
            break;
        TFFChapter chapter;
        chapter.FChapterInfo = SectionPairs(ini, section);
        chapter.FChapterTags = SectionPairs(ini, section + QStringLiteral(".tags"));
        FItems.push_back(std::move(chapter));
    }
}

void TFFChapters::ParseIniString(const QString &iniText)
{
    ParseIni(IniFromText(iniText));
}

QString TFFChapters::AsText(const QString &separator) const
{
    return NumberedItemsText(QStringLiteral("CHAPTER"), FItems, separator);
}

// --- TFFProbe -----------------------------------------------------------------------------------

void TFFProbe::ClearAll()
{
    FFormat.ClearAll();
    FChapters.ClearAll();
    FStreams.ClearAll();
    FFileName.clear();
}

// The name is kept even when a file is missing and false is returned. Each enabled part starts its
// own ffprobe, so up to three processes run. True is returned even when ffprobe gave no text.
bool TFFProbe::ReadFile(const QString &ffprobePath, const QString &fileName)
{
    ClearAll();
    FFileName = fileName;
    if (!BothFilesExist(ffprobePath, fileName))
        return false;
    if (FReadFormatInfo)
        FFormat.ParseIniString(RunFFprobe(ffprobePath, ProbeOptions("-show_format"), fileName));
    if (FReadStreamsInfo)
        FStreams.ParseIniString(RunFFprobe(ffprobePath, ProbeOptions("-show_streams"), fileName));
    if (FReadChapters)
        FChapters.ParseIniString(RunFFprobe(ffprobePath, ProbeOptions("-show_chapters"), fileName));
    return true;
}

QString TFFProbe::AsText(const QString &separator) const
{
    // Streams are always written, as "STREAMS (0) " when there are none; chapters only when there
    // is at least one.
    QString text = FFormat.AsText(separator) + kCrLf + FStreams.AsText(separator);
    if (!FChapters.FItems.empty())
        text += kCrLf + FChapters.AsText(separator);
    return text;
}

// --- Chapter reader -----------------------------------------------------------------------------

void ParseChapters(const QString &iniText, TVideoFileInfo &info)
{
    const TIniFile ini = IniFromText(iniText);
    for (int n = 0; n < MaxChapters; ++n) {
        TMediaChapter &chapter = info.Chapters[n];
        const QString section = ChapterSection(n);
        // Checked on the last slot: a section numbered MaxChapters means the file has more
        // chapters than the array holds.
        if (n == MaxChapters - 1 && ini.sectionExists(ChapterSection(MaxChapters)))
            qCWarning(lcMedia) << "the file has more than" << MaxChapters
                               << "chapters; the chapters after the first" << MaxChapters
                               << "are left out";
        // The first missing section marks its slot as not existing and ends the reading; later
        // slots are left untouched.
        if (!ini.sectionExists(section)) {
            chapter.Exists = false;
            return;
        }
        chapter.IDStr = UnescapeFFprobeText(ini.readString(section, QStringLiteral("id")));
        chapter.StartTimeMs = SecondsToMs(ini.readString(section, QStringLiteral("start_time")));
        const QString endText = ini.readString(section, QStringLiteral("end_time"));
        chapter.EndTimeMs = SecondsToMs(endText);
        chapter.EndTimeStr = endText;
        // An unreadable start or end time ends the reading too, without counting the chapter.
        if (chapter.StartTimeMs < 0 || chapter.EndTimeMs < 0) {
            chapter.Exists = false;
            return;
        }
        // Example: start "0.000" and end "61.5" give 0, 61500 and a duration of 61500.
        chapter.DurationMs = chapter.EndTimeMs - chapter.StartTimeMs;
        chapter.Exists = true;
        // Adds to info.ChapterCount as it stands; nothing here resets it.
        ++info.ChapterCount;
        const QString tags = section + QStringLiteral(".tags");
        // A title is set only when a tags section exists. An empty title becomes "Chapter" with
        // the running count, so the third chapter becomes "Chapter 3".
        if (ini.sectionExists(tags)) {
            chapter.Title = UnescapeFFprobeText(ini.readString(tags, QStringLiteral("title")));
            if (chapter.Title.isEmpty())
                chapter.Title = QStringLiteral("Chapter %1").arg(info.ChapterCount);
        }
    }
}

void ReadChapters(const QString &fileName, const QString &ffprobePath, TVideoFileInfo &info)
{
    // With either file missing, info is left unchanged.
    if (!BothFilesExist(ffprobePath, fileName))
        return;
    // Without the banner: it repeats the file name, and a name holding a line break could
    // otherwise put lines that look like chapter sections into the report.
    const QStringList options = {QStringLiteral("-hide_banner"), QStringLiteral("-show_chapters"),
                                 QStringLiteral("-print_format"), QStringLiteral("ini"),
                                 QStringLiteral("-i")};
    ParseChapters(RunFFprobe(ffprobePath, options, fileName), info);
}
