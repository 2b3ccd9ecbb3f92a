/*
 * Writes and reads free-form text fields in MPEG audio, MP4, FLAC and Ogg files through TagLib.
 * Both functions open the file with Open and pick the branch by the file's concrete TagLib class:
 * MPEG audio uses user text frames in its ID3v2 tag, MP4 uses items whose key is the field name
 * behind the "----:com.apple.iTunes:" prefix, and FLAC and Ogg use the Vorbis comment.
 * WriteFreeformTags replaces each named field, saves once and maps the outcome to a TTagResult.
 * ReadFreeformTag returns the first value it finds, or an empty string on any miss.
 */
#include "tags/LoudnessTags.h"

#include <QFile>
#include <QFileInfo>

#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/xiphcomment.h>

#include <memory>

using namespace TagLib;

namespace {

String ToTagLib(const QString &s)
{
    // Goes through UTF-8 on both sides, so non-Latin text keeps its characters.
    return String(s.toUtf8().constData(), String::UTF8);
}

QString FromTagLib(const String &s)
{
    // toCString(true) gives UTF-8 bytes, which are decoded to match ToTagLib.
    return QString::fromUtf8(s.toCString(true));
}

String Mp4Name(const QString &name)
{
    // Example: the name "REPLAYGAIN_TRACK_GAIN" becomes the item key
    // "----:com.apple.iTunes:REPLAYGAIN_TRACK_GAIN".
    return String("----:com.apple.iTunes:") + ToTagLib(name);
}

// Opens the file by its content where the name says nothing TagLib knows.
std::unique_ptr<FileRef> Open(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    // false: audio properties are not read, because only the tags are touched.
    auto ref = std::make_unique<FileRef>(path.constData(), false);
    // A null FileRef means TagLib did not open or recognise the file. Callers turn nullptr into
    // UnsupportedFile or into an empty result.
    if (ref->isNull())
        return nullptr;
    return ref;
}

void SetId3v2(ID3v2::Tag *tag, const QString &name, const QString &value)
{
    // The first frame already carrying this description is deleted, so the field is replaced
    // rather than added a second time.
    if (auto *old = ID3v2::UserTextIdentificationFrame::find(tag, ToTagLib(name)))
        tag->removeFrame(old, true);
    auto *frame = new ID3v2::UserTextIdentificationFrame(String::UTF8);
    frame->setDescription(ToTagLib(name));
    frame->setText(ToTagLib(value));
    tag->addFrame(frame);
}

} // namespace

TTagResult WriteFreeformTags(const QString &fileName, const TTagFieldList &fields)
{
    if (!QFileInfo(fileName).isFile())
        return TTagResult::FileMissing;
    const std::unique_ptr<FileRef> ref = Open(fileName);
    if (!ref)
        return TTagResult::UnsupportedFile;
    File *file = ref->file();
    if (file->readOnly())
        return TTagResult::ReadOnly;
    bool saved = false;
    if (auto *mpeg = dynamic_cast<MPEG::File *>(file)) {
        ID3v2::Tag *tag = mpeg->ID3v2Tag(true);
        for (const auto &[name, value] : fields)
            SetId3v2(tag, name, value);
        // Only the ID3v2 tag is saved, as version 2.4. StripNone leaves any other tags in the file
        // in place, and DoNotDuplicate keeps the values from being copied into them.
        saved = mpeg->save(MPEG::File::ID3v2, File::StripNone, ID3v2::v4, File::DoNotDuplicate);
    } else if (auto *mp4 = dynamic_cast<MP4::File *>(file)) {
        MP4::Tag *tag = mp4->tag();
        // An MP4 file without a tag object cannot take the fields.
        if (!tag)
            return TTagResult::UnsupportedFile;
        for (const auto &[name, value] : fields)
            tag->setItem(Mp4Name(name), MP4::Item(StringList(ToTagLib(value))));
        saved = mp4->save();
    } else if (auto *flac = dynamic_cast<FLAC::File *>(file)) {
        // true creates the Vorbis comment when the FLAC file has none yet.
        Ogg::XiphComment *xiph = flac->xiphComment(true);
        for (const auto &[name, value] : fields)
            xiph->addField(ToTagLib(name), ToTagLib(value), true);
        saved = flac->save();
    } else if (auto *ogg = dynamic_cast<Ogg::File *>(file)) {
        // Only an Ogg file whose tag is a Vorbis comment takes the fields. Any other tag class
        // yields null here.
        auto *xiph = dynamic_cast<Ogg::XiphComment *>(ogg->tag());
        if (!xiph)
            return TTagResult::UnsupportedFile;
        for (const auto &[name, value] : fields)
            xiph->addField(ToTagLib(name), ToTagLib(value), true);
        saved = ogg->save();
    } else {
        return TTagResult::UnsupportedFile;
    }
    // A save that returns false is reported as WriteFailed, not as UnsupportedFile.
    return saved ? TTagResult::Ok : TTagResult::WriteFailed;
}

QString ReadFreeformTag(const QString &fileName, const QString &name)
{
    // No separate existence check here: a missing file fails in Open and yields an empty string.
    const std::unique_ptr<FileRef> ref = Open(fileName);
    if (!ref)
        return {};
    File *file = ref->file();
    if (auto *mpeg = dynamic_cast<MPEG::File *>(file)) {
        if (!mpeg->hasID3v2Tag())
            return {};
        const auto *frame =
            ID3v2::UserTextIdentificationFrame::find(mpeg->ID3v2Tag(), ToTagLib(name));
        // A user text frame's field list holds the description at index 0 and the first value at
        // index 1, so a frame without a value yields an empty string.
        return frame && frame->fieldList().size() > 1 ? FromTagLib(frame->fieldList()[1])
                                                      : QString();
    }
    if (auto *mp4 = dynamic_cast<MP4::File *>(file)) {
        const MP4::Tag *tag = mp4->tag();
        if (!tag || !tag->contains(Mp4Name(name)))
            return {};
        // Only the first string of the item is returned.
        const StringList values = tag->item(Mp4Name(name)).toStringList();
        return values.isEmpty() ? QString() : FromTagLib(values.front());
    }
    const Ogg::XiphComment *xiph = nullptr;
    if (auto *flac = dynamic_cast<FLAC::File *>(file))
        xiph = flac->hasXiphComment() ? flac->xiphComment() : nullptr;
    else if (auto *ogg = dynamic_cast<Ogg::File *>(file))
        xiph = dynamic_cast<Ogg::XiphComment *>(ogg->tag());
    // A FLAC file without a Vorbis comment, an Ogg file with another tag class, and every other
    // format all end here.
    if (!xiph)
        return {};
    const Ogg::FieldListMap &map = xiph->fieldListMap();
    // The name is upper-cased for the lookup, so "replaygain_track_gain" finds the field written
    // as REPLAYGAIN_TRACK_GAIN.
    const auto it = map.find(ToTagLib(name).upper());
    return it == map.end() || it->second.isEmpty() ? QString() : FromTagLib(it->second.front());
}
