/*
 * Holds an INI document as a vector of sections, each a vector of lines that keep their raw text,
 * so lines the code never touches are written back exactly as read. Loading decodes the bytes,
 * splits them into lines and builds two case-folded indexes, section name to position and key to
 * first line, which every lookup goes through. Writing edits or inserts Line records and clears a
 * line's raw text when it must be rebuilt from key and value. Any insertion or removal shifts
 * stored positions, so it is followed by a reindex. toText joins everything with CR LF for save,
 * which replaces the file only through a temporary copy.
 */
#include "base/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// The key of both indexes: surrounding blanks are dropped and case is folded, so "  Width" and
// "WIDTH" find the same entry.
QString foldName(const QString &name)
{
    return name.trimmed().toCaseFolded();
}

// Splits on CR LF, CR or LF. A final line break does not produce an extra empty line.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // A CR directly followed by LF is one break; the LF is skipped so "a\r\nb" gives two
        // lines, not a blank one between them.
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break becomes a line; "a\nb\n" gives ["a","b"] because start then equals
    // n.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

bool isCommentLine(const QString &trimmed)
{
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

// Integer text as INI files hold it: decimal with an optional sign, or hexadecimal after "$" or
// "0x". Anything else is not a number.
bool parseIniInteger(const QString &text, int &out)
{
    // "$1F" and "0x1F" both give 31 and "-5" gives -5; text that overflows int or holds other
    // characters leaves out untouched and gives false.
    const QString t = text.trimmed();
    bool ok = false;
    int v = 0;
    if (t.startsWith(u'$'))
        v = t.mid(1).toInt(&ok, 16);
    else if (t.startsWith(u"0x", Qt::CaseInsensitive))
        v = t.mid(2).toInt(&ok, 16);
    else
        v = t.toInt(&ok, 10);
    if (ok)
        out = v;
    return ok;
}

QString withoutLineBreaks(QString value)
{
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

} // namespace

// UTF-16 only with its byte-order mark; everything else is UTF-8 (a UTF-8 mark is skipped).
static QStringConverter::Encoding encodingOf(const QByteArray &bytes)
{
    // Any other result, UTF-32 included, is read as UTF-8.
    const auto found = QStringConverter::encodingForData(bytes);
    if (found && (*found == QStringConverter::Utf16LE || *found == QStringConverter::Utf16BE))
        return *found;
    return QStringConverter::Utf8;
}

QString DecodeTextBytes(const QByteArray &bytes)
{
    QStringDecoder decoder(encodingOf(bytes)); // skips the byte-order mark by default
    return decoder.decode(bytes);
}

// --- Section --------------------------------------------------------------------------------

const TIniFile::Line *TIniFile::Section::findLine(const QString &key) const
{
    // The key is folded as in keyIndex, so a lookup ignores case and outer blanks; the pointer is
    // only valid until lines next changes size.
    const auto it = keyIndex.constFind(foldName(key));
    return it == keyIndex.constEnd() ? nullptr : &lines[size_t(*it)];
}

TIniFile::Line *TIniFile::Section::findLine(const QString &key)
{
    const auto it = keyIndex.constFind(foldName(key));
    return it == keyIndex.constEnd() ? nullptr : &lines[size_t(*it)];
}

// Called after every insertion or removal of a line, since those shift the positions keyIndex
// stores.
void TIniFile::Section::reindex()
{
    // QHash::insert replaces; walk backwards so the first occurrence of a repeated key wins.
    keyIndex.clear();
    for (size_t i = lines.size(); i-- > 0;) {
        if (!lines[i].key.isEmpty())
            keyIndex.insert(foldName(lines[i].key), int(i));
    }
}

// --- Loading --------------------------------------------------------------------------------

TIniFile::TIniFile(const QString &fileName)
{
    load(fileName);
}

bool TIniFile::load(const QString &fileName)
{
    // Clearing first means a file that cannot be opened or read leaves an empty document; the name
    // is kept even then, so save() later writes to it.
    clear();
    m_fileName = fileName;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // A read error drops whatever was read instead of loading part of the file.
    if (file.error() != QFileDevice::NoError) {
        clear();
        return false;
    }
    return loadFromBytes(bytes);
}

bool TIniFile::loadFromBytes(const QByteArray &bytes)
{
    QStringDecoder decoder(encodingOf(bytes));
    const QString text = decoder.decode(bytes);
    loadFromText(text);
    // Invalid bytes are replaced during decoding and the text is still loaded; false only reports
    // that this happened.
    return !decoder.hasError();
}

void TIniFile::loadFromText(const QString &text)
{
    // Only the sections are reset; m_fileName stays, so save() still targets the last name given
    // to load().
    m_sections.clear();
    m_sectionIndex.clear();
    Section *current = nullptr;
    for (const QString &raw : splitLines(text)) {
        const QString trimmed = raw.trimmed();
        // The "[" sits at index 0, so a found "]" is at 1 or later; "[a]; note" names section "a"
        // and the whole line is kept as rawHeader. Without "]" the line falls through as an
        // ordinary line.
        if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.indexOf(u']');
            if (close > 0) {
                const QString name = trimmed.mid(1, close - 1).trimmed();
                // A repeated section continues the first one, so its keys stay readable.
                current = findSection(name);
                if (!current) {
                    m_sections.push_back(Section{name, raw, {}, {}});
                    m_sectionIndex.insert(foldName(name), int(m_sections.size() - 1));
                    current = &m_sections.back();
                }
                continue;
            }
        }
        // Lines before any header go to an unnamed section; this happens only while no section
        // exists yet, so it is index 0, indexed under the empty name.
        if (!current) {
            m_sections.push_back(Section{});
            m_sectionIndex.insert(QString(), 0);
            current = &m_sections.back();
        }
        Line line;
        line.raw = raw;
        // eq > 0 makes "=x" keyless, and comment lines keep any "=" as text; "a = 1" gives key "a"
        // and value "1", while " = 1" has an empty key after trimming and stays a malformed line.
        const qsizetype eq = raw.indexOf(u'=');
        if (eq > 0 && !isCommentLine(trimmed)) {
            line.key = raw.left(eq).trimmed();
            if (!line.key.isEmpty())
                line.value = raw.mid(eq + 1).trimmed();
        }
        current->lines.push_back(line);
        // Only the first line of a repeated key is indexed, so reads and writes go to it; later
        // repeats stay in lines and are written back untouched.
        if (!line.key.isEmpty() && !current->keyIndex.contains(foldName(line.key)))
            current->keyIndex.insert(foldName(line.key), int(current->lines.size() - 1));
    }
}

// --- Saving ---------------------------------------------------------------------------------

QString TIniFile::toText() const
{
    QString out;
    for (const Section &section : m_sections) {
        // The unnamed leading section gets no header; a header read from the file is written back
        // verbatim, one made by sectionForWrite has no raw text and is rebuilt as "[name]".
        if (!section.name.isEmpty() || !section.rawHeader.isEmpty()) {
            out += section.rawHeader.isEmpty() ? u'[' + section.name + u']' : section.rawHeader;
            out += u"\r\n";
        }
        for (const Line &line : section.lines) {
            // A line with raw text is copied as it was; a keyed line without it was written by the
            // code and is rebuilt as "key=value" without blanks. A blank Line{} has neither and
            // gives an empty line.
            out +=
                line.raw.isEmpty() && !line.key.isEmpty() ? line.key + u'=' + line.value : line.raw;
            out += u"\r\n";
        }
    }
    return out;
}

bool TIniFile::save(const QString &fileName, Encoding encoding) const
{
    if (fileName.isEmpty())
        return false;
    QByteArray bytes;
    // Utf8Bom starts the file with the UTF-8 byte-order mark, which encodingOf recognises again on
    // the next load.
    if (encoding == Encoding::Utf8Bom)
        bytes = QByteArray("\xEF\xBB\xBF");
    bytes += toText().toUtf8();

    QSaveFile file(fileName);
    // Without the direct-write fallback, a folder where no temporary file can be made fails the
    // save instead of writing into the target in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write discards the temporary file and leaves the target as it was.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool TIniFile::save() const
{
    // An empty name, as after default construction, makes this return false.
    return save(m_fileName);
}

// --- Queries --------------------------------------------------------------------------------

TIniFile::Section *TIniFile::findSection(const QString &name)
{
    const auto it = m_sectionIndex.constFind(foldName(name));
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections[size_t(*it)];
}

const TIniFile::Section *TIniFile::findSection(const QString &name) const
{
    const auto it = m_sectionIndex.constFind(foldName(name));
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections[size_t(*it)];
}

bool TIniFile::sectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool TIniFile::valueExists(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    return s && s->findLine(key);
}

QStringList TIniFile::sections() const
{
    QStringList names;
    for (const Section &section : m_sections) {
        // The unnamed leading section is left out, so the list holds only sections with a header
        // name.
        if (!section.name.isEmpty())
            names.append(section.name);
    }
    return names;
}

QStringList TIniFile::keys(const QString &section) const
{
    QStringList names;
    const Section *s = findSection(section);
    if (!s)
        return names;
    for (size_t i = 0; i < s->lines.size(); ++i) {
        const Line &line = s->lines[i];
        // Only the first of a repeated key counts, as only it is read.
        if (!line.key.isEmpty() && s->keyIndex.value(foldName(line.key)) == int(i))
            names.append(line.key);
    }
    return names;
}

QString TIniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Section *s = findSection(section);
    const Line *line = s ? s->findLine(key) : nullptr;
    return line ? line->value : def;
}

int TIniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const Section *s = findSection(section);
    const Line *line = s ? s->findLine(key) : nullptr;
    // "0x10" gives 16, while "12abc" and a missing key both give def.
    int value = def;
    if (line && parseIniInteger(line->value, value))
        return value;
    return def;
}

bool TIniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // The default goes in as 1 or 0 and any non-zero number reads true: "2" gives true, "0" false,
    // "yes" gives def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

// --- Changes --------------------------------------------------------------------------------

TIniFile::Section &TIniFile::sectionForWrite(const QString &name)
{
    // An existing section is reused whatever the case of the requested name.
    if (Section *s = findSection(name))
        return *s;
    const QString trimmed = name.trimmed();
    // Reached only when no unnamed section exists yet; every stored position moves up by one,
    // hence the full reindex.
    if (trimmed.isEmpty()) {
        // Keys outside any section belong before the first header.
        m_sections.insert(m_sections.begin(), Section{});
        reindexSections();
        return m_sections.front();
    }
    // Keep sections apart by a blank line, as people write them.
    if (!m_sections.empty()) {
        Section &last = m_sections.back();
        // A last line that is keyless and blank already separates; otherwise an empty Line is
        // added, which toText writes as an empty line.
        const bool endsBlank = !last.lines.empty() && last.lines.back().key.isEmpty() &&
                               last.lines.back().raw.trimmed().isEmpty();
        if (!endsBlank)
            last.lines.push_back(Line{});
    }
    // No rawHeader, so toText builds "[name]" from the trimmed name.
    m_sections.push_back(Section{trimmed, {}, {}, {}});
    m_sectionIndex.insert(foldName(trimmed), int(m_sections.size() - 1));
    return m_sections.back();
}

void TIniFile::reindexSections()
{
    m_sectionIndex.clear();
    // Built backwards so that, as in reindex, the first of any sections sharing a folded name is
    // the one found.
    for (size_t i = m_sections.size(); i-- > 0;)
        m_sectionIndex.insert(foldName(m_sections[i].name), int(i));
}

void TIniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString name = key.trimmed();
    if (name.isEmpty())
        return;
    Section &s = sectionForWrite(section);
    // The value is trimmed because reading trims it too; an untrimmed value would never equal the
    // stored one and would rebuild the line on every write.
    const QString clean = withoutLineBreaks(value).trimmed();
    if (Line *line = s.findLine(name)) {
        // An unchanged value keeps its line exactly as it was read.
        if (line->value != clean) {
            // Clearing raw makes toText rebuild the line from key and value, so its original
            // spacing is lost: "Width = 10" becomes "Width=20".
            line->value = clean;
            line->raw.clear();
        }
        return;
    }
    // A new key goes to the end of its section, before the blank lines that separate it from the
    // next section.
    size_t pos = s.lines.size();
    // Lines [a=1, b=2, blank] give pos 2, so the key lands before the blank line; the insertion
    // shifts later positions, hence the reindex.
    while (pos > 0 && s.lines[pos - 1].key.isEmpty() && s.lines[pos - 1].raw.trimmed().isEmpty())
        --pos;
    s.lines.insert(s.lines.begin() + qsizetype(pos), Line{name, clean, {}});
    s.reindex();
}

void TIniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void TIniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::eraseSection(const QString &section)
{
    const auto it = m_sectionIndex.constFind(foldName(section));
    if (it == m_sectionIndex.constEnd())
        return;
    // The section goes with its header and all its lines; every later section moves down one
    // place, hence the reindex.
    m_sections.erase(m_sections.begin() + *it);
    reindexSections();
}

void TIniFile::deleteKey(const QString &section, const QString &key)
{
    Section *s = findSection(section);
    if (!s || !s->findLine(key))
        return;
    const QString folded = foldName(key);
    // Every line of the key goes, not only the indexed first one, so reindex cannot bring up a
    // hidden repeat as the key's new value.
    std::erase_if(s->lines, [&](const Line &line) {
        return !line.key.isEmpty() && foldName(line.key) == folded;
    });
    s->reindex();
}

void TIniFile::clear()
{
    // m_fileName is kept, so save() still writes to the file last named.
    m_sections.clear();
    m_sectionIndex.clear();
}
