// The console runner's splitter of a child's bytes into lines and progress entries. The first
// byte chooses the line-feed rule and the chunk size, so entries also break across reads.
#include "FuzzText.h"
#include "base/ConRun.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool bareLineFeedEndsLine = data[0] & 1;
    const size_t chunk = (data[0] >> 1) + 1;
    QStringList lines;
    qsizetype delivered = 0;
    TConsoleLineSplitter splitter(
        lines, [&delivered](const QString &, bool) { ++delivered; }, bareLineFeedEndsLine);
    for (size_t at = 1; at < size; at += chunk) {
        const size_t n = std::min(chunk, size - at);
        splitter.feed(reinterpret_cast<const char *>(data + at), static_cast<qsizetype>(n));
    }
    splitter.finish();
    return 0;
}
