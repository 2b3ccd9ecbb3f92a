#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

// One INI document in memory. Every INI file of the program (settings, profiles, language files,
// lists, tool-version files, ffprobe's INI output) goes through this class.
// - Section and key names compare without regard to case; the spelling first seen is kept.
// - Sections and keys keep their order; untouched sections, keys and comment lines survive a save.
// - A new key is appended to its section; a new section is appended to the document.
// - Reading honours UTF-8 and UTF-16 (LE/BE) byte-order marks and accepts CR, LF or CR LF.
// - A malformed line is kept as it stands and otherwise ignored.
class TIniFile
{
public:
    enum class Encoding { Utf8, Utf8Bom };

    TIniFile() = default;
    explicit TIniFile(const QString &fileName); // loads the file if it exists

    // False when the file cannot be read (the document is then empty) or its bytes are not valid
    // text in their encoding (the document then holds the text with invalid bytes replaced).
    bool load(const QString &fileName);
    void loadFromText(const QString &text);
    bool loadFromBytes(const QByteArray &bytes); // false on invalid text, as load()

    // Writes atomically (temporary file beside the target, then rename). False on any failure;
    // the old file is then left as it was.
    bool save(const QString &fileName, Encoding encoding = Encoding::Utf8) const;
    bool save() const;      // to the file given to load() or the constructor
    QString toText() const; // lines joined by CR LF, with a final CR LF

    QString fileName() const { return m_fileName; }

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // Reading rules: a missing key gives the default; integers (and Booleans, read as integers
    // where non-zero is true) give the default when the text is not a number.
    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def = 0) const;
    bool readBool(const QString &section, const QString &key, bool def = false) const;

    // A line break inside a value would split the line and could forge keys or sections when the
    // file is read back, so CR and LF in a value are written as blanks.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value); // "1" / "0"

    void eraseSection(const QString &section);
    void deleteKey(const QString &section, const QString &key);
    void clear();

private:
    struct Line
    {
        QString key; // empty for comments, blank and malformed lines
        QString value;
        QString raw; // the line as read; empty once the code has written the key
    };
    struct Section
    {
        QString name; // empty for lines before the first section header
        QString rawHeader;
        std::vector<Line> lines;
        QHash<QString, int> keyIndex; // case-folded key -> first line holding it

        const Line *findLine(const QString &key) const;
        Line *findLine(const QString &key);
        void reindex();
    };

    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;
    Section &sectionForWrite(const QString &name);
    void reindexSections();

    QString m_fileName;
    std::vector<Section> m_sections;
    QHash<QString, int> m_sectionIndex; // case-folded name -> index into m_sections
};

// Decodes a text file's bytes: UTF-8 / UTF-16 LE / UTF-16 BE byte-order marks are honoured, text
// without a mark is read as UTF-8.
QString DecodeTextBytes(const QByteArray &bytes);
