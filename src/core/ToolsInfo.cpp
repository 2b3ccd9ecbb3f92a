/*
 * Produces the text report on the tools: for each tool path its full name, size, CRC32, the binary
 * type read from the file's ELF or PE header and the first line the tool prints for -version. For
 * ffmpeg it adds which of the program's output encoders it lists, and after the tools a block for
 * each ffmpeg library file in its folder. Header parsing reads only the first 64 KiB of a file and
 * returns an empty type when a field lies outside it or the header does not match.
 */
#include "core/ToolsInfo.h"

#include "base/ConRun.h"
#include "base/Utils.h"
#include "settings/EncoderControls.h"
#include "settings/OutputFormats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>

namespace {

// Closes each block: a newline and a line of 83 dashes.
const QString Separator = QStringLiteral("\n") + QString(83, u'-');

// False, leaving value untouched, when the value would reach past the end of the bytes.
template <typename T> bool ReadLe(const QByteArray &bytes, qsizetype offset, T &value)
{
    if (offset < 0 || offset + qsizetype(sizeof(T)) > bytes.size())
        return false;
    value = qFromLittleEndian<T>(bytes.constData() + offset);
    return true;
}

// Example: "Executable", "Win PE32" and "AMD64" give "Executable / Win PE32 / AMD64"; when kind
// and format are both empty, the machine is dropped too and the result is empty.
QString JoinDescription(QString kind, const QString &format, const QString &machine)
{
    if (!format.isEmpty())
        kind += (kind.isEmpty() ? QString() : QStringLiteral(" / ")) + format;
    if (!kind.isEmpty())
        kind += QStringLiteral(" / ") + machine;
    return kind;
}

// Whether the ELF file has a program interpreter (a position-independent executable has one, a
// shared library has none).
bool ElfHasInterpreter(const QByteArray &h, bool is64)
{
    // The program header table's offset, entry size and entry count sit at different header
    // positions for the 32- and 64-bit classes; a header too short for them counts as having no
    // interpreter.
    quint64 phoff = 0;
    quint16 phentsize = 0;
    quint16 phnum = 0;
    if (is64) {
        if (!ReadLe<quint64>(h, 32, phoff) || !ReadLe<quint16>(h, 54, phentsize) ||
            !ReadLe<quint16>(h, 56, phnum))
            return false;
    } else {
        quint32 off32 = 0;
        if (!ReadLe<quint32>(h, 28, off32) || !ReadLe<quint16>(h, 42, phentsize) ||
            !ReadLe<quint16>(h, 44, phnum))
            return false;
        phoff = off32;
    }
    constexpr quint32 PtInterp = 3;
    // An entry size under 4 ends the loop; an entry beyond the bytes read yields false.
    for (quint16 i = 0; i < phnum && phentsize >= 4; ++i) {
        quint32 type = 0;
        if (!ReadLe<quint32>(h, qsizetype(phoff + quint64(i) * phentsize), type))
            return false;
        if (type == PtInterp)
            return true;
    }
    return false;
}

QString SizeLine(qint64 size)
{
    return GroupDigits(size) + QStringLiteral(" bytes (") + SizeToTextBytes(size) + u')';
}

} // namespace

// Any other value gives "UNKNOWN (n)" with n in decimal.
QString ElfMachineName(int machine)
{
    switch (machine) {
    case 3:
        return QStringLiteral("Intel 386");
    case 62:
        return QStringLiteral("AMD64");
    case 40:
        return QStringLiteral("ARM");
    case 183:
        return QStringLiteral("ARM64");
    default:
        return QStringLiteral("UNKNOWN (%1)").arg(machine);
    }
}

// Built once on first use; codes not in the table give "UNKNOWN (n)" with n in decimal.
QString PeMachineName(int machine)
{
    static const QHash<int, const char *> names = {
        {0x0000, "Unknown (0)"},
        {0x014C, "Intel 386"},
        {0x014D, "Intel 486"},
        {0x014E, "Intel 586"},
        {0x0160, "MIPS big-endian"},
        {0x0162, "MIPS little-endian R3000"},
        {0x0166, "MIPS little-endian R4000"},
        {0x0168, "MIPS little-endian R10000"},
        {0x0169, "MIPS little-endian WCE v2"},
        {0x0184, "Alpha_AXP"},
        {0x01A2, "Hitachi SH3 little-endian"},
        {0x01A3, "Hitachi SH3 DSP"},
        {0x01A4, "SH3E little-endian"},
        {0x01A6, "Hitachi SH4 little-endian"},
        {0x01A8, "Hitachi SH5"},
        {0x01C0, "ARM little-endian"},
        {0x01C2, "ARM or Thumb"},
        {0x01D3, "Matsushita AM33"},
        {0x01F0, "IBM PowerPC little-endian"},
        {0x01F1, "IBM PowerPC with floating point support"},
        {0x0200, "Intel Itanium 64"},
        {0x0266, "MIPS16"},
        {0x0284, "ALPHA64"},
        {0x0366, "MIPS with FPU"},
        {0x0466, "MIPS16 with FPU"},
        {0x0520, "Infineon"},
        {0x0CEF, "CEF"},
        {0x0EBC, "EFI byte code"},
        {0x8664, "AMD64"},
        {0x9041, "Mitsubishi M32R little-endian"},
        {0xC0EE, "CEE"}};
    const auto it = names.constFind(machine);
    return it != names.constEnd() ? QLatin1String(it.value())
                                  : QStringLiteral("UNKNOWN (%1)").arg(machine);
}

QString BinaryTypeOfElf(const QByteArray &h)
{
    // The type and machine fields end at byte 20, so shorter input is not parsed.
    if (h.size() < 20 || !h.startsWith("\x7f"
                                       "ELF"))
        return {};
    const int elfClass = quint8(h.at(4));
    // Only the two classes and little-endian data are read; anything else yields empty, and
    // BinaryTypeOfFile then tries PE.
    if ((elfClass != 1 && elfClass != 2) || h.at(5) != 1) // little-endian only
        return {};
    const bool is64 = elfClass == 2;
    quint16 type = 0;
    quint16 machine = 0;
    ReadLe<quint16>(h, 16, type);
    ReadLe<quint16>(h, 18, machine);
    constexpr quint16 EtExec = 2;
    constexpr quint16 EtDyn = 3;
    QString kind;
    // Types other than these leave kind empty, which still gives a result such as "64-bit Linux
    // ELF64 / AMD64".
    if (type == EtExec || (type == EtDyn && ElfHasInterpreter(h, is64)))
        kind = QStringLiteral("Executable");
    else if (type == EtDyn)
        kind = QStringLiteral("Library");
    const QString bits = is64 ? QStringLiteral("64") : QStringLiteral("32");
    return bits + QStringLiteral("-bit ") +
           JoinDescription(kind, QStringLiteral("Linux ELF") + bits, ElfMachineName(machine));
}

QString BinaryTypeOfPe(const QByteArray &h)
{
    quint32 peOffset = 0;
    // The PE header's offset is read from the MZ header, which needs 64 bytes.
    if (h.size() < 64 || !h.startsWith("MZ") || !ReadLe<quint32>(h, 60, peOffset))
        return {};
    // The signature, the 20-byte COFF header and the following magic must all lie within the bytes
    // read.
    if (qsizetype(peOffset) + 4 + 20 + 2 > h.size() ||
        std::memcmp(h.constData() + peOffset, "PE\0\0", 4) != 0)
        return {};
    const qsizetype coff = qsizetype(peOffset) + 4;
    quint16 machine = 0;
    quint16 characteristics = 0;
    quint16 magic = 0;
    ReadLe<quint16>(h, coff, machine);
    ReadLe<quint16>(h, coff + 18, characteristics);
    ReadLe<quint16>(h, coff + 20, magic);
    QString format;
    int bits = 0;
    // Any other magic leaves format empty and bits at 0.
    if (magic == 0x10B) {
        format = QStringLiteral("Win PE32");
        bits = 32;
    } else if (magic == 0x20B) {
        format = QStringLiteral("Win PE32+");
        bits = 64;
    }
    // The optional header must be there in full, else the file is no valid PE file.
    if (coff + 20 + (bits == 32 ? 224 : 240) > h.size())
        return {};
    QString kind;
    // The library flag is tested first, so a file flagged both ways reports Library.
    if (characteristics & 0x2000)
        kind = QStringLiteral("Library");
    else if (characteristics & 0x0002)
        kind = QStringLiteral("Executable");
    return QString::number(bits) + QStringLiteral("-bit ") +
           JoinDescription(kind, format, PeMachineName(machine));
}

QString BinaryTypeOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // ELF is tried first; PE only when the head is not an ELF file.
    const QByteArray head = file.read(64 * 1024);
    const QString elf = BinaryTypeOfElf(head);
    return elf.isEmpty() ? BinaryTypeOfPe(head) : elf;
}

QString ToolsReportLabel(const QString &label, int width)
{
    // Longer labels are kept whole rather than cut to the width.
    return label.rightJustified(width, u' ', false);
}

QString ToolFileBlock(const QString &path, int labelWidth, const QString &versionLine)
{
    const QFileInfo info(path);
    // An empty path or a non-file gives no lines, so the report shows only the heading.
    if (path.isEmpty() || !info.isFile())
        return {};
    const auto line = [labelWidth](const char *label, const QString &value) {
        return ToolsReportLabel(QLatin1String(label), labelWidth) + u' ' + value;
    };
    bool ok = false;
    // When the checksum fails the size is shown as 0.
    const quint32 crc = FileCrc32(path, {}, &ok);
    const qint64 size = ok ? info.size() : 0;
    QStringList lines;
    lines << line("File name:", QDir::toNativeSeparators(info.absoluteFilePath()));
    lines << line("File size:", SizeLine(size));
    // The checksum as eight upper-case hex digits after "$"; example: 0x1a2b gives "$00001A2B".
    lines << ToolsReportLabel(QStringLiteral("File CRC32:"), labelWidth) + QStringLiteral(" $") +
                 QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
    const QString type = BinaryTypeOfFile(path);
    if (!type.isEmpty())
        lines << line("Binary type:", type);
    if (!versionLine.isEmpty())
        lines << line("Version:", versionLine);
    return lines.join(QStringLiteral("\n"));
}

QString ToolVersionLine(const QString &exe)
{
    // Output lines are those RunConsoleResult collects; a tool that could not start gives an empty
    // line.
    if (exe.isEmpty() || !QFileInfo(exe).isExecutable())
        return {};
    QStringList lines;
    TConsoleCommand command{exe, {QStringLiteral("-hide_banner"), QStringLiteral("-version")}};
    const TConsoleRun run = RunConsoleResult(command, lines);
    if (!run.Started())
        return {};
    for (const QString &line : std::as_const(lines)) {
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    }
    return {};
}

QStringList FFmpegLibrariesBeside(const QString &ffmpegPath)
{
    QStringList files;
    if (ffmpegPath.isEmpty())
        return files;
    const QDir dir = QFileInfo(ffmpegPath).absoluteDir();
    // Files keep the pattern order and are sorted by name within each pattern.
    for (const char *pattern : {"libav*.so*", "libsw*.so*", "libpost*.so*"}) {
        const QStringList names = dir.entryList({QLatin1String(pattern)}, QDir::Files, QDir::Name);
        for (const QString &name : names)
            files << dir.filePath(name);
    }
    return files;
}

// Lines up to and including the dashed rule are skipped; after it, a line whose first field has
// six characters yields its second field. Example: "A..... aac  AAC (Advanced Audio Coding)"
// yields "aac".
QStringList ParseFFmpegEncoders(const QStringList &lines)
{
    QStringList names;
    bool listed = false;
    for (const QString &line : lines) {
        if (!listed) {
            listed = line.trimmed().startsWith(QLatin1String("------"));
            continue;
        }
        const QStringList fields = line.simplified().split(u' ');
        if (fields.size() >= 2 && fields[0].size() == 6)
            names << fields[1];
    }
    return names;
}

QString OutputEncodersLine(const QStringList &available)
{
    // The MP3 encoder plus the codec of each format from ofOpus on; a name the ffmpeg list lacks
    // gets " (missing)".
    QStringList encoders{QStringLiteral("libmp3lame")};
    for (int format = ofOpus; format < OutputFormatCount; ++format)
        encoders << ModernFormatCodec(format);
    for (QString &name : encoders) {
        if (!available.contains(name))
            name += QStringLiteral(" (missing)");
    }
    return encoders.join(QStringLiteral(", "));
}

QStringList FFmpegEncoders(const QString &ffmpegPath)
{
    // A tool that is not executable or cannot start gives an empty list, so every encoder shows as
    // missing.
    if (ffmpegPath.isEmpty() || !QFileInfo(ffmpegPath).isExecutable())
        return {};
    QStringList lines;
    const TConsoleCommand command{ffmpegPath,
                                  {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")}};
    if (!RunConsoleResult(command, lines).Started())
        return {};
    return ParseFFmpegEncoders(lines);
}

QString ToolsReport(const TToolPaths &tools, int labelWidth)
{
    QString text;
    // Blocks are separated by a blank line; the version is asked only of tools.
    const auto block = [&text, &tools, labelWidth](const char *heading, const QString &path,
                                                   bool isTool) {
        if (!text.isEmpty())
            text += QStringLiteral("\n");
        text += QLatin1String(heading) + QStringLiteral("\n");
        text += ToolFileBlock(path, labelWidth, isTool ? ToolVersionLine(path) : QString());
        // Compared by address, so only the block for tools.FFmpeg itself gets the encoders line.
        if (&path == &tools.FFmpeg && QFileInfo(path).isFile())
            text += QStringLiteral("\n") +
                    ToolsReportLabel(QStringLiteral("Encoders:"), labelWidth) + u' ' +
                    OutputEncodersLine(FFmpegEncoders(path));
        text += Separator;
    };
    block("FFmpeg", tools.FFmpeg, true);
    block("FFplay", tools.FFplay, true);
    block("FFprobe", tools.FFprobe, true);
    // MediaInfo is no command-line tool here, so it gets no version line.
    block("MediaInfo", tools.MediaInfoLib, false);
    // The library section appears only when ffmpeg's folder exists; library blocks have no version
    // line.
    if (!tools.FFmpeg.isEmpty() && QFileInfo(QFileInfo(tools.FFmpeg).absolutePath()).isDir()) {
        text += QStringLiteral("\nFFMPEG LIBRARIES\n");
        for (const QString &library : FFmpegLibrariesBeside(tools.FFmpeg))
            text += QStringLiteral("\n") + ToolFileBlock(library, labelWidth) + Separator;
    }
    return text;
}
