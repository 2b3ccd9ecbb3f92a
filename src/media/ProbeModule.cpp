/*
 * Finds the probe helper module among the candidate paths and runs the entry point of the first
 * file that loads and has one, returning its exit code. Each failure's reason is collected; when
 * no candidate works they are printed on standard error and 127 is returned.
 */
#include "media/ProbeModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <dlfcn.h>

#ifndef QUELVO_PROBE_FROM_BIN
#define QUELVO_PROBE_FROM_BIN "../lib/quelvo"
#endif

// The second place is QUELVO_PROBE_FROM_BIN resolved against the program folder and cleaned of
// "..": "/opt/q/bin" gives "/opt/q/lib/quelvo/quelvo-probe.so".
QStringList ProbeModuleCandidates(const QString &programFolder)
{
    const QString name = QString::fromLatin1(ProbeModuleFileName);
    const QDir program(programFolder);
    return {program.filePath(name),
            QDir::cleanPath(program.filePath(QStringLiteral(QUELVO_PROBE_FROM_BIN) + u'/' + name))};
}

int RunProbeHelperModule(const QString &programFolder)
{
    QString reasons;
    for (const QString &candidate : ProbeModuleCandidates(programFolder)) {
        if (!QFileInfo(candidate).isFile())
            continue;
        // Never closed: the helper's loop runs until the process ends.
        void *module = ::dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            // A file that is present but fails to load adds the loader's reason and the next
            // candidate is tried.
            reasons += QString::fromLocal8Bit(::dlerror()) + u'\n';
            continue;
        }
        using TEntry = int (*)();
        const auto entry = reinterpret_cast<TEntry>(::dlsym(module, ProbeModuleEntry));
        if (!entry) {
            reasons += candidate + QStringLiteral(": no entry point\n");
            continue;
        }
        return entry();
    }
    std::fprintf(stderr, "quelvo: the probe helper module %s cannot be loaded\n%s",
                 ProbeModuleFileName, qPrintable(reasons));
    // Reached when no candidate exists, loads or has the entry point.
    return 127;
}
