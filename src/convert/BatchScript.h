#pragma once

#include "base/ConRun.h"

#include <QString>
#include <QStringList>

// The shell script a batch export writes: one ffmpeg command per converted row, exactly as a run
// would execute them. Every conversion pass builds it; only an export writes it.
//
//   #!/bin/sh
//   # UTF-8 encoding
//
//   ffmpeg="/usr/bin/ffmpeg"
//   # //////// file 1 ///...
//   "$ffmpeg" -y  -i "in.flv" ...
//
//   printf '%s' 'Press Enter to continue . . . '; read -r _
//
// The same pass also collects a job list: one complete shell command per line, so that
// `xargs -d '\n' -n 1 -P 4 sh -c < jobs.txt` or `parallel -j 4 < jobs.txt` runs the conversions
// side by side.

// Which of the two a batch export writes.
enum class TBatchFormat { Script, JobList };

struct TEncodingParams;

class TBatchScript
{
public:
    // Forgets earlier lines and adds the header lines.
    void Start();
    // The line that names the ffmpeg executable (quoted for the shell).
    void AddFFmpegLine(const QString &ffmpegPath);
    // The comment line before a row's command; runFileNo counts from 1.
    void AddFileComment(int runFileNo);
    // A row's command: the ffmpeg variable and the parameter text (its paths already quoted).
    // The program and argument list of the same command, when given, make its job-list line.
    void AddCommand(const QString &paramsOnePass, const TConsoleCommand &command = {});
    // A normalising row's two passes: the measure pass, whose ebur128 summary awk turns into the
    // gain (the target minus the loudness, held below the true-peak limit; 0 for a file too short
    // or silent) in the shell variable gain, and the conversion with that gain.
    void AddNormalisingCommands(const TEncodingParams &ep);
    // The closing lines, when all rows are done.
    void Finish();

    const QStringList &Lines() const { return m_lines; }
    // The job list: a comment line, then one command per row.
    const QStringList &JobLines() const { return m_jobLines; }
    // The file content: UTF-8 without byte-order mark, every line ended by LF.
    QByteArray ToBytes(TBatchFormat format = TBatchFormat::Script) const;
    // Writes the file atomically (an existing file is replaced only when the new one is complete);
    // a script is made executable (0755). False with a reason on failure.
    bool Write(const QString &fileName, QString *error = nullptr) const;
    bool Write(const QString &fileName, TBatchFormat format, QString *error = nullptr) const;

private:
    QStringList m_lines;
    QStringList m_jobLines;
};

// One argument for a POSIX shell: unchanged when it holds only characters the shell takes
// literally, else in single quotes. A line break becomes "$nl" outside the quotes, so the
// command stays on one line (ShellCommandLine defines nl then).
QString ShellWord(const QString &argument);
// The program and its arguments as one line a POSIX shell (sh -c, a terminal) runs unchanged.
QString ShellCommandLine(const TConsoleCommand &command);

// The text of the command-line view: the quoted ffmpeg path, a blank and the parameter text; every
// run of three blanks made one and the first "<output_file>" shown as "output_file" + ext.
// The shell line that measures a normalising row and sets the variable gain: measure is the
// measure pass as the shell runs it (the ffmpeg program and its arguments).
QString GainAssignmentLine(const QString &measure, const TEncodingParams &ep);
// A shell text of the conversion command with ${gain} in place of the gain still to be measured.
QString WithGainVariable(const QString &text);

QString CommandLineText(const QString &ffmpegPath, const QString &paramsOnePass,
                        const QString &ext);
