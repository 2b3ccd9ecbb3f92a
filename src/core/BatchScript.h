#pragma once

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
    void AddCommand(const QString &paramsOnePass);
    // The closing lines, when all rows are done.
    void Finish();

    const QStringList &Lines() const { return m_lines; }
    // The file content: UTF-8 without byte-order mark, every line ended by LF.
    QByteArray ToBytes() const;
    // Writes the file atomically (an existing file is replaced only when the new one is complete)
    // and makes it executable (0755). False with a reason on failure.
    bool Write(const QString &fileName, QString *error = nullptr) const;

private:
    QStringList m_lines;
};

// The text of the command-line view: the quoted ffmpeg path, a blank and the parameter text; every
// run of three blanks made one and the first "<output_file>" shown as "output_file" + ext.
QString CommandLineText(const QString &ffmpegPath, const QString &paramsOnePass,
                        const QString &ext);
