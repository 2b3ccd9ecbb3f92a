/*
 * Tests TFileList as a Qt item model with no analysis tools. Covered: which extensions are
 * accepted, the cells of a plain file row, answers for invalid rows, rejection of duplicate,
 * missing and special files, how the full name is joined, check-mark operations and selection
 * counts, removing and renumbering, the display text of each kind of cell, the footer sums, and
 * icon lookup cached per extension. FileListOps fills the list with five checked files of falling
 * size and counts ListChanged signals.
 */
#include "FileListTestUtil.h"

#include "filelist/FileList.h"

#include <QDir>
#include <QLocale>

#include <sys/stat.h>

using namespace FileListTest;

namespace {

class FileListModel : public ListFixture
{};

TEST_F(FileListModel, AcceptedExtensions)
{
    struct Case
    {
        const char *name;
        bool acceptAll;
        bool added;
    };
    // Without AcceptAllMediaFiles only .flv, .f4a and .f4v pass, in any case. Only the last
    // extension counts, so "f.flv.txt" fails. With it, other media extensions such as mp4, dts-hd
    // and mp3 pass, but unknown ones such as xyz still fail.
    const Case cases[] = {
        {"a.FLV", false, true},  {"b.f4a", false, true},   {"c.F4v", false, true},
        {"d.mp4", false, false}, {"e", false, false},      {"f.flv.txt", false, false},
        {"g.mp4", true, true},   {"h.dts-hd", true, true}, {"i.TRUE-HD", true, true},
        {"j.xyz", true, false},  {"k.flv", true, true},    {"l.mp3", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh settings on each pass; faNone keeps the tools out of the check.
        TFileListAddSettings s;
        s.FileAnalysis = faNone;
        s.AcceptAllMediaFiles = c.acceptAll;
        list.SetAddSettings(s);
        // Rows accumulate over the cases, so each case compares against the count before it.
        const int before = list.rowCount();
        list.AddToList(Make(QString::fromLatin1(c.name)), true);
        EXPECT_EQ(list.rowCount() - before, c.added ? 1 : 0);
    }
    EXPECT_TRUE(TFileList::IsFlashVideoExt(QStringLiteral("/x/y.F4B")));
    // Only the file part's extension counts; here the dot sits in a folder name.
    EXPECT_FALSE(TFileList::IsFlashVideoExt(QStringLiteral("/x.flv/y")));
    EXPECT_TRUE(TFileList::IsMediaFileExt(QStringLiteral("y.tta")));
    // A trailing dot gives an empty extension, which is not a media type.
    EXPECT_FALSE(TFileList::IsMediaFileExt(QStringLiteral("y.")));
}

TEST_F(FileListModel, FileRowCellsWithoutAnalysis)
{
    const QString a = Make(QStringLiteral("sub folder/a b.flv"), QByteArray(1234, 'x'));
    const QString b = Make(QStringLiteral("c.flv"));
    // a is added checked and b unchecked.
    list.AddToList(a, true);
    list.AddToList(b, false);
    ASSERT_EQ(list.rowCount(), 2);

    EXPECT_EQ(list.CellInt(0, colNo), 1);
    EXPECT_EQ(list.CellInt(1, colNo), 2);
    // Without an icon provider, a file gets icon -1.
    EXPECT_EQ(list.CellInt(0, colIcon), -1);
    EXPECT_EQ(list.CellInt(0, colFileType), 0);
    // A file row marks its chapter fields with -1.
    EXPECT_EQ(list.CellInt(0, colChapterStart), -1);
    EXPECT_EQ(list.CellInt(0, colChapterEnd), -1);
    EXPECT_EQ(list.CellInt(0, colChapterNo), -1);
    EXPECT_EQ(list.CellText(0, colFullFileName), a);
    EXPECT_EQ(list.CellText(0, colFileName), QStringLiteral("a b.flv"));
    EXPECT_EQ(list.CellText(0, colDirectory), Path(QStringLiteral("sub folder")));
    EXPECT_TRUE(list.CellBool(0, colActive));
    EXPECT_FALSE(list.CellBool(1, colActive));
    EXPECT_EQ(list.CellInt64(0, colSize), 1234);
    EXPECT_EQ(list.CellText(0, colStatus), QStringLiteral("Ready"));
    // Without analysis, the duration and the media texts stay empty.
    EXPECT_EQ(list.CellFloat(0, colDuration), 0.0);
    EXPECT_EQ(list.CellInt(0, colMenu), 0);
    for (int col : {colAudio, colAudioCodec, colVideo, colTagTitle, colTagTrackNo})
        EXPECT_TRUE(list.CellText(0, col).isEmpty()) << NgColumnDef(col).Name;
    EXPECT_EQ(list.CellInt(0, colAudioBitrate), 0);

    EXPECT_EQ(list.GetNgFullFileName(0), a);
    EXPECT_EQ(list.GetNgDirectory(0), Path(QStringLiteral("sub folder")));
    EXPECT_EQ(list.GetNgShortFileName(0), QStringLiteral("a b.flv"));
    EXPECT_FALSE(list.IsChapterRow(0));
    EXPECT_EQ(list.GetNgCheckedCount(), 1);

    // The model's roles: the check mark, the stored value and the display text.
    EXPECT_EQ(list.data(list.index(1, colActive), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // The raw role returns the stored number while the display role returns the formatted text:
    // 1234 / 1024 ≈ 1.205 is shown as "1.21 KB".
    EXPECT_EQ(list.data(list.index(0, colSize), TFileList::NgRawValueRole).toLongLong(), 1234);
    EXPECT_EQ(list.data(list.index(0, colSize)).toString(), QStringLiteral("1.21 KB"));
    // Checking through setData counts like any other check mark.
    EXPECT_TRUE(list.setData(list.index(1, colActive), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(list.GetNgCheckedCount(), 2);
}

TEST_F(FileListModel, InvalidRowsGiveEmptyAnswers)
{
    list.AddToList(Make(QStringLiteral("a.flv")), true);
    // -1 is below the first row, 1 is just past the single row, and 1000 is far out.
    for (int row : {-1, 1, 1000}) {
        EXPECT_FALSE(list.IsValidRowIndex(row));
        EXPECT_FALSE(list.IsChapterRow(row));
        EXPECT_TRUE(list.GetNgDirectory(row).isEmpty());
        EXPECT_TRUE(list.GetNgShortFileName(row).isEmpty());
        EXPECT_TRUE(list.GetNgFullFileName(row).isEmpty());
        EXPECT_TRUE(list.DisplayText(row, colNo).isEmpty());
        EXPECT_FALSE(list.Cell(row, colNo).isValid());
    }
    EXPECT_TRUE(list.IsValidRowIndex(0));
    // NgColumnCount is one past the last column.
    EXPECT_FALSE(list.Cell(0, NgColumnCount).isValid());
}

TEST_F(FileListModel, DuplicatesMissingFilesAndSpecialFiles)
{
    const QString a = Make(QStringLiteral("a.flv"));
    list.AddToList(a, true);
    // The same path twice gives one row.
    list.AddToList(a, true);
    // Relative names are expanded against the current folder.
    const QString saved = QDir::currentPath();
    // With the temporary folder as the current folder, the relative names below expand to the file
    // already listed.
    QDir::setCurrent(Path(QString()));
    list.AddToList(QStringLiteral("a.flv"), true);
    list.AddToList(QStringLiteral("./x/../a.flv"), true);
    // The current folder is restored before the checks, so a failing check cannot leave it changed
    // for later tests.
    QDir::setCurrent(saved);
    EXPECT_EQ(list.rowCount(), 1);
    // Lookup ignores case, so both case variants find the row.
    EXPECT_TRUE(list.IsFileOnList(a.toUpper()));
    EXPECT_TRUE(list.IsFileOnList(a.toLower()));
    EXPECT_FALSE(list.IsFileOnList(Path(QStringLiteral("b.flv"))));

    // A missing file, a folder named like a video, a FIFO and an empty name are all refused, so
    // the single row remains.
    list.AddToList(Path(QStringLiteral("missing.flv")), true);
    QDir().mkpath(Path(QStringLiteral("folder.flv")));
    list.AddToList(Path(QStringLiteral("folder.flv")), true);
    // A FIFO never reaches the analysers (it would block them).
    const QByteArray fifo = QFile::encodeName(Path(QStringLiteral("pipe.flv")));
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    list.AddToList(Path(QStringLiteral("pipe.flv")), true);
    list.AddToList(QString(), true);
    EXPECT_EQ(list.rowCount(), 1);
}

TEST_F(FileListModel, FullFileNameJoinsWithOneSeparator)
{
    list.AddToList(Make(QStringLiteral("a.flv")), true);
    list.AddToList(Make(QStringLiteral(" lead.flv")), true);
    // A file in the root folder keeps the root's separator in its folder cell.
    list.SetCell(0, colDirectory, QStringLiteral("/"));
    EXPECT_EQ(list.GetNgFullFileName(0), QStringLiteral("/a.flv"));
    // Lookup uses the row's current cells: the edited name is found in any case, and the file's
    // real path no longer is.
    EXPECT_TRUE(list.IsFileOnList(QStringLiteral("/A.FLV")));
    EXPECT_FALSE(list.IsFileOnList(Path(QStringLiteral("a.flv"))));
    // A file name that begins with a blank is a real name, not a chapter indent.
    EXPECT_EQ(list.GetNgFullFileName(1), Path(QStringLiteral(" lead.flv")));
    // The name with the leading blank is found as already listed, so no second row is added.
    list.AddToList(Path(QStringLiteral(" lead.flv")), true);
    EXPECT_EQ(list.rowCount(), 2);
}

class FileListOps : public ListFixture
{
protected:
    // Five checked files f0 to f4 of 500, 400, 300, 200 and 100 bytes. The change counter is reset
    // afterwards, so tests count only their own signals.
    void SetUp() override
    {
        ListFixture::SetUp();
        QObject::connect(&list, &TFileList::ListChanged, [this] { ++changes; });
        for (int i = 0; i < 5; ++i)
            list.AddToList(Make(QStringLiteral("f%1.flv").arg(i), QByteArray(100 * (5 - i), 'x')),
                           true);
        changes = 0;
    }
    QList<bool> Checks() const
    {
        QList<bool> checks;
        for (int row = 0; row < list.rowCount(); ++row)
            checks << list.CellBool(row, colActive);
        return checks;
    }
    int changes = 0;
};

TEST_F(FileListOps, CheckMarks)
{
    list.UncheckAll();
    EXPECT_EQ(Checks(), QList<bool>({false, false, false, false, false}));
    // The repeated row and the out-of-range row 99 are ignored.
    list.CheckSelected({1, 3, 3, 99});
    EXPECT_EQ(Checks(), QList<bool>({false, true, false, true, false}));
    list.InvertSelection();
    EXPECT_EQ(Checks(), QList<bool>({true, false, true, false, true}));
    // Row -1 is ignored.
    list.UncheckSelected({0, -1});
    EXPECT_EQ(Checks(), QList<bool>({false, false, true, false, true}));
    list.CheckAll();
    EXPECT_EQ(list.GetNgCheckedCount(), 5);
    // Five operations give five signals: one per operation, not one per row.
    EXPECT_EQ(changes, 5);
}

TEST_F(FileListOps, GridInfoCountsSelection)
{
    list.UncheckSelected({0, 1});
    // The duplicate 2 and the out-of-range 17 are dropped, so rows 1, 2 and 4 are selected.
    // Checked rows are 2, 3 and 4, so selected-checked = 2 (rows 2, 4) and selected-unchecked = 1
    // (row 1).
    const TGridInfo info = list.GetGridInfo({1, 2, 2, 4, 17});
    EXPECT_EQ(info.RowCount, 5);
    EXPECT_EQ(info.CheckedCount, 3);
    EXPECT_EQ(info.UncheckedCount, 2);
    EXPECT_EQ(info.SelectedCount, 3);
    EXPECT_EQ(info.SelectedCheckedCount, 2);
    EXPECT_EQ(info.SelectedUncheckedCount, 1);
    // On an empty list, even row 0 is outside, so nothing is selected.
    const TGridInfo none = TFileList().GetGridInfo({0});
    EXPECT_EQ(none.RowCount, 0);
    EXPECT_EQ(none.SelectedCount, 0);
}

TEST_F(FileListOps, RemoveCheckedRenumbers)
{
    // Only f1 and f3 stay unchecked, so they are the rows kept.
    list.UncheckSelected({1, 3});
    list.RemoveChecked();
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(Column(list, colFileName), QStringList({"f1.flv", "f3.flv"}));
    EXPECT_EQ(Column(list, colNo), QStringList({"1", "2"}));
    // The removed files may be added again.
    list.AddToList(Path(QStringLiteral("f0.flv")), true);
    EXPECT_EQ(list.rowCount(), 3);

    list.CheckAll();
    list.RemoveChecked();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_FALSE(list.IsFileOnList(Path(QStringLiteral("f1.flv"))));
}

TEST_F(FileListOps, ClearAndRenumber)
{
    // Ascending by size puts f4 (100 bytes) first and f0 (500 bytes) last.
    list.sort(colSize, Qt::AscendingOrder);
    // Sorting keeps the numbers the rows were given.
    EXPECT_EQ(Column(list, colFileName),
              QStringList({"f4.flv", "f3.flv", "f2.flv", "f1.flv", "f0.flv"}));
    EXPECT_EQ(Column(list, colNo), QStringList({"5", "4", "3", "2", "1"}));
    list.sort(colFileName, Qt::DescendingOrder);
    EXPECT_EQ(Column(list, colFileName).first(), QStringLiteral("f4.flv"));
    // Renumbers 1 to 5 in the current order of the rows.
    list.RenumNg();
    EXPECT_EQ(Column(list, colNo), QStringList({"1", "2", "3", "4", "5"}));

    // Moves row 0 to destination 5, the end of the five rows.
    EXPECT_TRUE(list.moveRows({}, 0, 1, {}, 5));
    EXPECT_EQ(Column(list, colFileName).last(), QStringLiteral("f4.flv"));

    list.ClearFileList();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_FALSE(list.IsFileOnList(Path(QStringLiteral("f0.flv"))));
    list.AddToList(Path(QStringLiteral("f0.flv")), true);
    // Clearing restarts the numbering at 1.
    EXPECT_EQ(list.CellInt(0, colNo), 1);
}

TEST_F(FileListModel, DisplayTexts)
{
    list.AddToList(Make(QStringLiteral("a.flv")), true);
    struct Case
    {
        TNgColumn column;
        QVariant value;
        const char *shown;
    };
    // Durations in milliseconds are rounded to whole seconds: 59999 shows 00:01:00, and 3723500.4
    // ms ≈ 3723.5 s shows 01:02:04. Zero or negative shows nothing, but chapter time 0 shows
    // 00:00:00 and -1 shows nothing. Sizes use 1024 steps: 1536 shows 1.50 KB. Large integers get
    // a blank as thousands separator. Loudness keeps one decimal.
    const Case cases[] = {
        {colDuration, 59999.0, "00:01:00"},
        {colDuration, 3723500.4, "01:02:04"},
        {colDuration, 0.0, ""},
        {colDuration, -5.0, ""},
        {colSize, qint64(5), " 5 bytes"},
        {colSize, qint64(1536), "1.50 KB"},
        {colSize, qint64(0), ""},
        {colSize, QStringLiteral("n/a"), "n/a"},
        {colAudioStreamSize, qint64(1048576), "1.00 MB"},
        {colChapterStart, 0, "00:00:00"},
        {colChapterEnd, 61000, "00:01:01"},
        {colChapterStart, -1, ""},
        {colAudioBitrate, 1234, "1 234"},
        {colAudioBitrate, 0, ""},
        {colAudioSampling, 44100, "44 100"},
        {colAudioChannels, 2, "2"},
        {colChapterNo, -1, ""},
        {colChapterCount, 3, "3"},
        {colMenu, 1, "Yes"},
        {colMenu, 0, ""},
        {colNo, 1234, "1 234"},
        {colTagTitle, QStringLiteral("Title"), "Title"},
        {colActive, true, ""},
        {colLoudness, QVariant(), ""}, // not measured yet
        {colLoudness, -16.04, "-16.0 LUFS"},
        {colLoudness, -9.26, "-9.3 LUFS"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(NgColumnDef(c.column).Name);
        // The same row is overwritten for each case.
        list.SetCell(0, c.column, c.value);
        EXPECT_EQ(list.DisplayText(0, c.column), QString::fromUtf8(c.shown));
    }
}

TEST_F(FileListModel, FooterSumsCheckedRows)
{
    // The C locale gives "." as the decimal mark for the first average.
    QLocale::setDefault(QLocale::c());
    for (int i = 0; i < 3; ++i)
        list.AddToList(Make(QStringLiteral("f%1.flv").arg(i)), true);
    const struct
    {
        bool checked;
        qint64 size;
        double duration;
        qint64 streamSize;
        int bitrate;
    } rows[] = {{true, 1000, 60000.4, 0, 128},
                {true, 2000, 30000.2, 500, 0},
                {false, 99999, 99999, 9999, 320}};
    for (int r = 0; r < 3; ++r) {
        list.SetCell(r, colActive, rows[r].checked);
        list.SetCell(r, colSize, rows[r].size);
        list.SetCell(r, colDuration, rows[r].duration);
        list.SetCell(r, colAudioStreamSize, rows[r].streamSize);
        list.SetCell(r, colAudioBitrate, rows[r].bitrate);
    }
    list.CalcFooter();
    // The number column's footer is the row count, and the check column's footer is the checked
    // count.
    EXPECT_EQ(list.FooterText(colNo), QStringLiteral("3"));
    EXPECT_EQ(list.FooterText(colActive), QStringLiteral("2"));
    // 1000 + 2000 = 3000 bytes, and 3000 / 1024 ≈ 2.93 KB.
    EXPECT_EQ(list.FooterText(colSize), QStringLiteral("2.93 KB"));
    // 60000.4 + 30000.2 ms ≈ 90 s, shown as 00:01:30.
    EXPECT_EQ(list.FooterText(colDuration), QStringLiteral("00:01:30"));
    EXPECT_EQ(list.FooterText(colAudioStreamSize), QStringLiteral("500 bytes"));
    // The bitrate of 0 is left out of the average, so it is 128 / 1 and not (128 + 0) / 2.
    EXPECT_EQ(list.FooterText(colAudioBitrate), QStringLiteral("AVG  128.00"));
    EXPECT_TRUE(list.FooterText(colFileName).isEmpty());

    // The average uses the user's decimal mark.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    list.SetCell(1, colAudioBitrate, 97);
    list.CalcFooter();
    // (128 + 97) / 2 = 112.5, shown with the German decimal comma.
    EXPECT_EQ(list.FooterText(colAudioBitrate), QStringLiteral("AVG  112,50"));
    QLocale::setDefault(QLocale::c());

    list.UncheckAll();
    list.CalcFooter();
    // With nothing checked, the checked count still shows 0 but the sums stay empty.
    EXPECT_EQ(list.FooterText(colActive), QStringLiteral("0"));
    for (int col : {colSize, colDuration, colAudioStreamSize, colAudioBitrate})
        EXPECT_TRUE(list.FooterText(col).isEmpty()) << NgColumnDef(col).Name;

    list.ClearFileList();
    list.CalcFooter();
    for (int col = 0; col < NgColumnCount; ++col)
        EXPECT_TRUE(list.FooterText(col).isEmpty());

    list.AddToList(Path(QStringLiteral("f0.flv")), true);
    // Adding a row updates the footer without an explicit CalcFooter.
    EXPECT_EQ(list.FooterText(colNo), QStringLiteral("1"));
    list.ClearFooter();
    EXPECT_TRUE(list.FooterText(colNo).isEmpty());
}

// A provider that counts the questions it is asked.
class CountingIcons : public TFileIconProvider
{
public:
    // Counts each request and hands out a new index only for .flv names; any other name gets -1.
    int AddFileIcon(const QString &fileName) override
    {
        ++asked;
        return fileName.endsWith(QLatin1String(".flv"), Qt::CaseInsensitive) ? next++ : -1;
    }
    int AddIconToList(const QVariant &) override { return next++; }
    int asked = 0;
    // Indexes start at 7 so that real indexes can be told apart from 0 and -1.
    int next = 7;
};

TEST_F(FileListModel, IconsAreCachedPerExtension)
{
    auto provider = std::make_shared<CountingIcons>();
    auto icons = std::make_shared<TFileIcons>(provider);
    // The chapter icon takes the first index, 7.
    EXPECT_EQ(icons->RegisterChapterIcon(QStringLiteral("chapter picture")), 7);
    EXPECT_EQ(icons->ChapterIconIndex(), 7);
    list.SetFileIcons(icons);
    list.AddToList(Make(QStringLiteral("a.flv")), true);
    list.AddToList(Make(QStringLiteral("b.FLV")), true);
    list.AddToList(Make(QStringLiteral("c.f4v")), true);
    list.AddToList(Make(QStringLiteral("d.f4v")), true);
    // a.flv gets 8 and b.FLV reuses it through its cached extension. The .f4v files get -1 from
    // the provider, and the second .f4v reuses that cached failure.
    EXPECT_EQ(Column(list, colIcon), QStringList({"8", "8", "-1", "-1"}));
    EXPECT_EQ(provider->asked, 2); // once for .FLV, once for .F4V (a failure is cached too)

    // The extension is already cached as 8, so the new icon is not registered.
    EXPECT_EQ(icons->AddIcon(QStringLiteral("flv"), QStringLiteral("other")), 8);
    // A null icon gives -1.
    EXPECT_EQ(icons->AddIcon(QStringLiteral(".mp3"), QVariant()), -1);
    // The earlier -1 is not reused here, so " mp3 " is registered as the new index 9.
    EXPECT_EQ(icons->AddIcon(QStringLiteral(" mp3 "), QStringLiteral("icon")), 9);
    // A leading dot, surrounding blanks and case lead to the same key: " mp3 " and ".MP3" share
    // index 9.
    EXPECT_EQ(icons->AddIcon(QStringLiteral(".MP3"), QStringLiteral("icon")), 9);

    // The core's own provider has no icons.
    TFileIcons plain;
    EXPECT_EQ(plain.GetFileIconIndex(QStringLiteral("/x/a.flv")), -1);
    EXPECT_EQ(plain.ChapterIconIndex(), -1);
}

} // namespace
