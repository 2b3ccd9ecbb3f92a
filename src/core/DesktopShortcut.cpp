/*
 * Builds the text of a desktop launcher for a program and writes it into a folder.
 * DesktopExecValue quotes the program path for the Exec key. DesktopShortcutText puts the fixed
 * keys around it. CreateDesktopShortcut writes that text through QSaveFile and then sets the
 * file's mode.
 */
#include "core/DesktopShortcut.h"

#include "base/AppInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

QString DesktopExecValue(const QString &program)
{
    // A line break would end the key's line in the launcher file, so such a path yields an empty
    // value; CreateDesktopShortcut treats that as a refusal.
    if (program.contains(QLatin1Char('\n')) || program.contains(QLatin1Char('\r')))
        return {};
    // Inside the quotes of an Exec argument '"', '`', '$' and '\' take a backslash; the value
    // as a whole is a launcher string, where a backslash is written twice, and '%' starts a
    // field code unless doubled.
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\");
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    // %F hands the launcher's files to the program, e.g. /opt/q$x gives "/opt/q\$x" %F.
    return QLatin1Char('"') + quoted + QStringLiteral("\" %F");
}

QString DesktopShortcutText(const QString &program)
{
    const QStringList lines = {
        QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Application"),
        QStringLiteral("Version=1.4"), QStringLiteral("Name=") + AppInfo::Name(),
        QStringLiteral("GenericName=Audio Converter"),
        QStringLiteral("GenericName[de]=Audio-Konverter"),
        QStringLiteral("Comment=Extract the audio of Flash videos and other media files"),
        QStringLiteral("Comment[de]=Den Ton von Flash-Videos und anderen Mediendateien speichern"),
        QStringLiteral("Exec=") + DesktopExecValue(program),
        // The installed icon; a portable copy without one gets the desktop's generic icon.
        QStringLiteral("Icon=quelvo"), QStringLiteral("Terminal=false"),
        QStringLiteral("Categories=AudioVideo;Audio;AudioVideoEditing;"),
        QStringLiteral("MimeType=video/x-flv;video/flv;video/x-f4v;")};
    // The trailing newline ends the last key's line as well.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool ShortcutExists(const QString &folder, const QString &fileName)
{
    // An empty folder counts as holding no launcher instead of being resolved against the working
    // folder.
    return !folder.isEmpty() && QFileInfo(QDir(folder).filePath(fileName)).isFile();
}

bool CreateDesktopShortcut(const QString &folder, const QString &program)
{
    // The path is checked before mkpath, so a path the launcher cannot hold never creates the
    // folder.
    if (folder.isEmpty() || DesktopExecValue(program).isEmpty() || !QDir().mkpath(folder))
        return false;
    QSaveFile file(QDir(folder).filePath(DesktopShortcutFileName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(DesktopShortcutText(program).toUtf8());
    // QSaveFile writes to a temporary file; commit puts it under the final name, and on failure
    // the old file stays as it was.
    if (!file.commit())
        return false;
    // The mode is 0755; the result is whether setting it succeeded.
    return QFile::setPermissions(
        file.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                             QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                             QFileDevice::ReadOther | QFileDevice::ExeOther);
}
