/*
 * Tests the error log that collects numbered conversion failures as text lines, which can be
 * cleared, saved and mapped back from a shown line to its entry. Each log is built with a fixed
 * clock and the German locale, so every line except the machine's time-zone name is known in
 * advance. The tests compare the log's lines after date lines have been checked and replaced by a
 * marker. Entry numbers come from IncrementErrorCount, which runs before AddErrorLogEntry. Clear
 * keeps that count, while ClearErrorLog resets it. Saving writes the current lines, including any
 * text set with SetLines.
 */
#include "convert/ErrorLog.h"
#include "convert/Progress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The moment the injected clock always returns, so the digits of each entry's date line are fixed.
const QDateTime kWhen(QDate(2026, 3, 4), QTime(5, 6, 7));

// The short date and the long time of the German locale; the long time ends with the name of the
// machine's time zone, which is not pinned here.
const QString DatePrefix = QStringLiteral("Date & Time: 04.03.26 / 05:06:07 ");

// The log's lines with every date line checked and replaced by "<date>".
QStringList WithDatesChecked(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines) {
        if (!line.startsWith(QStringLiteral("Date & Time: "))) {
            out.append(line);
            continue;
        }
        EXPECT_TRUE(line.startsWith(DatePrefix)) << line.toStdString();
        EXPECT_GT(line.size(), DatePrefix.size()) << line.toStdString();
        out.append(QStringLiteral("<date>"));
    }
    return out;
}

// Injects the clock and the locale, so the log does not read the system time or the system locale.
TErrorLog FixedClockLog()
{
    return TErrorLog([] { return kWhen; }, QLocale(QLocale::German, QLocale::Germany));
}

TEST(ErrorLog, EntriesAreNumberedAndLaidOutLineByLine)
{
    TErrorLog log = FixedClockLog();
    log.ClearErrorLog();
    const QStringList output{QStringLiteral("[in#0 @ 0x1] Error opening input"),
                             QStringLiteral("Conversion failed!")};
    // The entry's text holds several lines: the header line, the exit code and the ffmpeg output.
    // The log splits them into separate lines. The second entry shows that a "\r\n" break splits
    // the same way.
    log.AddErrorLogEntry(ConversionErrorText(2, QStringLiteral("/m/a b.flv"), 1, output),
                         log.IncrementErrorCount());
    log.AddErrorLogEntry(QStringLiteral("File no 3 \"/m/c.flv\" is probably damaged!\r\nExitCode: "
                                        "137"),
                         log.IncrementErrorCount());

    const QString dashes69(69, u'-');
    // A numbered entry is laid out as "Error # n", a line of ten dashes, the date, its text lines
    // and a closing line of 69 dashes.
    const QStringList expected{QStringLiteral("Error # 1"),
                               QStringLiteral("----------"),
                               QStringLiteral("<date>"),
                               QStringLiteral("File no 2 \"/m/a b.flv\" is probably damaged!"),
                               QStringLiteral("ExitCode: 1"),
                               output.at(0),
                               output.at(1),
                               dashes69,
                               QStringLiteral("Error # 2"),
                               QStringLiteral("----------"),
                               QStringLiteral("<date>"),
                               QStringLiteral("File no 3 \"/m/c.flv\" is probably damaged!"),
                               QStringLiteral("ExitCode: 137"),
                               dashes69};
    EXPECT_EQ(WithDatesChecked(log.Lines()), expected);
    EXPECT_EQ(log.ErrorCount(), 2);
    EXPECT_EQ(ErrorWindowCaption(QStringLiteral("Errors"), log.ErrorCount()),
              QStringLiteral("Errors (2)"));
}

TEST(ErrorLog, EntryWithoutNumberHasNoHeader)
{
    TErrorLog log = FixedClockLog();
    // Number 0 means an unnumbered entry, so only the date, the text and the closing dashes are
    // written.
    log.AddErrorLogEntry(QStringLiteral("Something"), 0);
    EXPECT_EQ(
        WithDatesChecked(log.Lines()),
        (QStringList{QStringLiteral("<date>"), QStringLiteral("Something"), QString(69, u'-')}));
}

TEST(ErrorLog, ClearingKeepsOrResetsTheCount)
{
    TErrorLog log = FixedClockLog();
    log.AddErrorLogEntry(QStringLiteral("a"), log.IncrementErrorCount());
    log.AddErrorLogEntry(QStringLiteral("b"), log.IncrementErrorCount());

    // Clear empties the lines but keeps the count, so the next entry would be numbered 3.
    log.Clear(); // the user's "Clear log"
    EXPECT_TRUE(log.Lines().isEmpty());
    EXPECT_EQ(log.ErrorCount(), 2);

    log.AddErrorLogEntry(QStringLiteral("c"), log.IncrementErrorCount());
    // ClearErrorLog also resets the count, so numbering starts again at 1.
    log.ClearErrorLog(); // a new run, entries not saved
    EXPECT_TRUE(log.Lines().isEmpty());
    EXPECT_EQ(log.ErrorCount(), 0);
    log.AddErrorLogEntry(QStringLiteral("d"), log.IncrementErrorCount());
    EXPECT_EQ(log.Lines().first(), QStringLiteral("Error # 1"));
}

TEST(ErrorLog, DriverTextCarriesTheFilteredOutput)
{
    QStringList output{QStringLiteral("ffmpeg version 5.1 Copyright"),
                       QStringLiteral("  libavutil      57. 28.100 / 57. 28.100"), QString(),
                       QStringLiteral("/m/x.flv: No such file or directory")};
    // Removes the version banner, the library version line and the empty line, leaving only the
    // error message.
    FilterOutputLines(output);
    // The exit code and the remaining output follow the header, joined by "\n" with no trailing
    // break.
    EXPECT_EQ(ConversionErrorText(1, QStringLiteral("/m/x.flv"), 254, output),
              QStringLiteral("File no 1 \"/m/x.flv\" is probably damaged!\nExitCode: 254\n"
                             "/m/x.flv: No such file or directory"));
}

TEST(ErrorLog, SavesUtf8LinesAndReportsFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TErrorLog log = FixedClockLog();
    log.AddErrorLogEntry(QStringLiteral("Fichier «été» ♪"), log.IncrementErrorCount());
    // Saves under the default file name inside a temporary directory.
    const QString path = dir.filePath(TErrorLog::DefaultFileName());

    QString error;
    ASSERT_TRUE(log.SaveToFile(path, &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file is the lines joined by '\n' with one trailing '\n', encoded as UTF-8.
    EXPECT_EQ(bytes, (log.Lines().join(u'\n') + u'\n').toUtf8());
    // Checks the raw bytes, so the check does not depend on how the file is decoded when read
    // back.
    EXPECT_TRUE(bytes.contains("Fichier \xc2\xab\xc3\xa9t\xc3\xa9\xc2\xbb \xe2\x99\xaa"));
    file.close();

    // A folder that does not exist, and a folder in place of the file.
    EXPECT_FALSE(log.SaveToFile(dir.filePath(QStringLiteral("missing/x.log")), &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    error.clear();
    // A path that names a directory also fails and sets the error text, and the directory is left
    // in place.
    EXPECT_FALSE(log.SaveToFile(dir.filePath(QStringLiteral("sub")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("sub"))).isDir());

    // An edited text is what gets saved.
    log.SetLines({QStringLiteral("edited")});
    // The error pointer can be left out.
    ASSERT_TRUE(log.SaveToFile(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("edited\n"));
}

} // namespace

// Which numbered entry a line of the shown log belongs to, also after the user has edited it, and
// the failed rows' commands kept beside the entries.
TEST(ErrorLog, EntriesKnowTheirLinesAndCommands)
{
    TErrorLog log = FixedClockLog();
    int changes = 0;
    log.SetChangedHandler([&changes] { ++changes; });
    // Entry 1 has two text lines, so it spans 6 lines: header, dashes, date, two text lines and
    // closing dashes. The unnumbered entry spans 3 lines and entry 2 spans 5, giving the 14 lines
    // checked below.
    log.AddErrorLogEntry(QStringLiteral("first\nsecond"), 1); // lines 0..5
    log.AddErrorLogEntry(QStringLiteral("a warning"), 0);     // lines 6..8
    log.AddErrorLogEntry(QStringLiteral("third"), 2);         // lines 9..13
    // The changed handler fires once per added entry.
    EXPECT_EQ(changes, 3);
    log.SetEntryCommand(1, QStringLiteral("ffmpeg -i a"));
    log.SetEntryCommand(2, QStringLiteral("ffmpeg -i c"));
    // An empty command is not stored and does not fire the handler, so the count stays at 5 after
    // two stored commands.
    log.SetEntryCommand(3, QString()); // nothing to keep
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(log.EntryCommand(2), QStringLiteral("ffmpeg -i c"));
    EXPECT_EQ(log.LastCommandEntry(), 2);

    const QStringList lines = log.Lines();
    ASSERT_EQ(lines.size(), 14);
    const int expected[] = {1, 1, 1, 1, 1, 1, 0, 0, 0, 2, 2, 2, 2, 2};
    for (int line = 0; line < lines.size(); ++line)
        EXPECT_EQ(TErrorLog::EntryNumberAt(lines, line), expected[line]) << "line " << line;
    // A line index past the end, or an empty list, belongs to no entry.
    EXPECT_EQ(TErrorLog::EntryNumberAt(lines, 99), 0);
    EXPECT_EQ(TErrorLog::EntryNumberAt({}, 0), 0);

    // Lines the user typed into an entry belong to it; a heading the user typed without its
    // dashes is no heading.
    QStringList edited = lines;
    edited.insert(4, QStringLiteral("my note"));
    edited.insert(8, QStringLiteral("Error # 7"));
    EXPECT_EQ(TErrorLog::EntryNumberAt(edited, 4), 1);
    EXPECT_EQ(TErrorLog::EntryNumberAt(edited, 9), 0);

    // Clear drops the stored commands as well as the lines, and fires the handler (6).
    log.Clear();
    EXPECT_FALSE(log.HasCommands());
    EXPECT_EQ(log.LastCommandEntry(), 0);
    log.SetEntryCommand(1, QStringLiteral("x"));
    log.ClearErrorLog();
    EXPECT_TRUE(log.EntryCommand(1).isEmpty());
    // The later SetEntryCommand (7) and ClearErrorLog (8) fire the handler once each, and
    // ClearErrorLog drops the stored command.
    EXPECT_EQ(changes, 8);
}
