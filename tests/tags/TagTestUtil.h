/*
 * Makes test media by running the external ffmpeg through QProcess and reads its tags back by
 * parsing ffprobe's JSON report, so tests can check what another program sees after TTags writes.
 * The whole-file read and write wrappers let tests compare a file's bytes before and after an
 * operation. PrintTo gives gtest a field-by-field printout of TTagRec values when an assertion on
 * them fails.
 */
#pragma once

#include "support/Fixtures.h"
#include "tags/TagRecord.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

// Helpers of the tag tests: outputs made by the real ffmpeg, and ffprobe's view of their tags.
namespace TagTest {

// Runs ffmpeg "-i source <arguments> output"; an empty text on success, else ffmpeg's output.
inline QString Convert(const QString &source, const QStringList &arguments, const QString &output)
{
    QProcess process;
    // Merging the channels makes readAll return ffmpeg's error text along with any normal output,
    // so a failure message shows why the conversion failed.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // "-v error" keeps ffmpeg quiet except for errors, and "-y" overwrites an existing output file
    // instead of stopping to ask.
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-i"), source};
    process.start(Fixtures::FfmpegPath(), args + arguments + QStringList{output});
    // A run still going after 60 seconds counts as failed, the same as a nonzero exit code.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(process.readAll());
    return {};
}

// Drops any video stream and encodes the audio as 128 kbit/s MP3.
inline QStringList Mp3Args()
{
    return {QStringLiteral("-vn"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
            QStringLiteral("-b:a"), QStringLiteral("128k")};
}

// Drops any video stream and keeps the audio stream's bytes as they are, so the output holds the
// source's own audio.
inline QStringList CopyAudioArgs()
{
    return {QStringLiteral("-vn"), QStringLiteral("-c:a"), QStringLiteral("copy")};
}

// ffprobe's tags with lower-case names: the format's, then those of the first stream (where Ogg
// streams keep their comments).
inline QJsonObject ProbeTags(const QString &file)
{
    QProcess process;
    process.start(Fixtures::FfprobePath(),
                  {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-print_format"),
                   QStringLiteral("json"), QStringLiteral("-show_format"),
                   QStringLiteral("-show_streams"), file});
    // The result is not checked: if ffprobe fails or times out, the parse yields an empty object
    // and every lookup below gives an empty value.
    process.waitForFinished(60000);
    const QJsonObject report = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    const QJsonObject formatTags =
        report.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject();
    // QJsonArray::at past the end returns an undefined value, so a report with no streams gives
    // empty stream tags instead of failing.
    const QJsonObject streamTags = report.value(QStringLiteral("streams"))
                                       .toArray()
                                       .at(0)
                                       .toObject()
                                       .value(QStringLiteral("tags"))
                                       .toObject();
    QJsonObject lower;
    // The format's tags are copied first and a key already present is skipped, so the format wins
    // a clash; e.g. "TITLE" in the stream and "title" in the format keeps the format's value.
    for (const QJsonObject &tags : {formatTags, streamTags})
        for (auto it = tags.begin(); it != tags.end(); ++it)
            if (!lower.contains(it.key().toLower()))
                lower.insert(it.key().toLower(), it.value());
    return lower;
}

// A missing key, or a value that is not a string, gives an empty QString.
inline QString Probe(const QJsonObject &tags, const char *key)
{
    return tags.value(QLatin1String(key)).toString();
}

inline QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    // Succeeds only if every byte is written; an empty array writes 0 of 0 bytes and so leaves an
    // empty file.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace TagTest

// Readable failures for tag records.
inline void PrintTo(const TTagRec &rec, std::ostream *os)
{
    // The order is fixed and each field is quoted and followed by a space, e.g. {"A" "B" ... }, so
    // an empty field still shows as "".
    const QStringList fields{rec.Artist,    rec.Album,          rec.Title,   rec.Genre,
                             rec.Year,      rec.Comment,        rec.TrackNo, rec.TrackCount,
                             rec.EncodedBy, rec.EncoderSettings};
    *os << '{';
    for (const QString &field : fields)
        *os << '"' << field.toStdString() << "\" ";
    *os << '}';
}
