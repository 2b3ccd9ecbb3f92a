// ffmpeg's progress entries, alone and as the tracker finds them among the collected output.
#include "FuzzText.h"
#include "convert/Progress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = FuzzText(data, size);
    const TProgressEntry entry = ParseProgressEntry(text);
    (void)ProgressPercent(entry.Seconds, 180);
    (void)ProgressPercent(180, entry.Seconds);

    TRunState state;
    state.ConversionRunning = true;
    state.ProgressDurationSec = size > 0 ? qint64(data[0]) - 8 : 0;
    state.OutputLines = FuzzLines(data, size);
    TProgressTracker tracker(state);
    tracker.SetConsoleControl({}); // no child: nothing to send to or kill
    tracker.conev(QString(), false);
    FilterOutputLines(state.OutputLines);
    return 0;
}
