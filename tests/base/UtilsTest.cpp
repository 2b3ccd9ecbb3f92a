/*
 * Checks the free helper functions of base/Utils against fixed tables of inputs and expected
 * outputs. It covers number, float, time and size texts, path tidying, natural sorting, folder and
 * file queries, file CRC-32, and colour arithmetic and parsing. Tests that depend on the default
 * locale switch it through LocaleGuard, which puts the previous default back when it goes out of
 * scope, so the order in which tests run cannot change their results. File tests work inside a
 * QTemporaryDir and create their inputs with writeBytes.
 */
#include "base/Utils.h"

#include "support/PrintQString.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Switches the default locale for one test and restores it afterwards.
class LocaleGuard
{
public:
    // m_saved is initialised from QLocale() before the body calls setDefault, so it holds the
    // default that was in force when the guard was made, not the new one.
    explicit LocaleGuard(const QLocale &locale) : m_saved(QLocale())
    {
        QLocale::setDefault(locale);
    }
    ~LocaleGuard() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// Returns false when the file cannot be opened or when fewer bytes were written than given.
// FileCrc32 rewrites one path with shorter contents and expects only the new bytes, so it relies
// on this open replacing what was there.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

TEST(Utils, NumberTexts)
{
    // PadLeft fills on the left up to the width with '0' unless another fill is given, and it
    // never shortens: "1234" stays four characters at width 3.
    EXPECT_EQ(PadLeft("7", 3), "007");
    EXPECT_EQ(PadLeft("1234", 3), "1234");
    EXPECT_EQ(PadLeft("ab", 4, u' '), "  ab");
    EXPECT_EQ(PadLeft("", 0), "");

    // Default grouping puts a blank between groups of three digits counted from the right and
    // keeps the minus sign outside the groups; the qint64 maximum checks the full 19-digit width.
    const struct
    {
        qint64 value;
        const char *text;
    } groups[] = {{0, "0"},
                  {999, "999"},
                  {1000, "1 000"},
                  {123456, "123 456"},
                  {1234567, "1 234 567"},
                  {9223372036854775807LL, "9 223 372 036 854 775 807"},
                  {-1234, "-1 234"}};
    for (const auto &g : groups)
        EXPECT_EQ(GroupDigits(g.value), g.text) << g.value;
    // The qint32 overload must group the same way, and a custom separator such as '.' replaces the
    // blank.
    EXPECT_EQ(GroupDigits(qint32(2147483647)), "2 147 483 647");
    EXPECT_EQ(GroupDigits(qint32(1234567), u'.'), "1.234.567");

    // Accepted integers may carry a sign and surrounding blanks, but no blank after the sign, no
    // fraction, no hex prefix and nothing past the int range: 2147483648 fails while -2147483648
    // passes.
    const struct
    {
        const char *text;
        bool ok;
        int value;
    } ints[] = {{"0", true, 0},
                {"-17", true, -17},
                {"+5", true, 5},
                {" 42 ", true, 42},
                {"2147483647", true, 2147483647},
                {"2147483648", false, 0},
                {"-2147483648", true, int(-2147483647 - 1)},
                {"", false, 0},
                {"-", false, 0},
                {"1.5", false, 0},
                {"12a", false, 0},
                {"- 3", false, 0},
                {"0x10", false, 0}};
    for (const auto &c : ints) {
        EXPECT_EQ(IsIntegerText(c.text), c.ok) << c.text;
        // Good cases pass 99 as the default so a correct result cannot match the default by
        // chance; bad cases pass 0, which the table expects back.
        EXPECT_EQ(TextToInt(c.text, c.ok ? 99 : 0), c.value) << c.text;
    }
    EXPECT_EQ(TextToInt("x", -3), -3);

    EXPECT_EQ(BoolToDigit(true), "1");
    EXPECT_EQ(BoolToDigit(false), "0");
    // UpperTrim strips tabs as well as blanks and uppercases non-ASCII letters too.
    EXPECT_EQ(UpperTrim("  mp3 \t"), "MP3");
    EXPECT_EQ(UpperTrim(QString::fromUtf8(" ä ")), QString::fromUtf8("Ä"));
    // LastCharPos is one-based, with 0 for not found: the last '/' of "a/b/c" sits at index 3, so
    // 4 comes back.
    EXPECT_EQ(LastCharPos("a/b/c", u'/'), 4);
    EXPECT_EQ(LastCharPos("abc", u'/'), 0);
    EXPECT_EQ(LastCharPos("/", u'/'), 1);
}

TEST(Utils, FloatTextsInEveryLocale)
{
    // Each float case runs under four locales because TextToFloatDef must read both '.' and ',' as
    // the decimal mark whatever the locale. Infinities, several marks and empty text all give the
    // default.
    for (const char *name : {"en_US", "de_DE", "fr_FR", "C"}) {
        const LocaleGuard guard{QLocale(QString::fromLatin1(name))};
        EXPECT_DOUBLE_EQ(TextToFloatDef("29.97", 0), 29.97) << name;
        EXPECT_DOUBLE_EQ(TextToFloatDef("25,5", 0), 25.5) << name;
        EXPECT_DOUBLE_EQ(TextToFloatDef(" -0.5 ", 0), -0.5) << name;
        EXPECT_DOUBLE_EQ(TextToFloatDef("abc", -1), -1) << name;
        EXPECT_DOUBLE_EQ(TextToFloatDef("", -1), -1) << name;
        EXPECT_DOUBLE_EQ(TextToFloatDef("1.2.3", -1), -1) << name;
        EXPECT_DOUBLE_EQ(TextToFloatDef("inf", -1), -1) << name;
    }
    {
        // IsFloatText is checked once under a comma locale and once under a dot locale.
        const LocaleGuard guard{QLocale(QLocale::German, QLocale::Germany)};
        EXPECT_TRUE(IsFloatText("3,25"));
        EXPECT_FALSE(IsFloatText("abc"));
        EXPECT_FALSE(IsFloatText(""));
    }
    {
        const LocaleGuard guard{QLocale(QLocale::English, QLocale::UnitedStates)};
        EXPECT_TRUE(IsFloatText("3.25"));
        EXPECT_TRUE(IsFloatText("-7"));
        EXPECT_FALSE(IsFloatText("3.2.5"));
    }
}

TEST(Utils, TimeTexts)
{
    // The long form keeps milliseconds, while the short form rounds to the nearest second with
    // halves going up: 3723500 ms is 3723.5 s, which becomes 3724 s or 01:02:04. Negative input
    // clamps to zero, and hours grow past two digits rather than wrapping at 24.
    const struct
    {
        qint64 ms;
        const char *longForm;
        const char *shortForm;
    } times[] = {
        {0, "00:00:00.000", "00:00:00"},        {-5, "00:00:00.000", "00:00:00"},
        {499, "00:00:00.499", "00:00:00"},      {500, "00:00:00.500", "00:00:01"},
        {59500, "00:00:59.500", "00:01:00"},    {59999, "00:00:59.999", "00:01:00"},
        {3599600, "00:59:59.600", "01:00:00"},  {3723500, "01:02:03.500", "01:02:04"},
        {86400000, "24:00:00.000", "24:00:00"}, {360000000, "100:00:00.000", "100:00:00"},
    };
    for (const auto &t : times) {
        EXPECT_EQ(MsToTimeText(t.ms), t.longForm) << t.ms;
        EXPECT_EQ(MsToTimeText(t.ms, true), t.shortForm) << t.ms;
    }

    // digits is the minimum width of the whole-seconds part, padded with zeros: 5250 ms with 4
    // gives 0005 then .250. A width of 0 means no padding, and the sign stays in front.
    const struct
    {
        qint64 ms;
        int digits;
        const char *text;
    } secs[] = {{90000, 0, "90.000"}, {45, 0, "0.045"},     {5250, 4, "0005.250"},
                {0, 0, "0.000"},      {12345, 1, "12.345"}, {-1500, 0, "-1.500"}};
    for (const auto &s : secs)
        EXPECT_EQ(MsToSecText(s.ms, s.digits), s.text) << s.ms;

    // SecToTimeText clamps negatives to zero and, like MsToTimeText, lets hours exceed 99.
    EXPECT_EQ(SecToTimeText(3725), "01:02:05");
    EXPECT_EQ(SecToTimeText(0), "00:00:00");
    EXPECT_EQ(SecToTimeText(-3), "00:00:00");
    EXPECT_EQ(SecToTimeText(360000), "100:00:00");
    EXPECT_EQ(SecToMs(3), 3000);
    EXPECT_EQ(SecToMs(0), 0);
}

TEST(Utils, SizeTexts)
{
    // Below 1024 the count is padded to two characters, with the pad placed after a minus sign.
    // From 1024 on, the value is divided by 1024 per unit up to GB and shown with two decimals.
    // 1048575 / 1024 = 1023.999 is still under the MB limit, so it rounds to 1024.00 KB; the
    // qint64 minimum is -2^63 / 2^30 = -8589934592 GB.
    const struct
    {
        qint64 bytes;
        const char *text;
    } sizes[] = {
        {0, " 0 bytes"},
        {5, " 5 bytes"},
        {10, "10 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {1073741823, "1024.00 MB"},
        {1073741824, "1.00 GB"},
        {5LL * 1073741824 + 536870912, "5.50 GB"},
        {-2048, "-2.00 KB"},
        {-5, "- 5 bytes"},
        {std::numeric_limits<qint64>::min(), "-8589934592.00 GB"},
    };
    for (const auto &s : sizes)
        EXPECT_EQ(SizeToTextBytes(s.bytes), s.text) << s.bytes;
    // SizeToText takes the unit suffix from the caller in place of " bytes", with the same
    // padding.
    EXPECT_EQ(SizeToText(7, " B"), " 7 B");
    {
        const LocaleGuard guard{QLocale(QLocale::German, QLocale::Germany)};
        EXPECT_EQ(SizeToTextBytes(1536), "1.50 KB"); // always a "."
    }
}

TEST(Utils, TidyPath)
{
    // TidyPath drops at most one trailing slash or dot, except that a lone "/" stays. So "music//"
    // keeps one slash, "/music/.." loses only its last dot, and "." becomes empty.
    const struct
    {
        const char *in;
        const char *out;
    } paths[] = {{"/music/", "/music"},
                 {"/music.", "/music"},
                 {"/music/.", "/music"},
                 {"/music", "/music"},
                 {"/", "/"},
                 {"/.", "/"},
                 {"", ""},
                 {"music//", "music/"},
                 {"a.b.", "a.b"},
                 {".", ""},
                 {"/music/..", "/music/."}};
    for (const auto &p : paths)
        EXPECT_EQ(TidyPath(p.in), p.out) << p.in;
}

TEST(Utils, SortNaturalReadsDigitsAsNumbers)
{
    // The order must not depend on the locale: a service or a container runs in "C".
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        const LocaleGuard guard{locale};
        // The expected order compares case-insensitively and reads digit runs by value, so clip1 <
        // Clip2 < clip10; clip002 equals Clip2 in value and lands after it. The leading '/' of the
        // full path sorts before every letter.
        QStringList names{"clip10.flv", "Clip2.flv",  "clip1.flv", "clip002.flv", "b.flv",
                          "a10b2.flv",  "a10b10.flv", "a9.flv",    "/x/clip3.flv"};
        SortNatural(names);
        EXPECT_EQ(names, QStringList({"/x/clip3.flv", "a9.flv", "a10b2.flv", "a10b10.flv", "b.flv",
                                      "clip1.flv", "Clip2.flv", "clip002.flv", "clip10.flv"}))
            << locale.name().toStdString();
    }
}

TEST(Utils, CollapseSlashes)
{
    EXPECT_EQ(CollapseSlashes("//music///a//b.mp3"), "/music/a/b.mp3");
    EXPECT_EQ(CollapseSlashes("music/"), "music/");
    EXPECT_EQ(CollapseSlashes("//"), "/");
    EXPECT_EQ(CollapseSlashes(""), "");
}

TEST(Utils, Folders)
{
    // TempFolder must return an existing folder without a trailing slash, root excepted.
    // SpecialFolder may fall back to the given text, but otherwise it returns an absolute path.
    EXPECT_EQ(ProgramFolder(), QCoreApplication::applicationDirPath());
    EXPECT_TRUE(FolderExists(ProgramFolder()));
    const QString temp = TempFolder("fallback");
    EXPECT_TRUE(FolderExists(temp));
    EXPECT_FALSE(temp.endsWith(u'/') && temp != "/");
    for (const TSpecialFolder id :
         {TSpecialFolder::Desktop, TSpecialFolder::MyMusic, TSpecialFolder::MyDocuments}) {
        const QString path = SpecialFolder(id, "fallback");
        EXPECT_FALSE(path.isEmpty());
        EXPECT_TRUE(path == "fallback" || QDir::isAbsolutePath(path)) << path.toStdString();
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("f.txt");
    ASSERT_TRUE(writeBytes(file, "x"));
    // FolderExists is false for a plain file, a missing entry and empty text.
    EXPECT_TRUE(FolderExists(dir.path()));
    EXPECT_FALSE(FolderExists(file));
    EXPECT_FALSE(FolderExists(dir.filePath("missing")));
    EXPECT_FALSE(FolderExists(""));
}

TEST(Utils, ForceDeleteFileAndFileSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("size.bin");
    ASSERT_TRUE(writeBytes(file, QByteArray(12345, 'a')));
    // FileSizeEx reports 0 rather than failing for a missing path, a folder or empty text.
    EXPECT_EQ(FileSizeEx(file), 12345);
    EXPECT_EQ(FileSizeEx(dir.filePath("missing")), 0);
    EXPECT_EQ(FileSizeEx(dir.path()), 0);
    EXPECT_EQ(FileSizeEx(""), 0);

    // No read permission: the size still comes from the file system.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
    EXPECT_EQ(FileSizeEx(file), 12345);

    // Read-only file: deleted all the same.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
    // ForceDeleteFile must remove a read-only file, and it returns true when the file is already
    // absent.
    EXPECT_TRUE(ForceDeleteFile(file));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(ForceDeleteFile(file)); // already gone

    // A link goes, its target stays (and keeps its permissions).
    const QString target = dir.filePath("target.txt");
    const QString link = dir.filePath("link.txt");
    ASSERT_TRUE(writeBytes(target, "t"));
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner));
    ASSERT_TRUE(QFile::link(target, link));
    // Deleting the link must not touch the target: the target stays read-only, with WriteOwner
    // still clear.
    EXPECT_TRUE(ForceDeleteFile(link));
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(QFile::permissions(target) & QFileDevice::WriteOwner, 0);
    // A dangling link is still an entry to delete.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), link));
    EXPECT_TRUE(ForceDeleteFile(link));
    EXPECT_FALSE(QFileInfo(link).isSymLink());

    // Folders are never deleted.
    const QString sub = dir.filePath("sub");
    ASSERT_TRUE(QDir().mkdir(sub));
    // For a folder the call returns false and leaves the folder in place.
    EXPECT_FALSE(ForceDeleteFile(sub));
    EXPECT_TRUE(FolderExists(sub));
}

TEST(Utils, FileCrc32)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("data.bin");
    // The loop writes every byte of the uninitialized buffer, giving a pattern in which the blocks
    // differ. zlib's crc32 over the whole buffer serves as the reference value.
    QByteArray data(250000, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 7919) >> 3);
    ASSERT_TRUE(writeBytes(path, data));
    const quint32 expected =
        quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));

    std::vector<std::pair<int, qint64>> calls;
    bool ok = false;
    // The callback records each (percent, block count) pair and returns true to go on; the comma
    // expression appends first and then yields true.
    EXPECT_EQ(FileCrc32(
                  path, [&](int p, qint64 b) { return calls.emplace_back(p, b), true; }, &ok),
              expected);
    EXPECT_TRUE(ok);
    // 250 000 bytes in blocks of 102 400: three blocks.
    ASSERT_EQ(calls.size(), 3u);
    // Percent is bytes done over the file size, truncated: 102400 / 250000 = 40.96 gives 40,
    // 204800 gives 81.92 and so 81, and the last block gives 100. The second value counts blocks
    // from 1.
    EXPECT_EQ(calls[0], std::make_pair(40, qint64(1)));
    EXPECT_EQ(calls[1], std::make_pair(81, qint64(2)));
    EXPECT_EQ(calls[2], std::make_pair(100, qint64(3)));

    // Stopping after the first block returns the CRC of that block.
    const quint32 firstBlock =
        quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), 102400));
    EXPECT_EQ(FileCrc32(path, [](int, qint64) { return false; }), firstBlock);

    // Known value ("123456789" -> CBF43926), empty file, missing file.
    ASSERT_TRUE(writeBytes(path, "123456789"));
    EXPECT_EQ(FileCrc32(path), 0xCBF43926u);
    ASSERT_TRUE(writeBytes(path, ""));
    // An empty file succeeds with CRC 0, and a missing file also yields 0 but sets ok to false, so
    // only ok tells the two apart.
    EXPECT_EQ(FileCrc32(path, {}, &ok), 0u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(FileCrc32(dir.filePath("missing"), {}, &ok), 0u);
    EXPECT_FALSE(ok);
}

TEST(Utils, ColourArithmetic)
{
    // TColor packs red in the low byte, then green, then blue. RgbToColor clamps each channel to
    // 0..255, so 300 becomes FF and -5 becomes 00.
    EXPECT_EQ(RgbToColor(255, 0, 0), 0x0000FFu);
    EXPECT_EQ(RgbToColor(1, 2, 3), 0x030201u);
    EXPECT_EQ(RgbToColor(300, -5, 128), 0x8000FFu);
    EXPECT_EQ(GreyColor(0x80), 0x808080u);
    EXPECT_EQ(ColorRed(0x030201u), 1);
    EXPECT_EQ(ColorGreen(0x030201u), 2);
    EXPECT_EQ(ColorBlue(0x030201u), 3);

    const TColor c = RgbToColor(100, 200, 10);
    // LightenColor scales every channel by 100 plus or minus the percentage and clamps the result.
    // For example, 200 at +50% is 300 and is kept at 255, while at -200% every channel goes below
    // zero and becomes 0.
    EXPECT_EQ(LightenColor(c, 10, true), RgbToColor(110, 220, 11));
    EXPECT_EQ(LightenColor(c, 50, true), RgbToColor(150, 255, 15));
    EXPECT_EQ(LightenColor(c, 10, false), RgbToColor(90, 180, 9));
    EXPECT_EQ(LightenColor(c, 200, false), RgbToColor(0, 0, 0));

    // A positive tint moves each channel that share of the way towards 255 and rounds: 0 +
    // 255*50/100 = 127.5 gives 128, and 100 + 155/2 = 177.5 gives 178. Black with a negative tint
    // stays black.
    EXPECT_EQ(TintColor(RgbToColor(0, 255, 100), 50), RgbToColor(128, 255, 178));
    EXPECT_EQ(TintColor(RgbToColor(0, 255, 100), 0), RgbToColor(0, 255, 100));
    EXPECT_EQ(TintColor(RgbToColor(200, 255, 0), -100), RgbToColor(145, 255, 0));
    EXPECT_EQ(TintColor(RgbToColor(0, 0, 0), -300), RgbToColor(0, 0, 0));

    EXPECT_EQ(OffsetColor(c, 0, 0, 0), c);
    // Offsets are added per channel and clamped: 200+100 = 300 stays 255, and 10-20 goes to 0.
    // OffsetColorAll applies one offset to all three channels.
    EXPECT_EQ(OffsetColor(c, 10, 100, -20), RgbToColor(110, 255, 0));
    EXPECT_EQ(OffsetColorAll(c, -150), RgbToColor(0, 50, 0));
    EXPECT_EQ(OffsetColorAll(c, 0), c);
}

TEST(Utils, ColorFromText)
{
    // '#' takes HTML order RRGGBB, or RGB with each digit doubled, so #F80 is red FF, green 88,
    // blue 00, packed as 0x0088FF. '$', '0x' and "FF 00 00" take the packed value as written,
    // while "10 20 30" reads as three decimals. Three decimals, with or without rgb( ), give red,
    // green and blue in 0..255, and a single decimal is a packed value up to 16777215. Blanks
    // inside the text are ignored.
    const struct
    {
        const char *text;
        bool ok;
        TColor color;
    } cases[] = {
        {"#fff", true, 0xFFFFFF},
        {"#FFFFFF", true, 0xFFFFFF},
        {"#FF0000", true, 0x0000FF},
        {"#F80", true, 0x0088FF},
        {" # 00 80 ff ", true, 0xFF8000},
        {"#12345", false, 0},
        {"#GGGGGG", false, 0},
        {"#", false, 0},
        {"0xFF", true, 0x0000FF},
        {"$FF", true, 0x0000FF},
        {"$0000FF", true, 0x0000FF},
        {"$FF0000", true, 0xFF0000},
        {"FF 00 00", true, 0xFF0000},
        {"0x10", true, 0x000010},
        {"$ 12 34 56", true, 0x123456},
        {"$1000000", false, 0},
        {"$XYZ", false, 0},
        {"$", false, 0},
        {"10 20 30", true, 0x1E140A},
        {"255, 128, 0", true, 0x0080FF},
        {"255,128,0", true, 0x0080FF},
        {"  1 ,  2 ,  3  ", true, 0x030201},
        {"rgb(255, 128, 0)", true, 0x0080FF},
        {"RGB(1,2,3)", true, 0x030201},
        {"rgb (1, 2, 3)", true, 0x030201},
        {"256, 0, 0", false, 0},
        {"1, 2", false, 0},
        {"1, 2, 3, 4", false, 0},
        {"-1, 2, 3", false, 0},
        {"rgb(1, x, 3)", false, 0},
        {"255", true, 0x0000FF},
        {"16777215", true, 0xFFFFFF},
        {"+65280", true, 0x00FF00},
        {"16777216", false, 0},
        {"-1", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"red", false, 0},
        {"12.5", false, 0},
    };
    for (const auto &c : cases) {
        // out starts at a marker value, and a failed parse must leave it untouched.
        TColor out = 0xABCDEF;
        EXPECT_EQ(ColorFromText(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.color : 0xABCDEFu) << c.text;
    }
}
