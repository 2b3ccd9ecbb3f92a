// ffprobe's INI reports: format, streams and chapters, and the chapter reader.
#include "FuzzText.h"
#include "media/FFProbe.h"

// Decodes the fuzzer's bytes as UTF-8 once and hands the same text to the format, stream and
// chapter parsers, turning each result back into text. It then passes that text to the chapter
// reader and the unescaper, discarding every result and always returning 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = FuzzText(data, size);
    TFFFormat format;
    format.ParseIniString(text);
    (void)format.AsText(QStringLiteral("\n"));
    TFFStreams streams;
    streams.ParseIniString(text);
    (void)streams.AsText(QStringLiteral("\n"));
    TFFChapters chapters;
    chapters.ParseIniString(text);
    (void)chapters.AsText(QStringLiteral("\n"));
    TVideoFileInfo info;
    ParseChapters(text, info);
    (void)UnescapeFFprobeText(text);
    return 0;
}
