// The command line: one argument per line of the input, read into parameters, controls and list.
#include "FuzzText.h"
#include "core/CommandLine.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

struct TFuzzSetup
{
    TFuzzSetup()
    {
        // Relative names resolve in an empty folder, and the settings live there too.
        QDir::setCurrent(dir.path());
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
