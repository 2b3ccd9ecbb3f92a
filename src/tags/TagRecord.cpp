/*
 * Moves tag values between TTags' name-keyed fields and the ten-member TTagRec, and reads a
 * source's tags with a fallback to container metadata. TagRecFieldOrder pairs each record member
 * with its common field name, and RecFromTags and TagsFromRec both walk that table. LoadSourceTags
 * tries TagLib first and turns to container metadata only when TagLib yields nothing and a source
 * is configured. ReadContainerTags asks the probe helper first, falls back to running ffprobe, and
 * both paths end in ContainerTagRecFromPairs.
 */
#include "tags/TagRecord.h"

#include "base/ConRun.h"
#include "base/Log.h"
#include "media/ProbeClient.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

const std::array<TTagFieldName, 10> &TagRecFieldOrder()
{
    // Built once on first use. Each entry pairs a pointer to a TTagRec member with a TagField
    // name, which lets both conversions loop instead of naming each field.
    static const std::array<TTagFieldName, 10> order{
        {{&TTagRec::Artist, TagField::Artist},
         {&TTagRec::Album, TagField::Album},
         {&TTagRec::Title, TagField::Title},
         {&TTagRec::Year, TagField::Year},
         {&TTagRec::TrackNo, TagField::TrackNumber},
         {&TTagRec::TrackCount, TagField::TotalTracks},
         {&TTagRec::Genre, TagField::Genre},
         {&TTagRec::Comment, TagField::Comment},
         {&TTagRec::EncodedBy, TagField::EncodedBy},
         {&TTagRec::EncoderSettings, TagField::SoftwareSettings}}};
    return order;
}

void RecFromTags(const TTags &tags, TTagRec &rec)
{
    for (const auto &[field, name] : TagRecFieldOrder())
        rec.*field = tags.GetTag(name);
}

void TagsFromRec(const TTagRec &rec, TTags &tags)
{
    for (const auto &[field, name] : TagRecFieldOrder())
        if (!(rec.*field).isEmpty())
            tags.SetTag(name, rec.*field);
}

TTags LoadSourceTags(const QString &fileName, const TContainerTagSource &source)
{
    TTags tags;
    // TagLib's result is kept when it loaded something non-empty. It is also kept when no
    // container source is configured at all: no ffprobe path, no helper and no known record.
    if ((tags.LoadFromFile(fileName) && !tags.IsEmpty()) ||
        (source.FFprobePath.isEmpty() && !source.Probe && !source.Known))
        return tags;
    TTagRec rec;
    // A known record is used as it stands, and the read below is skipped by the short-circuit.
    if (source.Known)
        rec = *source.Known;
    if (source.Known || ReadContainerTags(source, fileName, rec)) {
        TTags container;
        TagsFromRec(rec, container);
        // Container metadata replaces TagLib's result only when it carries at least one value.
        // Otherwise TagLib's, possibly empty, tags are returned.
        if (!container.IsEmpty())
            return container;
    }
    return tags;
}

void ClearTagRec(TTagRec &rec)
{
    rec = TTagRec();
}

TTagRec ContainerTagRecFromPairs(const QList<QPair<QString, QString>> &tags)
{
    // Returns the trimmed text of the first key matching without regard to case, or an empty
    // string when none matches.
    const auto value = [&tags](const char *key) {
        for (const auto &[name, text] : tags)
            if (name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
                return text.trimmed();
        return QString();
    };
    TTagRec rec;
    rec.Title = value("title");
    rec.Artist = value("artist");
    rec.Album = value("album");
    rec.Year = value("date");
    // "date" takes precedence, and "year" is only a fallback.
    if (rec.Year.isEmpty())
        rec.Year = value("year");
    rec.Genre = value("genre");
    rec.Comment = value("comment");
    rec.EncodedBy = value("encoded_by");
    const QString track = value("track");
    // Example: "3/12" gives slash 1, TrackNo "3" and TrackCount "12". For "7", slash is -1,
    // left(-1) returns the whole "7", and TrackCount stays empty.
    const int slash = track.indexOf(QLatin1Char('/'));
    rec.TrackNo = track.left(slash).trimmed();
    if (slash >= 0)
        rec.TrackCount = track.mid(slash + 1).trimmed();
    return rec;
}

TTagRec ParseContainerTags(const QString &ffprobeJson)
{
    // Text that is not a JSON object yields an empty object here, so the result is an empty
    // record.
    const QJsonDocument doc = QJsonDocument::fromJson(ffprobeJson.toUtf8());
    const QJsonObject tags = doc.object()
                                 .value(QStringLiteral("format"))
                                 .toObject()
                                 .value(QStringLiteral("tags"))
                                 .toObject();
    QList<QPair<QString, QString>> pairs;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        pairs.append({it.key(), it.value().toVariant().toString()});
    return ContainerTagRecFromPairs(pairs);
}

bool ReadContainerTags(const QString &ffprobePath, const QString &fileName, TTagRec &rec)
{
    // Cleared first so that on every false return the record is empty.
    ClearTagRec(rec);
    if (ffprobePath.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    // "file:" keeps a name that starts with "-" or holds ":" from being read as an option or a
    // protocol.
    const TConsoleCommand command{
        ffprobePath,
        {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-print_format"),
         QStringLiteral("json"), QStringLiteral("-show_format"),
         QStringLiteral("file:") + QFileInfo(fileName).absoluteFilePath()}};
    QStringList lines;
    const TConsoleRun run = RunConsoleResult(command, lines);
    if (!run.Started())
        qCWarning(lcTags) << "no container tags of" << fileName << "-" << run.StartError;
    // A nonzero exit code counts as a failure whether or not ffprobe produced output.
    if (run.ExitCode != 0)
        return false;
    const QString json = lines.join(QLatin1Char('\n'));
    // The report is checked before parsing because ParseContainerTags would turn invalid output
    // into an empty record, which the caller could not tell apart from a file without tags.
    if (!QJsonDocument::fromJson(json.toUtf8()).isObject())
        return false;
    rec = ParseContainerTags(json);
    return true;
}

bool ReadContainerTags(const TContainerTagSource &source, const QString &fileName, TTagRec &rec)
{
    ClearTagRec(rec);
    // The helper is used only when it serves the same ffmpeg as configured.
    if (source.Probe && source.Probe->ServesFFmpeg(source.FFmpegPath) &&
        QFileInfo(fileName).isFile()) {
        const TProbeResult result = source.Probe->Analyse(fileName);
        if (result.Status == TProbeResult::TStatus::Ok) {
            rec = ContainerTagRecFromPairs(result.Record.FormatTags);
            return true;
        }
        if (result.Status == TProbeResult::TStatus::Unreadable)
            return false; // ffprobe cannot read it either
        qCWarning(lcTags) << "probe helper failed on" << fileName << result.Error
                          << "- reading its tags with ffprobe";
    }
    // Reached without a helper, when the helper does not serve this ffmpeg, or after the helper
    // failed for a reason other than an unreadable file.
    return ReadContainerTags(source.FFprobePath, fileName, rec);
}

void ReadFileTags(const QString &fileName, TTagRec &rec, const QString &ffprobePath)
{
    ClearTagRec(rec);
    if (!QFileInfo(fileName).isFile())
        return;
    // Only ffprobe is offered as a source: no helper and no known record.
    RecFromTags(LoadSourceTags(fileName, {ffprobePath, nullptr, {}}), rec);
}
