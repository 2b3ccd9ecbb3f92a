#pragma once

#include "media/VideoFileInfo.h"

#include <QString>
#include <ostream>

// Readable QString values in failure messages.
[[maybe_unused]] static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// Small builders for the convert tests.
namespace ConvertTest {

struct Stream
{
    Stream(const char *codec, int bitrate = 0, int streamIndex = 1, int channels = 2,
           const char *language = "")
        : Codec(QString::fromUtf8(codec)), Bitrate(bitrate), StreamIndex(streamIndex),
          Channels(channels), Language(QString::fromUtf8(language))
    {}
    QString Codec;
    int Bitrate;
    int StreamIndex;
    int Channels;
    QString Language;
};

// A record with the given audio streams and length, as the ffmpeg analysis would leave it.
inline TVideoFileInfo FileInfo(std::initializer_list<Stream> streams, quint32 seconds = 205)
{
    TVideoFileInfo fi;
    fi.Seconds = seconds;
    int n = 0;
    for (const Stream &s : streams) {
        TAudioStreamInfo &a = fi.AudioStreams[n++];
        a.Exists = true;
        a.Codec = s.Codec;
        a.CodecFF = s.Codec;
        a.Bitrate = s.Bitrate;
        a.StreamIndex = quint8(s.StreamIndex);
        a.Channels = quint8(s.Channels);
        a.Language = s.Language;
    }
    fi.NumberOfAudioStreams = quint8(n);
    return fi;
}

} // namespace ConvertTest
