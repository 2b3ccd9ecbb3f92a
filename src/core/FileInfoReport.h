#pragma once

#include "media/FFProbe.h"
#include "media/VideoFileInfo.h"
#include "settings/AppParams.h"
#include "settings/AppStrings.h"

#include <QMetaType>
#include <QString>
#include <memory>

// What the file information window shows of one input: the analysis (ffmpeg or the probe helper,
// then MediaInfo), ffprobe's format, streams and chapters, and the file's CRC-32. Made by
// AnalyseFileInfo off the window's thread; the texts below turn it into what the window and the
// text report show.

// Files up to this size get a CRC-32 line in the report.
inline constexpr qint64 FileInfoCrcLimit = 300LL * 1024 * 1024;

struct TFileInfoData
{
    QString Path;
    std::shared_ptr<const TVideoFileInfo> Info; // never null
    std::shared_ptr<const TFFProbe> Probe;      // null when ffprobe could not read the file
    QString ProbeText;                          // ffprobe's report as text (two-blank separator)
    bool HasCrc = false;                        // the file is small enough and could be read
    quint32 Crc = 0;
    QString ToolsReport; // the tools report with a label width of 20
    // Why there is nothing to show: the file is missing or no tool could read a stream from it.
    bool Missing = false;
    bool Unreadable = false;
};
Q_DECLARE_METATYPE(std::shared_ptr<const TFileInfoData>)

// Analyses the file with the resolved tools. Runs the tools; call it off the window's thread.
// withToolsReport: also build the tools report (it reads every tool file).
std::shared_ptr<const TFileInfoData> AnalyseFileInfo(const QString &path, const TToolPaths &tools,
                                                     bool withToolsReport = true);

// The value texts of the general part.
struct TFileInfoGeneralTexts
{
    QString FileName;
    QString Directory;
    QString FileSize;
    QString Duration;
    QString OverallBitrate;
    QString Format;
    QString EncodedApplication;
    QString NumberOfDataStreams;
    QString NumberOfAudioStreams;
};
TFileInfoGeneralTexts FileInfoGeneralTexts(const TVideoFileInfo &info);

// The value texts of audio stream `index` (from 0); all empty when there is no such stream.
// forReport: the codec without its identifier.
struct TFileInfoAudioTexts
{
    QString Codec;
    QString Profile;
    QString Bitrate;
    QString Channels;
    QString SamplingRate;
    QString BitsPerSample;
    QString Frames;
    QString VideoDelay;
    QString Language;
    QString StreamSize;
    QString EncodedLibrary;
    QString StreamIndex;
};
TFileInfoAudioTexts FileInfoAudioTexts(const TVideoFileInfo &info, int index,
                                       bool forReport = false);

// One ffmpeg stream line split for the data-streams grid: the part up to the second colon (the
// stream label) and the rest; a line with fewer colons gives an empty label and the whole line.
struct TStreamLineParts
{
    QString Label;
    QString Details;
};
TStreamLineParts SplitStreamLine(const QString &line);
// The rows of the data-streams grid.
std::vector<TStreamLineParts> DataStreamRows(const TVideoFileInfo &info);

// The ffprobe tree: a node with its text and children.
struct TProbeTreeNode
{
    QString Text;
    std::vector<TProbeTreeNode> Children;
};
std::vector<TProbeTreeNode> ProbeTree(const TFFProbe &probe);

// The text report (lines joined by "\n").
QString FileInfoReportText(const TFileInfoData &data, const TFileInfoModuleStrings &s);

// The file name the report is saved under by default: the input's name with "_info.txt".
QString FileInfoReportFileName(const QString &inputPath);
