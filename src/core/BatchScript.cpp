/*
 * Builds a POSIX shell script as a list of lines. Start resets it to the header, AddFFmpegLine
 * defines the ffmpeg variable, each row adds a comment and a command, and Finish appends a pause
 * prompt. ToBytes joins the lines as UTF-8, each ending in LF, and Write saves them through
 * QSaveFile and makes the file executable. Start must come first, because the other adders only
 * append.
 */
#include "core/BatchScript.h"

#include "core/EncodingParams.h"

#include <QFile>
#include <QSaveFile>

void TBatchScript::Start()
{
    m_lines = {QStringLiteral("#!/bin/sh"), QStringLiteral("# UTF-8 encoding"), QString()};
}

void TBatchScript::AddFFmpegLine(const QString &ffmpegPath)
{
    // Later command lines refer to this value as "$ffmpeg", so this line must come before any
    // AddCommand.
    m_lines.append(QStringLiteral("ffmpeg=") + ShellQuote(ffmpegPath));
}

void TBatchScript::AddFileComment(int runFileNo)
{
    // The number is followed by a blank and 93 slashes. For example, run file 3 gives "# ////////
    // file 3 " and then the slashes.
    m_lines.append(QStringLiteral("# //////// file ") + QString::number(runFileNo) + u' ' +
                   QString(93, u'/'));
}

void TBatchScript::AddCommand(const QString &paramsOnePass)
{
    m_lines.append(QStringLiteral("\"$ffmpeg\" ") + paramsOnePass);
}

void TBatchScript::Finish()
{
    m_lines.append(QString());
    m_lines.append(QStringLiteral("printf '%s' 'Press Enter to continue . . . '; read -r _"));
}

QByteArray TBatchScript::ToBytes() const
{
    QByteArray bytes;
    for (const QString &line : m_lines) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    return bytes;
}

bool TBatchScript::Write(const QString &fileName, QString *error) const
{
    const QByteArray bytes = ToBytes();
    const QFileDevice::Permissions executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther;
    QSaveFile file(fileName);
    // A short write counts as a failure. Returning without commit discards the temporary file and
    // leaves any existing file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Set on the temporary file, so the script appears with its final mode at once.
    file.setPermissions(executable);
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The mode is checked again after commit because the final file may not carry the mode set on
    // the temporary one. setPermissions runs only when the mode differs.
    if (QFile::permissions(fileName) != executable &&
        !QFile::setPermissions(fileName, executable)) {
        if (error)
            *error = QStringLiteral("Could not make \"%1\" executable").arg(fileName);
        return false;
    }
    return true;
}

QString CommandLineText(const QString &ffmpegPath, const QString &paramsOnePass, const QString &ext)
{
    QString text = ShellQuote(ffmpegPath) + u' ' + paramsOnePass;
    // Three blanks become one as replace scans left to right. For example, "-y   -i" gives "-y
    // -i", and four blanks in a row become two.
    text.replace(QStringLiteral("   "), QStringLiteral(" "));
    const QString placeholder = QStringLiteral("<output_file>");
    const qsizetype at = text.indexOf(placeholder);
    // Only the first placeholder is replaced; any later one stays as written.
    if (at >= 0)
        text.replace(at, placeholder.size(), QStringLiteral("output_file") + ext);
    return text;
}
