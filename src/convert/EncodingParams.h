#pragma once

#include "base/ConRun.h"
#include "media/VideoFileInfo.h"
#include "settings/EncoderControls.h"

#include <QString>
#include <QStringList>
#include <optional>

// One ffmpeg (or ffplay) command line, built piece by piece into two forms at once: the argument
// list handed to the runner and the display text shown to the user, written into batch scripts and
// error logs. Paths are shown in double quotes with \ " $ ` escaped, so the display text is valid
// POSIX shell; in the argument list every path is exactly one argument. Because both forms grow
// from the same calls they cannot drift apart.
class TCommandLine
{
public:
    // Blanks between pieces: they shape only the display text.
    TCommandLine &space(int count = 1);
    // One argument that needs no quoting (an option or a value made by the program itself).
    TCommandLine &arg(const QString &a);
    // An option with its value, both plain: " -name value" (with a leading blank).
    TCommandLine &opt(const QString &name, const QString &value);
    // A file path: quoted and escaped in the text, one argument in the list.
    TCommandLine &path(const QString &p);
    // Any other text that comes from outside (a window title): quoted like a path.
    TCommandLine &quoted(const QString &text);
    TCommandLine &append(const TCommandLine &other);
    // Removes the first argument pair equal to (a, b) and its text "a b"; false if not there.
    // Meant for pieces made only of plain arguments (no path whose text could hold "a b").
    bool removePair(const QString &a, const QString &b);
    // Trims blanks at both ends of the display text.
    TCommandLine &trim();

    const QString &text() const { return m_text; }
    const QStringList &args() const { return m_args; }
    bool isEmpty() const { return m_args.isEmpty(); }

private:
    QString m_text;
    QStringList m_args;
};

// A text in double quotes with \ " $ ` escaped by a backslash: one word for a POSIX shell.
QString ShellQuote(const QString &text);

// A path as ffmpeg must get it: a relative path gets "file:" in front, so that a name beginning
// with "-" is not taken for an option and one with a colon not for a protocol.
QString FFmpegPathArg(const QString &path);

// Encoder settings and the ffmpeg parameter texts built from them. Field order and meaning follow
// the settings record every part of the conversion shares.
struct TEncodingParams
{
    QString AudioCodec; // "libmp3lame", "copy" or empty (WAV)
    qint32 AudioBitrate = -1;
    qint32 AudioQuality = -1;
    qint32 AudioSampling = -1;
    qint32 AudioChannels = -1;
    qint32 AudioVolume = 100;
    qint32 AudioTrack = -1;
    TMP3BitrateMode MP3BitrateMode = bmCbr;
    qint32 LamePreset = -1;
    QString ParamsAudio;
    QString ParamsAdditional;
    QString ParamsALL;
    QString ffmpeg;
    QString ffplay;
    QString fIn;
    QString fOut;
    bool DisableSubtitles = true;
    QString Params_OnePass;
    QString ParamsFFplay;
    QString ParamsPreviewEncoding;
    qint32 StartOffsetMs = -1;
    qint32 EndOffsetMs = -1;
    qint32 DurationMs = -1;
    qint32 StartOffsetQuickMs = -1;
    qint32 StartOffsetSlowMs = -1;
    QString OutputExt;
    // A bit-rate or sampling text of the settings is damaged: nothing may run.
    bool ParamsDamaged = false;

    // The same commands as argument lists for the runner, and the pieces they are made of (the
    // extract fallback recomposes the one-pass command from them).
    QStringList Args_OnePass;
    QStringList ArgsFFplay;
    TCommandLine CmdAudio;
    TCommandLine CmdAdditional;
    TCommandLine CmdFastSeek;
    TCommandLine CmdSlowSeek;

    // Loudness (EffectiveLoudnessMode). Normalising runs the measure pass first; until its gain is
    // known the one-pass command holds LoudnessGainToken in its volume filter. Measuring during
    // the conversion ("tags only") gives the one-pass command a second output: the ebur128 branch
    // into ffmpeg's null muxer.
    int LoudnessMode = 0;
    double LoudnessTarget = -16.0;
    double LoudnessTruePeak = -1.0;
    double LoudnessMarginDb = 0.0; // headroom the encoder needs below the true-peak limit
    QString Params_Measure;        // empty unless normalising
    QStringList Args_Measure;
    TCommandLine CmdMap;           // the stream selection of the audio part
    TCommandLine CmdMeasureFilter; // what the measure pass filters with
    TCommandLine CmdLoudnessOutput;
};

// The time range of a chapter row, in milliseconds.
struct TChapterRange
{
    qint32 StartMs = 0;
    qint32 EndMs = 0;
};

// What the composition reads besides the controls.
struct TEncodingContext
{
    QString AutoText = DefaultAutoText; // the current language's "Auto"
    QString FFmpegPath;                 // resolved tool paths (empty when missing)
    QString FFplayPath;
    QString AppName = QStringLiteral("Quelvo"); // for the ffplay window title
};

// Milliseconds as "s.mmm" (90000 -> "90.000", 45 -> "0.045").
QString MsToSecStr(qint64 ms);
// Milliseconds as "ssss.mmm" with at least four digits of seconds (65500 -> "0065.500").
QString MsToSecStr4(qint64 ms);

QString GetAudioCodecStr(const TEncoderControls &c);
int RoundToMp3Bitrate(int bitrate, int minimum, int maximum);
QString CodecToExt(const QString &codec, const QString &defaultExt);

// Output extension for the settings and the analysed input ("WAV" upper case when the extract
// format meets a codec outside the table).
QString GetExt(const TEncoderControls &c, const TVideoFileInfo &fi, bool bIncludeDot);

// "-map 0:n" for the chosen audio track, or empty.
TCommandLine GetMapParams(const TEncoderControls &c, const TVideoFileInfo &fi);

// The audio part (empty, with ep.ParamsDamaged set, when a bit-rate or sampling text is damaged)
// and the duration part.
// Both set the numeric fields of ep and keep their pieces in ep.CmdAudio / ep.CmdAdditional.
// errors, when given, receives the offending texts.
QString GetAudioParamsStr(TEncodingParams &ep, const TEncoderControls &c, const TVideoFileInfo &fi,
                          const QString &autoText = DefaultAutoText, QStringList *errors = nullptr);
QString GetAdditionalParamsStr(TEncodingParams &ep, const TEncoderControls &c,
                               const std::optional<TChapterRange> &chapter = std::nullopt);

// Fills ep completely for ep.fIn and ep.fOut (set by the caller). chapter is the range of a
// chapter row, or nothing for a file row.
void GetEncodingParams(TEncodingParams &ep, const TEncoderControls &c, const TVideoFileInfo &fi,
                       const TEncodingContext &ctx,
                       const std::optional<TChapterRange> &chapter = std::nullopt);

// True when a settings text was damaged: the run must stop without converting.
bool EncodingParamsError(const TEncodingParams &ep);

// The extract format with a codec outside the table: ffmpeg decodes into WAV instead of copying.
// Applies when the output format is extract and ext (from GetExt with the dot) is exactly ".WAV";
// returns true when it changed ep.
bool ApplyExtractFallback(TEncodingParams &ep, const TEncoderControls &c, const QString &ext);

// The runner's command for the one-pass conversion.
TConsoleCommand OnePassCommand(const TEncodingParams &ep);
// The runner's command for the measure pass of a normalising conversion (no arguments otherwise).
TConsoleCommand MeasureCommand(const TEncodingParams &ep);

class TAppStrings;

// The audio-track list: item 0 and one item per described audio stream.
struct TAudioTrackTexts
{
    QString Auto = DefaultAutoText;
    QString FirstAudioTrack = QStringLiteral("(first audio track)");
    QString AudioLanguageUndefined = QStringLiteral("(undefined)");
    QString AudioChannels = QStringLiteral("Channels:");
    QString AudioLanguage = QStringLiteral("Language:");
};
QStringList AudioTrackItems(const TVideoFileInfo &fi, const TAudioTrackTexts &texts = {});
// The texts above from the string table (the current language).
TAudioTrackTexts AudioTrackTexts(const TAppStrings &strings);

// Refills the audio-track list of c from the analysis of the focused row's file, keeping the
// chosen index when it is still in the list. Does nothing without a valid focused row.
void UpdateCbAudioTrackNo(TMainControls &c, bool focusedRowValid, const TVideoFileInfo &fi,
                          const TAudioTrackTexts &texts = {});
