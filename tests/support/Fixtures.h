#pragma once

#include <QString>

// Small media files made with the real ffmpeg at test time and cached in the build folder
// (QUELVO_TEST_FIXTURE_DIR). Each function makes its file on first use and returns its absolute
// path; a failure to make one fails the calling test through GTest.
namespace Fixtures {

QString Dir();                 // the cache folder (created on demand)
QString FfmpegPath();          // the ffmpeg the tests use (from PATH)
QString FfprobePath();

QString FlvMp3();              // FLV: video (flv1) + MP3 audio, 44.1 kHz stereo, 5 s, with title/artist tags
QString FlvAac();              // FLV: video (h264 or flv1) + AAC audio, 48 kHz stereo, 5 s
QString F4vChapters();         // F4V (MP4): AAC audio + video, 9 s, three titled chapters of 3 s each
QString TwoAudioTracks();      // MKV: one video, two audio streams (MP3 mono 22.05 kHz, AAC stereo 44.1 kHz), 4 s
QString Wav();                 // WAV: PCM s16le 44.1 kHz stereo, 3 s
QString ZeroByte();            // an empty file with the .flv extension
QString Corrupt();             // an .flv file of random bytes
QString FlvMp3Long(int seconds); // like FlvMp3 but of the given length (for benchmarks), audio only
                                 // plus a tiny video stream

// Copies a fixture under a new name (in a fresh temporary folder owned by the caller) and returns
// the new path.
QString CopyTo(const QString &fixture, const QString &folder, const QString &newName);

} // namespace Fixtures
