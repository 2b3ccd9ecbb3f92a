/*
 * Checks the TIniFile settings document through its public calls. Text goes in through
 * loadFromText, loadFromBytes or load, is read and changed by section and key, and is then
 * compared as text from toText or as the bytes that save writes. Small helpers read and write
 * whole files and build UTF-16 bytes with a byte order mark, so each encoding can be fed in
 * without the class's own writer. Later tests change permissions, symbolic links and the process
 * file-size limit to check that a save which fails leaves the old file and no extra file in its
 * folder.
 */
#include "base/IniFile.h"

#include "support/PrintQString.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the file opened and every byte was written; a short write counts as failure.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray utf16(const QString &text, bool bigEndian)
{
    // The mark comes first: FE FF for big endian, FF FE for little endian.
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const QChar c : text) {
        // Each UTF-16 code unit is split into its high and low byte. For 'A' (0x0041), big endian
        // gives 00 41 and little endian gives 41 00.
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

} // namespace

TEST(IniFile, NamesCompareWithoutCase)
{
    TIniFile ini;
    ini.loadFromText("[Main]\nLeft=10\nStyle=Dark\n");
    EXPECT_TRUE(ini.sectionExists("MAIN"));
    EXPECT_TRUE(ini.valueExists("main", "LEFT"));
    EXPECT_EQ(ini.readInteger("mAiN", "left", -1), 10);
    // The differently cased names update the existing line in place, and the section and key keep
    // the spelling first read. Output lines end in CR LF, whatever line ends the input used.
    ini.writeString("MAIN", "STYLE", "Light");
    EXPECT_EQ(ini.toText(), "[Main]\r\nLeft=10\r\nStyle=Light\r\n"); // first spelling kept
}

TEST(IniFile, ReadingRules)
{
    TIniFile ini;
    // The values cover trimming around key and value, signs, a hex number with a $ prefix, partial
    // numbers, int overflow, empty values, booleans, and text holding a semicolon or quotes.
    ini.loadFromText("[S]\n"
                     "Int = 42 \n"
                     "Neg=-7\n"
                     "Hex=$1F\n"
                     "Word=abc\n"
                     "Half=12abc\n"
                     "Huge=99999999999\n"
                     "Empty=\n"
                     "B0=0\n"
                     "B2=2\n"
                     "BTrue=true\n"
                     "Text =  some value ; not a comment  \n"
                     "Quoted=\"a\\tb\"\n");
    struct Case
    {
        const char *key;
        int def;
        int expected;
    };
    // Only a whole integer parses, so "$1F" gives 31. "12abc", a value beyond int range, an empty
    // value and a missing key all fall back to the default.
    const Case ints[] = {{"Int", 0, 42}, {"Neg", 0, -7}, {"Hex", 0, 31},  {"Word", 5, 5},
                         {"Half", 5, 5}, {"Huge", 5, 5}, {"Empty", 5, 5}, {"Missing", 9, 9}};
    for (const Case &c : ints)
        EXPECT_EQ(ini.readInteger("S", c.key, c.def), c.expected) << c.key;

    // The value is read as an integer: 0 gives false and any other number gives true. Text such as
    // "true" gives the default, as the two BTrue checks show.
    EXPECT_FALSE(ini.readBool("S", "B0", true));
    EXPECT_TRUE(ini.readBool("S", "B2", false));
    EXPECT_TRUE(ini.readBool("S", "BTrue", true)); // not a number: the default
    EXPECT_FALSE(ini.readBool("S", "BTrue", false));
    EXPECT_TRUE(ini.readBool("S", "Missing", true));

    // Blanks around the value are trimmed, but a semicolon inside it is kept. Quotes and
    // backslashes are not interpreted.
    EXPECT_EQ(ini.readString("S", "Text"), "some value ; not a comment");
    EXPECT_EQ(ini.readString("S", "Quoted"), "\"a\\tb\""); // taken as it stands
    EXPECT_EQ(ini.readString("S", "Empty", "def"), "");
    EXPECT_EQ(ini.readString("S", "Missing", "def"), "def");
    EXPECT_EQ(ini.readString("Nope", "Int", "def"), "def");
}

TEST(IniFile, KeepsUntouchedContentAndOrder)
{
    const QString original = "; settings\r\n"
                             "[MAIN]\r\n"
                             "Left = 5\r\n"
                             "; a comment in the section\r\n"
                             "Top=7\r\n"
                             "\r\n"
                             "[Other]\r\n"
                             "x=1\r\n";
    TIniFile ini;
    ini.loadFromText(original);
    // An unmodified document prints back exactly, including comments, blank lines and the spaces
    // around "=".
    EXPECT_EQ(ini.toText(), original);

    ini.writeInteger("MAIN", "Top", 8);
    ini.writeInteger("MAIN", "Left", 5); // unchanged value: line kept as read
    // New keys go after the section's last key and before its trailing blank line, in write order.
    // A new section goes at the end, after one blank line.
    ini.writeBool("MAIN", "NewB", true);
    ini.writeString("MAIN", "NewA", "a");
    ini.writeBool("Third", "On", false);
    EXPECT_EQ(ini.toText(), "; settings\r\n"
                            "[MAIN]\r\n"
                            "Left = 5\r\n"
                            "; a comment in the section\r\n"
                            "Top=8\r\n"
                            "NewB=1\r\n"
                            "NewA=a\r\n"
                            "\r\n"
                            "[Other]\r\n"
                            "x=1\r\n"
                            "\r\n"
                            "[Third]\r\n"
                            "On=0\r\n");
    EXPECT_EQ(ini.sections(), QStringList({"MAIN", "Other", "Third"}));
    // Only key lines are listed, in file order; comments and blank lines do not count.
    EXPECT_EQ(ini.keys("main"), QStringList({"Left", "Top", "NewB", "NewA"}));
}

TEST(IniFile, DeleteAndErase)
{
    TIniFile ini;
    ini.loadFromText("[A]\nk1=1\nk2=2\n[B]\nk=3\n[C]\nk=4\n");
    ini.deleteKey("a", "K1");
    // Both names are given in another case than the file's; deleting and erasing still find them.
    ini.eraseSection("b");
    EXPECT_FALSE(ini.valueExists("A", "k1"));
    EXPECT_EQ(ini.readInteger("A", "k2"), 2);
    EXPECT_FALSE(ini.sectionExists("B"));
    EXPECT_EQ(ini.readInteger("C", "k"), 4);
    ini.writeString("B", "k", "new");
    EXPECT_EQ(ini.readString("b", "K"), "new");
    // Erasing B removes its header and its keys. Writing B again recreates it at the end, after a
    // blank separator line.
    EXPECT_EQ(ini.toText(), "[A]\r\nk2=2\r\n[C]\r\nk=4\r\n\r\n[B]\r\nk=new\r\n");
}

TEST(IniFile, LineEndsAndGarbage)
{
    TIniFile ini;
    // A lone CR, CR LF and LF all end lines. Lines without "=", with an empty key, with an
    // unclosed bracket or with a lone "]" are kept as text but give no value.
    ini.loadFromText("[S]\rA=1\r\nB=2\nC=3\n\n\r"
                     "garbage line without equals\n"
                     "=no key\n"
                     "[unclosed\n"
                     "]\n"
                     "[]\n"
                     "   \t\n"
                     "D=4");
    EXPECT_EQ(ini.readInteger("S", "A"), 1);
    EXPECT_EQ(ini.readInteger("S", "B"), 2);
    EXPECT_EQ(ini.readInteger("S", "C"), 3);
    EXPECT_FALSE(ini.valueExists("S", "D")); // "[]" opened a section without a name
    EXPECT_EQ(ini.keys("S"), QStringList({"A", "B", "C"}));
    // An empty key never counts as a value, so "=no key" creates none.
    EXPECT_FALSE(ini.valueExists("S", ""));
    // Every line survives a round trip.
    TIniFile again;
    // Printing, loading and printing again must give the same text, so kept lines survive
    // unchanged.
    again.loadFromText(ini.toText());
    EXPECT_EQ(again.toText(), ini.toText());
}

TEST(IniFile, RepeatedSectionsAndKeys)
{
    TIniFile ini;
    // With a repeated key the first one wins. A later header that matches an earlier one without
    // regard to case merges its keys into the first section, so only two sections are listed.
    ini.loadFromText("[A]\nk=first\nk=second\n[B]\nx=1\n[a]\nm=2\n");
    EXPECT_EQ(ini.readString("A", "k"), "first");
    EXPECT_EQ(ini.readInteger("A", "m"), 2);
    EXPECT_EQ(ini.sections(), QStringList({"A", "B"}));
    EXPECT_EQ(ini.keys("A"), QStringList({"k", "m"}));
}

TEST(IniFile, ValueLineBreaksCannotForgeLines)
{
    TIniFile ini;
    // Each CR and each LF in a written value becomes a space: "\r\n" turns into two spaces. A
    // value can therefore never start a new line or section header.
    ini.writeString("S", "Path", "/tmp/a\r\n[Evil]\nx=1");
    TIniFile back;
    back.loadFromText(ini.toText());
    EXPECT_FALSE(back.sectionExists("Evil"));
    EXPECT_EQ(back.readString("S", "Path"), "/tmp/a  [Evil] x=1");
}

TEST(IniFile, ByteOrderMarks)
{
    // The text mixes CR LF and LF, so every encoding also meets both line ends.
    const QString text = QString::fromUtf8("[Info]\r\nName=Čeština ÄÖ\nLang=cs\r\n");
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"plain UTF-8", text.toUtf8()},
        {"UTF-8 BOM", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"UTF-16 LE", utf16(text, false)},
        {"UTF-16 BE", utf16(text, true)},
    };
    for (const auto &c : cases) {
        TIniFile ini;
        // Each encoding loads successfully, and DecodeTextBytes returns the same text with the
        // mark removed.
        EXPECT_TRUE(ini.loadFromBytes(c.bytes)) << c.what;
        EXPECT_TRUE(ini.sectionExists("INFO")) << c.what; // the mark is not part of the name
        EXPECT_EQ(ini.readString("info", "name"), QString::fromUtf8("Čeština ÄÖ")) << c.what;
        EXPECT_EQ(ini.readString("info", "lang"), "cs") << c.what;
        EXPECT_EQ(DecodeTextBytes(c.bytes), text) << c.what;
    }
    TIniFile bad;
    // Bytes that are not valid UTF-8 make loadFromBytes return false, yet the lines are still
    // loaded, so key k exists.
    EXPECT_FALSE(bad.loadFromBytes("[S]\nk=\xff\xfe\xfd\n" + QByteArray("x", 1) + "\n"));
    EXPECT_TRUE(bad.valueExists("S", "k"));
}

TEST(IniFile, SaveAndLoadRoundTrip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Quelvo.ini");

    TIniFile ini;
    // Loading a missing file returns false and leaves an empty document. The path is still kept,
    // so the later save() with no argument writes there.
    EXPECT_FALSE(ini.load(path)); // missing file: empty document
    EXPECT_TRUE(ini.sections().isEmpty());
    ini.writeString("MAIN", "Lang", QString::fromUtf8("Español.ini"));
    ini.writeInteger("MAIN", "Left", -3);
    ASSERT_TRUE(ini.save());
    // The default save writes UTF-8 without a byte order mark and ends lines with CR LF.
    EXPECT_EQ(readAll(path),
              QString::fromUtf8("[MAIN]\r\nLang=Español.ini\r\nLeft=-3\r\n").toUtf8());

    ASSERT_TRUE(ini.save(path, TIniFile::Encoding::Utf8Bom));
    EXPECT_TRUE(readAll(path).startsWith("\xEF\xBB\xBF[MAIN]\r\n"));

    // The constructor that takes a path loads that file and reports it as fileName.
    TIniFile back(path);
    EXPECT_EQ(back.fileName(), path);
    EXPECT_EQ(back.readString("main", "lang"), QString::fromUtf8("Español.ini"));
    EXPECT_EQ(back.readInteger("main", "left"), -3);
    EXPECT_EQ(back.toText(), ini.toText());
    // Nothing but the target is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"Quelvo.ini"}));
}

TEST(IniFile, FailedSaveKeepsOldFile)
{
    // Root writes into a folder without write permission: the checks run as an ordinary user.
    const TNobodyRun nobody = RerunAsNobodyIfRoot();
    // A non-empty SkipReason skips the test. When Done is set, this process has nothing left to
    // check.
    if (!nobody.SkipReason.isEmpty())
        GTEST_SKIP() << nobody.SkipReason.toStdString();
    if (nobody.Done)
        return;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sub = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(sub));
    const QString path = sub + "/Quelvo.ini";
    ASSERT_TRUE(writeAll(path, "[MAIN]\r\nOld=1\r\n"));

    TIniFile ini(path);
    ini.writeString("MAIN", "New", "2");

    // A missing folder, and a folder without write permission.
    EXPECT_FALSE(ini.save(dir.filePath("no/such/folder/x.ini")));
    // An empty path also fails.
    EXPECT_FALSE(ini.save(QString()));
    // The owner may still read and enter the folder but cannot create files in it. The save must
    // fail, leave the old content as it was, and leave no other file behind.
    ASSERT_TRUE(QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    EXPECT_FALSE(ini.save());
    EXPECT_EQ(readAll(path), "[MAIN]\r\nOld=1\r\n");
    EXPECT_EQ(QDir(sub).entryList(QDir::Files), QStringList({"Quelvo.ini"}));
    // Write permission is restored so the temporary folder can be removed afterwards.
    QFile::setPermissions(sub,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A folder where the file should be.
    EXPECT_FALSE(ini.save(dir.path()));
    // The existing folder is not replaced by a file.
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

// A write that fails half-way (here: the file-size limit of the process, which holds for root too)
// must leave the old file as it was and no temporary file behind.
TEST(IniFile, WriteFailureKeepsOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Quelvo.ini");
    ASSERT_TRUE(writeAll(path, "[MAIN]\r\nOld=1\r\n"));

    TIniFile ini(path);
    // A 200000-character value makes the saved file far larger than the 4096-byte limit set below.
    ini.writeString("MAIN", "Big", QString(200000, u'x'));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    // Only the soft limit is lowered, so the saved limits can be set back.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved1 = ini.save();
    // The limit and the handler are restored right after the save, so the later save and other
    // tests run without them.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved1);
    EXPECT_EQ(readAll(path), "[MAIN]\r\nOld=1\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"Quelvo.ini"}));
    EXPECT_TRUE(ini.save()); // and with the limit lifted it saves
    EXPECT_EQ(TIniFile(path).readString("MAIN", "Big").size(), 200000);
}

TEST(IniFile, SaveThroughLinkKeepsLinkAndPermissions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = dir.filePath("real.ini");
    const QString link = dir.filePath("link.ini");
    ASSERT_TRUE(writeAll(real, "[A]\r\nk=1\r\n"));
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(real, perms));
    ASSERT_TRUE(QFile::link(real, link));

    TIniFile ini(link);
    ini.writeInteger("A", "k", 2);
    ASSERT_TRUE(ini.save());
    // Saving through a symbolic link writes the target file: the link stays a link, and the target
    // keeps its permission bits.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(real), "[A]\r\nk=2\r\n");
    // In QFileDevice::Permissions, owner bits are 0x7000, group bits 0x0070 and other bits 0x0007;
    // the mask leaves out the 0x0700 user bits.
    const int ownerGroupOther = 0x7077; // the "User" flags depend on who runs the test
    EXPECT_EQ(int(QFile::permissions(real)) & ownerGroupOther, int(perms) & ownerGroupOther);
}

TEST(IniFile, ManySectionsStayFast)
{
    TIniFile ini;
    for (int i = 1; i <= 5000; ++i) {
        // The number is padded to width two with zeros, so 1 becomes "Item_01" while 4321 stays
        // "Item_4321".
        const QString sec = QString("Item_%1").arg(i, 2, 10, QChar('0'));
        // i % 2 converts to bool, so odd items are active; Item_01 is therefore read as true
        // below.
        ini.writeBool(sec, "Active", i % 2);
        ini.writeString(sec, "Value", QString("[/music/%1]").arg(i));
    }
    TIniFile back;
    back.loadFromText(ini.toText());
    // All 5000 sections come back after a round trip, and a name is found whatever its case.
    EXPECT_EQ(back.sections().size(), 5000);
    EXPECT_EQ(back.readString("item_4321", "value"), "[/music/4321]");
    EXPECT_TRUE(back.readBool("ITEM_01", "active"));
}
