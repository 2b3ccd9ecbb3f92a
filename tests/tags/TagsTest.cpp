/*
 * Checks TTags and the free tag functions against real files: ffmpeg makes each output, tags are
 * saved, read back through TTags and through ffprobe, then removed. One parameterized suite runs
 * the same round trip for each output format and the kinds ttAutomatic picks for it. Another gives
 * every save and remove a bad file, which must fail and leave its bytes unchanged. The single
 * tests cover several kinds on one MP3, MP4 taking every kind into its own atoms, ADTS tags around
 * unchanged audio, ADTS detection, a cut MP3, and reading that only opens files for reading.
 */
#include "tags/Tags.h"
#include "TagTestUtil.h"
#include "tags/AdtsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace TagTest;

namespace {

// The order TagKindsInFile reports is not what these tests check, so both sides are sorted before
// comparing.
QList<TTagType> Sorted(QList<TTagType> kinds)
{
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

// Sets all ten fields to fixed values; Artist holds non-ASCII letters, so each round trip also
// covers text outside ASCII, and only the title changes from call to call so each save can be told
// apart.
void SetTen(TTags &tags, const QString &title)
{
    tags.SetTag(TagField::Artist, QStringLiteral("Ärtist Ω"));
    tags.SetTag(TagField::Album, QStringLiteral("Album"));
    tags.SetTag(TagField::Title, title);
    tags.SetTag(TagField::Genre, QStringLiteral("Jazz"));
    tags.SetTag(TagField::Year, QStringLiteral("2020"));
    tags.SetTag(TagField::Comment, QStringLiteral("Comment"));
    tags.SetTag(TagField::TrackNumber, QStringLiteral("5"));
    tags.SetTag(TagField::TotalTracks, QStringLiteral("12"));
    tags.SetTag(TagField::EncodedBy, QStringLiteral("Encoded by me"));
    tags.SetTag(TagField::SoftwareSettings, QStringLiteral("-c:a libmp3lame -b:a 128k"));
}

struct FormatCase
{
    // Becomes the suffix of the test's name through the generator given to
    // INSTANTIATE_TEST_SUITE_P.
    const char *name;
    // The output's extension, from which ffmpeg picks the container it writes.
    const char *ext;
    QStringList ffmpegArgs;
    QList<TTagType> kinds;                    // what ttAutomatic writes
    bool fullFields;                          // the kind keeps all ten fields
    const char *probeSettingsKey = "encoder"; // ffprobe's name for the software settings
};

// ctest names a parameterized test after its parameter's printout: the case's name, not its bytes.
void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name;
}

class TagsFormats : public testing::TestWithParam<FormatCase>
{};

} // namespace

TEST_P(TagsFormats, AutomaticKindHoldsTheFieldsAndFFprobeSeesThem)
{
    const FormatCase &c = GetParam();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.") + QLatin1String(c.ext));
    ASSERT_EQ(Convert(Fixtures::Wav(), c.ffmpegArgs, out), QString());

    TTags tags;
    // Loading the ffmpeg output first means SetTen overwrites whatever tags ffmpeg left before the
    // automatic save.
    ASSERT_TRUE(tags.LoadFromFile(out));
    SetTen(tags, QStringLiteral("Title of %1").arg(QLatin1String(c.name)));
    ASSERT_EQ(tags.SaveToFile(out, ttAutomatic), TTagResult::Ok);
    EXPECT_EQ(Sorted(TagKindsInFile(out)), Sorted(c.kinds));

    TTags back;
    ASSERT_TRUE(back.LoadFromFile(out));
    // The field is looked up by its lower-case name here, and by TagField below.
    EXPECT_EQ(back.GetTag(QStringLiteral("title")),
              QStringLiteral("Title of %1").arg(QLatin1String(c.name)));
    EXPECT_EQ(back.GetTag(TagField::Artist), QStringLiteral("Ärtist Ω"));
    EXPECT_EQ(back.GetTag(TagField::Album), QStringLiteral("Album"));
    EXPECT_EQ(back.GetTag(TagField::Genre), QStringLiteral("Jazz"));
    EXPECT_EQ(back.GetTag(TagField::Year), QStringLiteral("2020"));
    EXPECT_EQ(back.GetTag(TagField::Comment), QStringLiteral("Comment"));
    EXPECT_EQ(back.GetTag(TagField::TrackNumber), QStringLiteral("5"));
    // Cases whose kind cannot hold every field skip these three checks; every case listed below
    // sets it true.
    if (c.fullFields) {
        EXPECT_EQ(back.GetTag(TagField::TotalTracks), QStringLiteral("12"));
        EXPECT_EQ(back.GetTag(TagField::EncodedBy), QStringLiteral("Encoded by me"));
        EXPECT_EQ(back.GetTag(TagField::SoftwareSettings),
                  QStringLiteral("-c:a libmp3lame -b:a 128k"));
    }

    const QJsonObject probe = ProbeTags(out);
    EXPECT_EQ(Probe(probe, "title"), QStringLiteral("Title of %1").arg(QLatin1String(c.name)));
    EXPECT_EQ(Probe(probe, "artist"), QStringLiteral("Ärtist Ω"));
    EXPECT_EQ(Probe(probe, "album"), QStringLiteral("Album"));
    EXPECT_EQ(Probe(probe, "genre"), QStringLiteral("Jazz"));
    // A null key skips the settings check; the ADTS case names it "encoding".
    if (c.probeSettingsKey) {
        EXPECT_EQ(Probe(probe, c.probeSettingsKey), QStringLiteral("-c:a libmp3lame -b:a 128k"));
    }

    // Removing every kind leaves no tag behind.
    EXPECT_EQ(RemoveTagsFromFile(out, ttAutomatic), TTagResult::Ok);
    EXPECT_TRUE(TagKindsInFile(out).isEmpty());
    // After removal ffprobe must see no title, not just an empty one in TTags.
    EXPECT_EQ(Probe(ProbeTags(out), "title"), QString());
    TTags empty;
    ASSERT_TRUE(empty.LoadFromFile(out));
    EXPECT_TRUE(empty.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, TagsFormats,
    testing::Values(
        FormatCase{"mp3", "mp3", Mp3Args(), {ttID3v2, ttID3v1}, true},
        FormatCase{"m4a", "m4a", {QStringLiteral("-c:a"), QStringLiteral("aac")}, {ttMP4}, true},
        FormatCase{"adts",
                   "aac",
                   {QStringLiteral("-c:a"), QStringLiteral("aac")},
                   {ttAPEv2},
                   true,
                   "encoding"},
        FormatCase{"vorbis",
                   "ogg",
                   {QStringLiteral("-c:a"), QStringLiteral("libvorbis")},
                   {ttOpusVorbis},
                   true},
        FormatCase{"opus",
                   "opus",
                   {QStringLiteral("-c:a"), QStringLiteral("libopus")},
                   {ttOpusVorbis},
                   true},
        FormatCase{
            "flac", "flac", {QStringLiteral("-c:a"), QStringLiteral("flac")}, {ttFlac}, true},
        FormatCase{"wav",
                   "wav",
                   {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")},
                   {ttID3v2, ttWAV},
                   true}),
    [](const testing::TestParamInfo<FormatCase> &param) { return std::string(param.param.name); });

TEST(Tags, OneKindIsWrittenAndRemovedWithoutTouchingTheOthers)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.mp3"));
    ASSERT_EQ(Convert(Fixtures::Wav(), Mp3Args(), out), QString());

    TTags tags;
    SetTen(tags, QStringLiteral("First"));
    // Saving a single kind onto the fresh MP3 leaves exactly that one kind in the file.
    ASSERT_EQ(tags.SaveToFile(out, ttID3v2), TTagResult::Ok);
    EXPECT_EQ(TagKindsInFile(out), QList<TTagType>{ttID3v2});

    tags.SetTag(TagField::Title, QStringLiteral("Second"));
    // The title is changed before ID3v1 and APEv2 are written, so ID3v2 keeps "First" while the
    // other two hold "Second".
    ASSERT_EQ(tags.SaveToFile(out, ttID3v1), TTagResult::Ok);
    ASSERT_EQ(tags.SaveToFile(out, ttAPEv2), TTagResult::Ok);
    EXPECT_EQ(Sorted(TagKindsInFile(out)), Sorted({ttID3v2, ttID3v1, ttAPEv2}));

    // ID3v2 comes first when reading, and still holds the first title.
    TTags back;
    // The load result is not checked here; only the title read is compared.
    back.LoadFromFile(out);
    EXPECT_EQ(back.GetTag(TagField::Title), QStringLiteral("First"));

    EXPECT_EQ(RemoveTagsFromFile(out, ttID3v2), TTagResult::Ok);
    back.LoadFromFile(out);
    // With ID3v2 gone, reading falls back to a kind holding "Second".
    EXPECT_EQ(back.GetTag(TagField::Title), QStringLiteral("Second"));
    EXPECT_EQ(Sorted(TagKindsInFile(out)), Sorted({ttID3v1, ttAPEv2}));
    EXPECT_EQ(RemoveTagsFromFile(out, ttAPEv2), TTagResult::Ok);
    EXPECT_EQ(TagKindsInFile(out), QList<TTagType>{ttID3v1});
    // ffprobe finds the title in the ID3v1 tag alone.
    EXPECT_EQ(Probe(ProbeTags(out), "title"), QStringLiteral("Second"));
}

TEST(Tags, EmptyValueRemovesTheFieldAndGetTagIgnoresCase)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.mp3"));
    // The FLV fixture carries a title and comment, which come through to the MP3 as
    // Fixtures::TagTitle and Fixtures::TagComment.
    ASSERT_EQ(Convert(Fixtures::FlvMp3(), Mp3Args(), out), QString());

    TTags tags;
    ASSERT_TRUE(tags.LoadFromFile(out));
    // Mixed-case and lower-case names both find their fields; an unknown name gives an empty
    // string.
    EXPECT_EQ(tags.GetTag(QStringLiteral("Title")), QString::fromUtf8(Fixtures::TagTitle));
    EXPECT_EQ(tags.GetTag(QStringLiteral("comment")), QString::fromUtf8(Fixtures::TagComment));
    EXPECT_EQ(tags.GetTag(QStringLiteral("no such field")), QString());
    // An empty value removes the field instead of storing an empty string.
    tags.SetTag(QStringLiteral("artist"), QString());
    EXPECT_EQ(tags.GetTag(TagField::Artist), QString());
    ASSERT_EQ(tags.SaveToFile(out, ttID3v2), TTagResult::Ok);

    const QJsonObject probe = ProbeTags(out);
    // The artist is absent from the saved file, not present with an empty value.
    EXPECT_FALSE(probe.contains(QStringLiteral("artist")));
    EXPECT_EQ(Probe(probe, "title"), QString::fromUtf8(Fixtures::TagTitle));
}

TEST(Tags, Mp4TakesItsAtomsForEveryKindAndHasNothingElseToRemove)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.m4a"));
    ASSERT_EQ(Convert(Fixtures::FlvAac(), CopyAudioArgs(), out), QString());

    // Each of these kinds is saved into the MP4 atoms: the file reports only ttMP4, and ffprobe
    // sees the title of the latest save, e.g. "Kind N" with N the kind's number.
    for (const TTagType kind : {ttAPEv2, ttID3v2, ttID3v1}) {
        TTags tags;
        SetTen(tags, QStringLiteral("Kind %1").arg(int(kind)));
        ASSERT_EQ(tags.SaveToFile(out, kind), TTagResult::Ok);
        EXPECT_EQ(TagKindsInFile(out), QList<TTagType>{ttMP4});
        EXPECT_EQ(Probe(ProbeTags(out), "title"), QStringLiteral("Kind %1").arg(int(kind)));
    }
    // Removing a kind the MP4 does not hold succeeds and leaves its atoms in place.
    for (const TTagType kind : {ttAPEv2, ttID3v2, ttID3v1})
        EXPECT_EQ(RemoveTagsFromFile(out, kind), TTagResult::Ok);
    EXPECT_EQ(TagKindsInFile(out), QList<TTagType>{ttMP4});
}

TEST(Tags, AdtsTagsSurroundTheUntouchedAudio)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.aac"));
    ASSERT_EQ(Convert(Fixtures::FlvAac(), CopyAudioArgs(), out), QString());
    // The untagged ADTS stream's bytes, kept to check that tagging leaves them as they are.
    const QByteArray audio = ReadAll(out);
    ASSERT_FALSE(audio.isEmpty());
    // The freshly copied ADTS stream reports no tag kind.
    EXPECT_TRUE(TagKindsInFile(out).isEmpty());

    TTags tags;
    SetTen(tags, QStringLiteral("ADTS"));
    for (const TTagType kind : {ttID3v2, ttAPEv2, ttID3v1})
        ASSERT_EQ(tags.SaveToFile(out, kind), TTagResult::Ok);
    EXPECT_EQ(Sorted(TagKindsInFile(out)), Sorted({ttID3v2, ttAPEv2, ttID3v1}));
    // The original audio must still appear as one unbroken run inside the tagged file.
    EXPECT_TRUE(ReadAll(out).contains(audio));

    // Rewriting with longer values moves nothing but the tags.
    tags.SetTag(TagField::Comment, QString(3000, QLatin1Char('x')));
    ASSERT_EQ(tags.SaveToFile(out, ttAPEv2), TTagResult::Ok);
    ASSERT_EQ(tags.SaveToFile(out, ttID3v2), TTagResult::Ok);
    TTags back;
    ASSERT_TRUE(back.LoadFromFile(out));
    EXPECT_EQ(back.GetTag(TagField::Comment).size(), 3000);
    // Fields other than the comment survive the rewrite.
    EXPECT_EQ(back.GetTag(TagField::TotalTracks), QStringLiteral("12"));
    EXPECT_EQ(Probe(ProbeTags(out), "title"), QStringLiteral("ADTS"));

    EXPECT_EQ(RemoveTagsFromFile(out, ttAPEv2), TTagResult::Ok);
    EXPECT_EQ(Sorted(TagKindsInFile(out)), Sorted({ttID3v2, ttID3v1}));
    EXPECT_EQ(RemoveTagsFromFile(out, ttAutomatic), TTagResult::Ok);
    EXPECT_TRUE(TagKindsInFile(out).isEmpty());
    // Removing every kind gives back exactly the original audio bytes.
    EXPECT_EQ(ReadAll(out), audio);
}

TEST(Tags, AdtsDetectionNeedsAdtsFrames)
{
    QTemporaryDir dir;
    const QString mp3 = dir.filePath(QStringLiteral("out.mp3"));
    ASSERT_EQ(Convert(Fixtures::Wav(), Mp3Args(), mp3), QString());
    // TAdtsFile takes a path in the local 8-bit encoding; the named array keeps the bytes alive
    // while the constructor uses them.
    const QByteArray encoded = QFile::encodeName(mp3);
    TAdtsFile notAdts(encoded.constData());
    EXPECT_FALSE(notAdts.isValid());

    const QString text = dir.filePath(QStringLiteral("text.aac"));
    // Starts with the same two bytes as the start of an ADTS frame header, then plain text, so
    // that start alone must not pass as an ADTS stream.
    ASSERT_TRUE(WriteAll(text, QByteArray("\xFF\xF1 not really a stream")));
    const QByteArray encodedText = QFile::encodeName(text);
    TAdtsFile broken(encodedText.constData());
    EXPECT_FALSE(broken.isValid());
}

namespace {

struct BadCase
{
    const char *name;
    // Makes the file in the folder from a good MP3 and returns its path.
    std::function<QString(const QString &dir, const QByteArray &goodMp3)> make;
};

// ctest names a parameterized test after its parameter's printout: the case's name, not its bytes.
void PrintTo(const BadCase &c, std::ostream *os)
{
    *os << c.name;
}

class TagsBadInput : public testing::TestWithParam<BadCase>
{};

} // namespace

TEST_P(TagsBadInput, EveryOperationFailsAndLeavesTheFileAlone)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.mp3"));
    ASSERT_EQ(Convert(Fixtures::FlvMp3(), Mp3Args(), good), QString());
    // make gets the folder and the good MP3's bytes and returns a path, which for Missing names no
    // file.
    const QString file = GetParam().make(dir.path(), ReadAll(good));
    // For Missing this reads as empty, and the file must still read as empty at the end.
    const QByteArray before = ReadAll(file);

    TTags tags;
    SetTen(tags, QStringLiteral("Never written"));
    // Both save and remove must fail for each kind; the kind's number is printed with any failure.
    for (const TTagType kind : {ttAutomatic, ttID3v1, ttID3v2, ttAPEv2}) {
        EXPECT_NE(tags.SaveToFile(file, kind), TTagResult::Ok) << int(kind);
        EXPECT_NE(RemoveTagsFromFile(file, kind), TTagResult::Ok) << int(kind);
    }
    EXPECT_EQ(ReadAll(file), before);
    // Runs for every case after the checks and gives back the owner write permission that the
    // ReadOnly case took away.
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TagsBadInput,
    testing::Values(
        BadCase{"ReadOnly",
                [](const QString &dir, const QByteArray &mp3) {
                    const QString f = dir + QStringLiteral("/readonly.mp3");
                    WriteAll(f, mp3);
                    // Only read permissions are set, so any open of the file for writing is
                    // refused.
                    QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                 QFileDevice::ReadOther);
                    return f;
                }},
        BadCase{"TruncatedInsideTheTag",
                [](const QString &dir, const QByteArray &mp3) {
                    const QString f = dir + QStringLiteral("/truncated.mp3");
                    // Keeps the first 60 bytes of the MP3, which the case's name places inside the
                    // tag at the file's start.
                    WriteAll(f, mp3.left(60));
                    return f;
                }},
        BadCase{"NotMedia",
                [](const QString &dir, const QByteArray &) {
                    const QString f = dir + QStringLiteral("/text.mp3");
                    // 50 copies of a 33-byte line make 1650 bytes of plain text.
                    WriteAll(f, QByteArray("This is a text file, not a song.\n").repeated(50));
                    return f;
                }},
        BadCase{"RandomBytes",
                [](const QString &dir, const QByteArray &) {
                    return Fixtures::CopyTo(Fixtures::Corrupt(), dir, QStringLiteral("random.mp3"));
                }},
        BadCase{"Empty",
                [](const QString &dir, const QByteArray &) {
                    const QString f = dir + QStringLiteral("/empty.mp3");
                    // Writing an empty array leaves a zero-byte file.
                    WriteAll(f, {});
                    return f;
                }},
        BadCase{"Missing",
                [](const QString &dir, const QByteArray &) {
                    // The path is never created.
                    return dir + QStringLiteral("/missing.mp3");
                }}),
    [](const testing::TestParamInfo<BadCase> &param) { return std::string(param.param.name); });

TEST(Tags, Mp3CutInTheAudioStillTakesTags)
{
    // A download that stopped half-way is still a playable MP3: its tags can be written, and the
    // audio that is there stays as it was.
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.mp3"));
    ASSERT_EQ(Convert(Fixtures::Wav(), Mp3Args(), good), QString());
    const QByteArray bytes = ReadAll(good);
    const QString cut = dir.filePath(QStringLiteral("cut.mp3"));
    // Keeps a little over half the file; e.g. 40000 bytes give 20077.
    ASSERT_TRUE(WriteAll(cut, bytes.left(bytes.size() / 2 + 77)));

    TTags tags;
    SetTen(tags, QStringLiteral("Cut"));
    ASSERT_EQ(tags.SaveToFile(cut, ttAutomatic), TTagResult::Ok);
    TTags back;
    ASSERT_TRUE(back.LoadFromFile(cut));
    EXPECT_EQ(back.GetTag(TagField::Title), QStringLiteral("Cut"));
    // 8192 bytes from offset 4096 of the original must still be there, so audio before the cut is
    // kept as it was.
    EXPECT_TRUE(ReadAll(cut).contains(bytes.mid(4096, 8192)));
}

// Reading tags opens the file for reading only: a file opened for writing reports a change to
// everything that watches its folder (file managers, sync tools) when it is closed, even unwritten.
TEST(Tags, ReadingNeverOpensTheFileForWriting)
{
    QTemporaryDir dir;
    const QString mp3 = dir.filePath(QStringLiteral("in.mp3"));
    const QString aac = dir.filePath(QStringLiteral("in.aac"));
    ASSERT_EQ(Convert(Fixtures::Wav(), Mp3Args(), mp3), QString());
    ASSERT_EQ(Convert(Fixtures::FlvAac(), CopyAudioArgs(), aac), QString());
    TTags tags;
    SetTen(tags, QStringLiteral("Read"));
    ASSERT_EQ(tags.SaveToFile(mp3, ttID3v2), TTagResult::Ok);
    ASSERT_EQ(tags.SaveToFile(aac, ttAPEv2), TTagResult::Ok);
    // The FLV copy is only watched: its load result and tags are not checked below.
    const QString flv = Fixtures::CopyTo(Fixtures::FlvMp3(), dir.path(), QStringLiteral("in.flv"));

    for (const QString &file : {mp3, aac, flv}) {
        SCOPED_TRACE(file.toStdString());
        // Non-blocking, so the read loop below ends once the queue is empty instead of waiting for
        // more events.
        const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watcher, 0);
        // Watches the file itself for closes, counting a close after writing and a close after
        // reading-only as separate events.
        ASSERT_GE(inotify_add_watch(watcher, QFile::encodeName(file).constData(),
                                    IN_CLOSE_WRITE | IN_CLOSE_NOWRITE),
                  0);
        TTags back;
        const bool loaded = back.LoadFromFile(file);
        const QList<TTagType> kinds = TagKindsInFile(file);
        if (file != flv) {
            EXPECT_TRUE(loaded);
            EXPECT_EQ(back.GetTag(TagField::Title), QStringLiteral("Read"));
            EXPECT_EQ(kinds.size(), 1);
        }
        int closedAfterReading = 0;
        int closedAfterWriting = 0;
        // Aligned for inotify_event so the cast below points at a properly aligned record.
        alignas(inotify_event) char buffer[4096];
        // Drains every queued event; read returns -1 once the queue is empty, which ends the loop.
        for (ssize_t n; (n = ::read(watcher, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                closedAfterReading += (event->mask & IN_CLOSE_NOWRITE) ? 1 : 0;
                closedAfterWriting += (event->mask & IN_CLOSE_WRITE) ? 1 : 0;
                // Each record is a fixed header followed by len bytes of name, so the next record
                // starts after both.
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        ::close(watcher);
        // At least one read-only close shows the watch saw the file being opened by the reads
        // above.
        EXPECT_GT(closedAfterReading, 0);
        EXPECT_EQ(closedAfterWriting, 0);
    }
}
