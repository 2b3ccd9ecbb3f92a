// The banner "ffmpeg -i <file>" prints (duration, start, bit rate, one line per stream).
#include "FuzzText.h"
#include "media/FFmpegInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TVideoFileInfo info;
    ParseFFmpegOutput(FuzzLines(data, size), info);
    ApplyVideoSizeFromRemainder(info);
    ApplySingleStreamBitrate(info);
    return 0;
}
