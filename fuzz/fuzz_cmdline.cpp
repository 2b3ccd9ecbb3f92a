// The command line: one argument per line of the input, read into parameters, controls and list.
#include "FuzzText.h"
#include "core/CommandLine.h"

#include <QTemporaryDir>

namespace {

struct TFuzzSetup
{
    TFuzzSetup()
    {
        // Settings and profiles live in an empty folder. (The working folder stays: the fuzzer
        // reads its inputs relative to it.)
        InitAppParams(params, dir.path());
        params.FileAnalysis = faNone; // rows only: no analysing tool runs
        PrepareControls(controls);
    }
    QTemporaryDir dir;
    TAppParams params;
    TMainControls controls;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const TFuzzSetup setup;
    QStringList arguments = FuzzText(data, size).split(QLatin1Char('\n'));
    (void)IsUnattendedCommandLine(arguments);
    TAppParams params = setup.params;
    TMainControls controls = setup.controls;
    TFileList list;
    ParseRunParams(arguments, params, list, controls);
    return 0;
}
