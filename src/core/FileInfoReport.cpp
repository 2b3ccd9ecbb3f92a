/*
 * Gathers one input's analysis and turns it into the texts of the file information window and of a
 * plain-text report. AnalyseFileInfo runs the analysis tools, ffprobe and a CRC-32 pass and
 * returns the result as a shared TFileInfoData that callers only read. FileInfoGeneralTexts,
 * FileInfoAudioTexts, DataStreamRows and ProbeTree each build one part of the window from that
 * data. FileInfoReportText reuses the general and audio text builders, so the window and the saved
 * report show the same values, with small differences in order and detail.
 */
#include "core/FileInfoReport.h"

#include "base/AppInfo.h"
#include "base/Utils.h"
#include "core/ToolsInfo.h"
#include "media/FFmpegInfo.h"

#include <QFileInfo>

namespace {

QString Grouped(qint64 value)
{
    return GroupDigits(value);
}

// A separator for the report: a newline followed by 71 dashes. Once the lines are joined with
// "\n", it leaves an empty line before the dashes.
QString Rule()
{
    return QStringLiteral("\n") + QString(71, u'-');
}

// Adds a child named name whose children are "key: value" lines, one per pair, in the list's
// order. An empty list adds no child, so a stream without tags gets no empty "Tags" node.
void AddPairs(TProbeTreeNode &parent, const QString &name, const TFFKeyValueList &pairs)
{
    if (pairs.isEmpty())
        return;
    TProbeTreeNode group{name, {}};
    for (const auto &[key, value] : pairs)
        group.Children.push_back({key + QStringLiteral(": ") + value, {}});
    parent.Children.push_back(std::move(group));
}

// Linear search that returns the first pair with a matching key. found tells an absent key from a
// present key with an empty value, since both return an empty string.
QString ValueOf(const TFFKeyValueList &pairs, const char *key, bool *found = nullptr)
{
    for (const auto &[k, v] : pairs) {
        if (k == QLatin1String(key)) {
            if (found)
                *found = true;
            return v;
        }
    }
    if (found)
        *found = false;
    return {};
}

} // namespace

std::shared_ptr<const TFileInfoData> AnalyseFileInfo(const QString &path, const TToolPaths &tools,
                                                     bool withToolsReport)
{
    auto data = std::make_shared<TFileInfoData>();
    data->Path = path;
    auto info = std::make_shared<TVideoFileInfo>();
    // The info is reset before either branch, so a missing file still gets a defined, empty
    // analysis.
    ClearVideoFileInfo(*info);
    const QFileInfo file(path);
    // A missing path, or one that names a folder, gets only its name and the Missing flag. No tool
    // runs and no CRC is taken, so the report shows empty values.
    if (!file.isFile()) {
        info->FileName = path;
        data->Missing = true;
    } else {
        GetFileInfoWithProbe(path, tools.FFmpeg, *info, tools.MediaInfoLib, tools.Probe.get());
        // Unreadable when the tools found no stream line in the first StreamsStr entry and no
        // audio or video stream.
        data->Unreadable = !info->StreamsStr[0].StreamExists && info->NumberOfAudioStreams == 0 &&
                           info->NumberOfVideoStreams == 0;
        auto probe = std::make_shared<TFFProbe>();
        // An empty ffprobe path skips the probe. Probe stays null and ProbeText empty unless
        // ReadFile succeeds, and then the report leaves out its FFprobe part.
        if (!tools.FFprobe.isEmpty() && probe->ReadFile(tools.FFprobe, path)) {
            data->ProbeText = probe->AsText(QStringLiteral("  ")).trimmed();
            data->Probe = std::move(probe);
        }
        // The CRC is computed only up to FileInfoCrcLimit. HasCrc stays false for larger files and
        // when FileCrc32 reports a failure.
        if (file.size() <= FileInfoCrcLimit) {
            bool ok = false;
            data->Crc = FileCrc32(path, {}, &ok);
            data->HasCrc = ok;
        }
    }
    data->Info = std::move(info);
    if (withToolsReport)
        data->ToolsReport = ToolsReport(tools, 20);
    return data;
}

TFileInfoGeneralTexts FileInfoGeneralTexts(const TVideoFileInfo &info)
{
    TFileInfoGeneralTexts t;
    const QFileInfo file(info.FileName);
    t.FileName = file.fileName();
    t.Directory = CollapseSlashes(file.absolutePath());
    // The readable size comes first, then the exact count with grouped digits in brackets. The
    // report writes the two in the reverse order.
    t.FileSize = SizeToTextBytes(info.FileSize) + QStringLiteral(" (") + Grouped(info.FileSize) +
                 QStringLiteral(" bytes)");
    t.Duration = info.DurationStr;
    t.OverallBitrate = Grouped(info.OverallBitrate) + QStringLiteral(" kbit/s");
    t.Format = info.Format;
    if (!info.FormatInfo.isEmpty())
        t.Format += QStringLiteral(" (") + info.FormatInfo + u')';
    t.EncodedApplication = info.EncodedApplication;
    t.NumberOfDataStreams = QString::number(info.NumberOfDataStreams);
    t.NumberOfAudioStreams = QString::number(info.NumberOfAudioStreams);
    return t;
}

TFileInfoAudioTexts FileInfoAudioTexts(const TVideoFileInfo &info, int index, bool forReport)
{
    TFileInfoAudioTexts t;
    // A negative index, one past the stream count, or one past MaxAudioStreams returns all-empty
    // texts.
    if (index < 0 || index >= info.NumberOfAudioStreams || index >= MaxAudioStreams)
        return t;
    const TAudioStreamInfo &a = info.AudioStreams[std::size_t(index)];
    t.Codec = a.Codec;
    // The window shows the codec with its identifier in brackets; the report shows the codec
    // alone.
    if (!forReport && !a.CodecID.isEmpty())
        t.Codec += QStringLiteral(" (ID: ") + a.CodecID + u')';
    t.Profile = a.Profile;
    // A zero bitrate, sampling rate or bits-per-sample value leaves its text empty. Channels,
    // frames and delay are written even when they are zero.
    if (a.Bitrate != 0)
        t.Bitrate = Grouped(a.Bitrate) + QStringLiteral(" kbit/s  ") + a.BitrateMode;
    t.Channels = QString::number(a.Channels);
    if (a.SamplingRate != 0)
        t.SamplingRate = Grouped(a.SamplingRate) + QStringLiteral(" Hz");
    if (a.BitsPerSample != 0)
        t.BitsPerSample = QString::number(a.BitsPerSample);
    t.Frames = QStringLiteral("~ ") + Grouped(qint64(a.Frames));
    t.VideoDelay = QString::number(a.VideoDelay) + QStringLiteral(" ms");
    t.Language = a.Language;
    // A stream size of "0" is treated like an empty one, and no percentage is shown.
    if (!a.StreamSizeStr.isEmpty() && a.StreamSizeStr != QLatin1String("0"))
        t.StreamSize = a.StreamSizeStr + QStringLiteral(" (") +
                       QString::number(a.StreamSizeInPercent) + QStringLiteral("%)");
    t.EncodedLibrary = a.EncodedLibrary;
    t.StreamIndex = QString::number(a.StreamIndex);
    return t;
}

TStreamLineParts SplitStreamLine(const QString &line)
{
    // Splits at the second colon. For example, "Stream #0:1: Audio: aac" gives the label "Stream
    // #0:1" and the details "Audio: aac". A line with one colon or none gives an empty label and
    // the whole trimmed line.
    const qsizetype first = line.indexOf(u':');
    const qsizetype second = first < 0 ? -1 : line.indexOf(u':', first + 1);
    if (second < 0)
        return {QString(), line.trimmed()};
    return {line.left(second).trimmed(), line.mid(second + 1).trimmed()};
}

std::vector<TStreamLineParts> DataStreamRows(const TVideoFileInfo &info)
{
    std::vector<TStreamLineParts> rows;
    // Only entries marked StreamExists become rows, in array order.
    for (const TSTreamInfoStr &s : info.StreamsStr) {
        if (s.StreamExists)
            rows.push_back(SplitStreamLine(s.Str1));
    }
    return rows;
}

std::vector<TProbeTreeNode> ProbeTree(const TFFProbe &probe)
{
    std::vector<TProbeTreeNode> roots;
    TProbeTreeNode format{QStringLiteral("FORMAT"), {}};
    AddPairs(format, QStringLiteral("Info"), probe.Format().FFormatInfo);
    // The FORMAT node gets " - " and the format name only when the key is present, even if its
    // value is empty.
    bool named = false;
    const QString formatName = ValueOf(probe.Format().FFormatInfo, "format_name", &named);
    if (named)
        format.Text += QStringLiteral(" - ") + formatName;
    AddPairs(format, QStringLiteral("Tags"), probe.Format().FFormatTags);
    roots.push_back(std::move(format));

    const auto &streams = probe.Streams().FItems;
    // The STREAMS node is added even when there are no streams, with the count in brackets;
    // streams are numbered from 0.
    TProbeTreeNode streamsNode{QStringLiteral("STREAMS (%1)").arg(streams.size()), {}};
    for (std::size_t k = 0; k < streams.size(); ++k) {
        const TFFStream &s = streams[k];
        TProbeTreeNode node{QStringLiteral("Stream %1").arg(k), {}};
        if (!s.FStreamInfo.isEmpty()) {
            AddPairs(node, QStringLiteral("Info"), s.FStreamInfo);
            // The node's caption gains the codec type and codec name from the stream info, joined
            // with " - ", whichever of them are present.
            QString suffix = ValueOf(s.FStreamInfo, "codec_type");
            const QString codec = ValueOf(s.FStreamInfo, "codec_name");
            if (!codec.isEmpty())
                suffix += QStringLiteral(" - ") + codec;
            if (!suffix.isEmpty())
                node.Text += QStringLiteral(" - ") + suffix;
        }
        AddPairs(node, QStringLiteral("Disposition"), s.FStreamDisposition);
        AddPairs(node, QStringLiteral("Tags"), s.FStreamTags);
        streamsNode.Children.push_back(std::move(node));
    }
    roots.push_back(std::move(streamsNode));

    const auto &chapters = probe.Chapters().FItems;
    // The CHAPTERS node is added only when there are chapters, and its count has no brackets.
    if (!chapters.empty()) {
        TProbeTreeNode chaptersNode{QStringLiteral("CHAPTERS %1").arg(chapters.size()), {}};
        for (std::size_t k = 0; k < chapters.size(); ++k) {
            TProbeTreeNode node{QStringLiteral("Chapter %1").arg(k), {}};
            AddPairs(node, QStringLiteral("Info"), chapters[k].FChapterInfo);
            AddPairs(node, QStringLiteral("Tags"), chapters[k].FChapterTags);
            chaptersNode.Children.push_back(std::move(node));
        }
        roots.push_back(std::move(chaptersNode));
    }
    return roots;
}

QString FileInfoReportText(const TFileInfoData &data, const TFileInfoModuleStrings &s)
{
    // Info is dereferenced without a check: AnalyseFileInfo sets it on both of its paths.
    const TVideoFileInfo &info = *data.Info;
    QStringList lines;
    // heading adds an empty line after its text; line joins a caption and a value with one space.
    const auto heading = [&lines](const QString &text) { lines << text << QString(); };
    const auto rule = [&lines] { lines << Rule(); };
    const auto line = [&lines](const QString &caption, const QString &value) {
        lines << caption + u' ' + value;
    };

    lines << FormatMsg(s.Report_Info, AppInfo::FullName());
    heading(AppInfo::HomePage());
    line(s.Report_File, data.Path);

    rule();
    heading(s.Report_GeneralInfo);
    const TFileInfoGeneralTexts g = FileInfoGeneralTexts(info);
    lines << s.lblFileSize + u' ' + Grouped(info.FileSize) + QStringLiteral(" bytes (") +
                 SizeToTextBytes(info.FileSize) + u')';
    if (data.HasCrc)
        lines << QStringLiteral("CRC32: $") +
                     QStringLiteral("%1").arg(data.Crc, 8, 16, QLatin1Char('0')).toUpper();
    line(s.lblDuration, g.Duration);
    line(s.lblOverallBitrate, g.OverallBitrate);
    line(s.lblFormat, g.Format);
    line(s.lblEncodedApplication, g.EncodedApplication);
    line(s.lblNumberOfDataStreams, g.NumberOfDataStreams);
    line(s.lblNumberOfAudioStreams, g.NumberOfAudioStreams);

    // Capped at MaxAudioStreams, the same limit FileInfoAudioTexts accepts, so every section has
    // values.
    const int audioCount = std::min<int>(info.NumberOfAudioStreams, MaxAudioStreams);
    for (int i = 0; i < audioCount; ++i) {
        const TFileInfoAudioTexts a = FileInfoAudioTexts(info, i, true);
        rule();
        lines << s.Report_AudioStream + u' ' + QString::number(i + 1);
        line(s.lblAudioCodec, a.Codec);
        line(s.lblAudioProfile, a.Profile);
        line(s.lblAudioBitrate, a.Bitrate);
        line(s.lblChannels, a.Channels);
        line(s.lblSamplingRate, a.SamplingRate);
        line(s.lblBitsPerSample, a.BitsPerSample);
        // Joined without the space that line adds, since the frames text already begins with "~ ".
        lines << s.lblAudioFrames + a.Frames;
        line(s.lblVideoDelay, a.VideoDelay);
        line(s.lblAudioLanguage, a.Language);
        line(s.lblAudioStreamSize, a.StreamSize);
        line(s.lblAudioEncodedLibrary, a.EncodedLibrary);
        line(s.lblAudioStreamIndex, a.StreamIndex);
    }

    const std::vector<TStreamLineParts> streams = DataStreamRows(info);
    if (!streams.empty()) {
        rule();
        lines << s.Report_DataStreams + QStringLiteral("   (FFmpeg)");
        // Data streams are numbered from 1, right-justified to a width of 2, e.g. "   1: Stream
        // #0:0 - Video: h264".
        for (std::size_t i = 0; i < streams.size(); ++i)
            lines << QStringLiteral("  ") + QString::number(i + 1).rightJustified(2) +
                         QStringLiteral(": ") + streams[i].Label + QStringLiteral(" - ") +
                         streams[i].Details;
    }
    // The MediaInfo and FFprobe parts appear only when they have text; the TOOLS INFO part is
    // always written, even when empty.
    const QString mediaInfo = info.MediaInfoFull.trimmed();
    if (!mediaInfo.isEmpty()) {
        rule();
        heading(QStringLiteral("MediaInfo"));
        lines << mediaInfo;
    }
    if (!data.ProbeText.isEmpty()) {
        rule();
        heading(QStringLiteral("FFprobe"));
        lines << data.ProbeText;
    }
    rule();
    heading(QStringLiteral("TOOLS INFO"));
    lines << data.ToolsReport;
    QString text = lines.join(u'\n');
    // Tool output may contain CRLF endings; converting them leaves "\n" as the only line break in
    // the report.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString FileInfoReportFileName(const QString &inputPath)
{
    return inputPath + QStringLiteral("_info.txt");
}
