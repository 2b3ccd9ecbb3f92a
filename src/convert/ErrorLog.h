#pragma once

#include <QDateTime>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

// The error log: the failures of the current conversion run with ffmpeg's filtered output. It
// lives in memory; the errors window shows (and lets the user edit) its lines and can save them.
class TErrorLog
{
public:
    using TClock = std::function<QDateTime()>;

    // The locale formats the date line; the program uses the system's.
    explicit TErrorLog(TClock clock = {}, const QLocale &locale = QLocale::system());

    // Empties the log and sets the count to 0 (at the start of every run).
    void ClearErrorLog();
    // Empties the log but keeps the count ("Clear log").
    void Clear();

    // Appends one entry: "Error # n" and ten dashes (only for n above 0), the date line, the text
    // (one log line per line of the text) and 69 dashes.
    void AddErrorLogEntry(const QString &text, int number);

    int ErrorCount() const { return m_errorCount; }
    void SetErrorCount(int count) { m_errorCount = count; }
    int IncrementErrorCount() { return ++m_errorCount; }

    const QStringList &Lines() const { return m_lines; }
    // The user may edit the shown text; what is saved is what the window shows. Does not call
    // the change handler (the window that edits already shows the lines).
    void SetLines(const QStringList &lines) { m_lines = lines; }

    // The ffmpeg command of a failed row (ready for a POSIX shell), by its entry number.
    void SetEntryCommand(int number, const QString &command);
    QString EntryCommand(int number) const { return m_commands.value(number); }
    bool HasCommands() const { return !m_commands.isEmpty(); }
    // The highest entry number that has a command; 0 for none.
    int LastCommandEntry() const { return m_commands.isEmpty() ? 0 : m_commands.lastKey(); }
    // The number of the numbered entry that line `line` of `lines` (the log as shown) belongs
    // to; 0 when the line lies outside every numbered entry.
    static int EntryNumberAt(const QStringList &lines, int line);

    // Called after every change made through the log (not SetLines); the errors window follows
    // the log by it.
    void SetChangedHandler(std::function<void()> handler) { m_changed = std::move(handler); }
    QString Text() const { return m_lines.join(u'\n'); }

    // Writes the lines as UTF-8 text, one per line. On failure returns false with a reason and
    // leaves an existing file as it was.
    bool SaveToFile(const QString &fileName, QString *error = nullptr) const;
    static bool SaveLinesToFile(const QStringList &lines, const QString &fileName,
                                QString *error = nullptr);

    static QString DefaultFileName() { return QStringLiteral("Quelvo_Errors.log"); }

private:
    TClock m_clock;
    QLocale m_locale;
    void Changed() const;

    QStringList m_lines;
    int m_errorCount = 0;
    QMap<int, QString> m_commands;
    std::function<void()> m_changed;
};

// The errors window caption after a run: "Errors (2)". `errorsWord` is the language text.
QString ErrorWindowCaption(const QString &errorsWord, int count);

// The entry text the driver records for a failed file: the row number counted from 1, the input
// path, the exit code and ffmpeg's filtered output lines.
QString ConversionErrorText(int rowNumber, const QString &input, int exitCode,
                            const QStringList &filteredOutput);
