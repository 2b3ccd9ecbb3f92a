#pragma once

#include "settings/EncoderControls.h"

#include <QString>
#include <QStringList>

struct TAudioStreamInfo;

// The output formats that encode with a codec of today (Opus, FLAC, AAC in M4A, Ogg Vorbis): their
// encoders, extensions, bit-rate lists and the stored words. MP3, WAV and the extracted stream keep
// their own rules in EncodingParams.

// Number of items of the output-format list.
inline constexpr int OutputFormatCount = ofVorbis + 1;

// True for Opus, FLAC, AAC and Vorbis.
bool IsModernFormat(int format);
// True for the formats whose encoder takes the bit rate of the bit-rate box (Opus, AAC, Vorbis).
bool ModernFormatTakesBitrate(int format);

// ffmpeg's encoder ("libopus", "flac", "aac", "libvorbis"); empty for the other formats.
QString ModernFormatCodec(int format);
// Output extension without the dot ("opus", "flac", "m4a", "ogg"); empty for the other formats.
QString ModernFormatExt(int format);

// The word [AUDIO] OutputFormat and -FORMAT= use for a format: "MP3", "WAV", "extract", then
// "opus", "flac", "aac", "vorbis".
QString OutputFormatWord(int format);
// The format a stored word names, letter case ignored; -1 for an unknown word.
int OutputFormatOfWord(const QString &word);

// The rates of the bit-rate box for the format, "Auto" first: MP3's list for MP3, WAV and the
// extract format; Opus 6 to 510; AAC and Vorbis 32 to 320.
QStringList AudioBitrateItemsFor(int format, const QString &autoText = DefaultAutoText);
// Every rate any format offers, ascending, without "Auto" (what -BITRATE= may name).
QStringList AllAudioBitrates();
// The bit-rate text the box shows for the format: the text itself when it is an item of the
// format's list (or "Auto"), else "Auto".
QString AudioBitrateTextFor(int format, const QString &text, const QString &autoText);

// "Auto" bit rate for a source stream of sourceKbps (0 or less: unknown), like MP3's rule: the
// next rate of the format's list at or above it, at least 64 and at most the codec's sensible top
// (Opus 192, AAC 256, Vorbis 320).
int ModernAutoBitrate(int format, int sourceKbps);
// libvorbis refuses rates outside a range that narrows with the sampling rate and the channel
// count (mono at 8 kHz takes at most 40 kbit/s): the highest rate "Auto" may pick for mono or
// stereo at that sampling rate, or 0 when the output's rate or channels are not known.
int VorbisAutoBitrateCap(int samplingHz, int channels);
// A typed rate kept within what the encoder accepts (Opus 6..510, AAC and Vorbis 32..320).
int ModernClampBitrate(int format, int kbps);

// Opus encodes at 8, 12, 16, 24 or 48 kHz: a chosen rate among them stays, anything else
// (including "Auto", -1) becomes 48000.
int OpusSamplingRate(int chosenHz);

// The channel layouts libopus encodes, for ffmpeg's aformat filter ("mono|stereo|...|7.1").
QString OpusChannelLayouts();

// FLAC keeps the source's sample depth up to 24 bits: true when the stream has more than 16 bits
// (by its analysed bits per sample, or a 24/32-bit or floating-point PCM codec name).
bool FlacNeeds24Bit(const TAudioStreamInfo *stream);
