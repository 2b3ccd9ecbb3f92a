#pragma once

#include "media/ProbeRecord.h"

#include <QString>

// The analysis with ffmpeg's libraries (libavformat, libavcodec, libavutil), linked only into the
// probe helper mode of the executable: a hostile file may crash a demuxer, and that must cost the
// helper process, not the program. Everything else reaches it through TProbeClient.

// The libavformat this program runs with, "59.27.100" (avformat_version()).
QString LinkedLibavformatVersion();

// Opens the file as "ffmpeg -i" does (format probing, stream information) and fills the record
// from the format context's fields. False, with the library's error text, when the file cannot
// be opened as media.
bool AnalyseWithLibav(const QString &fileName, TProbeRecord &record, QString &error);

// The probe helper's loop ("quelvo --probe-helper"): reads requests from standard input, answers
// on standard output, ends at the end of its input. Returns the exit code.
int RunProbeHelper();
