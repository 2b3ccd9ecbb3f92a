/*
 * Checks how tool binaries are described from their headers, using ELF and PE headers built in
 * memory with little-endian writes placed at the offsets the readers use. The same file also
 * covers the label padding, file blocks, library order and encoder line of the tools report, the
 * file-info value texts with their stream-line split, and the size limit for the CRC line. Two
 * tests use the ffmpeg found on PATH and stop at an ASSERT when there is none.
 */
#include "core/ToolsInfo.h"
#include "core/FileInfoReport.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Writes value little-endian at offset, first growing the array with zero bytes when it would not
// fit; a quint32 put at offset 60 in a 50-byte array grows it to 64 bytes.
template <typename T> void Put(QByteArray &bytes, int offset, T value)
{
    if (bytes.size() < offset + int(sizeof(T)))
        bytes.resize(offset + int(sizeof(T)), '\0');
    qToLittleEndian<T>(value, bytes.data() + offset);
}

// A minimal ELF header with one program header of the given type (3 is the interpreter).
QByteArray Elf(bool is64, quint16 type, quint16 machine, quint32 programHeaderType)
{
    // 64 and 52 bytes are the ELF64 and ELF32 header sizes; the single program header is placed
    // right after the header.
    QByteArray h(is64 ? 64 : 52, '\0');
    h[0] = 0x7f;
    h[1] = 'E';
    h[2] = 'L';
    h[3] = 'F';
    // Identification bytes: class 2 means 64-bit and 1 means 32-bit, and data byte 1 means
    // little-endian.
    h[4] = is64 ? 2 : 1;
    h[5] = 1;
    Put<quint16>(h, 16, type);
    Put<quint16>(h, 18, machine);
    const int phoff = h.size();
    if (is64) {
        // ELF64 keeps the program header offset at 32, its entry size (56) at 54 and its count at
        // 56; ELF32 uses 28, 42 and 44 with a 32-byte entry.
        Put<quint64>(h, 32, quint64(phoff));
        Put<quint16>(h, 54, 56);
        Put<quint16>(h, 56, 1);
    } else {
        Put<quint32>(h, 28, quint32(phoff));
        Put<quint16>(h, 42, 32);
        Put<quint16>(h, 44, 1);
    }
    Put<quint32>(h, phoff, programHeaderType);
    // Pads the array so the one program header entry is whole.
    h.resize(phoff + (is64 ? 56 : 32), '\0');
    return h;
}

// A PE file: DOS header, signature, COFF header and a whole optional header.
QByteArray Pe(quint16 machine, quint16 characteristics, quint16 magic)
{
    QByteArray h(0x80, '\0');
    h[0] = 'M';
    h[1] = 'Z';
    // The DOS header's field at 60 points to 0x80, where the "PE\0\0" signature is appended.
    Put<quint32>(h, 60, 0x80);
    h.append("PE\0\0", 4);
    // The COFF header starts at 0x84: Machine at 0 and Characteristics at 18, with the optional
    // header's magic at 20.
    Put<quint16>(h, 0x84, machine);
    Put<quint16>(h, 0x84 + 18, characteristics);
    Put<quint16>(h, 0x84 + 20, magic);
    // 240 bytes is a whole PE32+ optional header, so both magics have a complete header to read.
    h.resize(0x84 + 20 + 240, '\0');
    return h;
}

} // namespace

TEST(ToolsInfo, DescribesElfFilesByClassTypeAndMachine)
{
    // Type 3 with an interpreter header reads as an Executable and without one as a Library; an
    // unknown machine is shown by its number.
    EXPECT_EQ(BinaryTypeOfElf(Elf(true, 3, 62, 3)), "64-bit Executable / Linux ELF64 / AMD64");
    EXPECT_EQ(BinaryTypeOfElf(Elf(true, 3, 62, 1)), "64-bit Library / Linux ELF64 / AMD64");
    EXPECT_EQ(BinaryTypeOfElf(Elf(false, 2, 3, 1)), "32-bit Executable / Linux ELF32 / Intel 386");
    EXPECT_EQ(BinaryTypeOfElf(Elf(true, 3, 183, 1)), "64-bit Library / Linux ELF64 / ARM64");
    EXPECT_EQ(BinaryTypeOfElf(Elf(false, 3, 40, 1)), "32-bit Library / Linux ELF32 / ARM");
    EXPECT_EQ(BinaryTypeOfElf(Elf(true, 3, 243, 1)),
              "64-bit Library / Linux ELF64 / UNKNOWN (243)");
    // A relocatable object is neither: the line keeps the format and machine only.
    EXPECT_EQ(BinaryTypeOfElf(Elf(true, 1, 62, 1)), "64-bit Linux ELF64 / AMD64");
    // Four bytes of magic with nothing after them are too short to describe and give an empty
    // text, as does a script.
    EXPECT_EQ(BinaryTypeOfElf("\x7f"
                              "ELF"),
              "");
    EXPECT_EQ(BinaryTypeOfElf("#!/bin/sh\nexit 0\n"), "");

    // The tools on this machine.
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    ASSERT_FALSE(ffmpeg.isEmpty());
    EXPECT_TRUE(BinaryTypeOfFile(ffmpeg).contains(" / Linux ELF"))
        << BinaryTypeOfFile(ffmpeg).toStdString();
}

TEST(ToolsInfo, DescribesPeFilesAsTheirHeadersSay)
{
    // 0x10B and 0x20B select PE32 and PE32+; the 0x2000 characteristics bit turns Executable into
    // Library, and 0xAA64 is printed in decimal as 43620.
    EXPECT_EQ(BinaryTypeOfPe(Pe(0x014C, 0x0002, 0x10B)),
              "32-bit Executable / Win PE32 / Intel 386");
    EXPECT_EQ(BinaryTypeOfPe(Pe(0x8664, 0x2002, 0x20B)), "64-bit Library / Win PE32+ / AMD64");
    EXPECT_EQ(BinaryTypeOfPe(Pe(0xAA64, 0x2002, 0x20B)),
              "64-bit Library / Win PE32+ / UNKNOWN (43620)");
    QByteArray cut = Pe(0x014C, 0x0002, 0x10B);
    cut.truncate(0x84 + 20 + 100); // the optional header is not whole: no valid PE file
    EXPECT_EQ(BinaryTypeOfPe(cut), "");
    EXPECT_EQ(BinaryTypeOfPe("MZ"), "");
}

TEST(ToolsInfo, BlocksLabelsAndTheReportWithoutTools)
{
    // Labels are right-aligned to the width: "File name:" has 10 characters, so 8 spaces lead it;
    // a label longer than the width is kept as it is.
    EXPECT_EQ(ToolsReportLabel("File name:", 18), "        File name:");
    EXPECT_EQ(ToolsReportLabel("File description:", 10), "File description:");

    QTemporaryDir dir;
    const QString file = dir.filePath("tool");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 1536 bytes show as "1 536" with space-grouped thousands and as 1536/1024 = 1.50 KB; the file
    // has no ELF or PE header, so no Binary type line is written.
    f.write(QByteArray(1536, 'a'));
    f.close();
    const QString block = ToolFileBlock(file, 18);
    EXPECT_TRUE(block.contains("        File size: 1 536 bytes (1.50 KB)\n"))
        << block.toStdString();
    EXPECT_FALSE(block.contains("Binary type:"));
    // A missing file gives an empty block.
    EXPECT_EQ(ToolFileBlock(dir.filePath("none"), 18), "");

    const QString rule = QString(83, '-');
    // With no tool paths, each of the four tools gets its name, a blank line and an 83-dash rule,
    // and nothing else.
    EXPECT_EQ(ToolsReport(TToolPaths{}), "FFmpeg\n\n" + rule + "\nFFplay\n\n" + rule +
                                             "\nFFprobe\n\n" + rule + "\nMediaInfo\n\n" + rule);

    // Libraries beside ffmpeg are listed, in the order of their groups.
    for (const char *name : {"ffmpeg", "libswresample.so.4", "libavutil.so.58", "libavcodec.so.60",
                             "libpostproc.so.57", "libother.so"}) {
        QFile lib(dir.filePath(name));
        ASSERT_TRUE(lib.open(QIODevice::WriteOnly));
        lib.write("x");
    }
    QStringList names;
    // Only the four FFmpeg libraries are listed, in group order rather than by name; ffmpeg itself
    // and libother.so are left out.
    for (const QString &path : FFmpegLibrariesBeside(dir.filePath("ffmpeg")))
        names << QFileInfo(path).fileName();
    EXPECT_EQ(names, QStringList({"libavcodec.so.60", "libavutil.so.58", "libswresample.so.4",
                                  "libpostproc.so.57"}));
}

// The ffmpeg block names the encoders of the output formats and whether this ffmpeg has them.
TEST(ToolsInfo, EncodersOfTheOutputFormats)
{
    const QStringList listing{
        "Encoders:",
        " V..... = Video",
        " ------",
        " V....D a64multi             Multicolor charset for Commodore 64 (codec a64_multi)",
        " A..... aac                  AAC (Advanced Audio Coding)",
        " A....D flac                 FLAC (Free Lossless Audio Codec)",
        " A....D libmp3lame           libmp3lame MP3 (MPEG audio layer 3) (codec mp3)",
        " A..X.. vorbis               Vorbis",
    };
    const QStringList names = ParseFFmpegEncoders(listing);
    // Only lines after the " ------" rule are read, taking the name after the flags column.
    EXPECT_EQ(names, QStringList({"a64multi", "aac", "flac", "libmp3lame", "vorbis"}));
    // The line always names the same five encoders in a fixed order; libopus and libvorbis are
    // missing because only "vorbis" is listed.
    EXPECT_EQ(OutputEncodersLine(names),
              "libmp3lame, libopus (missing), flac, aac, libvorbis (missing)");
    EXPECT_EQ(OutputEncodersLine({}), "libmp3lame (missing), libopus (missing), flac (missing), "
                                      "aac (missing), libvorbis (missing)");

    // The ffmpeg of this machine: its list has the encoders its own banner names.
    TToolPaths tools;
    tools.FFmpeg = QStandardPaths::findExecutable("ffmpeg");
    ASSERT_FALSE(tools.FFmpeg.isEmpty());
    const QStringList real = FFmpegEncoders(tools.FFmpeg);
    EXPECT_TRUE(real.contains("aac") && real.contains("flac")) << real.join(' ').toStdString();
    const QString report = ToolsReport(tools, 20);
    EXPECT_TRUE(report.contains("           Encoders: " + OutputEncodersLine(real)))
        << report.toStdString();
    // The Encoders line appears once in the whole report.
    EXPECT_EQ(report.count("Encoders:"), 1);
}

TEST(FileInfoReport, ValueTextsFollowTheRules)
{
    auto info = std::make_unique<TVideoFileInfo>();
    ClearVideoFileInfo(*info);
    info->FileName = "/v/a.flv";
    info->FileSize = 1536;
    info->NumberOfAudioStreams = 1;
    TAudioStreamInfo &a = info->AudioStreams[0];
    a.Codec = "AAC LC";
    a.CodecID = "10";
    // A zero bitrate or sampling rate gives an empty text, but zero channels still give "0".
    a.Bitrate = 0;
    a.SamplingRate = 0;
    a.Channels = 0;
    a.Frames = 1234567;
    TFileInfoAudioTexts t = FileInfoAudioTexts(*info, 0);
    EXPECT_EQ(t.Codec, "AAC LC (ID: 10)");
    // The third argument drops the " (ID: …)" suffix from the codec text.
    EXPECT_EQ(FileInfoAudioTexts(*info, 0, true).Codec, "AAC LC");
    EXPECT_EQ(t.Bitrate, "");
    EXPECT_EQ(t.SamplingRate, "");
    EXPECT_EQ(t.Channels, "0");
    // Frames are grouped by spaces and prefixed with "~ ".
    EXPECT_EQ(t.Frames, "~ 1 234 567");
    EXPECT_EQ(FileInfoAudioTexts(*info, 1).Codec, ""); // no such stream
    a.Bitrate = 1411;
    a.BitrateMode = "CBR";
    EXPECT_EQ(FileInfoAudioTexts(*info, 0).Bitrate, "1 411 kbit/s  CBR");
    // The file size shows KB first, with the exact byte count in brackets.
    EXPECT_EQ(FileInfoGeneralTexts(*info).FileSize, "1.50 KB (1 536 bytes)");
    EXPECT_EQ(FileInfoGeneralTexts(*info).Directory, "/v");

    const struct
    {
        const char *line, *label, *details;
    } cases[] = {
        {"Stream #0:1(eng): Audio: aac (LC), 48000 Hz", "Stream #0:1(eng)",
         "Audio: aac (LC), 48000 Hz"},
        {"Stream #0:0: Audio: mp3", "Stream #0:0", "Audio: mp3"},
        {"no colon at all", "", "no colon at all"},
        {"one: colon", "", "one: colon"},
    };
    // Lines without a stream label keep all their text in Details and leave Label empty.
    for (const auto &c : cases) {
        const TStreamLineParts parts = SplitStreamLine(c.line);
        EXPECT_EQ(parts.Label, c.label) << c.line;
        EXPECT_EQ(parts.Details, c.details) << c.line;
    }
}

TEST(FileInfoReport, TheCrcLineStopsAt300MiB)
{
    QTemporaryDir dir;
    for (const qint64 size : {FileInfoCrcLimit, FileInfoCrcLimit + 1}) {
        const QString path = dir.filePath(QString::number(size) + ".flv");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size)); // sparse: no 300 MiB written
        f.close();
        const auto data = AnalyseFileInfo(path, TToolPaths{}, false);
        // The limit is inclusive: a file of exactly FileInfoCrcLimit bytes gets a CRC, and one
        // byte more does not.
        EXPECT_EQ(data->HasCrc, size <= FileInfoCrcLimit) << size;
        const QString report = FileInfoReportText(*data, TAppStrings().FileInfo);
        // The CRC line appears in the report only when a CRC was computed.
        EXPECT_EQ(report.contains("\nCRC32: $"), size <= FileInfoCrcLimit) << size;
    }
}
