#pragma once

#include <QString>

#include <functional>

// Small media files made with the real ffmpeg at test time and cached in the build folder
// (QUELVO_TEST_FIXTURE_DIR). Each function makes its file on first use and returns its absolute
// path; a failure to make one is reported to the failure handler. The tests and the benchmarks
// share this code.
namespace Fixtures {

// Gets the text of every failure. The test programs record a test failure (TestMain.cpp); without
// a handler the text goes to standard error.
using TFailureHandler = std::function<void(const QString &message)>;
void SetFailureHandler(TFailureHandler handler);

// The tags FlvMp3 (and FlvMp3Long) carry.
inline constexpr const char *TagTitle = "Fixture Title";
inline constexpr const char *TagArtist = "Fixture Artist";
inline constexpr const char *TagAlbum = "Fixture Album";
inline constexpr const char *TagDate = "2009";
inline constexpr const char *TagGenre = "Blues";
inline constexpr const char *TagComment = "Made for the tests";

// The chapters of F4vChapters: three of 3 s each, in this order.
inline constexpr const char *ChapterTitles[3] = {"Intro", "Middle Part", "Finale"};

QString Dir();        // the cache folder (created on demand)
QString FfmpegPath(); // the ffmpeg the tests use (from PATH)
QString FfprobePath();
QString MediaInfoLibPath(); // the system's libmediainfo.so.0 by absolute path, or empty

QString FlvMp3(); // FLV: video (flv1) + MP3 audio, 44.1 kHz stereo, 5 s, with title/artist tags
QString FlvAac(); // FLV: video (h264 or flv1) + AAC audio, 48 kHz stereo, 5 s
QString F4vChapters();    // F4V (MP4): AAC audio + video, 9 s, three titled chapters of 3 s each
QString TwoAudioTracks(); // MKV: one video, two audio streams (MP3 mono 22.05 kHz, AAC stereo 44.1
                          // kHz), 4 s
QString Wav();            // WAV: PCM s16le 44.1 kHz stereo, 3 s
QString ZeroByte();       // an empty file with the .flv extension
QString Corrupt();        // an .flv file of random bytes
QString FlvMp3Long(int seconds); // like FlvMp3 but of the given length (for benchmarks), audio only
                                 // plus a tiny video stream
// An ffmpeg-made M4A (AAC, 66 s, index at the front) cut short, as a download or copy that broke
// off leaves it: its header still claims 66 s. audioBytes: how much of the audio data stays (0:
// none, the file ends right after the index).
QString TruncatedM4a(int audioBytes);
// A long input that is made quickly: mono 11 kHz MP3 in FLV of the given length.
QString LongLowRate(int seconds);
// An M4A of the given length (AAC) with as many chapters of equal length, made from an ffmetadata
// file: ffmpeg prints every chapter in its banner.
QString ManyChapters(int seconds, int chapters);

// A small PNG picture (64 x 48), the cover of AudioWithCover.
QString CoverPng();
// A 2 s tagged audio file (the tags of FlvMp3) made by ffmpeg with CoverPng as its cover, by the
// extension: "mp3" (APIC), "m4a" (covr), "flac" (PICTURE), "mka" (a Matroska attachment).
QString AudioWithCover(const QString &ext);
// 2 s audio files of types users name by extensions that the Flash video list lacks: AIFF ("aif")
// and Speex in Ogg ("spx"), whose extensions the media list lacks too, and WavPack ("wv").
QString AudioOfType(const QString &ext);

// Every function returns an empty text (after reporting the failure) when the file cannot be
// made.

// Makes a fixture of the caller's own once: ffmpeg runs with `arguments` followed by the output
// path, and the file is renamed into the cache folder whole, so test programs running at the same
// time share it safely.
QString Make(const QString &name, const QStringList &arguments);

// Copies a fixture under a new name (in a fresh temporary folder owned by the caller) and returns
// the new path.
QString CopyTo(const QString &fixture, const QString &folder, const QString &newName);

} // namespace Fixtures
