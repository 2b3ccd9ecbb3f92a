#pragma once

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/tfile.h>

#include <memory>

// A raw AAC stream in ADTS framing (".aac"), which TagLib does not know. Such files carry the same
// tags as MP3 streams: ID3v2 in front of the audio, APEv2 and ID3v1 behind it. The class reads
// them with TagLib's tag classes and writes them back around the untouched audio.
class TAdtsFile : public TagLib::File
{
public:
    enum TagTypes { NoTags = 0, ID3v1 = 1, ID3v2 = 2, APE = 4, AllTags = 0xffff };

    explicit TAdtsFile(TagLib::FileName file);
    // Over a stream the caller owns and keeps open for the object's life (e.g. a read-only one).
    explicit TAdtsFile(TagLib::IOStream *stream);
    ~TAdtsFile() override;

    // True when the bytes after a leading ID3v2 tag start with two ADTS frame headers in a row
    // (or one that reaches the end of the stream).
    static bool IsAdtsStream(TagLib::File &file, long audioStart);

    TagLib::Tag *tag() const override; // the first present of ID3v2, APEv2, ID3v1
    TagLib::AudioProperties *audioProperties() const override { return nullptr; }
    bool save() override; // every kind: non-empty ones are written, empty ones removed
    bool save(int tags);  // only the given kinds
    bool strip(int tags = AllTags);

    TagLib::ID3v2::Tag *ID3v2Tag(bool create = false);
    TagLib::APE::Tag *APETag(bool create = false);
    TagLib::ID3v1::Tag *ID3v1Tag(bool create = false);
    bool hasID3v2Tag() const { return m_id3v2Size > 0; }
    bool hasAPETag() const { return m_apeLocation >= 0; }
    bool hasID3v1Tag() const { return m_id3v1Location >= 0; }

private:
    void Init();
    void locateTags();
    bool writeID3v1();
    bool writeAPE();
    bool writeID3v2();

    long m_id3v2Size = 0;    // whole ID3v2 tag at offset 0, 0 when there is none
    long m_apeLocation = -1; // start of the APEv2 tag (its header or first item)
    long m_apeSize = 0;
    long m_id3v1Location = -1;
    std::unique_ptr<TagLib::ID3v2::Tag> m_id3v2;
    std::unique_ptr<TagLib::APE::Tag> m_ape;
    std::unique_ptr<TagLib::ID3v1::Tag> m_id3v1;
};
