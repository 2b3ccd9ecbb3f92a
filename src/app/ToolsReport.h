#pragma once

#include "settings/AppParams.h"

#include <QString>

// The text of "quelvo --tools": the program's title, then one line per tool (ffmpeg, ffprobe,
// ffplay, MediaInfo library) with the path the resolvers found, or "not found"; an empty line and
// the tools report (ToolsReport: sizes, CRC-32, binary types, versions). Reads the fields as they
// stand; resolve them first (ResolveToolPaths).
QString ToolsReportText(const TAppParams &params);

// Exit status of "quelvo --tools": 0 when ffmpeg was found, else 1.
int ToolsReportExitCode(const TAppParams &params);
