/*
 * Tests how lists of media files and INI lists of folders are read, written and added to the file
 * list. A plain text list turns each non-blank line into an absolute path. It is saved as one full
 * name per row with CRLF and loads back from UTF-8, UTF-8 with a byte order mark or UTF-16.
 * TFileAdder requests (dropped items, chosen files, list files, folders) run through AddAndWait
 * and are checked for order, numbering, abort handling and the folder a dialog would open in. INI
 * lists are checked for their saved layout, their reading rules, duplicate removal and the output
 * folder list kept with the settings.
 */
#include "FileListTestUtil.h"

#include "filelist/FileAdder.h"
#include "filelist/LstFile.h"
#include "settings/AppParams.h"
#include "settings/ListFiles.h"

#include <QStringDecoder>
#include <QStringEncoder>

using namespace FileListTest;

namespace {

// Returns an empty array when the file cannot be opened, so a missing output simply compares
// unequal to a non-empty expectation.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LstFiles : public ListFixture
{};

TEST_F(LstFiles, LinesToPaths)
{
    // Lines may end in CRLF, LF or a lone CR, and the last line needs no break; the empty and
    // blank-only lines give no path.
    const QString text = QStringLiteral("/a/b/x.flv\r\n"
                                        "\r\n"
                                        "   \n"
                                        "relative/y.flv\n"
                                        "y.flv\r"
                                        "C:\\Videos\\z.flv\r\n"
                                        "garbage \x01\x02\n"
                                        "/double//slash.flv\n"
                                        "/dot./name.flv\n"
                                        "/here/./x.flv\n"
                                        "/root.flv\n"
                                        "/ends/with/slash/");
    // A folder named "dot." is a real folder here; a "." folder at the end is dropped.
    // Relative lines are taken relative to the current folder.
    const QDir cwd = QDir::current();
    // Backslash names and control characters are not refused but treated as relative names under
    // the current folder; doubled slashes and "." segments collapse, while a trailing slash is
    // kept.
    const QStringList expected{"/a/b/x.flv",
                               cwd.absoluteFilePath(QStringLiteral("relative/y.flv")),
                               cwd.absoluteFilePath(QStringLiteral("y.flv")),
                               cwd.absoluteFilePath(QStringLiteral("C:\\Videos\\z.flv")),
                               cwd.absoluteFilePath(QStringLiteral("garbage \x01\x02")),
                               "/double/slash.flv",
                               "/dot./name.flv",
                               "/here/x.flv",
                               "/root.flv",
                               "/ends/with/slash/"};
    EXPECT_EQ(FileListPathsFromText(text), expected);
    // An empty text gives an empty list, not a list with one empty path.
    EXPECT_TRUE(FileListPathsFromText(QString()).isEmpty());
}

TEST_F(LstFiles, SaveAndLoadKeepChapterRows)
{
    SetMode(faQuick);
    const QString flv = Fixtures::CopyTo(Fixtures::FlvMp3(), Path(QStringLiteral("in")),
                                         QStringLiteral("plain ä.flv"));
    const QString f4v = Fixtures::F4vChapters();
    list.AddToList(flv, true);
    list.AddToList(f4v, true);
    // One row for the FLV and four for the F4V, whose name the expected file below repeats four
    // times.
    ASSERT_EQ(list.rowCount(), 5);

    const QString lst = Path(QStringLiteral("list.lst"));
    ASSERT_TRUE(SaveFileList(list, lst));
    // Each row is written as its full name plus CRLF, UTF-8 with no byte order mark, so every
    // chapter row repeats its file's name; the "ä" in the copied name checks the encoding.
    const QByteArray expected =
        (flv + "\r\n" + f4v + "\r\n" + f4v + "\r\n" + f4v + "\r\n" + f4v + "\r\n").toUtf8();
    EXPECT_EQ(ReadAll(lst), expected);

    TFileList loaded;
    // The loaded list takes the original's add settings, so the same names should give the same
    // file types and active flags.
    loaded.SetAddSettings(list.AddSettings());
    ASSERT_TRUE(LoadFileList(loaded, lst));
    EXPECT_EQ(FullNames(loaded), FullNames(list));
    EXPECT_EQ(Column(loaded, colFileType), Column(list, colFileType));
    EXPECT_EQ(Column(loaded, colActive), Column(list, colActive));

    // Loading the same list again adds nothing.
    LoadFileList(loaded, lst);
    EXPECT_EQ(loaded.rowCount(), 5);
}

TEST_F(LstFiles, ByteOrderMarksAndBadInput)
{
    const QString a = Make(QStringLiteral("ä b.flv"));
    const QString b = Make(QStringLiteral("c.f4v"));
    // Leading and doubled line breaks, a line naming nothing and a relative name are mixed in;
    // only the two existing absolute files are expected back.
    const QString text = QStringLiteral("\r\n") + a + QStringLiteral("\n\nnot a path\r") + b +
                         QStringLiteral("\r\nrelative.flv\r\n");
    // WriteBom puts the UTF-16 little-endian mark in front, so the loader has to tell the encoding
    // from it.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"utf8.lst", text.toUtf8()},
        {"utf8bom.lst", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"utf16.lst", utf16.encode(text)},
    };
    // Each encoding loads into an emptied list; SCOPED_TRACE names the case in any failure.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        list.ClearFileList();
        const QString lst = Make(QString::fromLatin1(c.name), c.bytes);
        ASSERT_TRUE(LoadFileList(list, lst));
        EXPECT_EQ(FullNames(list), QStringList({a, b}));
    }

    list.ClearFileList();
    // A missing file and an empty path make loading fail, unlike the unreadable-looking file
    // below, which loads with no rows.
    EXPECT_FALSE(LoadFileList(list, Path(QStringLiteral("missing.lst"))));
    EXPECT_FALSE(LoadFileList(list, Path(QString())));
    // Random bytes are read as text and give no files.
    QByteArray noise(4096, Qt::Uninitialized);
    // Since 131 is odd, (i * 131 + 7) % 256 runs through every byte value in each 256 bytes (i = 0
    // gives 7, i = 1 gives 138), and the data is the same on every run.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 131 + 7) % 256);
    EXPECT_TRUE(LoadFileList(list, Make(QStringLiteral("noise.lst"), noise)));
    EXPECT_EQ(list.rowCount(), 0);
    // Saving fails when the target folder does not exist.
    EXPECT_FALSE(SaveFileList(list, Path(QStringLiteral("no/such/folder/x.lst"))));
}

TEST_F(LstFiles, RelativeLinesMeanTheWorkingFolder)
{
    SetMode(faNone);
    const QString r1 = Make(QStringLiteral("work/r1.flv"));
    const QString r2 = Make(QStringLiteral("work/sub/r2.flv"));
    const QString lst = Make(QStringLiteral("lists/talks.lst"), "r1.flv\r\n./sub/r2.flv\r\n");
    // The current folder is switched only around the two loads and restored before any assertion,
    // so a failing ASSERT cannot leave the process in "work".
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Path(QStringLiteral("work"))));
    const bool loaded = LoadFileList(list, lst);
    TListFileRecs folders;
    const QString ini = Make(QStringLiteral("lists/dirs.ini"), "[Item_01]\nValue=[sub/]\n");
    // The INI list in "lists" also resolves its relative "sub/" against the current folder, not
    // its own, and with normalizing on it loses the trailing slash.
    LoadListFile(ini, folders, true);
    QDir::setCurrent(old);

    ASSERT_TRUE(loaded);
    EXPECT_EQ(FullNames(list), QStringList({r1, r2}));
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].ItemValue, Path(QStringLiteral("work/sub")));
}

class DroppedItems : public ListFixture
{
protected:
    // Base-class members, list among them, are built before this one, so the adder can be handed
    // the list here.
    TFileAdder adder{list};
};

TEST_F(DroppedItems, FolderAndListFileTogether)
{
    const QString inFolder1 = Make(QStringLiteral("drop/b-folder/one.flv"));
    const QString inFolder2 = Make(QStringLiteral("drop/b-folder/sub/two.FLV"));
    // The MP4 is left out of the result while "two.FLV" in capitals is taken, so folder adding
    // filters on the extension regardless of case.
    Make(QStringLiteral("drop/b-folder/skip.mp4"));
    const QString single = Make(QStringLiteral("drop/c.f4v"));
    const QString listed = Make(QStringLiteral("elsewhere/listed.flv"));
    const QString lst =
        Make(QStringLiteral("drop/A-list.LST"), (listed + "\r\n" + inFolder1).toUtf8());

    list.SetAbortAdding(true); // a stale flag is cleared by the drop
    // The drop mixes a file, an empty name, a folder, a list file and a missing file. The empty
    // and missing entries add nothing, and inFolder1, named by the list, is not added a second
    // time from the folder.
    const TAddRequest request =
        TAddRequest::Dropped({single, QString(), Path(QStringLiteral("drop/b-folder")), lst,
                              Path(QStringLiteral("drop/missing.flv"))},
                             true);
    EXPECT_EQ(AddAndWait(adder, request), 4);
    // "A-list.LST" < "b-folder" < "c.f4v": the list's files first, then the folder's new ones.
    EXPECT_EQ(FullNames(list), QStringList({listed, inFolder1, inFolder2, single}));
    // Rows are numbered from one in the order they were added.
    EXPECT_EQ(Column(list, colNo), QStringList({"1", "2", "3", "4"}));
    // The last item processed that names a folder: the missing file's.
    EXPECT_EQ(DialogsInitialDirOf(request), Path(QStringLiteral("drop")));
    // With the folder processed last, the folder itself is the initial dir, not its parent.
    EXPECT_EQ(DialogsInitialDirOf(
                  TAddRequest::Dropped({lst, Path(QStringLiteral("drop/b-folder"))}, true)),
              Path(QStringLiteral("drop/b-folder")));
}

TEST_F(DroppedItems, ActionsClearAStaleAbortFlag)
{
    const QString a = Make(QStringLiteral("chosen/b.flv"));
    const QString b = Make(QStringLiteral("chosen/a.flv"));
    const QString listed = Make(QStringLiteral("listed/c.flv"));
    const QString lst = Make(QStringLiteral("lists/saved.lst"), listed.toUtf8());
    // Collects each name the adder reports as an unreadable list file.
    QStringList unreadable;
    QObject::connect(&adder, &TFileAdder::ListFileUnreadable,
                     [&](const QString &file) { unreadable << file; });

    // The flag is set before each request; the expected counts show each request still adds its
    // files.
    list.SetAbortAdding(true);
    EXPECT_EQ(AddAndWait(adder, TAddRequest::Files({a, b})), 2);
    list.SetAbortAdding(true);
    EXPECT_EQ(AddAndWait(adder, TAddRequest::ListFile(lst)), 1);
    const QString none = Path(QStringLiteral("lists/none.lst"));
    // A missing list file adds nothing and is reported once through ListFileUnreadable.
    EXPECT_EQ(AddAndWait(adder, TAddRequest::ListFile(none)), 0);
    EXPECT_EQ(unreadable, QStringList({none}));
    // Chosen files keep the order given (b.flv before a.flv) instead of being sorted.
    EXPECT_EQ(FullNames(list), QStringList({a, b, listed}));
    EXPECT_EQ(DialogsInitialDirOf(TAddRequest::Files({a, b})), Path(QStringLiteral("chosen")));
    EXPECT_EQ(DialogsInitialDirOf(TAddRequest::ListFile(lst)), Path(QStringLiteral("lists")));
    // The number column's footer shows the row count.
    EXPECT_EQ(list.FooterText(colNo), QStringLiteral("3"));
}

TEST_F(DroppedItems, FoldersIgnoredWhenSwitchedOff)
{
    Make(QStringLiteral("dir/one.flv"));
    // A folder whose name ends in ".flv" is still treated as a folder and skipped when folders are
    // switched off.
    Make(QStringLiteral("dir.flv/inside.flv"));
    EXPECT_EQ(AddAndWait(adder, TAddRequest::Dropped(
                                    {Path(QStringLiteral("dir")), Path(QStringLiteral("dir.flv"))},
                                    false)),
              0);
    EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(DroppedItems, AddFolderFiltersAndStopsOnAbort)
{
    // Zero-padded names s00 to s24 sort so that s00 comes first.
    for (int i = 0; i < 25; ++i)
        Make(QStringLiteral("tree/s%1/f.flv").arg(i, 2, 10, QLatin1Char('0')));
    // The MP3 is not counted, so all 25 rows come from the FLV files.
    Make(QStringLiteral("tree/x.mp3"));
    const TAddRequest tree = TAddRequest::Folder(Path(QStringLiteral("tree")));
    EXPECT_EQ(AddAndWait(adder, tree), 25);
    EXPECT_EQ(list.rowCount(), 25);
    EXPECT_EQ(list.GetNgFullFileName(0), Path(QStringLiteral("tree/s00/f.flv")));
    // An empty folder name adds nothing and gives no initial dir.
    EXPECT_EQ(AddAndWait(adder, TAddRequest::Folder(QString())), 0);
    EXPECT_EQ(DialogsInitialDirOf(tree), Path(QStringLiteral("tree")));
    EXPECT_TRUE(DialogsInitialDirOf(TAddRequest::Folder(QString())).isEmpty());

    // The window closes right after the folder was chosen: nothing comes, not even later.
    list.ClearFileList();
    // One entry per AddingFinished, true when it reported nothing added and aborted.
    QList<bool> ends;
    QObject::connect(&adder, &TFileAdder::AddingFinished,
                     [&](int added, bool aborted) { ends << (added == 0 && aborted); });
    // Abort right after Start: IsAdding is false at once and AddingFinished has come exactly once;
    // sendPostedEvents then delivers anything still queued, and the list must stay empty.
    ASSERT_TRUE(adder.Start(tree));
    adder.Abort();
    EXPECT_FALSE(adder.IsAdding());
    EXPECT_EQ(ends, QList<bool>({true}));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(list.rowCount(), 0);
}

class IniLists : public ::testing::Test
{
protected:
    // Names inside a fresh temporary folder that goes away with the fixture.
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    // Writes each record as its value with " (off)" appended when inactive, so one comparison
    // checks both values and activity.
    static QStringList Values(const TListFileRecs &items)
    {
        QStringList values;
        for (const TListFileRec &item : items)
            values << item.ItemValue + (item.Active ? QString() : QStringLiteral(" (off)"));
        return values;
    }
    QTemporaryDir m_dir;
};

TEST_F(IniLists, SavedFormat)
{
    TListFileRecs items;
    // AddListFileItem returns the new item's index: 0, then 1.
    EXPECT_EQ(AddListFileItem(items, true, QStringLiteral("/music/")), 0);
    EXPECT_EQ(AddListFileItem(items, false, QStringLiteral(" padded ")), 1);
    // 98 more make 100 items, so the section numbers run two digits up to Item_99 and widen to
    // Item_100.
    for (int i = 0; i < 98; ++i)
        AddListFileItem(items, true, QStringLiteral("/f%1").arg(i));
    const QString file = Path(QStringLiteral("list.ini"));
    // The header follows the encoding line; each item becomes an [Item_NN] section with Active and
    // the value in brackets, the trailing slash of "/music/" dropped and the blanks of " padded "
    // kept.
    ASSERT_TRUE(
        SaveListFile(file, items, true, true, QStringLiteral("\r\n;List of directories\r\n;")));
    const QByteArray bytes = ReadAll(file);
    // The file starts with a UTF-8 byte order mark, cut off before the text is compared.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    EXPECT_TRUE(
        text.startsWith(QStringLiteral(";Encoding: UTF-8\r\n;\r\n;List of directories\r\n;\r\n"
                                       "[Item_01]\r\nActive=1\r\nValue=[/music]\r\n\r\n"
                                       "[Item_02]\r\nActive=0\r\nValue=[ padded ]\r\n\r\n"
                                       "[Item_03]\r\n")))
        << text.left(200).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[Item_99]\r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("[Item_100]\r\nActive=1\r\nValue=[/f97]\r\n\r\n")));

    // Loading appends to what the vector holds: "/kept" stays first and the 100 saved items
    // follow, 101 in all.
    TListFileRecs loaded{{true, QStringLiteral("/kept")}};
    LoadListFile(file, loaded, true);
    ASSERT_EQ(loaded.size(), 101u);
    // The relative entry comes back relative to the current folder, its blanks kept.
    EXPECT_EQ(Values(loaded).mid(0, 3),
              QStringList({"/kept", "/music",
                           QDir::current().absoluteFilePath(QStringLiteral(" padded ")) +
                               QStringLiteral(" (off)")}));

    // Saving into a missing folder fails.
    EXPECT_FALSE(SaveListFile(Path(QStringLiteral("no/folder/x.ini")), items, false, false, {}));
    // No items and no header give an empty text.
    EXPECT_EQ(ListFileText({}, false, false, {}), QString());
}

TEST_F(IniLists, ReadingRules)
{
    const QString file = Path(QStringLiteral("read.ini"));
    // Sections need not be named Item_NN, values need no brackets, lines may end in CRLF, LF or
    // CR, and a stray line is skipped.
    MakeFile(file, "\xEF\xBB\xBF;comment\r\n"
                   "[Item_01]\r\nActive=1\r\nValue=[/Music/]\r\n"
                   "[anything]\nValue=[ /Blank/ ]\n"
                   "[Item_03]\nActive=0\nValue=/Plain.\n"
                   "[Item_04]\nActive=abc\nValue=[]\n"
                   "[Item_05]\nActive=7\nValue=[/]\n"
                   "[Item_06]\nValue=[//]\n"
                   "[Item_07]\nActive=1\n"
                   "garbage line\n"
                   "[Item_08]\nValue=[/x]\r");
    // Normalizing drops the trailing slash of "/Music/" and the trailing dot of "/Plain.", and
    // leaves out the values "/" and "//"; the blank-padded value stays as written. Empty values
    // and sections without Value give no item in either mode, and Active=7 counts as on.
    TListFileRecs normalized;
    LoadListFile(file, normalized, true);
    EXPECT_EQ(Values(normalized), QStringList({"/Music", " /Blank/ ", "/Plain (off)", "/x"}));
    TListFileRecs raw;
    LoadListFile(file, raw, false);
    EXPECT_EQ(Values(raw), QStringList({"/Music/", " /Blank/ ", "/Plain. (off)", "/", "//", "/x"}));

    // A missing file and a folder given as the file both leave the existing item alone.
    TListFileRecs untouched{{true, QStringLiteral("/a")}};
    LoadListFile(Path(QStringLiteral("missing.ini")), untouched, true);
    LoadListFile(m_dir.path(), untouched, true);
    EXPECT_EQ(Values(untouched), QStringList({"/a"}));
}

TEST_F(IniLists, DuplicatesLastOneSurvives)
{
    TListFileRecs items{{true, QStringLiteral("/A")},
                        {false, QStringLiteral("/a/")},
                        {true, QStringLiteral("/B")},
                        {true, QStringLiteral(" /B/ ")}};
    // Case-sensitive: "/A" and "/a/" differ, while "/B" and " /B/ " match despite blanks and
    // slashes, and the later of the two is the one kept.
    TListFileRecs caseSensitive = items;
    RemoveDuplicateItems(caseSensitive, false);
    EXPECT_EQ(Values(caseSensitive), QStringList({"/A", "/a/ (off)", " /B/ "}));
    // Ignoring case, "/A" and "/a/" match as well, and again the later, inactive entry survives.
    RemoveDuplicateItems(items, true);
    EXPECT_EQ(Values(items), QStringList({"/a/ (off)", " /B/ "}));

    // 1001 equal entries are left untouched while 1000 collapse to one, so the removal only acts
    // on lists of up to 1000 items.
    TListFileRecs big;
    for (int i = 0; i < 1001; ++i)
        AddListFileItem(big, true, QStringLiteral("/same"));
    RemoveDuplicateItems(big, true);
    EXPECT_EQ(big.size(), 1001u);
    big.pop_back();
    RemoveDuplicateItems(big, true);
    EXPECT_EQ(big.size(), 1u);
    ClearListFileItems(big);
    EXPECT_TRUE(big.empty());
    // An empty list must pass through without failing.
    RemoveDuplicateItems(big, true);
}

TEST_F(IniLists, OutputFolderListAtStartAndClose)
{
    TAppParams params;
    params.DataDir = Path(QStringLiteral("data"));
    params.ListFile_Directories = params.DataDir + QStringLiteral("/directories.ini");
    // "/A" and "/a/" are duplicates ignoring case; the saved file keeps only the later one,
    // normalized to "/a", ahead of "/B".
    params.ArrListOutputDirectories = {
        {true, QStringLiteral("/A")}, {true, QStringLiteral("/a/")}, {false, QStringLiteral("/B")}};
    ASSERT_TRUE(SaveListFiles(params));
    const QString text = QString::fromUtf8(ReadAll(params.ListFile_Directories).mid(3));
    EXPECT_TRUE(text.startsWith(QStringLiteral(";Encoding: UTF-8\r\n;\r\n;List of directories\r\n;"
                                               "\r\n[Item_01]\r\nActive=1\r\nValue=[/a]\r\n")))
        << text.toStdString();

    // A fresh params object reads the list back from the same path.
    TAppParams next;
    next.ListFile_Directories = params.ListFile_Directories;
    LoadListFiles(next);
    EXPECT_EQ(Values(next.ArrListOutputDirectories), QStringList({"/a", "/B (off)"}));

    // Only active folders become items; the text given stays as it is even when it is not among
    // them.
    const TComboListContent combo =
        LoadComboList(QStringLiteral("/elsewhere"), next.ArrListOutputDirectories);
    EXPECT_EQ(combo.Items, QStringList({"/a"}));
    EXPECT_EQ(combo.Text, QStringLiteral("/elsewhere"));
    EXPECT_TRUE(LoadComboList(QString(), next.ArrListOutputDirectories).Text.isEmpty());

    // A plain file where the data folder should be makes saving fail.
    TAppParams noFolder;
    noFolder.DataDir = Path(QStringLiteral("file-in-the-way"));
    MakeFile(noFolder.DataDir);
    noFolder.ListFile_Directories = noFolder.DataDir + QStringLiteral("/directories.ini");
    EXPECT_FALSE(SaveListFiles(noFolder));
}

} // namespace
