/*
 * Keeps the error log as text lines plus a map from entry number to the failed row's command, and
 * calls the change handler after changes to lines or commands, except through SetLines. Each
 * numbered entry gets a heading and ten dashes, then a date line from the injected clock and
 * locale, then its text, then 69 dashes. EntryNumberAt reads that same layout back from the shown
 * lines, so the two must change together. Saving writes through QSaveFile, so a failed write
 * leaves an existing file untouched.
 */
#include "convert/ErrorLog.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

TErrorLog::TErrorLog(TClock clock, const QLocale &locale)
    : m_clock(std::move(clock)), m_locale(locale)
{
    // An empty clock would throw std::bad_function_call when an entry is added, so the current
    // system time is used instead.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
}

void TErrorLog::ClearErrorLog()
{
    m_errorCount = 0;
    m_lines.clear();
    m_commands.clear();
    Changed();
}

void TErrorLog::Clear()
{
    m_lines.clear();
    m_commands.clear();
    Changed();
}

void TErrorLog::Changed() const
{
    if (m_changed)
        m_changed();
}

void TErrorLog::SetEntryCommand(int number, const QString &command)
{
    // Non-positive numbers and empty commands are dropped; a repeated number replaces the earlier
    // command.
    if (number <= 0 || command.isEmpty())
        return;
    m_commands.insert(number, command);
    Changed();
}

int TErrorLog::EntryNumberAt(const QStringList &lines, int line)
{
    static const QRegularExpression heading(QStringLiteral("^Error # (\\d+)$"));
    const QString closing(69, u'-');
    for (int i = std::min<int>(line, int(lines.size()) - 1); i >= 0; --i) {
        // Below the closing dashes of an entry, before the next heading.
        if (i < line && lines.at(i) == closing)
            return 0;
        const QRegularExpressionMatch match = heading.match(lines.at(i));
        // The ten-dash line must follow, so a text line that merely reads "Error # 5" is not taken
        // for a heading.
        if (match.hasMatch() && i + 1 < lines.size() && lines.at(i + 1) == QString(10, u'-'))
            return match.captured(1).toInt();
    }
    return 0;
}

void TErrorLog::AddErrorLogEntry(const QString &text, int number)
{
    if (number > 0) {
        m_lines.append(QStringLiteral("Error # ") + QString::number(number));
        m_lines.append(QString(10, u'-'));
    }
    const QDateTime now = m_clock();
    m_lines.append(QStringLiteral("Date & Time: ") +
                   m_locale.toString(now.date(), QLocale::ShortFormat) + QStringLiteral(" / ") +
                   m_locale.toString(now.time(), QLocale::LongFormat));
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    m_lines.append(text.split(lineBreak));
    m_lines.append(QString(69, u'-'));
    Changed();
}

bool TErrorLog::SaveToFile(const QString &fileName, QString *error) const
{
    return SaveLinesToFile(m_lines, fileName, error);
}

bool TErrorLog::SaveLinesToFile(const QStringList &lines, const QString &fileName, QString *error)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    QSaveFile file(fileName);
    const bool ok =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

QString ErrorWindowCaption(const QString &errorsWord, int count)
{
    return errorsWord + QStringLiteral(" (") + QString::number(count) + u')';
}

QString ConversionErrorText(int rowNumber, const QString &input, int exitCode,
                            const QStringList &filteredOutput)
{
    QStringList lines;
    lines.append(QStringLiteral("File no ") + QString::number(rowNumber) + QStringLiteral(" \"") +
                 input + QStringLiteral("\" is probably damaged!"));
    lines.append(QStringLiteral("ExitCode: ") + QString::number(exitCode));
    lines.append(filteredOutput);
    return lines.join(u'\n');
}
