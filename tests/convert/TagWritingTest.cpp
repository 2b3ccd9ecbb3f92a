/*
 * Exercises the tag step of a conversion, first as pure functions over panel values and ffprobe
 * JSON, then on real outputs that ffmpeg makes in temporary folders. The panel (TMetadataControls)
 * picks one of three modes: copy from source, custom or no metadata. BuildCustomTagRec turns the
 * panel, the source path, the row's position and the run values into a TTagRec, and
 * WriteOutputTags applies the mode to an output file. Each file test converts a fixture, runs the
 * step, then reads the result with TagLib through ReadFileTags and with ffprobe through ProbeTags,
 * so both readers must agree. Parameterised suites check which tag kinds each mode and choice
 * leaves in MP3, M4A, AAC and WAV outputs.
 */
#include "convert/TagWriting.h"
#include "../tags/TagTestUtil.h"
#include "base/AppInfo.h"
#include "media/ProbeClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace TagTest;

namespace {

// The audio parameters the run reports; in custom mode with encoder info on, they come back
// unchanged as the encoder-settings field.
const QString ParamsAudio = QStringLiteral("-vn -sn -c:a libmp3lame -b:a 128k");

// The tag step with the probe helper (the built quelvo) in place of ffprobe.
TTagRunValues HelperRunValues()
{
    TTagRunValues run;
    run.AppTitle = AppInfo::FullName();
    run.HomePage = AppInfo::HomePage();
    run.ParamsAudio = ParamsAudio;
    // Setting Probe makes the step ask the built helper binary for container metadata. FFprobePath
    // stays empty, so a passing copy shows that the helper alone was enough.
    run.Probe =
        std::make_shared<TProbeClient>(TProbeClient::TOptions{QStringLiteral(QUELVO_TEST_BINARY)});
    run.FFmpegPath = Fixtures::FfmpegPath();
    return run;
}

// Sorts the tag kinds so that comparisons depend only on which kinds a file holds, not on the
// order they are reported in.
QList<TTagType> Sorted(QList<TTagType> kinds)
{
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

// Run values with the fixtures' real ffprobe and no probe helper; most tests use these.
TTagRunValues RunValues()
{
    TTagRunValues run;
    run.AppTitle = AppInfo::FullName();
    run.HomePage = AppInfo::HomePage();
    run.ParamsAudio = ParamsAudio;
    run.FFprobePath = Fixtures::FfprobePath();
    return run;
}

// A custom panel that touches every rule at once: the album holds the copy marker so the source's
// album is kept, the title uses the file-name placeholder, the comment spans two lines, and both
// numbering and encoder info are on.
TMetadataControls CustomPanel()
{
    TMetadataControls panel;
    panel.TagSettings = tsCustom;
    panel.Artist = QStringLiteral("Panel Artist");
    panel.Album = TagCopyMarker;
    panel.Title = QStringLiteral("<FILE_NAME> (live)");
    panel.Genre = QStringLiteral("Jazz");
    panel.Year = QStringLiteral("2020");
    panel.Comment = QStringLiteral("Line one\nLine two");
    panel.AutoNumbering = true;
    panel.AddEncoderInfo = true;
    return panel;
}

// A row of a plain file list: index is zero-based and count is the list length, so FileRow(4, 12)
// gives track 5 of 12.
TTagRowValues FileRow(int index, int count)
{
    TTagRowValues row;
    row.ValidRow = true;
    row.RowIndex = index;
    row.RowCount = count;
    return row;
}

TTagRowValues ChapterRow(int chapterNo, const QString &title)
{
    // Chapter rows sit at file position 7 of 12, which numbering must ignore in favour of the
    // chapter number.
    TTagRowValues row = FileRow(7, 12);
    row.IsChapterRow = true;
    row.ChapterNo = chapterNo;
    row.ChapterTitle = title;
    return row;
}

TTagRec FixtureRec()
{
    // The fixture FLV's tags as both readers are expected to report them; the track and encoder
    // fields stay empty.
    TTagRec rec;
    rec.Title = QString::fromUtf8(Fixtures::TagTitle);
    rec.Artist = QString::fromUtf8(Fixtures::TagArtist);
    rec.Album = QString::fromUtf8(Fixtures::TagAlbum);
    rec.Year = QString::fromUtf8(Fixtures::TagDate);
    rec.Genre = QString::fromUtf8(Fixtures::TagGenre);
    rec.Comment = QString::fromUtf8(Fixtures::TagComment);
    return rec;
}

// The record without the software settings, where ffmpeg's own note may stay after a copy.
TTagRec WithoutSettings(TTagRec rec)
{
    rec.EncoderSettings.clear();
    return rec;
}

// The source with a plain name, so that the file-name placeholder gives "Song".
QString SongFlv(const QTemporaryDir &dir)
{
    return Fixtures::CopyTo(Fixtures::FlvMp3(), dir.path(), QStringLiteral("Song.flv"));
}

} // namespace

// ---------------------------------------------------------------- values without files

TEST(TagWriting, ContainerTagsFromFFprobeJson)
{
    struct Case
    {
        const char *json;
        TTagRec expected;
    };
    TTagRec full;
    full.Title = QStringLiteral("T");
    full.Artist = QStringLiteral("A");
    full.Album = QStringLiteral("Al");
    full.Year = QStringLiteral("2011");
    full.Genre = QStringLiteral("Rock");
    full.Comment = QStringLiteral("C\nD");
    full.TrackNo = QStringLiteral("3");
    full.TrackCount = QStringLiteral("12");
    full.EncodedBy = QStringLiteral("E");
    TTagRec trackOnly;
    trackOnly.TrackNo = QStringLiteral("7");
    trackOnly.Year = QStringLiteral("1999");
    // Keys match in any letter case, "3/12" splits into number and count, " 7 " is trimmed, "year"
    // also fills Year, and "encoder" is ignored. A format with no tags, text that is not JSON and
    // an empty string all give an empty record.
    const Case cases[] = {
        {R"({"format":{"tags":{"TITLE":"T","Artist":"A","album":"Al","date":"2011","genre":"Rock",
            "comment":"C\nD","track":"3/12","encoded_by":"E","encoder":"Lavf59"}}})",
         full},
        {R"({"format":{"tags":{"track":" 7 ","year":"1999"}}})", trackOnly},
        {R"({"format":{"filename":"x.flv"}})", {}},
        {R"(not json at all)", {}},
        {"", {}},
    };
    // The JSON is streamed into the failure message because the cases have no names.
    for (const auto &c : cases)
        EXPECT_EQ(ParseContainerTags(QString::fromUtf8(c.json)), c.expected) << c.json;
}

TEST(TagWriting, TitleFromPlaceholderAndChapter)
{
    struct Case
    {
        const char *title;
        TTagRowValues row;
        const char *source;
        const char *expected;
    };
    TTagRowValues invalidChapter = ChapterRow(2, QStringLiteral("Chapter Two"));
    invalidChapter.ValidRow = false;
    // Only the first upper-case placeholder is replaced, by the source's name without its last
    // extension ("My.Song.v2.flv" gives "My.Song.v2"), and a lower-case one stays literal. An
    // empty title on a valid chapter row takes the chapter's title, but a placeholder wins over
    // it. An invalid row or a file row leaves an empty title empty.
    const Case cases[] = {
        {"<FILE_NAME> (live)", FileRow(0, 1), "/video/Song.flv", "Song (live)"},
        {"<FILE_NAME>-<FILE_NAME>", FileRow(0, 1), "/video/Song.flv", "Song-<FILE_NAME>"},
        {"<file_name>", FileRow(0, 1), "/video/Song.flv", "<file_name>"},
        {"<FILE_NAME>", FileRow(0, 1), "/video/My.Song.v2.flv", "My.Song.v2"},
        {"", ChapterRow(2, QStringLiteral("Chapter Two")), "/video/Song.flv", "Chapter Two"},
        {"<FILE_NAME>", ChapterRow(2, QStringLiteral("Chapter Two")), "/video/Song.flv", "Song"},
        {"", invalidChapter, "/video/Song.flv", ""},
        {"", FileRow(0, 1), "/video/Song.flv", ""},
    };
    for (const auto &c : cases) {
        // A fresh panel for each case leaves every other field empty, so only the title rule is
        // exercised.
        TMetadataControls panel;
        panel.Title = QString::fromUtf8(c.title);
        const TTagRec rec =
            BuildCustomTagRec(panel, QString::fromUtf8(c.source), c.row, RunValues());
        EXPECT_EQ(rec.Title, QString::fromUtf8(c.expected)) << c.title;
    }
}

TEST(TagWriting, AutomaticNumbering)
{
    struct Case
    {
        bool autoNumbering;
        TTagRowValues row;
        const char *trackNo;
        const char *trackCount;
    };
    // With auto numbering, index 4 of 12 becomes track 5 of 12. A chapter row uses its chapter
    // number and leaves the count empty, and a default-constructed row gets neither. With
    // numbering off, the panel's 9 and 10 pass through.
    const Case cases[] = {
        {true, FileRow(4, 12), "5", "12"},
        {true, ChapterRow(3, QStringLiteral("x")), "3", ""},
        {true, TTagRowValues{}, "", ""},
        {false, FileRow(4, 12), "9", "10"},
    };
    for (const auto &c : cases) {
        TMetadataControls panel;
        panel.AutoNumbering = c.autoNumbering;
        panel.TrackNo = QStringLiteral("9");
        panel.TrackCount = QStringLiteral("10");
        const TTagRec rec =
            BuildCustomTagRec(panel, QStringLiteral("/a/b.flv"), c.row, RunValues());
        EXPECT_EQ(rec.TrackNo, QString::fromUtf8(c.trackNo));
        EXPECT_EQ(rec.TrackCount, QString::fromUtf8(c.trackCount));
    }
}

TEST(TagWriting, EncoderNoteAndPlainFields)
{
    TMetadataControls panel = CustomPanel();
    TTagRec rec = BuildCustomTagRec(panel, QStringLiteral("/a/b.flv"), FileRow(0, 1), RunValues());
    // The note is checked letter for letter, including the two spaces before the bitness marker,
    // so any change to its layout fails here.
    EXPECT_EQ(rec.EncodedBy,
              QStringLiteral("Quelvo " QUELVO_VERSION "  [64-bit] - ") + AppInfo::HomePage());
    EXPECT_EQ(rec.EncoderSettings, ParamsAudio);
    EXPECT_EQ(rec.Artist, QStringLiteral("Panel Artist"));
    // The copy marker passes through BuildCustomTagRec unchanged; it is resolved only when the
    // record is written into a file.
    EXPECT_EQ(rec.Album, TagCopyMarker);
    EXPECT_EQ(rec.Comment, QStringLiteral("Line one\nLine two"));
    EXPECT_EQ(rec.Genre, QStringLiteral("Jazz"));
    EXPECT_EQ(rec.Year, QStringLiteral("2020"));

    // With encoder info off, both encoder fields come back empty rather than holding defaults.
    panel.AddEncoderInfo = false;
    rec = BuildCustomTagRec(panel, QStringLiteral("/a/b.flv"), FileRow(0, 1), RunValues());
    EXPECT_EQ(rec.EncodedBy, QString());
    EXPECT_EQ(rec.EncoderSettings, QString());
}

TEST(TagWriting, CopyPasteClearAndFileNameButton)
{
    TTagBuffer buffer;
    TMetadataControls panel = CustomPanel();
    panel.TrackNo = QStringLiteral("1");
    panel.TrackCount = QStringLiteral("2");
    const TMetadataControls original = panel;

    TMetadataControls other;
    buffer.Paste(other); // before any copy: nothing to paste
    EXPECT_EQ(other.Artist, QString());
    EXPECT_FALSE(buffer.Filled());

    buffer.Copy(panel);
    EXPECT_TRUE(buffer.Filled());
    // The copied record carries no encoder note, even though the panel has AddEncoderInfo on.
    EXPECT_EQ(buffer.Buffer().EncodedBy, QString());

    // Clearing empties the eight text fields but leaves the mode and both check boxes as they
    // were, which the next assertions check.
    ClearTagFields(panel);
    for (const QString *field : {&panel.Artist, &panel.Album, &panel.Title, &panel.Genre,
                                 &panel.Year, &panel.Comment, &panel.TrackNo, &panel.TrackCount})
        EXPECT_TRUE(field->isEmpty());
    EXPECT_EQ(panel.TagSettings, tsCustom);
    EXPECT_TRUE(panel.AutoNumbering);
    EXPECT_TRUE(panel.AddEncoderInfo);

    // Pasting restores every field that clearing emptied, from the copy taken before it.
    buffer.Paste(panel);
    EXPECT_EQ(panel.Artist, original.Artist);
    EXPECT_EQ(panel.Album, original.Album);
    EXPECT_EQ(panel.Title, original.Title);
    EXPECT_EQ(panel.Genre, original.Genre);
    EXPECT_EQ(panel.Year, original.Year);
    EXPECT_EQ(panel.Comment, original.Comment);
    EXPECT_EQ(panel.TrackNo, original.TrackNo);
    EXPECT_EQ(panel.TrackCount, original.TrackCount);

    // The file-name button replaces the whole title with the bare placeholder.
    SetTagTitleToFileName(panel);
    EXPECT_EQ(panel.Title, QStringLiteral("<FILE_NAME>"));
}

// ---------------------------------------------------------------- reading sources

TEST(TagWriting, ReadFileTagsOfSources)
{
    QTemporaryDir dir;
    const QString mp3 = dir.filePath(QStringLiteral("out.mp3"));
    // An MP3 whose tags ffmpeg copied from the FLV, so that TagLib can be checked against the same
    // values.
    ASSERT_EQ(Convert(Fixtures::FlvMp3(), Mp3Args(), mp3), QString());
    const QString ffprobe = Fixtures::FfprobePath();

    TTagRec rec;
    ReadFileTags(Fixtures::FlvMp3(), rec, ffprobe); // FLV: TagLib cannot, ffprobe can
    EXPECT_EQ(rec, FixtureRec());
    ReadFileTags(mp3, rec); // what ffmpeg wrote, read by TagLib
    TTagRec fromMp3 = FixtureRec();
    // ffmpeg adds its own encoder note, whose exact text is not fixed, so only its prefix is
    // checked and the rest is taken as read.
    fromMp3.EncoderSettings = rec.EncoderSettings;
    EXPECT_TRUE(rec.EncoderSettings.startsWith(QStringLiteral("Lavf")));
    EXPECT_EQ(rec, fromMp3);

    ReadFileTags(Fixtures::FlvMp3(), rec); // without ffprobe nothing is known of an FLV
    EXPECT_EQ(rec, TTagRec());
    for (const QString &bad : {Fixtures::Corrupt(), Fixtures::ZeroByte(), Fixtures::FlvAac(),
                               dir.filePath(QStringLiteral("missing.flv"))}) {
        // Each bad input starts with a stale title, to show that a failed read resets the record
        // instead of leaving old values in it.
        rec.Title = QStringLiteral("stale");
        ReadFileTags(bad, rec, ffprobe);
        EXPECT_EQ(rec, TTagRec()) << bad.toStdString();
    }
}

// ---------------------------------------------------------------- the tag step on MP3 outputs

namespace {

// One mode and MP3 tag choice, with the tag kinds the output must end up holding; name labels the
// instance.
struct Mp3Case
{
    const char *name;
    int mode;
    TMP3TagsToWrite mp3Choice;
    QList<TTagType> kinds;
};

class TagWritingMp3 : public testing::TestWithParam<Mp3Case>
{};

} // namespace

TEST_P(TagWritingMp3, ModeGivesTheKindsAndFields)
{
    const Mp3Case &c = GetParam();
    QTemporaryDir dir;
    const QString source = SongFlv(dir);
    const QString out = dir.filePath(QStringLiteral("Song.mp3"));
    ASSERT_EQ(Convert(source, Mp3Args(), out), QString());

    TMetadataControls panel = CustomPanel();
    panel.TagSettings = c.mode;
    panel.MP3TagsToWrite = c.mp3Choice;
    // Row 4 of 12 with auto numbering gives track 5; the count 12 appears only where an ID3v2 tag
    // can hold it.
    WriteOutputTags(panel, source, out, FileRow(4, 12), RunValues());

    EXPECT_EQ(Sorted(TagKindsInFile(out)), Sorted(c.kinds));
    TTagRec rec;
    ReadFileTags(out, rec);
    const QJsonObject probe = ProbeTags(out);
    // No metadata strips every tag, including what ffmpeg copied during conversion, so neither
    // reader finds a title or an artist.
    if (c.mode == tsNoMetadata) {
        EXPECT_EQ(rec, TTagRec());
        EXPECT_FALSE(probe.contains(QStringLiteral("title")));
        EXPECT_FALSE(probe.contains(QStringLiteral("artist")));
        return;
    }
    if (c.mode == tsCopyFromSource) {
        EXPECT_EQ(WithoutSettings(rec), FixtureRec());
        // ffprobe is checked as well as TagLib, to show that the copied values sit in tags both
        // readers see.
        for (const auto &[key, value] : {std::pair{"title", Fixtures::TagTitle},
                                         {"artist", Fixtures::TagArtist},
                                         {"album", Fixtures::TagAlbum},
                                         {"genre", Fixtures::TagGenre},
                                         {"date", Fixtures::TagDate}})
            EXPECT_EQ(Probe(probe, key), QString::fromUtf8(value)) << key;
        return;
    }
    // Custom: the source's tags with the panel's fields written over them; "<@COPY>" kept the
    // source's album.
    const bool id3v2 = c.kinds.contains(ttID3v2);
    EXPECT_EQ(rec.Title, QStringLiteral("Song (live)"));
    EXPECT_EQ(rec.Artist, QStringLiteral("Panel Artist"));
    EXPECT_EQ(rec.Album, QString::fromUtf8(Fixtures::TagAlbum));
    EXPECT_EQ(rec.Genre, QStringLiteral("Jazz"));
    EXPECT_EQ(rec.Year, QStringLiteral("2020"));
    EXPECT_EQ(rec.Comment, QStringLiteral("Line one\nLine two"));
    EXPECT_EQ(rec.TrackNo, QStringLiteral("5"));
    EXPECT_EQ(rec.TrackCount, id3v2 ? QStringLiteral("12") : QString());
    EXPECT_EQ(rec.EncodedBy,
              id3v2 ? EncoderNote(AppInfo::FullName(), AppInfo::HomePage()) : QString());
    EXPECT_EQ(rec.EncoderSettings, id3v2 ? ParamsAudio : QString());

    EXPECT_EQ(Probe(probe, "title"), QStringLiteral("Song (live)"));
    EXPECT_EQ(Probe(probe, "artist"), QStringLiteral("Panel Artist"));
    EXPECT_EQ(Probe(probe, "album"), QString::fromUtf8(Fixtures::TagAlbum));
    EXPECT_EQ(Probe(probe, "track"), id3v2 ? QStringLiteral("5/12") : QStringLiteral("5"));
    if (id3v2) {
        EXPECT_EQ(Probe(probe, "encoded_by"),
                  EncoderNote(AppInfo::FullName(), AppInfo::HomePage()));
        EXPECT_EQ(Probe(probe, "encoder"), ParamsAudio);
    }
}

// Copy mode and custom with both kinds write ID3v2 and ID3v1, each single choice writes only its
// own kind, and no metadata leaves none.
INSTANTIATE_TEST_SUITE_P(
    Modes, TagWritingMp3,
    testing::Values(Mp3Case{"Copy", tsCopyFromSource, mttwBoth, {ttID3v2, ttID3v1}},
                    Mp3Case{"CustomBoth", tsCustom, mttwBoth, {ttID3v2, ttID3v1}},
                    Mp3Case{"CustomID3v2", tsCustom, mttwID3v2, {ttID3v2}},
                    Mp3Case{"CustomID3v1", tsCustom, mttwID3v1, {ttID3v1}},
                    Mp3Case{"None", tsNoMetadata, mttwBoth, {}}),
    [](const testing::TestParamInfo<Mp3Case> &param) { return std::string(param.param.name); });

TEST(TagWriting, ContainerSourcesAreCopiedIntoABareOutput)
{
    // Outputs made without ffmpeg's own copy of the metadata: whatever tag they end with came
    // from the source through the tag step.
    QTemporaryDir dir;
    const QString mkv = dir.filePath(QStringLiteral("tagged.mkv"));
    // Builds an MKV whose container carries the fixture's tags, read from the FLV with ffprobe, so
    // both sources hold the same values.
    QStringList mkvArgs = CopyAudioArgs();
    for (const char *key : {"title", "artist", "album", "date", "genre", "comment"})
        mkvArgs << QStringLiteral("-metadata")
                << QLatin1String(key) + QStringLiteral("=") +
                       Probe(ProbeTags(Fixtures::FlvMp3()), key);
    ASSERT_EQ(Convert(Fixtures::FlvMp3(), mkvArgs, mkv), QString());
    const QStringList bare{QStringLiteral("-map_metadata"), QStringLiteral("-1")};

    for (const QString &source : {Fixtures::FlvMp3(), mkv}) {
        TTagRec read;
        ReadFileTags(source, read, Fixtures::FfprobePath());
        // Both sources first read back as the fixture, which shows the MKV really carries the tags
        // before the copy is tested.
        EXPECT_EQ(read, FixtureRec()) << source.toStdString();

        // The container's metadata read by ffprobe, or by the probe helper with no ffprobe at all.
        for (const TTagRunValues &run : {RunValues(), HelperRunValues()}) {
            // Only HelperRunValues sets Probe, so the label tells which reader a failure came
            // from.
            SCOPED_TRACE(run.Probe ? "probe helper" : "ffprobe");
            // Each pass converts again to the same path, so every reader starts from a bare file.
            const QString out = dir.filePath(QStringLiteral("bare.mp3"));
            ASSERT_EQ(Convert(source, Mp3Args() + bare, out), QString());
            // The bare output must have no title before the tag step; otherwise ffmpeg's copy
            // could make the step look successful.
            ASSERT_EQ(Probe(ProbeTags(out), "title"), QString());
            TMetadataControls panel; // "Copy from source"
            WriteOutputTags(panel, source, out, FileRow(0, 1), run);
            TTagRec rec;
            ReadFileTags(out, rec);
            EXPECT_EQ(WithoutSettings(rec), FixtureRec()) << source.toStdString();
            const QJsonObject probe = ProbeTags(out);
            EXPECT_EQ(Probe(probe, "title"), QString::fromUtf8(Fixtures::TagTitle));
            EXPECT_EQ(Probe(probe, "artist"), QString::fromUtf8(Fixtures::TagArtist));
            // Copy mode on an MP3 writes both ID3v2 and ID3v1, whichever source and reader is
            // used.
            EXPECT_EQ(Sorted(TagKindsInFile(out)), Sorted({ttID3v2, ttID3v1}));
        }
    }
}

TEST(TagWriting, CustomWithoutEncoderInfoEmptiesTheEncoderFields)
{
    QTemporaryDir dir;
    const QString source = SongFlv(dir);
    const QString out = dir.filePath(QStringLiteral("Song.mp3"));
    ASSERT_EQ(Convert(source, Mp3Args(), out), QString());
    TTagRec before;
    ReadFileTags(out, before);
    ASSERT_FALSE(before.EncoderSettings.isEmpty()); // ffmpeg's own note

    TMetadataControls panel = CustomPanel();
    panel.AddEncoderInfo = false;
    // With encoder info off, custom mode also erases the encoder note ffmpeg wrote, rather than
    // only skipping its own.
    WriteOutputTags(panel, source, out, FileRow(0, 1), RunValues());
    TTagRec rec;
    ReadFileTags(out, rec);
    EXPECT_EQ(rec.EncodedBy, QString());
    EXPECT_EQ(rec.EncoderSettings, QString());
    EXPECT_EQ(rec.Title, QStringLiteral("Song (live)"));
}

TEST(TagWriting, CopyMarkerKeepsOnlyWhenExact)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.mp3"));
    ASSERT_EQ(Convert(Fixtures::FlvMp3(), Mp3Args(), out), QString());

    TTagRec fields;
    fields.Album = TagCopyMarker;                        // kept as ffmpeg wrote it
    fields.Artist = QStringLiteral(" ") + TagCopyMarker; // not the marker: written as it is
    fields.Genre = TagCopyMarker + QStringLiteral("x");  // likewise
    fields.Year = TagCopyMarker.toLower();               // the marker's letter case counts
    fields.Title.clear();                                // empties the field
    fields.Comment = QStringLiteral("new comment");
    // Writes an ID3v2 tag into an output that already holds ffmpeg's copy of the fixture's tags,
    // so the marker has something to keep.
    ASSERT_TRUE(WriteTags(out, fields, ttID3v2));

    TTagRec rec;
    ReadFileTags(out, rec);
    EXPECT_EQ(rec.Album, QString::fromUtf8(Fixtures::TagAlbum));
    EXPECT_EQ(rec.Artist, QStringLiteral(" <@COPY>"));
    EXPECT_EQ(rec.Genre, QStringLiteral("<@COPY>x"));
    EXPECT_EQ(rec.Year, QStringLiteral("<@copy>"));
    EXPECT_EQ(rec.Title, QString());
    EXPECT_EQ(rec.Comment, QStringLiteral("new comment"));
}

TEST(TagWriting, SourceWithoutTagsKeepsWhatFfmpegWrote)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.mp3"));
    // The WAV source has no tags, so the title reaches the MP3 only through ffmpeg's -metadata
    // option.
    ASSERT_EQ(Convert(Fixtures::Wav(),
                      Mp3Args() + QStringList{QStringLiteral("-metadata"),
                                              QStringLiteral("title=Written by ffmpeg")},
                      out),
              QString());
    // Both a source TagLib reads without tags and one only ffprobe reads (an FLV without any).
    for (const QString &source : {Fixtures::Wav(), Fixtures::FlvAac()}) {
        // Copying from a tagless source still reports success, and neither this call nor copy mode
        // in WriteOutputTags wipes the title ffmpeg wrote.
        EXPECT_TRUE(CopyTags(source, out, ttAutomatic, Fixtures::FfprobePath()));
        TMetadataControls panel;
        WriteOutputTags(panel, source, out, FileRow(0, 1), RunValues());
        TTagRec rec;
        ReadFileTags(out, rec);
        EXPECT_EQ(rec.Title, QStringLiteral("Written by ffmpeg")) << source.toStdString();
        EXPECT_EQ(Probe(ProbeTags(out), "title"), QStringLiteral("Written by ffmpeg"));
    }
}

TEST(TagWriting, RemovalDeletesOnlyAnEmptyTmpSibling)
{
    struct Case
    {
        QByteArray tmpContent;
        bool kept;
    };
    // An empty out.tmp beside the output is deleted and a non-empty one is kept; in both cases the
    // output ends with no tags.
    for (const Case &c : {Case{{}, false}, Case{QByteArray("data"), true}}) {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.mp3"));
        ASSERT_EQ(Convert(Fixtures::FlvMp3(), Mp3Args(), out), QString());
        const QString tmp = dir.filePath(QStringLiteral("out.tmp"));
        ASSERT_TRUE(WriteAll(tmp, c.tmpContent));
        EXPECT_TRUE(RemoveTags(out, ttAutomatic));
        EXPECT_EQ(QFileInfo::exists(tmp), c.kept);
        EXPECT_TRUE(TagKindsInFile(out).isEmpty());
    }
    // A file that itself ends in ".tmp" is never taken for its own leftover.
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.tmp"));
    ASSERT_TRUE(WriteAll(empty, {}));
    EXPECT_FALSE(RemoveTags(empty, ttAutomatic));
    EXPECT_TRUE(QFileInfo::exists(empty));
}

// ---------------------------------------------------------------- AAC, M4A and WAV outputs

namespace {

struct OtherCase
{
    const char *name;
    const char *ext;
    int mode;
    TAACTagsToWrite aacKinds;
    TMP3TagsToWrite mp3Choice;
    QList<TTagType> kinds;
};

class TagWritingOther : public testing::TestWithParam<OtherCase>
{};

} // namespace

TEST_P(TagWritingOther, ModeGivesTheKindsAndFields)
{
    const OtherCase &c = GetParam();
    QTemporaryDir dir;
    const QString source = SongFlv(dir);
    const QString out = dir.filePath(QStringLiteral("Song.") + QLatin1String(c.ext));
    // WAV outputs come from the WAV fixture and the others from the AAC FLV, copied without
    // re-encoding; the tags still come from the MP3 FLV copy named Song.flv.
    const QString audio =
        QLatin1String(c.ext) == QLatin1String("wav") ? Fixtures::Wav() : Fixtures::FlvAac();
    ASSERT_EQ(Convert(audio, CopyAudioArgs(), out), QString());

    TMetadataControls panel = CustomPanel();
    panel.TagSettings = c.mode;
    panel.MP3TagsToWrite = c.mp3Choice;
    TTagRunValues run = RunValues();
    run.AACTagsToWrite = c.aacKinds;
    // Row 1 of 3 gives track 2 of 3, and these formats keep the count as well.
    WriteOutputTags(panel, source, out, FileRow(1, 3), run);

    EXPECT_EQ(Sorted(TagKindsInFile(out)), Sorted(c.kinds));
    TTagRec rec;
    ReadFileTags(out, rec);
    const QString title = Probe(ProbeTags(out), "title");
    if (c.mode == tsNoMetadata) {
        EXPECT_EQ(rec, TTagRec());
        EXPECT_EQ(title, QString());
    } else if (c.mode == tsCopyFromSource) {
        EXPECT_EQ(WithoutSettings(rec), FixtureRec());
        EXPECT_EQ(title, QString::fromUtf8(Fixtures::TagTitle));
    } else {
        EXPECT_EQ(rec.Title, QStringLiteral("Song (live)"));
        EXPECT_EQ(rec.Album, QString::fromUtf8(Fixtures::TagAlbum));
        EXPECT_EQ(rec.TrackNo, QStringLiteral("2"));
        EXPECT_EQ(rec.TrackCount, QStringLiteral("3"));
        EXPECT_EQ(rec.EncoderSettings, ParamsAudio);
        EXPECT_EQ(title, QStringLiteral("Song (live)"));
    }
}

// M4A gets only its MP4 tag whatever the AAC and MP3 choices are. Raw AAC gets APEv2, ID3v2 or
// both as the AAC choice says. WAV gets an ID3v2 tag along with its WAV tag in both copy and
// custom mode.
INSTANTIATE_TEST_SUITE_P(
    Outputs, TagWritingOther,
    testing::Values(OtherCase{"M4aCopy", "m4a", tsCopyFromSource, attwAPE, mttwBoth, {ttMP4}},
                    OtherCase{"M4aApe", "m4a", tsCustom, attwAPE, mttwBoth, {ttMP4}},
                    OtherCase{"M4aId3", "m4a", tsCustom, attwID3, mttwBoth, {ttMP4}},
                    OtherCase{"M4aBoth", "m4a", tsCustom, atteBoth, mttwBoth, {ttMP4}},
                    OtherCase{"M4aMp3ChoiceID3v1", "m4a", tsCustom, attwAPE, mttwID3v1, {ttMP4}},
                    OtherCase{"M4aNone", "m4a", tsNoMetadata, attwAPE, mttwBoth, {}},
                    OtherCase{"AacCopy", "aac", tsCopyFromSource, attwAPE, mttwBoth, {ttAPEv2}},
                    OtherCase{"AacApe", "aac", tsCustom, attwAPE, mttwBoth, {ttAPEv2}},
                    OtherCase{"AacId3", "aac", tsCustom, attwID3, mttwBoth, {ttID3v2}},
                    OtherCase{"AacBoth", "aac", tsCustom, atteBoth, mttwID3v2, {ttAPEv2, ttID3v2}},
                    OtherCase{"AacNone", "aac", tsNoMetadata, attwAPE, mttwBoth, {}},
                    OtherCase{
                        "WavCopy", "wav", tsCopyFromSource, attwAPE, mttwBoth, {ttID3v2, ttWAV}},
                    OtherCase{"WavCustom", "wav", tsCustom, attwAPE, mttwBoth, {ttID3v2, ttWAV}}),
    [](const testing::TestParamInfo<OtherCase> &param) { return std::string(param.param.name); });

// ---------------------------------------------------------------- outputs that cannot be written

TEST(TagWriting, ReadOnlyOrBrokenOutputsStayAsTheyWere)
{
    QTemporaryDir dir;
    const QString readOnly = dir.filePath(QStringLiteral("ro.mp3"));
    ASSERT_EQ(Convert(Fixtures::FlvMp3(), Mp3Args(), readOnly), QString());
    // Drops write access, so any call that tried to save tags into this file would fail.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    const QString notMedia = dir.filePath(QStringLiteral("text.m4a"));
    // Plain text under an M4A name, so the extension points to a format that the content does not
    // match.
    ASSERT_TRUE(WriteAll(notMedia, QByteArray("no media in here\n").repeated(100)));
    const QString source = SongFlv(dir);

    // Every entry point runs on both files, and the bytes are then compared with those read first,
    // so a partial write by any call fails the test.
    for (const QString &out : {readOnly, notMedia}) {
        const QByteArray before = ReadAll(out);
        EXPECT_FALSE(CopyTags(source, out, ttAutomatic, Fixtures::FfprobePath()));
        EXPECT_FALSE(WriteTags(out, FixtureRec(), ttID3v2));
        EXPECT_FALSE(RemoveTags(out, ttAutomatic));
        EXPECT_FALSE(AddTag(CustomPanel(), source, out, FileRow(0, 1), RunValues()));
        // WriteOutputTags returns nothing, so only the unchanged bytes show that all three modes
        // left the file alone.
        for (const int mode : {tsCopyFromSource, tsCustom, tsNoMetadata}) {
            TMetadataControls panel = CustomPanel();
            panel.TagSettings = mode;
            WriteOutputTags(panel, source, out, FileRow(0, 1), RunValues());
        }
        EXPECT_EQ(ReadAll(out), before) << out.toStdString();
    }
    // A missing path fails each call, whether it is the output or the source, and no call creates
    // the file.
    const QString missing = dir.filePath(QStringLiteral("missing.mp3"));
    EXPECT_FALSE(CopyTags(source, missing, ttAutomatic));
    EXPECT_FALSE(CopyTags(missing, readOnly, ttAutomatic));
    EXPECT_FALSE(WriteTags(missing, FixtureRec(), ttID3v1));
    EXPECT_FALSE(RemoveTags(missing, ttAutomatic));
    EXPECT_FALSE(QFileInfo::exists(missing));
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
