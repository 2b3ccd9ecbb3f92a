/*
 * Builds media fixtures on demand, mostly by running ffmpeg as a child process, and caches each
 * one under a fixed name in the fixture folder, returning its path. Every public maker hands a
 * name and a writer lambda to MakeOnce. MakeOnce returns the cached file if it is there; otherwise
 * it reserves a unique temporary name with the same extension, lets the writer fill it and renames
 * it into place. Writers either build ffmpeg argument lists from small helpers (lavfi sine and
 * test-picture inputs, codec presets, tag pairs) and pass them to RunFfmpeg, or write bytes
 * directly with WriteFile. Errors travel back as text and end in Fail, and the maker then returns
 * an empty path.
 */
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtEndian>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <functional>

namespace Fixtures {
namespace {

// A function-local static, so the handler is constructed on first use; SetFailureHandler assigns
// into it and Fail reads it.
TFailureHandler &failureHandler()
{
    static TFailureHandler handler;
    return handler;
}

// An empty handler (the default, or one reset by passing an empty function) sends the text to
// standard error instead.
void Fail(const QString &message)
{
    if (failureHandler())
        failureHandler()(message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Two minutes per ffmpeg run; RunFfmpeg kills the process after this, so long fixtures such as
// large FlvMp3Long or LongLowRate lengths must be made within it.
constexpr int FfmpegTimeoutMs = 120000;

// Makes a file under a name of its own in the cache folder and then renames it into place, so
// that test programs running at the same time never see a half-written fixture. `write` gets the
// temporary path (which keeps the final extension, ffmpeg picks the format from it) and returns an
// error text, empty on success.
QString MakeOnce(const QString &name, const std::function<QString(const QString &)> &write)
{
    // Dir() also creates the folder. A cache hit returns before any temporary file or ffmpeg run.
    const QString dir = Dir();
    const QString target = dir + QLatin1Char('/') + name;
    if (QFileInfo::exists(target))
        return target;

    // QTemporaryFile only reserves a unique name; the writer replaces the file.
    QTemporaryFile reserve(dir + QStringLiteral("/.making-XXXXXX-") + name);
    if (!reserve.open()) {
        Fail(QStringLiteral("Cannot create a temporary file for the fixture ") + name +
             QStringLiteral(" in ") + dir + QStringLiteral(": ") + reserve.errorString());
        return {};
    }
    const QString temporary = reserve.fileName();
    // Closing releases the handle so ffmpeg or a new QFile can open the path itself; the file
    // stays on disk because auto-removal happens only at destruction.
    reserve.close();

    // The writer runs synchronously here, which is why the makers' lambdas can capture their
    // arguments by reference.
    const QString error = write(temporary);
    if (!error.isEmpty()) {
        QFile::remove(temporary);
        Fail(QStringLiteral("Cannot make the fixture ") + name + QStringLiteral(": ") + error);
        return {};
    }
    // QTemporaryFile creates the reserved file readable by its owner only, and writers that reuse
    // the existing file keep that mode; this widens it to rw-r--r-- so other users of the cache
    // can read the fixture.
    QFile::setPermissions(temporary, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                         QFile::ReadOther);
    // rename(2) replaces atomically; a fixture another process made meanwhile is the same file.
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temporary);
        Fail(QStringLiteral("Cannot move the fixture into place: ") + target);
        return {};
    }
    // After the rename the data lives under `target`, so the destructor is told to leave the
    // temporary name alone.
    reserve.setAutoRemove(false);
    return target;
}

// Runs ffmpeg with the arguments followed by the output path; an error text on failure.
QString RunFfmpeg(const QStringList &arguments, const QString &output)
{
    const QString ffmpeg = FfmpegPath();
    if (ffmpeg.isEmpty())
        return QStringLiteral("ffmpeg was not found on PATH");
    QProcess process;
    // Merging the channels means readAll below also returns ffmpeg's error messages, which end up
    // in the failure text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // "-y" is required because the output path already exists as the reserved empty file.
    // "-nostdin" keeps ffmpeg from reading the test's standard input, and "-loglevel error" keeps
    // the captured text short.
    QStringList all{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                    QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")};
    all << arguments << output;
    process.start(ffmpeg, all);
    if (!process.waitForStarted())
        return QStringLiteral("ffmpeg did not start: ") + process.errorString();
    // On timeout the process is killed and then waited for again, so no running ffmpeg is left
    // behind before the error is returned.
    if (!process.waitForFinished(FfmpegTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("ffmpeg did not finish in time");
    }
    const QString text = QString::fromUtf8(process.readAll()).trimmed();
    // A crash counts as a failure even if the exit code reads 0; the message carries the full
    // argument list for reproducing the run.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("ffmpeg failed (exit code %1): %2 -- arguments: %3")
            .arg(process.exitCode())
            .arg(text, all.join(QLatin1Char(' ')));
    // A run that exits cleanly but produces nothing is still an error, so an empty file is never
    // cached as a fixture.
    if (QFileInfo(output).size() == 0)
        return QStringLiteral("ffmpeg wrote an empty file");
    return {};
}

QString WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write or a failed flush counts as failure too; the returned text is QFile's own
    // error string.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush())
        return file.errorString();
    return {};
}

QStringList Sine(int sampleRate, int seconds, int frequency = 440)
{
    // For example, Sine(44100, 5) gives "-f lavfi -i
    // sine=frequency=440:sample_rate=44100:duration=5", an ffmpeg input made from a generator
    // rather than a file.
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
                .arg(frequency)
                .arg(sampleRate)
                .arg(seconds)};
}

// The picture counterpart of Sine: a generated testsrc video input of the given size, frame rate
// and duration.
QStringList TestPicture(int seconds, const QString &size = QStringLiteral("160x120"), int fps = 10)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc=size=%1:rate=%2:duration=%3").arg(size).arg(fps).arg(seconds)};
}

QStringList Tags()
{
    // Six key/value pairs, each added as its own "-metadata key=value" pair of arguments; the
    // values are the Tag constants from the header.
    const std::pair<const char *, const char *> tags[] = {
        {"title", TagTitle}, {"artist", TagArtist}, {"album", TagAlbum},
        {"date", TagDate},   {"genre", TagGenre},   {"comment", TagComment}};
    QStringList args;
    for (const auto &[key, value] : tags)
        args << QStringLiteral("-metadata")
             << QString::fromLatin1(key) + QLatin1Char('=') + QString::fromUtf8(value);
    return args;
}

QStringList Mp3Stereo()
{
    return {QStringLiteral("-c:a"),  QStringLiteral("libmp3lame"), QStringLiteral("-ar"),
            QStringLiteral("44100"), QStringLiteral("-ac"),        QStringLiteral("2"),
            QStringLiteral("-b:a"),  QStringLiteral("128k")};
}

QStringList H264()
{
    return {QStringLiteral("-c:v"),      QStringLiteral("libx264"),  QStringLiteral("-preset"),
            QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
}

QString FlvWithMp3(const QString &name, int seconds, const QString &size, int fps)
{
    return MakeOnce(name, [&](const QString &out) {
        // Input 0 is the sine and input 1 the picture; the -map order then puts video first and
        // audio second in the output.
        QStringList args = Sine(44100, seconds) + TestPicture(seconds, size, fps);
        args << QStringLiteral("-map") << QStringLiteral("1:v") << QStringLiteral("-map")
             << QStringLiteral("0:a") << QStringLiteral("-c:v") << QStringLiteral("flv1");
        args << Mp3Stereo() << Tags();
        return RunFfmpeg(args, out);
    });
}

} // namespace

void SetFailureHandler(TFailureHandler handler)
{
    failureHandler() = std::move(handler);
}

QString Dir()
{
    // mkpath also succeeds when the folder already exists. On failure the path is still returned,
    // after the report.
    const QString dir = QStringLiteral(QUELVO_TEST_FIXTURE_DIR);
    if (!QDir().mkpath(dir))
        Fail(QStringLiteral("Cannot create the fixture folder ") + dir);
    return dir;
}

QString FfmpegPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

QString FfprobePath()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
}

QString MediaInfoLibPath()
{
    // Where the dynamic loader finds it; the handle stays open for the tests' lifetime.
    void *handle = dlopen("libmediainfo.so.0", RTLD_LAZY | RTLD_LOCAL);
    link_map *map = nullptr;
    // RTLD_DI_LINKMAP yields the loader's entry for the library, whose l_name is the path it was
    // actually loaded from. Any failure, including the library not being found, gives an empty
    // result without calling Fail.
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    return QFileInfo(QString::fromLocal8Bit(map->l_name)).absoluteFilePath();
}

QString FlvMp3()
{
    return FlvWithMp3(QStringLiteral("flv_mp3.flv"), 5, QStringLiteral("160x120"), 10);
}

QString FlvMp3Long(int seconds)
{
    // The length is part of the name, so each length is cached separately; the 64x48 picture at 2
    // fps keeps the video small at long lengths.
    return FlvWithMp3(QStringLiteral("flv_mp3_long_%1s.flv").arg(seconds), seconds,
                      QStringLiteral("64x48"), 2);
}

QString FlvAac()
{
    return MakeOnce(QStringLiteral("flv_aac.flv"), [](const QString &out) {
        QStringList args = Sine(48000, 5, 660) + TestPicture(5);
        args << QStringLiteral("-map") << QStringLiteral("1:v") << QStringLiteral("-map")
             << QStringLiteral("0:a") << H264() << QStringLiteral("-c:a") << QStringLiteral("aac")
             << QStringLiteral("-ar") << QStringLiteral("48000") << QStringLiteral("-ac")
             << QStringLiteral("2");
        return RunFfmpeg(args, out);
    });
}

QString F4vChapters()
{
    return MakeOnce(QStringLiteral("f4v_chapters.f4v"), [](const QString &out) {
        QString metadata = QStringLiteral(";FFMETADATA1\n");
        // Chapter i runs from i*3000 to (i+1)*3000 ms: 0–3000, 3000–6000 and 6000–9000, filling
        // the 9 s of media exactly.
        for (int i = 0; i < 3; ++i)
            metadata += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=%3\n")
                            .arg(i * 3000)
                            .arg((i + 1) * 3000)
                            .arg(QString::fromUtf8(ChapterTitles[i]));
        // The metadata file sits next to the temporary output in the cache folder and is deleted
        // after the ffmpeg run, whether that run succeeded or not.
        const QString metadataFile = out + QStringLiteral(".ffmeta");
        const QString error = WriteFile(metadataFile, metadata.toUtf8());
        if (!error.isEmpty())
            return QStringLiteral("cannot write the chapter file: ") + error;
        QStringList args = Sine(48000, 9) + TestPicture(9);
        // The metadata file is input 2, after the sine (0) and the picture (1), so metadata and
        // chapters are mapped from index 2.
        args << QStringLiteral("-i") << metadataFile << QStringLiteral("-map")
             << QStringLiteral("1:v") << QStringLiteral("-map") << QStringLiteral("0:a")
             << QStringLiteral("-map_metadata") << QStringLiteral("2")
             << QStringLiteral("-map_chapters") << QStringLiteral("2") << H264()
             << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-ac")
             << QStringLiteral("2") << QStringLiteral("-f") << QStringLiteral("mp4");
        const QString result = RunFfmpeg(args, out);
        QFile::remove(metadataFile);
        return result;
    });
}

QString TwoAudioTracks()
{
    return MakeOnce(QStringLiteral("two_audio_tracks.mkv"), [](const QString &out) {
        // Input 0 is the picture, 1 the 22050 Hz tone and 2 the 880 Hz tone; the "a:0" and "a:1"
        // options below refer to output audio streams in the order they are mapped.
        QStringList args = TestPicture(4) + Sine(22050, 4, 440) + Sine(44100, 4, 880);
        args << QStringLiteral("-map") << QStringLiteral("0:v") << QStringLiteral("-map")
             << QStringLiteral("1:a") << QStringLiteral("-map") << QStringLiteral("2:a") << H264()
             << QStringLiteral("-c:a:0") << QStringLiteral("libmp3lame")
             << QStringLiteral("-ar:a:0") << QStringLiteral("22050") << QStringLiteral("-ac:a:0")
             << QStringLiteral("1") << QStringLiteral("-c:a:1") << QStringLiteral("aac")
             << QStringLiteral("-ar:a:1") << QStringLiteral("44100") << QStringLiteral("-ac:a:1")
             << QStringLiteral("2");
        return RunFfmpeg(args, out);
    });
}

QString Wav()
{
    return MakeOnce(QStringLiteral("pcm.wav"), [](const QString &out) {
        QStringList args = Sine(44100, 3);
        args << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le") << QStringLiteral("-ac")
             << QStringLiteral("2");
        return RunFfmpeg(args, out);
    });
}

QString ZeroByte()
{
    return MakeOnce(QStringLiteral("zero_byte.flv"),
                    [](const QString &out) { return WriteFile(out, {}); });
}

QString Corrupt()
{
    return MakeOnce(QStringLiteral("corrupt.flv"), [](const QString &out) {
        // A fixed linear congruential sequence: the same bytes on every machine and run.
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        // Each step keeps the top 8 bits of the 32-bit state as one byte, giving 65536 bytes that
        // are identical on every run.
        quint32 state = 0x2545F491u;
        for (char &byte : bytes) {
            state = state * 1664525u + 1013904223u;
            byte = char(state >> 24);
        }
        return WriteFile(out, bytes);
    });
}

QString TruncatedM4a(int audioBytes)
{
    // "+faststart" places the index (moov) before the audio data, so a cut made inside the audio
    // data still leaves the full index in the file.
    const QString whole = Make(
        QStringLiteral("whole_66s.m4a"),
        Sine(44100, 66) + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"),
                                      QStringLiteral("-b:a"), QStringLiteral("64k"),
                                      QStringLiteral("-movflags"), QStringLiteral("+faststart")});
    if (whole.isEmpty())
        return {};
    return MakeOnce(QStringLiteral("truncated_%1.m4a").arg(audioBytes), [&](const QString &out) {
        QFile in(whole);
        if (!in.open(QIODevice::ReadOnly))
            return in.errorString();
        const QByteArray bytes = in.readAll();
        // The top-level boxes up to the audio data ("mdat"), whose 8-byte header stays.
        qint64 at = 0;
        // The loop walks the top-level boxes: a 4-byte big-endian size, then a 4-byte type. For
        // example, with ftyp at 0 (size 32) and moov at 32 (size 1000), mdat is found at 1032 and
        // 1040 + audioBytes bytes are kept, or the whole file if that is larger.
        while (at + 8 <= bytes.size()) {
            const quint32 size = qFromBigEndian<quint32>(bytes.constData() + at);
            if (bytes.mid(at + 4, 4) == "mdat")
                return WriteFile(out, bytes.left(at + 8 + audioBytes));
            // A size below 8 would not move past the box header, so the walk stops there and
            // reaches the error below.
            if (size < 8)
                break;
            at += size;
        }
        return QStringLiteral("no audio data box in ") + whole;
    });
}

QString LongLowRate(int seconds)
{
    return Make(QStringLiteral("long_low_rate_%1s.flv").arg(seconds),
                Sine(11025, seconds) + QStringList{QStringLiteral("-c:a"),
                                                   QStringLiteral("libmp3lame"),
                                                   QStringLiteral("-b:a"), QStringLiteral("16k")});
}

QString ManyChapters(int seconds, int chapters)
{
    return MakeOnce(
        QStringLiteral("many_chapters_%1s_%2.m4a").arg(seconds).arg(chapters),
        [&](const QString &out) {
            // Boundaries are computed in microseconds with integer division, so chapters meet
            // exactly and the last one ends at the full length. For example, 10 s with 3 chapters
            // gives 0–3333333, 3333333–6666666 and 6666666–10000000. With zero chapters, no
            // chapter entries are written.
            const qint64 lengthUs = qint64(seconds) * 1000000;
            QByteArray metadata = ";FFMETADATA1\n";
            for (int i = 0; i < chapters; ++i) {
                const qint64 start = lengthUs * i / chapters;
                const qint64 end = lengthUs * (i + 1) / chapters;
                metadata += "[CHAPTER]\nTIMEBASE=1/1000000\nSTART=" + QByteArray::number(start) +
                            "\nEND=" + QByteArray::number(end) + "\ntitle=Chapter " +
                            QByteArray::number(i + 1) + "\n";
            }
            const QString metadataFile = out + QStringLiteral(".ffmeta");
            const QString error = WriteFile(metadataFile, metadata);
            if (!error.isEmpty())
                return QStringLiteral("cannot write the chapter file: ") + error;
            QStringList args = Sine(44100, seconds);
            args << QStringLiteral("-i") << metadataFile << QStringLiteral("-map_metadata")
                 << QStringLiteral("1") << QStringLiteral("-map_chapters") << QStringLiteral("1")
                 << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-f")
                 << QStringLiteral("mp4");
            const QString result = RunFfmpeg(args, out);
            QFile::remove(metadataFile);
            return result;
        });
}

QString CoverPng()
{
    return MakeOnce(QStringLiteral("cover.png"), [](const QString &out) {
        return RunFfmpeg(TestPicture(1, QStringLiteral("64x48"), 1) +
                             QStringList{QStringLiteral("-frames:v"), QStringLiteral("1")},
                         out);
    });
}

QString AudioWithCover(const QString &ext)
{
    const QString png = CoverPng();
    if (png.isEmpty())
        return {};
    return MakeOnce(QStringLiteral("with_cover.") + ext, [&](const QString &out) {
        QStringList args = Sine(44100, 2);
        // Matroska carries the cover as an attachment stream, labelled with its MIME type, rather
        // than as a video stream.
        if (ext == QLatin1String("mka")) {
            args << QStringLiteral("-attach") << png << QStringLiteral("-metadata:s:t")
                 << QStringLiteral("mimetype=image/png") << QStringLiteral("-c:a")
                 << QStringLiteral("libvorbis");
        } else {
            // The codec is picked from the extension: "mp3" uses libmp3lame, "m4a" uses aac, and
            // any other extension uses flac.
            const QString codec = ext == QLatin1String("mp3")   ? QStringLiteral("libmp3lame")
                                  : ext == QLatin1String("m4a") ? QStringLiteral("aac")
                                                                : QStringLiteral("flac");
            // For the other extensions the PNG is a second input, copied as a video stream and
            // marked as the attached picture.
            args << QStringLiteral("-i") << png << QStringLiteral("-map") << QStringLiteral("0")
                 << QStringLiteral("-map") << QStringLiteral("1") << QStringLiteral("-c:a") << codec
                 << QStringLiteral("-c:v") << QStringLiteral("copy")
                 << QStringLiteral("-disposition:v") << QStringLiteral("attached_pic");
        }
        return RunFfmpeg(args + Tags(), out);
    });
}

QString AudioOfType(const QString &ext)
{
    return MakeOnce(QStringLiteral("audio_type.") + ext, [&](const QString &out) {
        // Only "spx" gets a 16 kHz rate and an explicit libspeex encoder; the other extensions use
        // 44.1 kHz and the codec ffmpeg chooses for the file's extension.
        QStringList args = Sine(ext == QLatin1String("spx") ? 16000 : 44100, 2);
        if (ext == QLatin1String("spx"))
            args << QStringLiteral("-c:a") << QStringLiteral("libspeex");
        return RunFfmpeg(args, out);
    });
}

QString Make(const QString &name, const QStringList &arguments)
{
    return MakeOnce(name, [&](const QString &path) { return RunFfmpeg(arguments, path); });
}

QString CopyTo(const QString &fixture, const QString &folder, const QString &newName)
{
    // An empty fixture path means its maker has already reported the failure, so it passes through
    // without a second report.
    if (fixture.isEmpty())
        return {};
    if (!QDir().mkpath(folder)) {
        Fail(QStringLiteral("Cannot create the folder ") + folder);
        return {};
    }
    const QString target = QDir(folder).filePath(newName);
    // QFile::copy does not overwrite an existing file, so a copy left from an earlier run is
    // removed first.
    QFile::remove(target);
    if (!QFile::copy(fixture, target)) {
        Fail(QStringLiteral("Cannot copy ") + fixture + QStringLiteral(" to ") + target);
        return {};
    }
    // A copy of a cached fixture must be writable even when the cache is not.
    QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    return target;
}

} // namespace Fixtures
