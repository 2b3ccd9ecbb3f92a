/*
 * Reads, writes and removes the tags of many audio formats over TagLib, with TAdtsFile handling
 * ADTS streams TagLib rejects. openFile opens a file and accepts it only if it has readable audio.
 * presentSlots lists the tag objects a file already has, and targetSlots lists those a save
 * writes, creating them where needed. readSlot merges each tag into one TTagFieldList of common
 * names, where the first non-empty value wins, so slot order sets precedence. writeSlot turns that
 * list back into each kind's own names, saveSlots saves only the written kinds where the format
 * allows, and removeKind strips tags.
 */
#include "tags/Tags.h"

#include "tags/AdtsFile.h"

#include <QFile>
#include <QFileInfo>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggfile.h>
#include <taglib/taglib.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <array>
#include <memory>
#include <vector>

using namespace TagLib;

namespace {

TagLib::String toTagLib(const QString &s)
{
    return TagLib::String(s.toUtf8().constData(), TagLib::String::UTF8);
}

QString fromTagLib(const TagLib::String &s)
{
    return QString::fromStdString(s.to8Bit(true));
}

// One open file: TagLib's own types through FileRef, ADTS streams through TAdtsFile. A file opened
// only to be read has a read-only stream of its own (declared first, so it outlives the objects
// over it): TagLib opens a file it is given by name for writing whenever it may, and closing a
// file opened for writing tells watchers of the folder (file managers, sync tools) it changed.
struct TOpenFile
{
    std::unique_ptr<FileStream> stream;
    FileRef ref;
    // Set only when TagLib's FileRef rejected the file and TAdtsFile accepted it.
    std::unique_ptr<TAdtsFile> adts;
    // Points into ref or adts, whichever holds the file, and does not own it.
    File *file = nullptr;
};

enum class TOpenMode { Read, Write };

bool openFile(const QString &fileName, TOpenFile &f, TOpenMode mode)
{
    const QFileInfo info(fileName);
    // Anything that is not a regular file, such as a folder or a missing path, is refused before
    // TagLib sees it.
    if (!info.isFile())
        return false;
    const QByteArray encoded = QFile::encodeName(fileName);
    const bool readOnly = mode == TOpenMode::Read;
    if (readOnly) {
        // true opens the stream read-only.
        f.stream = std::make_unique<FileStream>(encoded.constData(), true);
        if (!f.stream->isOpen())
            return false;
    }
    // TagLib takes a file by its extension and finds a broken body only when it reads the audio
    // properties: a file without a single readable audio frame is no file to tag.
    f.ref = readOnly ? FileRef(f.stream.get(), true, AudioProperties::Fast)
                     : FileRef(encoded.constData(), true, AudioProperties::Fast);
    // A sample rate above zero is the test for at least one readable audio frame.
    if (!f.ref.isNull() && f.ref.file()->isValid() && f.ref.audioProperties() &&
        f.ref.audioProperties()->sampleRate() > 0) {
        f.file = f.ref.file();
        return true;
    }
    // The rejected TagLib object is dropped before the ADTS attempt. That attempt reuses the same
    // stream in read mode, or opens the path again in write mode.
    f.ref = FileRef();
    auto adts = readOnly ? std::make_unique<TAdtsFile>(f.stream.get())
                         : std::make_unique<TAdtsFile>(encoded.constData());
    // Both checks must pass; otherwise the file counts as unsupported.
    if (!adts->isOpen() || !adts->isValid())
        return false;
    f.adts = std::move(adts);
    f.file = f.adts.get();
    return true;
}

// One tag object of a file and its kind: ttID3v1, ttID3v2, ttAPEv2, ttMP4, ttOpusVorbis (any
// Vorbis comment, FLAC's included), ttWAV (RIFF INFO), ttWMA, or ttAutomatic for a format's only
// tag of a kind not listed here.
struct TTagSlot
{
    Tag *tag = nullptr;
    TTagType kind = ttNone;
};
using TSlots = std::vector<TTagSlot>;

void addSlot(TSlots &slots, Tag *tag, TTagType kind)
{
    // Null tags are skipped, so every slot in a list holds a real tag.
    if (tag)
        slots.push_back({tag, kind});
}

// ---------------------------------------------------------------- field conversion

// WAV INFO chunk ids and the field names they carry.
struct TInfoId
{
    const char *id;
    const char *name;
};
// IPRT and ITRK both carry TRACKNUMBER. When reading, IPRT comes first and wins if non-empty; when
// writing, only IPRT is set.
constexpr std::array<TInfoId, 12> InfoIds{{{"INAM", "TITLE"},
                                           {"IART", "ARTIST"},
                                           {"IPRD", "ALBUM"},
                                           {"ICRD", "YEAR"},
                                           {"ICMT", "COMMENT"},
                                           {"IGNR", "GENRE"},
                                           {"IPRT", "TRACKNUMBER"},
                                           {"ITRK", "TRACKNUMBER"},
                                           {"ITCH", "ENCODEDBY"},
                                           {"ISFT", "SOFTWARESETTINGS"},
                                           {"ICOP", "COPYRIGHT"},
                                           {"ILNG", "LANGUAGE"}}};

bool isXiph(TTagType kind)
{
    return kind == ttOpusVorbis || kind == ttFlac;
}

int indexOfName(const TTagFieldList &fields, const QString &name)
{
    // Names compare without regard to case, and the first match is taken.
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Adds a value unless the list already holds a non-empty one of that name.
void mergeField(TTagFieldList &fields, const QString &name, const QString &value)
{
    // Empty values are never stored, so they cannot block a later non-empty one.
    if (value.isEmpty())
        return;
    const int i = indexOfName(fields, name);
    if (i < 0)
        fields.append({name, value});
    else if (fields[i].second.isEmpty())
        fields[i].second = value;
}

// A kind's own name and value turned into the common field names.
void mergeNativeField(TTagFieldList &fields, const QString &key, const QString &value)
{
    const QString k = key.toUpper();
    if (k == QLatin1String("DATE")) {
        mergeField(fields, TagField::Year, value);
    } else if (k == QLatin1String("TRACKNUMBER")) {
        // Example: "3/12" gives TrackNumber "3" and TotalTracks "12". A value without a slash
        // gives left(-1), the whole text, and no total.
        const int slash = value.indexOf(QLatin1Char('/'));
        mergeField(fields, TagField::TrackNumber, value.left(slash).trimmed());
        if (slash >= 0)
            mergeField(fields, TagField::TotalTracks, value.mid(slash + 1).trimmed());
    } else if (k == QLatin1String("TRACKTOTAL") || k == QLatin1String("TOTALTRACKS")) {
        mergeField(fields, TagField::TotalTracks, value);
    } else if (k == QLatin1String("ENCODING") || k == QLatin1String("ENCODER")) {
        mergeField(fields, TagField::SoftwareSettings, value);
    } else if (k == QLatin1String("ENCODED-BY")) {
        mergeField(fields, TagField::EncodedBy, value);
    } else {
        // Any other name is stored upper-cased and unchanged otherwise.
        mergeField(fields, k, value);
    }
}

void mergePropertyMap(TTagFieldList &fields, const PropertyMap &map)
{
    for (const auto &[key, values] : map) {
        QStringList texts;
        for (const auto &v : values)
            texts << fromTagLib(v);
        // Several values under one key become one text joined with "; ", for example "Rock; Pop".
        mergeNativeField(fields, fromTagLib(key), texts.join(QStringLiteral("; ")));
    }
}

void readID3v1(TTagFieldList &fields, const Tag *tag)
{
    mergeField(fields, TagField::Title, fromTagLib(tag->title()));
    mergeField(fields, TagField::Artist, fromTagLib(tag->artist()));
    mergeField(fields, TagField::Album, fromTagLib(tag->album()));
    mergeField(fields, TagField::Comment, fromTagLib(tag->comment()));
    mergeField(fields, TagField::Genre, fromTagLib(tag->genre()));
    // ID3v1 uses 0 for a missing year or track, so 0 adds nothing.
    if (tag->year() > 0)
        mergeField(fields, TagField::Year, QString::number(tag->year()));
    if (tag->track() > 0)
        mergeField(fields, TagField::TrackNumber, QString::number(tag->track()));
}

void readInfo(TTagFieldList &fields, const RIFF::Info::Tag *tag)
{
    for (const auto &[id, name] : InfoIds)
        mergeNativeField(fields, QLatin1String(name), fromTagLib(tag->fieldText(id)).trimmed());
}

PropertyMap slotProperties(const TTagSlot &slot)
{
    // The cast follows the kind that addSlot recorded for this tag. Kinds not listed use the base
    // Tag's properties().
    switch (slot.kind) {
    case ttID3v2:
        return static_cast<ID3v2::Tag *>(slot.tag)->properties();
    case ttAPEv2:
        return static_cast<APE::Tag *>(slot.tag)->properties();
    case ttMP4:
        return static_cast<MP4::Tag *>(slot.tag)->properties();
    case ttOpusVorbis:
    case ttFlac:
        return static_cast<Ogg::XiphComment *>(slot.tag)->properties();
    case ttWMA:
        return static_cast<ASF::Tag *>(slot.tag)->properties();
    default:
        return slot.tag->properties();
    }
}

// TagLib calls the ©too atom (the encoding tool) ENCODEDBY and has no name for ©enc (who
// encoded); here ©too carries the software settings and ©enc the encoded-by text.
const TagLib::String Mp4ToolAtom("\251too", TagLib::String::Latin1);
const TagLib::String Mp4EncodedByAtom("\251enc", TagLib::String::Latin1);

QString mp4Text(const MP4::Tag *tag, const TagLib::String &atom)
{
    if (!tag->contains(atom))
        return {};
    QStringList texts;
    for (const auto &text : tag->item(atom).toStringList())
        texts << fromTagLib(text);
    return texts.join(QStringLiteral("; "));
}

void readMP4(TTagFieldList &fields, const MP4::Tag *tag)
{
    // ENCODEDBY is dropped because TagLib fills it from the tool atom; both atoms are read below
    // under their meanings here.
    PropertyMap map = tag->properties();
    map.erase("ENCODEDBY");
    mergePropertyMap(fields, map);
    mergeField(fields, TagField::SoftwareSettings, mp4Text(tag, Mp4ToolAtom));
    mergeField(fields, TagField::EncodedBy, mp4Text(tag, Mp4EncodedByAtom));
}

void setMp4Text(MP4::Tag *tag, const TagLib::String &atom, const QString &value)
{
    // An empty value removes the atom rather than writing an empty one.
    if (value.isEmpty())
        tag->removeItem(atom);
    else
        tag->setItem(atom, MP4::Item(StringList(toTagLib(value))));
}

void readSlot(TTagFieldList &fields, const TTagSlot &slot)
{
    // MP4, ID3v1 and WAV INFO have their own readers. All other kinds go through the property map.
    if (slot.kind == ttMP4)
        readMP4(fields, static_cast<MP4::Tag *>(slot.tag));
    else if (slot.kind == ttID3v1)
        readID3v1(fields, slot.tag);
    else if (slot.kind == ttWAV)
        readInfo(fields, static_cast<RIFF::Info::Tag *>(slot.tag));
    else
        mergePropertyMap(fields, slotProperties(slot));
}

QString fieldValue(const TTagFieldList &fields, const QString &name)
{
    const int i = indexOfName(fields, name);
    // A name not held reads as empty.
    return i < 0 ? QString() : fields[i].second;
}

// The held fields as one kind's own names and values; empty values are left out, so the field
// disappears from that kind.
PropertyMap nativeProperties(const TTagFieldList &fields, TTagType kind)
{
    PropertyMap map;
    for (const auto &[name, value] : fields) {
        if (value.isEmpty())
            continue;
        const QString k = name.toUpper();
        QString key = k;
        // Track fields are skipped here and composed after the loop.
        if (k == TagField::TrackNumber || k == TagField::TotalTracks)
            continue;
        // Year is written as DATE. Software settings become ENCODER in a Vorbis comment and
        // ENCODING elsewhere.
        if (k == TagField::Year)
            key = QStringLiteral("DATE");
        else if (k == TagField::SoftwareSettings)
            key = isXiph(kind) ? QStringLiteral("ENCODER") : QStringLiteral("ENCODING");
        // When two held names map to one key, the earlier one wins.
        if (!map.contains(toTagLib(key)))
            map.insert(toTagLib(key), StringList(toTagLib(value)));
    }
    const QString number = fieldValue(fields, TagField::TrackNumber).trimmed();
    const QString total = fieldValue(fields, TagField::TotalTracks).trimmed();
    // A Vorbis comment keeps number and total as two fields. Other kinds take "n/total", for
    // example "3/12", except WMA, which takes the number alone. A total without a number is
    // written nowhere outside Vorbis comments.
    if (isXiph(kind)) {
        if (!number.isEmpty())
            map.insert("TRACKNUMBER", StringList(toTagLib(number)));
        if (!total.isEmpty())
            map.insert("TRACKTOTAL", StringList(toTagLib(total)));
    } else if (!number.isEmpty()) {
        const bool withTotal = !total.isEmpty() && kind != ttWMA;
        const QString text = withTotal ? number + QLatin1Char('/') + total : number;
        map.insert("TRACKNUMBER", StringList(toTagLib(text)));
    }
    return map;
}

void writeID3v1(const TTagFieldList &fields, Tag *tag)
{
    tag->setTitle(toTagLib(fieldValue(fields, TagField::Title)));
    tag->setArtist(toTagLib(fieldValue(fields, TagField::Artist)));
    tag->setAlbum(toTagLib(fieldValue(fields, TagField::Album)));
    tag->setComment(toTagLib(fieldValue(fields, TagField::Comment)));
    tag->setGenre(toTagLib(fieldValue(fields, TagField::Genre)));
    // The year may be a full date; ID3v1 keeps its first four digits.
    tag->setYear(fieldValue(fields, TagField::Year).trimmed().left(4).toUInt());
    // A text that is not a whole number converts to 0, which leaves the ID3v1 track unset.
    tag->setTrack(fieldValue(fields, TagField::TrackNumber).trimmed().toUInt());
}

void writeInfo(const TTagFieldList &fields, RIFF::Info::Tag *tag)
{
    // Every known id is removed first, so a field no longer held disappears from the INFO chunk.
    for (const auto &[id, name] : InfoIds)
        tag->removeField(id);
    for (const auto &[id, name] : InfoIds) {
        if (qstrcmp(id, "ITRK") == 0)
            continue; // the track number goes to IPRT only
        const QString value = fieldValue(fields, QLatin1String(name));
        if (!value.isEmpty())
            tag->setFieldText(id, toTagLib(value));
    }
}

void writeSlot(const TTagFieldList &fields, const TTagSlot &slot)
{
    // Built for every kind, though the ID3v1 and INFO writers read the field list directly.
    const PropertyMap map = nativeProperties(fields, slot.kind);
    switch (slot.kind) {
    case ttID3v1:
        writeID3v1(fields, slot.tag);
        break;
    case ttWAV:
        writeInfo(fields, static_cast<RIFF::Info::Tag *>(slot.tag));
        break;
    case ttID3v2:
        static_cast<ID3v2::Tag *>(slot.tag)->setProperties(map);
        break;
    case ttAPEv2:
        static_cast<APE::Tag *>(slot.tag)->setProperties(map);
        break;
    case ttMP4: {
        auto *tag = static_cast<MP4::Tag *>(slot.tag);
        // ENCODEDBY and ENCODING are taken out so the property map cannot write the tool atom.
        // Both atoms are then set from their own fields.
        PropertyMap mp4Map = map;
        mp4Map.erase("ENCODEDBY");
        mp4Map.erase("ENCODING");
        tag->setProperties(mp4Map);
        setMp4Text(tag, Mp4ToolAtom, fieldValue(fields, TagField::SoftwareSettings));
        setMp4Text(tag, Mp4EncodedByAtom, fieldValue(fields, TagField::EncodedBy));
        break;
    }
    case ttOpusVorbis:
    case ttFlac:
        static_cast<Ogg::XiphComment *>(slot.tag)->setProperties(map);
        break;
    case ttWMA:
        static_cast<ASF::Tag *>(slot.tag)->setProperties(map);
        break;
    default:
        slot.tag->setProperties(map);
        break;
    }
}

// ---------------------------------------------------------------- formats

// Monkey's Audio, WavPack and Musepack: APEv2 and ID3v1 behind the audio.
template <class F> TSlots apeFamilyPresent(F *f)
{
    TSlots slots;
    if (f->hasAPETag())
        addSlot(slots, f->APETag(), ttAPEv2);
    if (f->hasID3v1Tag())
        addSlot(slots, f->ID3v1Tag(), ttID3v1);
    return slots;
}

template <class F> TSlots apeFamilyTargets(F *f, TTagType kind)
{
    // ID3v1 is written only when asked for by name; any other kind writes APEv2.
    if (kind == ttID3v1)
        return {{f->ID3v1Tag(true), ttID3v1}};
    return {{f->APETag(true), ttAPEv2}};
}

template <class F> int apeFamilyMask(TTagType kind)
{
    switch (kind) {
    case ttAutomatic:
        // ttAutomatic selects every tag kind the format has, which is what removal uses for "all".
        return F::AllTags;
    case ttAPEv2:
        return F::APE;
    case ttID3v1:
        return F::ID3v1;
    default:
        // A kind the format lacks selects no tags.
        return F::NoTags;
    }
}

// MPEG audio and ADTS streams hold the same three kinds: ID3v2 in front of the audio, and behind
// it the two that the APE family holds.
template <class F> TSlots streamPresent(F *f)
{
    TSlots slots;
    if (f->hasID3v2Tag())
        addSlot(slots, f->ID3v2Tag(), ttID3v2);
    const TSlots behind = apeFamilyPresent(f);
    // ID3v2 comes first, then APEv2, then ID3v1. That order makes ID3v2 win when the values are
    // merged.
    slots.insert(slots.end(), behind.begin(), behind.end());
    return slots;
}

template <class F> int streamMask(TTagType kind)
{
    return kind == ttID3v2 ? F::ID3v2 : apeFamilyMask<F>(kind);
}

TSlots presentSlots(File *file)
{
    TSlots slots;
    if (auto *mpeg = dynamic_cast<MPEG::File *>(file))
        return streamPresent(mpeg);
    if (auto *adts = dynamic_cast<TAdtsFile *>(file))
        return streamPresent(adts);
    if (auto *mp4 = dynamic_cast<MP4::File *>(file)) {
        if (mp4->hasMP4Tag())
            addSlot(slots, mp4->tag(), ttMP4);
    } else if (auto *wav = dynamic_cast<RIFF::WAV::File *>(file)) {
        if (wav->hasID3v2Tag())
            addSlot(slots, wav->ID3v2Tag(), ttID3v2);
        if (wav->hasInfoTag())
            addSlot(slots, wav->InfoTag(), ttWAV);
    } else if (auto *aiff = dynamic_cast<RIFF::AIFF::File *>(file)) {
        if (aiff->hasID3v2Tag())
            addSlot(slots, aiff->tag(), ttID3v2);
    } else if (auto *flac = dynamic_cast<FLAC::File *>(file)) {
        // A Vorbis comment with no fields is not listed, so it counts as absent both when reading
        // and when listing kinds.
        if (flac->hasXiphComment() && !flac->xiphComment()->fieldListMap().isEmpty())
            addSlot(slots, flac->xiphComment(), ttFlac);
        if (flac->hasID3v2Tag())
            addSlot(slots, flac->ID3v2Tag(), ttID3v2);
        if (flac->hasID3v1Tag())
            addSlot(slots, flac->ID3v1Tag(), ttID3v1);
    } else if (auto *ogg = dynamic_cast<Ogg::File *>(file)) {
        auto *xiph = dynamic_cast<Ogg::XiphComment *>(ogg->tag());
        if (xiph && !xiph->fieldListMap().isEmpty())
            addSlot(slots, xiph, ttOpusVorbis);
    } else if (auto *asf = dynamic_cast<ASF::File *>(file)) {
        // An ASF tag is listed only when it has at least one property.
        if (asf->tag() && !asf->tag()->properties().isEmpty())
            addSlot(slots, asf->tag(), ttWMA);
    } else if (auto *ape = dynamic_cast<APE::File *>(file)) {
        return apeFamilyPresent(ape);
    } else if (auto *wavPack = dynamic_cast<WavPack::File *>(file)) {
        return apeFamilyPresent(wavPack);
    } else if (auto *mpc = dynamic_cast<MPC::File *>(file)) {
        return apeFamilyPresent(mpc);
    } else if (auto *tta = dynamic_cast<TrueAudio::File *>(file)) {
        if (tta->hasID3v2Tag())
            addSlot(slots, tta->ID3v2Tag(), ttID3v2);
        if (tta->hasID3v1Tag())
            addSlot(slots, tta->ID3v1Tag(), ttID3v1);
    } else if (file->tag() && !file->tag()->isEmpty()) {
        // Any other format contributes its single tag only when that tag is not empty.
        addSlot(slots, file->tag(), ttAutomatic);
    }
    return slots;
}

// The tags that saving the kind writes, created where the file has none yet.
TSlots targetSlots(File *file, TTagType kind)
{
    TSlots slots;
    const auto streamTargets = [&](auto *f, bool adts) {
        // A kind asked for by name writes only that tag, created if missing.
        if (kind == ttID3v2 || kind == ttID3v1 || kind == ttAPEv2) {
            if (kind == ttID3v2)
                addSlot(slots, f->ID3v2Tag(true), ttID3v2);
            else if (kind == ttID3v1)
                addSlot(slots, f->ID3v1Tag(true), ttID3v1);
            else
                addSlot(slots, f->APETag(true), ttAPEv2);
            return;
        }
        // ID3v2 with ID3v1 suits MPEG audio; APEv2 suits ADTS. A kind already there is kept up
        // to date too, so the kinds never disagree.
        if (!adts || f->hasID3v2Tag())
            addSlot(slots, f->ID3v2Tag(true), ttID3v2);
        if (adts || f->hasAPETag())
            addSlot(slots, f->APETag(true), ttAPEv2);
        if (!adts || f->hasID3v1Tag())
            addSlot(slots, f->ID3v1Tag(true), ttID3v1);
    };
    if (auto *mpeg = dynamic_cast<MPEG::File *>(file)) {
        streamTargets(mpeg, false);
    } else if (auto *adts = dynamic_cast<TAdtsFile *>(file)) {
        streamTargets(adts, true);
    } else if (auto *mp4 = dynamic_cast<MP4::File *>(file)) {
        addSlot(slots, mp4->tag(), ttMP4);
    } else if (auto *wav = dynamic_cast<RIFF::WAV::File *>(file)) {
        addSlot(slots, wav->ID3v2Tag(), ttID3v2);
        // WAV always gets ID3v2 and also INFO unless ID3v2 alone was asked for.
        if (kind != ttID3v2)
            addSlot(slots, wav->InfoTag(), ttWAV);
    } else if (auto *aiff = dynamic_cast<RIFF::AIFF::File *>(file)) {
        addSlot(slots, aiff->tag(), ttID3v2);
    } else if (auto *flac = dynamic_cast<FLAC::File *>(file)) {
        addSlot(slots, flac->xiphComment(true), ttFlac);
    } else if (auto *ogg = dynamic_cast<Ogg::File *>(file)) {
        // An Ogg file whose tag is no Vorbis comment adds no slot. The empty list then makes
        // SaveToFile report UnsupportedFile.
        addSlot(slots, dynamic_cast<Ogg::XiphComment *>(ogg->tag()), ttOpusVorbis);
    } else if (auto *asf = dynamic_cast<ASF::File *>(file)) {
        addSlot(slots, asf->tag(), ttWMA);
    } else if (auto *ape = dynamic_cast<APE::File *>(file)) {
        slots = apeFamilyTargets(ape, kind);
    } else if (auto *wavPack = dynamic_cast<WavPack::File *>(file)) {
        slots = apeFamilyTargets(wavPack, kind);
    } else if (auto *mpc = dynamic_cast<MPC::File *>(file)) {
        slots = apeFamilyTargets(mpc, kind);
    } else if (auto *tta = dynamic_cast<TrueAudio::File *>(file)) {
        if (kind == ttID3v1)
            addSlot(slots, tta->ID3v1Tag(true), ttID3v1);
        else
            addSlot(slots, tta->ID3v2Tag(true), ttID3v2);
    } else {
        addSlot(slots, file->tag(), ttAutomatic);
    }
    return slots;
}

bool saveSlots(File *file, const TSlots &slots)
{
    int mask = 0;
    const auto streamMaskOf = [&](auto *f) {
        using F = std::remove_pointer_t<decltype(f)>;
        for (const auto &slot : slots)
            mask |= streamMask<F>(slot.kind);
    };
    if (auto *f = dynamic_cast<MPEG::File *>(file)) {
        streamMaskOf(f);
        // DoNotDuplicate keeps values from being copied into tag kinds outside the mask.
        return f->save(mask, File::StripNone, ID3v2::v4, File::DoNotDuplicate);
    }
    if (auto *f = dynamic_cast<TAdtsFile *>(file)) {
        streamMaskOf(f);
        return f->save(mask);
    }
    if (auto *f = dynamic_cast<RIFF::WAV::File *>(file)) {
        for (const auto &slot : slots)
            mask |= slot.kind == ttWAV ? RIFF::WAV::File::Info : RIFF::WAV::File::ID3v2;
        return f->save(RIFF::WAV::File::TagTypes(mask), File::StripNone, ID3v2::v4);
    }
    // Other formats save all their tags in one call.
    return file->save();
}

void clearID3v2(ID3v2::Tag *tag)
{
    // The frame list is copied before removing because removal changes the tag's own list.
    const ID3v2::FrameList frames = tag->frameList();
    for (auto *frame : frames)
        tag->removeFrame(frame, true);
}

void clearASF(ASF::Tag *tag)
{
    tag->setTitle(String());
    tag->setArtist(String());
    tag->setCopyright(String());
    tag->setComment(String());
    tag->setRating(String());
    // The attribute map is copied so removing items does not disturb the loop.
    const auto attributes = tag->attributeListMap();
    for (const auto &[name, list] : attributes)
        tag->removeItem(name);
}

// For the file types whose strip() only changes the tags in memory: one save writes the result,
// and a file that loses nothing is not written at all.
template <class F> bool stripAndSave(F *f, int mask)
{
    // A mask of 0 means nothing to remove, and the file is not written.
    if (mask == 0)
        return true;
    f->strip(mask);
    return f->save();
}

bool removeKind(File *file, TTagType kind)
{
    const bool all = kind == ttAutomatic;
    if (auto *f = dynamic_cast<MPEG::File *>(file)) {
        const int mask = streamMask<MPEG::File>(kind);
        // A kind MPEG audio lacks is a success without touching the file. Otherwise strip's own
        // result is returned without a further save.
        return mask == MPEG::File::NoTags || f->strip(mask);
    }
    if (auto *f = dynamic_cast<TAdtsFile *>(file)) {
        const int mask = streamMask<TAdtsFile>(kind);
        return mask == TAdtsFile::NoTags || f->strip(mask);
    }
    if (auto *f = dynamic_cast<MP4::File *>(file))
        return (!all && kind != ttMP4) || !f->hasMP4Tag() || f->strip();
    if (auto *f = dynamic_cast<RIFF::WAV::File *>(file)) {
        int mask = 0;
        if (all || kind == ttID3v2)
            mask |= RIFF::WAV::File::ID3v2;
        if (all || kind == ttWAV)
            mask |= RIFF::WAV::File::Info;
        if (mask)
            f->strip(RIFF::WAV::File::TagTypes(mask));
        return true;
    }
    if (auto *f = dynamic_cast<RIFF::AIFF::File *>(file)) {
        // An AIFF file is untouched unless ID3v2 or all kinds were asked for and it has an ID3v2
        // tag. Its frames are then deleted and the file is saved.
        if ((!all && kind != ttID3v2) || !f->hasID3v2Tag())
            return true;
        clearID3v2(f->tag());
        return f->save();
    }
    if (auto *f = dynamic_cast<FLAC::File *>(file)) {
        int mask = 0;
        if (all || kind == ttFlac)
            mask |= FLAC::File::XiphComment;
        if (all || kind == ttID3v2)
            mask |= FLAC::File::ID3v2;
        if (all || kind == ttID3v1)
            mask |= FLAC::File::ID3v1;
        return stripAndSave(f, mask);
    }
    if (auto *f = dynamic_cast<Ogg::File *>(file)) {
        auto *xiph = dynamic_cast<Ogg::XiphComment *>(f->tag());
        if ((!all && kind != ttOpusVorbis) || !xiph)
            return true;
        // Both the text fields and the embedded pictures are removed.
        xiph->removeAllFields();
        xiph->removeAllPictures();
        return f->save();
    }
    if (auto *f = dynamic_cast<ASF::File *>(file)) {
        if (!all && kind != ttWMA)
            return true;
        clearASF(f->tag());
        return f->save();
    }
    if (auto *f = dynamic_cast<APE::File *>(file))
        return stripAndSave(f, apeFamilyMask<APE::File>(kind));
    if (auto *f = dynamic_cast<WavPack::File *>(file))
        return stripAndSave(f, apeFamilyMask<WavPack::File>(kind));
    if (auto *f = dynamic_cast<MPC::File *>(file))
        return stripAndSave(f, apeFamilyMask<MPC::File>(kind));
    if (auto *f = dynamic_cast<TrueAudio::File *>(file)) {
        int mask = 0;
        if (all || kind == ttID3v2)
            mask |= TrueAudio::File::ID3v2;
        if (all || kind == ttID3v1)
            mask |= TrueAudio::File::ID3v1;
        return stripAndSave(f, mask);
    }
    // For a format not listed above, only ttAutomatic removes anything, by saving an empty
    // property map.
    if (!all)
        return true;
    file->setProperties(PropertyMap());
    return file->save();
}

// TagLib opens a file it may not write read-only; tell that apart before touching anything.
TTagResult checkWritable(const QString &fileName, TOpenFile &f)
{
    // exists is checked before openFile so a missing file is told apart from one that cannot be
    // opened.
    if (!QFileInfo::exists(fileName))
        return TTagResult::FileMissing;
    // Write mode opens the file by name so TagLib can write it.
    if (!openFile(fileName, f, TOpenMode::Write))
        return TTagResult::UnsupportedFile;
    // A file nobody may write counts as read-only also for the superuser, who could write it:
    // the user marked it so on purpose.
    constexpr auto anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    const QFileInfo info(fileName);
    // Three tests each mark the file read-only: TagLib could not open it for writing, this process
    // cannot write it, or no write permission bit is set at all.
    if (f.file->readOnly() || !info.isWritable() || !(info.permissions() & anyWrite))
        return TTagResult::ReadOnly;
    return TTagResult::Ok;
}

} // namespace

bool TTags::LoadFromFile(const QString &fileName)
{
    // Cleared first, so a failed load leaves no fields and m_loaded false.
    Clear();
    TOpenFile f;
    if (!openFile(fileName, f, TOpenMode::Read))
        return false;
    // Tags are read in presentSlots order, which sets which value wins when kinds disagree.
    for (const auto &slot : presentSlots(f.file))
        readSlot(m_fields, slot);
    m_loaded = true;
    return true;
}

QString TTags::GetTag(const QString &name) const
{
    return fieldValue(m_fields, name);
}

void TTags::SetTag(const QString &name, const QString &value)
{
    const int i = indexOfName(m_fields, name);
    // A new name is stored upper-cased. An existing one keeps its spelling and only its value
    // changes.
    if (i < 0)
        m_fields.append({name.toUpper(), value});
    else
        m_fields[i].second = value;
}

TTagResult TTags::SaveToFile(const QString &fileName, TTagType kind) const
{
    TOpenFile f;
    if (const TTagResult check = checkWritable(fileName, f); check != TTagResult::Ok)
        return check;
    // The target tags are created in memory where missing. An empty list means the format has
    // nowhere to put tags.
    const TSlots slots = targetSlots(f.file, kind);
    if (slots.empty())
        return TTagResult::UnsupportedFile;
    // Every target gets the same fields, so the written kinds agree after saving.
    for (const auto &slot : slots)
        writeSlot(m_fields, slot);
    return saveSlots(f.file, slots) ? TTagResult::Ok : TTagResult::WriteFailed;
}

void TTags::Clear()
{
    m_fields.clear();
    m_loaded = false;
}

bool TTags::IsEmpty() const
{
    // Fields whose value is empty do not count, so a list of empty names reads as empty.
    for (const auto &field : m_fields)
        if (!field.second.isEmpty())
            return false;
    return true;
}

TTagResult RemoveTagsFromFile(const QString &fileName, TTagType kind)
{
    TOpenFile f;
    if (const TTagResult check = checkWritable(fileName, f); check != TTagResult::Ok)
        return check;
    return removeKind(f.file, kind) ? TTagResult::Ok : TTagResult::WriteFailed;
}

QList<TTagType> TagKindsInFile(const QString &fileName)
{
    QList<TTagType> kinds;
    TOpenFile f;
    if (!openFile(fileName, f, TOpenMode::Read))
        return kinds;
    // The kinds come in presentSlots order and include only tags that hold something, where the
    // format allows that check.
    for (const auto &slot : presentSlots(f.file))
        kinds << slot.kind;
    return kinds;
}

QString TagLibVersion()
{
    // Built from TagLib's compile-time version macros, for example "2.0.1".
    return QStringLiteral("%1.%2.%3")
        .arg(TAGLIB_MAJOR_VERSION)
        .arg(TAGLIB_MINOR_VERSION)
        .arg(TAGLIB_PATCH_VERSION);
}
