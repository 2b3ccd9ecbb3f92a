#pragma once

#include "filelist/FileListAdd.h"

#include <QString>

// Files of extensions outside the media list: a named or dropped file is taken when the analysis
// finds an audio stream in it.

// Whether the file holds an audio stream: MediaInfo first (in process, quick), then ffmpeg's own
// view (through the probe helper when it serves the ffmpeg in use). False for a file neither can
// read.
bool HasAudioStream(const QString &path, const TFileListAddSettings &settings);
