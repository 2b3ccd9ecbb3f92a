// The WAV stream reader on bytes from outside (what a child writes into a pipe): once in one
// piece and once in small pieces, which must read the same.
#include "media/WavStream.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

bool Same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    TWavMeterStream whole;
    const bool wholeFed = whole.Feed(bytes, size);
    const std::optional<TMeterReading> a = whole.Finish();

    TWavMeterStream pieces;
    bool piecesFed = true;
    const size_t piece = 1 + size % 7;
    for (size_t at = 0; at < size; at += piece)
        piecesFed = pieces.Feed(bytes + at, size - at < piece ? size - at : piece) && piecesFed;
    const std::optional<TMeterReading> b = pieces.Finish();

    if (wholeFed != piecesFed || a.has_value() != b.has_value())
        std::abort();
    if (a &&
        (a->Frames != b->Frames || a->Blocks != b->Blocks ||
         !Same(a->IntegratedLufs, b->IntegratedLufs) || !Same(a->TruePeakDbtp, b->TruePeakDbtp)))
        std::abort();
    return 0;
}
