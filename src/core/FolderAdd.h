#pragma once

#include <QString>
#include <QStringList>

class TFileList;
struct TAddHooks;

// The adding actions that start from folders and dropped items. The view hands over the chosen
// folder or the dropped paths; the hooks let it stay live and follow the list.

// "Add files...": the files chosen in the dialog, checked, in the dialog's order. Clears
// AbortAdding first; the folder of the first file becomes the dialogs' initial folder.
int AddChosenFiles(TFileList &list, const QStringList &files, const TAddHooks &hooks);

// "Load file list...": clears AbortAdding, makes the list file's folder the dialogs' initial
// folder and adds the files it names. False when the list file cannot be read.
bool LoadFileListAction(TFileList &list, const QString &listFile, const TAddHooks &hooks);

// Scans folder (every file, 20 levels deep, hidden and linked entries included), keeps the
// accepted files and adds them checked, in scan order. Clears AbortAdding first; the folder
// becomes the dialogs' initial folder. Returns the number of files added.
int AddFolderToList(TFileList &list, const QString &folder, const TAddHooks &hooks);

// Items dropped on the window, sorted by name without regard to case, then in that order: ".LST"
// files are loaded as file lists, folders scanned as by AddFolderToList (when acceptDirectories
// is on), anything else added as a file. Stops once AbortAdding is set; the rows are renumbered at
// the end.
void AddDroppedItems(TFileList &list, const QStringList &paths, bool acceptDirectories,
                     const TAddHooks &hooks);
