/*
 * Builds two texts side by side from the same calls: a sh script in m_lines, whose commands use
 * the ffmpeg variable, and a job list in m_jobLines, whose lines are complete commands that each
 * run alone. Start must come first because it resets both lists; the Add methods then append to
 * them row by row, and Finish closes the script only. ToBytes and Write turn either list into a
 * file. ShellWord and ShellCommandLine quote the arguments, while GainAssignmentLine and
 * WithGainVariable link the measure pass of a normalising row to its conversion through the shell
 * variable gain.
 */
#include "convert/BatchScript.h"

#include "convert/EncodingParams.h"
#include "convert/LoudnessPass.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

// Every program reads its own input from /dev/null, so a runner that feeds the list through
// standard input (a `while read` loop) does not lose lines to ffmpeg.
const QLatin1String JobLineEnd(" </dev/null");

// These are the characters ShellWord leaves unquoted; any other character, or an empty argument,
// makes it quote the whole word.
bool IsPlainShellChar(QChar ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
           QStringView(u"_-+=,./:@%").contains(ch);
}

} // namespace

void TBatchScript::Start()
{
    m_lines = {QStringLiteral("#!/bin/sh"), QStringLiteral("# UTF-8 encoding"), QString()};
    // The job list gets only this comment as its header, and Finish adds nothing to it, so it ends
    // with the last row.
    m_jobLines = {
        QStringLiteral("# One ffmpeg command per line. Run them side by side with: "
                       "xargs -d '\\n' -n 1 -P 4 sh -c < LIST  or  parallel -j 4 < LIST")};
}

void TBatchScript::AddFFmpegLine(const QString &ffmpegPath)
{
    m_lines.append(QStringLiteral("ffmpeg=") + ShellQuote(ffmpegPath));
}

void TBatchScript::AddFileComment(int runFileNo)
{
    // For example, runFileNo 3 gives "# //////// file 3 " followed by 93 slashes.
    m_lines.append(QStringLiteral("# //////// file ") + QString::number(runFileNo) + u' ' +
                   QString(93, u'/'));
}

void TBatchScript::AddCommand(const QString &paramsOnePass, const TConsoleCommand &command)
{
    m_lines.append(QStringLiteral("\"$ffmpeg\" ") + paramsOnePass);
    // A command without a program still goes into the script but is left out of the job list.
    if (!command.Exe.isEmpty())
        m_jobLines.append(ShellCommandLine(command) + JobLineEnd);
}

void TBatchScript::AddNormalisingCommands(const TEncodingParams &ep)
{
    // Both script lines run in one sh, so the gain set by the first line is still defined when the
    // second line runs.
    m_lines.append(GainAssignmentLine(QStringLiteral("\"$ffmpeg\" ") + ep.Params_Measure, ep));
    m_lines.append(WithGainVariable(QStringLiteral("\"$ffmpeg\" ") + ep.Params_OnePass));
    const TConsoleCommand measure = MeasureCommand(ep);
    // Without a measure program the row keeps its two script lines but gets no job-list line.
    if (measure.Exe.isEmpty())
        return;
    // One line: the conversion runs only once the gain is known.
    m_jobLines.append(GainAssignmentLine(ShellCommandLine(measure) + JobLineEnd, ep) +
                      QStringLiteral(" && ") +
                      WithGainVariable(ShellCommandLine(OnePassCommand(ep))) + JobLineEnd);
}

QString GainAssignmentLine(const QString &measure, const TEncodingParams &ep)
{
    const QString awk = QStringLiteral(
        "/Summary:/ { s = 1 } s && $1 == \"I:\" { i = $2 } s && $1 == \"Peak:\" { p = $2 } "
        "END { g = 0; if (i != \"\" && i + 0 > -69.95 && p != \"-inf\") { g = target - i; "
        "if (p != \"\" && peak - margin - p < g) g = peak - margin - p } printf \"%.2f\", g }");
    // 2>&1 merges both output streams into the pipe, so awk sees the summary whichever stream
    // carries it.
    return QStringLiteral("gain=$(") + measure + QStringLiteral(" 2>&1 | awk -v target=") +
           QString::number(ep.LoudnessTarget, 'f', 1) + QStringLiteral(" -v peak=") +
           QString::number(ep.LoudnessTruePeak, 'f', 1) + QStringLiteral(" -v margin=") +
           QString::number(ep.LoudnessMarginDb, 'f', 2) + QStringLiteral(" '") + awk +
           QStringLiteral("')");
}

QString WithGainVariable(const QString &text)
{
    // ${gain} expands unquoted and in double quotes; a single-quoted word is left for it.
    enum class TQuote { None, Single, Double };
    // Tracks sh quoting state so the substitution expands wherever it lands. Inside single quotes
    // the token becomes volume=' "${gain}" ' written without the blanks, which closes the quote,
    // expands the variable in double quotes and reopens the quote.
    TQuote quote = TQuote::None;
    const QString token = QStringLiteral("volume=") + LoudnessGainToken;
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (QStringView(text).mid(i).startsWith(token)) {
            result += quote == TQuote::Single ? QStringLiteral("volume='\"${gain}\"'")
                                              : QStringLiteral("volume=${gain}");
            // The -1 offsets the loop's ++i, so the scan resumes just past the token.
            i += token.size() - 1;
            continue;
        }
        result += ch;
        if (quote == TQuote::Single) {
            if (ch == u'\'')
                quote = TQuote::None;
        } else if (ch == u'\\' && i + 1 < text.size()) {
            result += text[++i];
        } else if (ch == u'"') {
            quote = quote == TQuote::Double ? TQuote::None : TQuote::Double;
        } else if (ch == u'\'' && quote == TQuote::None) {
            quote = TQuote::Single;
        }
    }
    return result;
}

void TBatchScript::Finish()
{
    m_lines.append(QString());
    // Only a person at a terminal can press Enter; cron, ssh and pipes must not wait.
    m_lines.append(QStringLiteral(
        "if [ -t 0 ]; then printf '%s' 'Press Enter to continue . . . '; read -r _; fi"));
}

QByteArray TBatchScript::ToBytes(TBatchFormat format) const
{
    QByteArray bytes;
    for (const QString &line : format == TBatchFormat::JobList ? m_jobLines : m_lines) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    return bytes;
}

bool TBatchScript::Write(const QString &fileName, QString *error) const
{
    return Write(fileName, TBatchFormat::Script, error);
}

bool TBatchScript::Write(const QString &fileName, TBatchFormat format, QString *error) const
{
    const QByteArray bytes = ToBytes(format);
    // A job list is replaced atomically too, but its permissions are left as they are.
    if (format == TBatchFormat::JobList) {
        QSaveFile file(fileName);
        const bool ok =
            file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
        if (!ok && error)
            *error = file.errorString();
        return ok;
    }
    const QFileDevice::Permissions executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther;
    QSaveFile file(fileName);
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
    // The mode is checked again on the final file and set there if committing did not keep it.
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
    // A single left-to-right pass, so six blanks become two.
    text.replace(QStringLiteral("   "), QStringLiteral(" "));
    const QString placeholder = QStringLiteral("<output_file>");
    // Only the first placeholder is replaced.
    const qsizetype at = text.indexOf(placeholder);
    if (at >= 0)
        text.replace(at, placeholder.size(), QStringLiteral("output_file") + ext);
    return text;
}

QString ShellWord(const QString &argument)
{
    // An empty argument fails this test and comes out as '' (size 2, so nothing is trimmed).
    if (!argument.isEmpty() && std::all_of(argument.begin(), argument.end(), IsPlainShellChar))
        return argument;
    QString word = QStringLiteral("'");
    for (const QChar ch : argument) {
        // "it's" becomes 'it'\''s'. A leading quote in "'a" first gives ''\''a', and the trim
        // below drops the empty leading pair.
        if (ch == u'\'')
            word += QStringLiteral("'\\''");
        else if (ch == u'\n')
            word += QStringLiteral("'\"$nl\"'");
        else
            word += ch;
    }
    word += u'\'';
    // Drop the empty quotes a leading or trailing quote or line break leaves.
    if (word.size() > 2 && word.startsWith(QLatin1String("''")))
        word.remove(0, 2);
    if (word.size() > 2 && word.endsWith(QLatin1String("''")))
        word.chop(2);
    return word;
}

QString ShellCommandLine(const TConsoleCommand &command)
{
    QString program = ShellWord(command.Exe);
    // An unquoted first word with "=" would be taken for a variable assignment.
    if (program == command.Exe && program.contains(u'='))
        program = u'\'' + program + u'\'';
    QStringList words{program};
    for (const QString &argument : command.Arguments)
        words << ShellWord(argument);
    QString line = words.join(u' ');
    // A line break in a name: nl holds one (the "_" keeps the command substitution from
    // swallowing it).
    if (command.Exe.contains(u'\n') ||
        std::any_of(command.Arguments.begin(), command.Arguments.end(),
                    [](const QString &a) { return a.contains(u'\n'); }))
        line.prepend(QStringLiteral("nl=$(printf '\\n_'); nl=${nl%_}; "));
    return line;
}
