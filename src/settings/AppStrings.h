/*
 * Holds every translatable text of the program as a table of QString fields that starts in English
 * and can be overlaid by a language file. Each X list names the texts of one language-file
 * section. Expanding a list with QUELVO_STRING_FIELD gives one plain record struct, and
 * TAppStrings holds one record of each kind. The constructor fills the English texts and
 * LoadFromFile then replaces whichever keys a file supplies. Keys flattens the records into
 * section, key, field and a writable pointer, so code can reach a text by its language-file
 * address. FormatMsg turns the escapes of a loaded text into real characters and fills its "%s"
 * slots.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Every text a translator may change. The field names are the keys of the language files; each
// record is one section of a language file. The field lists are kept in one place (the X lists
// below) so that the records, the language-file reader and the key table can never disagree.

#define QUELVO_MAIN_STRINGS(X)                                                                     \
    X(Yes)                                                                                         \
    X(No)                                                                                          \
    X(Auto)                                                                                        \
    X(UAuto)                                                                                       \
    X(AverageShort)                                                                                \
    X(actShowCmdLine)                                                                              \
    X(cbProfile_TheLastSessionSettings)                                                            \
    X(cbProfile_DefaultSettings)                                                                   \
    X(cpProfile)                                                                                   \
    X(mnuLinks)                                                                                    \
    X(dlgSaveProfile_Filter)                                                                       \
    X(dlgOpenProfile_Filter)                                                                       \
    X(dlgSaveFileList_Filter)                                                                      \
    X(dlgOpenFileList_Filter)                                                                      \
    X(dlgSaveBAT_Filter)                                                                           \
    X(dlgOpen_Filter1)                                                                             \
    X(Custom)                                                                                      \
    X(mnuFile)                                                                                     \
    X(mnuFileList)                                                                                 \
    X(mnuEncoder)                                                                                  \
    X(mnuHelp)                                                                                     \
    X(colNo)                                                                                       \
    X(colFullFileName)                                                                             \
    X(colFile)                                                                                     \
    X(colDirectory)                                                                                \
    X(colSize)                                                                                     \
    X(colStatus)                                                                                   \
    X(colDuration)                                                                                 \
    X(colVideo)                                                                                    \
    X(colIcon)                                                                                     \
    X(colAudio)                                                                                    \
    X(colAudioCodec)                                                                               \
    X(colAudioBitrate)                                                                             \
    X(colAudioChannels)                                                                            \
    X(colAudioSampling)                                                                            \
    X(colAudioStreamSize)                                                                          \
    X(colAudioCodecID)                                                                             \
    X(colAudioProfile)                                                                             \
    X(colTitle)                                                                                    \
    X(colArtist)                                                                                   \
    X(colAlbum)                                                                                    \
    X(colTrackNo)                                                                                  \
    X(colYear)                                                                                     \
    X(colGenre)                                                                                    \
    X(colMenu)                                                                                     \
    X(colChapterCount)                                                                             \
    X(colChapterTitle)                                                                             \
    X(colChapterStart)                                                                             \
    X(colChapterEnd)                                                                               \
    X(colChapterNo)                                                                                \
    X(colLoudness)                                                                                 \
    X(actConvert)                                                                                  \
    X(actExit)                                                                                     \
    X(actLoadProfile)                                                                              \
    X(actSaveProfile)                                                                              \
    X(actAddFiles)                                                                                 \
    X(actAddFolder)                                                                                \
    X(actRemoveChecked)                                                                            \
    X(actRemoveSelected)                                                                           \
    X(actToggleCheckSelected)                                                                      \
    X(CloseDuringRun)                                                                              \
    X(btnAbortAndQuit)                                                                             \
    X(btnKeepConverting)                                                                           \
    X(FilesLeftOut)                                                                                \
    X(LeftOutType)                                                                                 \
    X(LeftOutNeedsAcceptAll)                                                                       \
    X(LeftOutNoAudio)                                                                              \
    X(LeftOutMissing)                                                                              \
    X(LeftOutUnreadable)                                                                           \
    X(btnAcceptAllAndAdd)                                                                          \
    X(BitratesCaption)                                                                             \
    X(CannotReadFile)                                                                              \
    X(actMinimizeToTray)                                                                           \
    X(actShowMainWindow)                                                                           \
    X(actLoadFileList)                                                                             \
    X(actSaveFileList)                                                                             \
    X(actCheckAll)                                                                                 \
    X(actInvertSelection)                                                                          \
    X(actUncheckAll)                                                                               \
    X(actCheckSelected)                                                                            \
    X(actUncheckSelected)                                                                          \
    X(actClearFileList)                                                                            \
    X(actGoToHomePage)                                                                             \
    X(actAbout)                                                                                    \
    X(actShowOptions)                                                                              \
    X(actStayOnTop)                                                                                \
    X(btnStayOnTop)                                                                                \
    X(actBrowseOutDir)                                                                             \
    X(actExploreOutDir)                                                                            \
    X(actSaveBAT)                                                                                  \
    X(actSetDefaultEncoderSettings)                                                                \
    X(actShowHideFormErrors)                                                                       \
    X(actShowHideFileInfo)                                                                         \
    X(actShowProgressWindow)                                                                       \
    X(lblIfOutputExists)                                                                           \
    X(lblAfterConversion)                                                                          \
    X(gbOutputDir)                                                                                 \
    X(rbOutDirIsInDir)                                                                             \
    X(cbAfterConversion_DoNothing)                                                                 \
    X(cbAfterConversion_CloseApplication)                                                          \
    X(cbAfterConversion_CloseWindows)                                                              \
    X(cbOutputExists_Rename)                                                                       \
    X(cbOutputExists_Overwrite)                                                                    \
    X(cbOutputExists_Skip)                                                                         \
    X(cpOutput)                                                                                    \
    X(cpVideo)                                                                                     \
    X(cpAudio)                                                                                     \
    X(cpAdditional)                                                                                \
    X(cpTag)                                                                                       \
    X(lblOutputFormat)                                                                             \
    X(lblAudioSampling)                                                                            \
    X(lblAudioChannels)                                                                            \
    X(lblAudioBitrate)                                                                             \
    X(btnAdd)                                                                                      \
    X(btnAddFolder)                                                                                \
    X(btnRemove)                                                                                   \
    X(btnConvert)                                                                                  \
    X(btnOptions)                                                                                  \
    X(btnHomePage)                                                                                 \
    X(btnAbout)                                                                                    \
    X(btnFileInfo)                                                                                 \
    X(lblAudioVolume)                                                                              \
    X(gbFFmpegParams)                                                                              \
    X(actExploreDirectory)                                                                         \
    X(Error)                                                                                       \
    X(Errors)                                                                                      \
    X(Abort)                                                                                       \
    X(Aborted)                                                                                     \
    X(Close)                                                                                       \
    X(CantCreateDirectory)                                                                         \
    X(Converting)                                                                                  \
    X(Done)                                                                                        \
    X(OK_Renamed)                                                                                  \
    X(Skipped)                                                                                     \
    X(OK_Overwritten)                                                                              \
    X(PleaseWait)                                                                                  \
    X(Ready)                                                                                       \
    X(AudioBitrateMustBeInteger)                                                                   \
    X(AudioSamplingMustBeInteger)                                                                  \
    X(CommandLineInfo)                                                                             \
    X(FFmpegNotExists)                                                                             \
    X(gbAudioTrackNo)                                                                              \
    X(FirstAudioTrack)                                                                             \
    X(AudioLanguageUndefined)                                                                      \
    X(AudioLanguage)                                                                               \
    X(AudioChannels)                                                                               \
    X(Play)                                                                                        \
    X(actExploreDirectoryNone)                                                                     \
    X(FFplayNotFound)                                                                              \
    X(PlayFailed)                                                                                  \
    X(StartFrom_Percent)                                                                           \
    X(gbTimeRange)                                                                                 \
    X(chTimeStart)                                                                                 \
    X(chTimeEnd)                                                                                   \
    X(lblTimeH)                                                                                    \
    X(lblTimeM)                                                                                    \
    X(lblTimeS)                                                                                    \
    X(lblTimeMs)                                                                                   \
    X(lblBitrateMode)                                                                              \
    X(lblLamePreset)                                                                               \
    X(ExtractAudioStream)                                                                          \
    X(OutputFormat_Opus)                                                                           \
    X(OutputFormat_Flac)                                                                           \
    X(OutputFormat_Aac)                                                                            \
    X(OutputFormat_Vorbis)                                                                         \
    X(BitrateModeOnlyMp3)                                                                          \
    X(BitrateNoneLossless)                                                                         \
    X(lblTagSettings)                                                                              \
    X(Tag_Copy)                                                                                    \
    X(Tag_Add)                                                                                     \
    X(Tag_None)                                                                                    \
    X(MP3TagsToWrite)                                                                              \
    X(AACTagsToWrite)                                                                              \
    X(TagArtist)                                                                                   \
    X(TagAlbum)                                                                                    \
    X(TagTitle)                                                                                    \
    X(TagYear)                                                                                     \
    X(TagTrackNo)                                                                                  \
    X(TagGenre)                                                                                    \
    X(TagComment)                                                                                  \
    X(btnTagFileName)                                                                              \
    X(btnTagFileNameHint)                                                                          \
    X(chTagAddEncoderInfo)                                                                         \
    X(chTagAutoNumbering)                                                                          \
    X(chCopyCover)                                                                                 \
    X(actTagCopy)                                                                                  \
    X(actTagPaste)                                                                                 \
    X(actTagClear)                                                                                 \
    X(OutputDir)                                                                                   \
    X(OutDirMode_TheSame)                                                                          \
    X(OutDirMode_Desktop)                                                                          \
    X(OutDirMode_MyMusic)                                                                          \
    X(OutDirMode_MyDocuments)                                                                      \
    X(OutDirMode_Custom)                                                                           \
    X(EditOutputDirList)                                                                           \
    X(actPanelsExpand)                                                                             \
    X(actPanelsCollapse)                                                                           \
    X(actShowSettingsPanel)                                                                        \
    X(actHideSettingsPanel)                                                                        \
    X(actToolsInfo)                                                                                \
    X(mnuColumns)                                                                                  \
    X(actCheckUpdate)                                                                              \
    X(chKeepDates)                                                                                 \
    X(KeepDates)                                                                                   \
    X(TagsNotWritten)                                                                              \
    X(TagErrorFileMissing)                                                                         \
    X(TagErrorUnsupported)                                                                         \
    X(TagErrorReadOnly)                                                                            \
    X(TagErrorWriteFailed)                                                                         \
    X(CoverTooLarge)                                                                               \
    X(CoverNotWritten)                                                                             \
    X(PartialKept)                                                                                 \
    X(actHelp)                                                                                     \
    X(actGoToDonation)                                                                             \
    X(actGoToFacebook)                                                                             \
    X(actGoToTwitter)                                                                              \
    X(actShowHideMainWindow)                                                                       \
    X(dlgOpen_Filter2)                                                                             \
    X(dlgOpen_AllFiles)                                                                            \
    X(AddingFiles)                                                                                 \
    X(Warning)                                                                                     \
    X(DirectoryNotExists)                                                                          \
    X(CannotReadFileList)                                                                          \
    X(CannotWriteFileList)                                                                         \
    X(ColumnHeaders)                                                                               \
    X(ListFooter)                                                                                  \
    X(colCheckedName)                                                                              \
    X(SettingsPanel)                                                                               \
    X(actSaveJobList)                                                                              \
    X(dlgSaveJobList_Filter)                                                                       \
    X(BatchSaved)                                                                                  \
    X(NotifyRunFinished)                                                                           \
    X(NotifyRunAborted)                                                                            \
    X(NotifyRunResult)                                                                             \
    X(BitrateMode_Preset)                                                                          \
    X(btnBitratesInfo)                                                                             \
    X(BitratesInfoHint)                                                                            \
    X(OutDirModeHint)                                                                              \
    X(OutDirHint)                                                                                  \
    X(ProfileListHint)                                                                             \
    X(AudioVolumeHint)                                                                             \
    X(lblLoudness)                                                                                 \
    X(LoudnessOff)                                                                                 \
    X(LoudnessNormalise)                                                                           \
    X(LoudnessTagsOnly)                                                                            \
    X(LoudnessHint)                                                                                \
    X(lblLoudnessTarget)                                                                           \
    X(LoudnessTargetHint)                                                                          \
    X(LoudnessPresetBroadcast)                                                                     \
    X(LoudnessPresetPodcast)                                                                       \
    X(LoudnessPresetStreaming)                                                                     \
    X(LoudnessPresetCustom)                                                                        \
    X(lblLoudnessTruePeak)                                                                         \
    X(LoudnessTruePeakHint)                                                                        \
    X(LoudnessNotMeasurable)                                                                       \
    X(LoudnessNoTags)                                                                              \
    X(LoudnessMeasureFailed)                                                                       \
    X(TimeStartHint)                                                                               \
    X(TimeEndHint)                                                                                 \
    X(TagTrackCountHint)                                                                           \
    X(TagAutoNumberingHint)                                                                        \
    X(TagAddEncoderInfoHint)                                                                       \
    X(CopyCoverHint)                                                                               \
    X(TagsLibraryHint)                                                                             \
    X(CannotWriteProfile)                                                                          \
    X(lblSimultaneousConversions)                                                                  \
    X(SimultaneousConversionsHint)

// Each list is a macro that takes another macro X and applies it to every name in order, so one
// list can be expanded in several ways. In this header QUELVO_STRING_FIELD is the only applier,
// and the list order becomes the field order of the record. This list has 22 names. The last entry
// ends the macro without a backslash. A name appended after it must go with a backslash added to
// the old last line, or the new line falls outside the macro.
#define QUELVO_ERRORS_STRINGS(X)                                                                   \
    X(Caption)                                                                                     \
    X(actClose)                                                                                    \
    X(actSaveLog)                                                                                  \
    X(actClearLog)                                                                                 \
    X(NoErrorsInLastRun)                                                                           \
    X(LastRunWithErrors)                                                                           \
    X(dlgSaveLogFilter)                                                                            \
    X(LogInputDamaged)                                                                             \
    X(LogNoSpace)                                                                                  \
    X(LogPermissionDenied)                                                                         \
    X(LogWriteError)                                                                               \
    X(LogKilled)                                                                                   \
    X(LogAborted)                                                                                  \
    X(LogIncomplete)                                                                               \
    X(LogNothingEncoded)                                                                           \
    X(LogLengthShort)                                                                              \
    X(LogFailed)                                                                                   \
    X(LogCantCreateOutput)                                                                         \
    X(LogCantNameOutput)                                                                           \
    X(actCopyCommand)                                                                              \
    X(hntCopyCommand)                                                                              \
    X(CantSaveLog)

// This list has 46 names. Several of them (Caption, actClose, actSave, dlgSaveFilter, actCopy)
// also occur in other lists. That is allowed because each list becomes its own struct and its own
// language-file section. A name repeated inside one list would declare the same member twice in
// the struct and fail to compile.
#define QUELVO_FILEINFO_STRINGS(X)                                                                 \
    X(Caption)                                                                                     \
    X(lblDataStreams)                                                                              \
    X(ColumnTitle_Stream)                                                                          \
    X(ColumnTitle_Details)                                                                         \
    X(gbGeneralInfo)                                                                               \
    X(lblFileSize)                                                                                 \
    X(lblDuration)                                                                                 \
    X(lblFileName)                                                                                 \
    X(lblDirectory)                                                                                \
    X(lblOverallBitrate)                                                                           \
    X(lblFormat)                                                                                   \
    X(lblNumberOfDataStreams)                                                                      \
    X(lblNumberOfAudioStreams)                                                                     \
    X(lblEncodedApplication)                                                                       \
    X(gbAudioStream)                                                                               \
    X(lblAudioCodec)                                                                               \
    X(lblAudioProfile)                                                                             \
    X(lblAudioBitrate)                                                                             \
    X(lblChannels)                                                                                 \
    X(lblSamplingRate)                                                                             \
    X(lblBitsPerSample)                                                                            \
    X(lblAudioFrames)                                                                              \
    X(lblAudioLanguage)                                                                            \
    X(lblAudioStreamSize)                                                                          \
    X(lblAudioEncodedLibrary)                                                                      \
    X(lblAudioStreamIndex)                                                                         \
    X(lblVideoDelay)                                                                               \
    X(actClose)                                                                                    \
    X(actSave)                                                                                     \
    X(dlgSaveFilter)                                                                               \
    X(Report_Info)                                                                                 \
    X(Report_File)                                                                                 \
    X(Report_GeneralInfo)                                                                          \
    X(Report_FirstAudioStream)                                                                     \
    X(Report_AudioStream)                                                                          \
    X(Report_DataStreams)                                                                          \
    X(Report_DataStream)                                                                           \
    X(actCopy)                                                                                     \
    X(btnCopy)                                                                                     \
    X(tabBasicInfo)                                                                                \
    X(tabFFprobe)                                                                                  \
    X(Analysing)                                                                                   \
    X(FileMissing)                                                                                 \
    X(FileUnreadable)                                                                              \
    X(CantSaveReport)                                                                              \
    X(tabDetailedInfo)

// This list has 32 names. Renaming an entry renames the record field, so every use in code must
// change with it. The language-file key changes too, because keys follow field names apart from
// two renamed ones. Existing language files then no longer supply that text, and since missing
// keys keep the current text, it stays in English.
#define QUELVO_OPTIONS_STRINGS(X)                                                                  \
    X(Caption)                                                                                     \
    X(gbShortcuts)                                                                                 \
    X(chShortcutDesktop)                                                                           \
    X(chShortcutStartMenu)                                                                         \
    X(gbLanguage)                                                                                  \
    X(lblVisualStyle)                                                                              \
    X(pnFileList)                                                                                  \
    X(lblFileListFontName)                                                                         \
    X(lblFileListFontSize)                                                                         \
    X(lblFileListRowHeight)                                                                        \
    X(chFileListAllowRowMoving)                                                                    \
    X(chFileListAllowColumnMoving)                                                                 \
    X(chFileListGridLines)                                                                         \
    X(chFileListFooter)                                                                            \
    X(chFileListRowIndicator)                                                                      \
    X(chFileListIconClickOpen)                                                                     \
    X(btnCreateShortcutOnDesktop)                                                                  \
    X(lblFileAnalysis)                                                                             \
    X(FileAnalysis_Full)                                                                           \
    X(FileAnalysis_Quick)                                                                          \
    X(FileAnalysis_None)                                                                           \
    X(chSplitChapters)                                                                             \
    X(FileAnalysisHint)                                                                            \
    X(SplitChaptersHint)                                                                           \
    X(IconClickOpenHint)                                                                           \
    X(gbConversion)                                                                                \
    X(chAcceptAllMediaFiles)                                                                       \
    X(AcceptAllMediaFilesHint)                                                                     \
    X(ShortcutExists)                                                                              \
    X(ShortcutHint)                                                                                \
    X(LanguageHint)                                                                                \
    X(VisualStyleHint)

// This is the shortest list, with 6 names. Removing a name removes the field, so every place that
// reads it stops compiling. That makes stale uses easy to find.
#define QUELVO_ABOUT_STRINGS(X)                                                                    \
    X(Caption)                                                                                     \
    X(Donation)                                                                                    \
    X(Version)                                                                                     \
    X(BuildWidth)                                                                                  \
    X(ToolsFound)                                                                                  \
    X(NotFound)

// This list has 26 names. Reordering entries changes only the member order and the order in which
// Keys reports them. It does not change the key names, so existing language files still match.
#define QUELVO_PROGRESS_STRINGS(X)                                                                 \
    X(Caption)                                                                                     \
    X(lblEncoderOutput)                                                                            \
    X(lblStatus)                                                                                   \
    X(lblInputFile)                                                                                \
    X(lblOutputFile)                                                                               \
    X(lblProgress)                                                                                 \
    X(btnAbort)                                                                                    \
    X(chHideEncoderOutput)                                                                         \
    X(ConvertingFile)                                                                              \
    X(Conversion_Pass)                                                                             \
    X(Conversion_Speed)                                                                            \
    X(Conversion_FramesPerSecond)                                                                  \
    X(Conversion_Frame)                                                                            \
    X(Conversion_Complete)                                                                         \
    X(chCloseAfterConversion)                                                                      \
    X(lblTime)                                                                                     \
    X(lblSize)                                                                                     \
    X(lblBitrate)                                                                                  \
    X(lblSpeed)                                                                                    \
    X(TerminalAll)                                                                                 \
    X(TerminalTimeLeft)                                                                            \
    X(lblTimeLeft)                                                                                 \
    X(lblBatch)                                                                                    \
    X(lblBatchTimeLeft)                                                                            \
    X(FilesFinished)                                                                               \
    X(FilesInProgress)

// This list has 7 names. Caption, actClose, actCopy, actSave and dlgSaveFilter reappear here as
// separate fields of a separate record, each addressed under this list's own section.
#define QUELVO_TOOLSINFO_STRINGS(X)                                                                \
    X(Caption)                                                                                     \
    X(actClose)                                                                                    \
    X(actCopy)                                                                                     \
    X(actSave)                                                                                     \
    X(dlgSaveFilter)                                                                               \
    X(Reading)                                                                                     \
    X(CantSave)

// This list has 16 names. colActive is one of the texts with no English version, so SetEN leaves
// it at whatever value it already holds.
#define QUELVO_DIRECTORYLIST_STRINGS(X)                                                            \
    X(Caption)                                                                                     \
    X(actAddNewRow)                                                                                \
    X(actAddNewFolder)                                                                             \
    X(actRemoveSelected)                                                                           \
    X(actLoadList)                                                                                 \
    X(actSaveList)                                                                                 \
    X(actSelectAll)                                                                                \
    X(actUnselectAll)                                                                              \
    X(actOk)                                                                                       \
    X(actCancel)                                                                                   \
    X(colNo)                                                                                       \
    X(colActive)                                                                                   \
    X(colDirectory)                                                                                \
    X(lblDragInfo)                                                                                 \
    X(DirListFilter)                                                                               \
    X(CantSaveList)

// This list has 12 names. Like every list, it is expanded in this header only through
// QUELVO_STRING_FIELD.
#define QUELVO_CHECKUPDATE_STRINGS(X)                                                              \
    X(Caption)                                                                                     \
    X(actClose)                                                                                    \
    X(lblUserVersion)                                                                              \
    X(lblLatestVersion)                                                                            \
    X(CheckNow)                                                                                    \
    X(NoUpdates)                                                                                   \
    X(UpdatesAvailable)                                                                            \
    X(CheckingUpdates)                                                                             \
    X(ConnectionFailed)                                                                            \
    X(GoToDownloadPage)                                                                            \
    X(btnDownload)                                                                                 \
    X(CannotCheck)

// Warnings about the command line's arguments.
#define QUELVO_COMMANDLINE_STRINGS(X)                                                              \
    X(CmdLineCopy)                                                                                 \
    X(CmdLineCopyHint)                                                                             \
    X(CmdLineComposing)                                                                            \
    X(CmdLineInvalidSettings)                                                                      \
    X(UnknownSwitch)                                                                               \
    X(BadSwitchValue)                                                                              \
    X(SwitchValueNotFound)                                                                         \
    X(FileNotFound)                                                                                \
    X(FileIsFolder)                                                                                \
    X(NotARegularFile)                                                                             \
    X(FileNotAccepted)                                                                             \
    X(FileNeedsAcceptAll)                                                                          \
    X(NameNotUtf8)                                                                                 \
    X(ListFileUnreadable)                                                                          \
    X(ListEntry)                                                                                   \
    X(ChoiceNotValid)                                                                              \
    X(LeftoverRemoved)

// Turns one list entry into a QString member declaration, for example X(Yes) becomes "QString
// Yes;". It is undefined again right after the last record. Any other expansion of the lists needs
// its own X macro, and the name QUELVO_STRING_FIELD is free for reuse after this point.
#define QUELVO_STRING_FIELD(name) QString name;

// The record for QUELVO_MAIN_STRINGS, the largest list. Two of its fields, gbOutputDir and
// rbOutDirIsInDir, have no English version. After SetEN they keep their previous value instead of
// being reset.
struct TMainModuleStrings
{
    // Expands to one QString per name of the main list, in list order. The members have no
    // initialisers, so each starts as a default-constructed QString until the owning object sets
    // it.
    QUELVO_MAIN_STRINGS(QUELVO_STRING_FIELD)
};
// The record for QUELVO_ERRORS_STRINGS, holding 22 texts. It is a plain aggregate with public
// fields and no behaviour of its own.
struct TErrorsModuleStrings
{
    // Gives QString Caption, QString actClose and the rest, in list order. These members are
    // distinct from the same-named members of the other records.
    QUELVO_ERRORS_STRINGS(QUELVO_STRING_FIELD)
};
// The record for QUELVO_FILEINFO_STRINGS, holding 46 texts.
struct TFileInfoModuleStrings
{
    // One QString per name of the file-info list. Its Caption, actClose, actSave, dlgSaveFilter
    // and actCopy are separate from the same names in other records.
    QUELVO_FILEINFO_STRINGS(QUELVO_STRING_FIELD)
};
// The record for QUELVO_OPTIONS_STRINGS, holding 32 texts.
struct TOptionsModuleStrings
{
    // One QString per name of the options list, in list order. This is the order Keys follows
    // within this record.
    QUELVO_OPTIONS_STRINGS(QUELVO_STRING_FIELD)
};
// The record for QUELVO_PROGRESS_STRINGS, holding 26 texts.
struct TProgressModuleStrings
{
    // One QString per name of the progress list. A name added to the list appears here without any
    // edit to the struct.
    QUELVO_PROGRESS_STRINGS(QUELVO_STRING_FIELD)
};
// The record for QUELVO_ABOUT_STRINGS, holding 6 texts.
struct TAboutModuleStrings
{
    // One QString per name of the about list: Caption, Donation, Version, BuildWidth, ToolsFound
    // and NotFound.
    QUELVO_ABOUT_STRINGS(QUELVO_STRING_FIELD)
};
// The record for QUELVO_TOOLSINFO_STRINGS, holding 7 texts.
struct TToolsInfoModuleStrings
{
    // One QString per name of the tools-info list, in list order.
    QUELVO_TOOLSINFO_STRINGS(QUELVO_STRING_FIELD)
};
// The record for QUELVO_DIRECTORYLIST_STRINGS, holding 16 texts. Its colActive field has no
// English version, so SetEN leaves it unchanged.
struct TDirectoryListModuleStrings
{
    // One QString per name of the directory-list list, in list order.
    QUELVO_DIRECTORYLIST_STRINGS(QUELVO_STRING_FIELD)
};
// The record for QUELVO_CHECKUPDATE_STRINGS, holding 12 texts.
struct TCheckUpdateModuleStrings
{
    // One QString per name of the check-update list, in list order.
    QUELVO_CHECKUPDATE_STRINGS(QUELVO_STRING_FIELD)
};
// The record for QUELVO_COMMANDLINE_STRINGS, the texts listed under the command-line warnings
// comment.
struct TCommandLineModuleStrings
{
    // One QString per name of the command-line list. This is the last expansion before
    // QUELVO_STRING_FIELD is undefined.
    QUELVO_COMMANDLINE_STRINGS(QUELVO_STRING_FIELD)
};

#undef QUELVO_STRING_FIELD

// One text of the string table as the language files address it.
struct TAppStringKey
{
    // Names such as Caption or actClose occur in several records. An entry is therefore identified
    // only by Section and Key together, and a lookup by Key alone can match several entries.
    QString Section; // language-file section, e.g. "MAIN"
    // Two keys differ from their field names. Code matching language-file keys must compare
    // against Key, never against the field part of Field.
    QString Key;     // language-file key (the field name, apart from two renamed keys)
    // Gives the code-side address of the text. For the two renamed keys it is the only place where
    // the field name still appears.
    QString Field;   // record and field, e.g. "Main.chKeepDates"
    // Entries with false still appear in the table alongside the others. Code that reads a
    // language file through the table must check this flag to leave those texts unchanged.
    bool FromFile;   // false for the texts a language file cannot change
    // Points at a field inside the TAppStrings object that Keys was called on and does not own it.
    // It dangles once that object is destroyed. A copy of the object made afterwards has its own
    // fields, so writes through the pointer still change only the original.
    QString *Value;  // the text in the object the table was taken from
};

// The string table. Created with the English texts; LoadFromFile lays a language file over them.
// One object exists per process, created at start and handed to whatever shows text.
class TAppStrings
{
public:
    // After construction, every text that has an English version holds it, so text can be shown
    // before any language file is read. Calling LoadFromFile afterwards only replaces the keys the
    // file supplies.
    TAppStrings(); // runs SetEN

    // Its fields are public, so any holder of the object can read or overwrite a text directly.
    // SetEN and LoadFromFile change these same fields in place. Keys reports its entries with a
    // Field such as Main.chKeepDates.
    TMainModuleStrings Main;
    // Holds the 22 texts of QUELVO_ERRORS_STRINGS. It is filled and overlaid together with the
    // other records by SetEN and LoadFromFile.
    TErrorsModuleStrings Errors;
    // Holds the 46 texts of QUELVO_FILEINFO_STRINGS.
    TFileInfoModuleStrings FileInfo;
    // Holds the 32 texts of QUELVO_OPTIONS_STRINGS.
    TOptionsModuleStrings Options;
    // Holds the 26 texts of QUELVO_PROGRESS_STRINGS.
    TProgressModuleStrings Progress;
    // Holds the 6 texts of QUELVO_ABOUT_STRINGS.
    TAboutModuleStrings About;
    // Holds the 7 texts of QUELVO_TOOLSINFO_STRINGS.
    TToolsInfoModuleStrings ToolsInfo;
    // Holds the 16 texts of QUELVO_DIRECTORYLIST_STRINGS, including colActive, which has no
    // English version.
    TDirectoryListModuleStrings DirectoryList;
    // Holds the 12 texts of QUELVO_CHECKUPDATE_STRINGS.
    TCheckUpdateModuleStrings CheckUpdate;
    // Holds the texts of QUELVO_COMMANDLINE_STRINGS, the last record of the table.
    TCommandLineModuleStrings CommandLine;
    // Stands outside every X list, so it is not a field of any record. SaveToFile takes both
    // language names as arguments instead.
    QString LanguageName;

    // Back to English. Texts without an English version (DirectoryList.colActive,
    // Main.gbOutputDir, Main.rbOutDirIsInDir) keep their current value.
    void SetEN();

    // Reads a language file over the current texts; a missing file changes nothing. Keys missing
    // from the file keep the current text.
    void LoadFromFile(const QString &fileName);

    // Writes the current texts as a complete language file (UTF-8 with byte-order mark). Used to
    // produce the template that translators start from. False when the file cannot be written.
    bool SaveToFile(const QString &fileName, const QString &langNameInEnglish,
                    const QString &langNameNative) const;

    // Every text with its language-file section and key, in record and declaration order.
    std::vector<TAppStringKey> Keys();

    // The language-file sections in reading order.
    static const QStringList &Sections();
};

// Turns the escapes \n and \t of a message into a line break and a tab, then puts a into the first
// "%s" and b into the first "%s" left after that.
QString FormatMsg(const QString &text, const QString &a = {}, const QString &b = {});
