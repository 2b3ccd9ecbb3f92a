#pragma once

#include "settings/AppParams.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The tools report: for ffmpeg, ffplay, ffprobe, the MediaInfo library and the ffmpeg libraries
// that lie beside ffmpeg, one block each with path, size, CRC-32, binary type and version. Reading
// every file and starting the tools for their versions takes a while: build it off the window's
// thread.

// The description of an executable or library from its header: "64-bit Executable / Linux ELF64 /
// AMD64" for an ELF file, "32-bit Executable / Win PE32 / Intel 386" for a PE file; empty when the
// bytes are neither (or too short to tell). header: the file's first bytes (4096 are plenty for
// ELF; a PE file needs its headers and section table).
QString BinaryTypeOfElf(const QByteArray &header);
QString BinaryTypeOfPe(const QByteArray &header);
// The machine names of both formats; other values give "UNKNOWN (n)".
QString ElfMachineName(int machine);
QString PeMachineName(int machine);
// Reads the file's start and describes it with the two functions above.
QString BinaryTypeOfFile(const QString &path);

// A label right-aligned to width characters (a longer label stays as it is).
QString ToolsReportLabel(const QString &label, int width);

// The block of one file: empty when it does not exist. versionLine: the tool's own version text
// (its first line of "-version"), or empty.
QString ToolFileBlock(const QString &path, int labelWidth, const QString &versionLine = {});

// The first line a tool prints for "-version" (empty when it cannot be started or says nothing).
QString ToolVersionLine(const QString &exe);

// The ffmpeg libraries in the folder of ffmpeg: libav*.so*, libsw*.so*, libpost*.so*, each group
// sorted by name.
QStringList FFmpegLibrariesBeside(const QString &ffmpegPath);

// The names of the encoders in ffmpeg's "-encoders" list (the lines after the " ------" rule:
// six flag characters, a blank, the name).
QStringList ParseFFmpegEncoders(const QStringList &lines);
// The encoders Quelvo's output formats use, each followed by " (missing)" when available does not
// hold it: "libmp3lame, libopus, flac, aac, libvorbis".
QString OutputEncodersLine(const QStringList &available);
// Runs ffmpeg for its encoder list; empty when it cannot be started.
QStringList FFmpegEncoders(const QString &ffmpegPath);

// The whole report for the resolved tools (see TToolPaths). The ffmpeg block names the encoders
// of the output formats and whether this ffmpeg has them.
QString ToolsReport(const TToolPaths &tools, int labelWidth = 18);
