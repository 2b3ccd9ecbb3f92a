/*
 * Reads and rewrites the ID3v2, APEv2 and ID3v1 tags of an ADTS AAC stream and leaves the audio
 * between them untouched. Construction runs locateTags to find each tag's offset and size, checks
 * that ADTS frames follow the leading tag, and then builds TagLib tag objects from those offsets.
 * Saving writes the chosen kinds from the end of the file toward its start. Every write calls
 * locateTags again, so the offsets stay true for the next step.
 */
#include "tags/AdtsFile.h"

#include <taglib/apefooter.h>
#include <taglib/id3v2header.h>

using namespace TagLib;

namespace {

bool isAdtsHeader(const ByteVector &b)
{
    // 12 sync bits, then the MPEG version bit and a layer of 00 (MPEG audio frames never have it).
    return b.size() >= 7 && static_cast<unsigned char>(b[0]) == 0xFF &&
           (static_cast<unsigned char>(b[1]) & 0xF6) == 0xF0;
}

// The 13-bit frame length, header included, is spread over the low 2 bits of byte 3, all of byte 4
// and the top 3 bits of byte 5; for bytes 0x00, 0x20, 0x00 it is 0x20 << 3 = 256. It is called
// only after isAdtsHeader has checked that 7 bytes are there.
long adtsFrameLength(const ByteVector &b)
{
    return ((static_cast<unsigned char>(b[3]) & 0x03) << 11) |
           (static_cast<unsigned char>(b[4]) << 3) | (static_cast<unsigned char>(b[5]) >> 5);
}

} // namespace

TAdtsFile::TAdtsFile(FileName file) : TagLib::File(file)
{
    Init();
}

TAdtsFile::TAdtsFile(IOStream *stream) : TagLib::File(stream)
{
    Init();
}

void TAdtsFile::Init()
{
    if (!isOpen())
        return;
    // locateTags marks the file invalid when an ID3v2 size is zero or past the end, and then no
    // tag is read.
    locateTags();
    if (!isValid())
        return;
    // m_id3v2Size is where the audio starts; a file whose bytes there are not ADTS frames is
    // rejected.
    if (!IsAdtsStream(*this, m_id3v2Size)) {
        setValid(false);
        return;
    }
    if (m_id3v2Size > 0)
        m_id3v2 = std::make_unique<ID3v2::Tag>(this, 0);
    // APE::Tag takes the offset of the footer, which is the last Footer::size() bytes of the tag.
    if (m_apeLocation >= 0)
        m_ape = std::make_unique<APE::Tag>(this, m_apeLocation + m_apeSize - APE::Footer::size());
    if (m_id3v1Location >= 0)
        m_id3v1 = std::make_unique<ID3v1::Tag>(this, m_id3v1Location);
}

TAdtsFile::~TAdtsFile() = default;

bool TAdtsFile::IsAdtsStream(TagLib::File &file, long audioStart)
{
    const long fileLength = file.length();
    // A whole 7-byte header must fit after audioStart.
    if (audioStart < 0 || audioStart + 7 > fileLength)
        return false;
    file.seek(audioStart);
    const ByteVector first = file.readBlock(7);
    if (!isAdtsHeader(first))
        return false;
    const long next = audioStart + adtsFrameLength(first);
    // A frame no longer than its header (a length of 0 or 7, say) cannot hold audio, so the stream
    // is refused.
    if (next <= audioStart + 7)
        return false;
    // When no full second header fits, the first frame is accepted as long as it ends inside the
    // file, e.g. a 300-byte frame at 0 in a 302-byte file.
    if (next + 7 > fileLength)
        return next <= fileLength;
    file.seek(next);
    return isAdtsHeader(file.readBlock(7));
}

void TAdtsFile::locateTags()
{
    // The values are reset first because each write calls this again, and a tag removed since the
    // last pass must not keep its old offset.
    m_id3v2Size = 0;
    m_apeLocation = -1;
    m_apeSize = 0;
    m_id3v1Location = -1;
    const long fileLength = length();

    seek(0);
    const ByteVector head = readBlock(ID3v2::Header::size());
    if (head.startsWith(ID3v2::Header::fileIdentifier())) {
        const ID3v2::Header header(head);
        m_id3v2Size = header.completeTagSize();
        if (m_id3v2Size <= 0 || m_id3v2Size > fileLength) {
            setValid(false);
            return;
        }
    }

    long tailEnd = fileLength;
    // An ID3v1 tag is the last 128 bytes when they begin with TAG; it is looked for only where it
    // cannot overlap the ID3v2 tag.
    if (fileLength - 128 >= m_id3v2Size) {
        seek(fileLength - 128);
        if (readBlock(3) == ByteVector("TAG")) {
            m_id3v1Location = fileLength - 128;
            tailEnd = m_id3v1Location;
        }
    }

    // The APEv2 footer sits right before ID3v1, or at the end when there is none. Its complete
    // size, header included, gives the tag's start, which must not reach into the ID3v2 tag.
    const long footerLocation = tailEnd - static_cast<long>(APE::Footer::size());
    if (footerLocation >= m_id3v2Size) {
        seek(footerLocation);
        const ByteVector data = readBlock(APE::Footer::size());
        if (data.startsWith(APE::Footer::fileIdentifier())) {
            const APE::Footer footer(data);
            const long size = footer.completeTagSize();
            if (size >= static_cast<long>(APE::Footer::size()) && tailEnd - size >= m_id3v2Size) {
                m_apeLocation = tailEnd - size;
                m_apeSize = size;
            }
        }
    }
}

Tag *TAdtsFile::tag() const
{
    if (m_id3v2)
        return m_id3v2.get();
    if (m_ape)
        return m_ape.get();
    return m_id3v1.get();
}

ID3v2::Tag *TAdtsFile::ID3v2Tag(bool create)
{
    if (!m_id3v2 && create)
        m_id3v2 = std::make_unique<ID3v2::Tag>();
    return m_id3v2.get();
}

APE::Tag *TAdtsFile::APETag(bool create)
{
    if (!m_ape && create)
        m_ape = std::make_unique<APE::Tag>();
    return m_ape.get();
}

ID3v1::Tag *TAdtsFile::ID3v1Tag(bool create)
{
    if (!m_id3v1 && create)
        m_id3v1 = std::make_unique<ID3v1::Tag>();
    return m_id3v1.get();
}

bool TAdtsFile::save()
{
    return save(AllTags);
}

bool TAdtsFile::save(int tags)
{
    if (readOnly() || !isValid())
        return false;
    // Back to front, so that a change never moves a tag that is still to be written.
    if ((tags & ID3v1) && !writeID3v1())
        return false;
    if ((tags & APE) && !writeAPE())
        return false;
    if ((tags & ID3v2) && !writeID3v2())
        return false;
    return true;
}

bool TAdtsFile::strip(int tags)
{
    // Dropping a tag object makes the matching write remove that tag from the file.
    if (tags & ID3v1)
        m_id3v1.reset();
    if (tags & APE)
        m_ape.reset();
    if (tags & ID3v2)
        m_id3v2.reset();
    return save(tags);
}

bool TAdtsFile::writeID3v1()
{
    if (m_id3v1 && !m_id3v1->isEmpty()) {
        const ByteVector data = m_id3v1->render();
        // An existing ID3v1 tag is overwritten in place; a new one is appended at the end.
        if (m_id3v1Location >= 0)
            seek(m_id3v1Location);
        else
            seek(0, End);
        writeBlock(data);
    } else if (m_id3v1Location >= 0) {
        // Removing ID3v1 cuts the file at its start, since nothing follows it.
        truncate(m_id3v1Location);
    }
    locateTags();
    return isValid();
}

bool TAdtsFile::writeAPE()
{
    if (m_ape && !m_ape->isEmpty()) {
        const ByteVector data = m_ape->render();
        if (m_apeLocation >= 0) {
            // The old tag's bytes are replaced by the new ones; a new tag goes right before ID3v1,
            // or at the end when there is no ID3v1.
            insert(data, m_apeLocation, m_apeSize);
        } else {
            const long at = m_id3v1Location >= 0 ? m_id3v1Location : length();
            insert(data, at, 0);
        }
    } else if (m_apeLocation >= 0) {
        removeBlock(m_apeLocation, m_apeSize);
    }
    locateTags();
    return isValid();
}

bool TAdtsFile::writeID3v2()
{
    // The whole leading tag is replaced by one rendered as ID3v2.4; an empty or dropped tag object
    // removes it instead.
    if (m_id3v2 && !m_id3v2->isEmpty())
        insert(m_id3v2->render(ID3v2::v4), 0, m_id3v2Size);
    else if (m_id3v2Size > 0)
        removeBlock(0, m_id3v2Size);
    // The new offsets are read back. When locateTags finds them unusable it marks the file
    // invalid, and this write and the save both report failure.
    locateTags();
    return isValid();
}
