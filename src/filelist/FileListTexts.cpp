/*
 * Fills the file list's texts. The constructor gives every column the English caption from its
 * column definition. FileListTextsFromAppStrings then overwrites the captions and labels with the
 * translated strings of the main module, and takes the audio-summary label from the file-info
 * section. A column that the function does not assign keeps the caption the constructor set from
 * the column table.
 */
#include "filelist/FileListTexts.h"

#include "settings/AppStrings.h"

TFileListTexts::TFileListTexts()
{
    // Every column gets a caption here, including the ones the translation below leaves out, so
    // each of them always has some header text.
    for (int col = 0; col < NgColumnCount; ++col)
        Captions[col] = QString::fromLatin1(NgColumnDef(col).Caption);
}

TFileListTexts FileListTextsFromAppStrings(const TAppStrings &strings)
{
    const TMainModuleStrings &m = strings.Main;
    // t starts from the English defaults. Each assignment below replaces exactly one of them, and
    // any member not assigned keeps its default.
    TFileListTexts t;
    t.Captions[colNo] = m.colNo;
    t.Captions[colFullFileName] = m.colFullFileName;
    t.Captions[colFileName] = m.colFile;
    t.Captions[colDirectory] = m.colDirectory;
    t.Captions[colSize] = m.colSize;
    t.Captions[colDuration] = m.colDuration;
    t.Captions[colMenu] = m.colMenu;
    t.Captions[colChapterCount] = m.colChapterCount;
    t.Captions[colChapterNo] = m.colChapterNo;
    t.Captions[colChapterTitle] = m.colChapterTitle;
    t.Captions[colChapterStart] = m.colChapterStart;
    t.Captions[colChapterEnd] = m.colChapterEnd;
    t.Captions[colLoudness] = m.colLoudness;
    t.Captions[colTagArtist] = m.colArtist;
    t.Captions[colTagTrackNo] = m.colTrackNo;
    t.Captions[colTagTitle] = m.colTitle;
    t.Captions[colTagAlbum] = m.colAlbum;
    t.Captions[colTagYear] = m.colYear;
    t.Captions[colTagGenre] = m.colGenre;
    t.Captions[colAudio] = m.colAudio;
    t.Captions[colAudioCodec] = m.colAudioCodec;
    t.Captions[colAudioCodecID] = m.colAudioCodecID;
    t.Captions[colAudioProfile] = m.colAudioProfile;
    // The unit is appended untranslated after the translated name. A name "Bit rate" becomes "Bit
    // rate [kbit/s]".
    t.Captions[colAudioBitrate] = m.colAudioBitrate + QStringLiteral(" [kbit/s]");
    t.Captions[colAudioChannels] = m.colAudioChannels;
    t.Captions[colAudioSampling] = m.colAudioSampling + QStringLiteral(" [Hz]");
    t.Captions[colAudioStreamSize] = m.colAudioStreamSize;
    t.Captions[colVideo] = m.colVideo;
    t.Captions[colStatus] = m.colStatus;
    t.CheckedName = m.colCheckedName;
    t.IconName = m.colIcon;
    t.Ready = m.Ready;
    t.Yes = m.Yes;
    t.AverageShort = m.AverageShort;
    // This label comes from the file-info section of the string table, not from the main module
    // like the rest.
    t.Channels = strings.FileInfo.lblChannels;
    return t;
}
