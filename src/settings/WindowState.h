#pragma once

#include "settings/FileListColumns.h"

#include <QString>
#include <vector>

// The state of the main and progress windows that the settings file keeps and that is neither an
// encoder, output nor metadata control: panel states, bounds, the file grid's look and columns.
// The windows copy their widgets into this record before saving and apply it after loading.
struct TWindowState
{
    // Collapsible panels, expanded or not (as designed at start).
    bool fpOutputExpanded = true;
    bool fpProfileExpanded = true;
    bool fpAudioExpanded = true;
    bool fpAdditionalExpanded = false;
    bool fpTagExpanded = false;

    // Main window bounds; Left/Top/Width/Height are the last normal (not maximized) bounds.
    int Left = 0;
    int Top = 0;
    int Width = 1024;
    int Height = 722;
    bool Maximized = false;
    bool RightPanelCollapsed = false; // the settings panel is collapsed
    bool EscExit = false;             // Esc closes the main window

    // File grid.
    int RowHeight = 22;
    QString ListFontName; // empty: the desktop's default font
    int ListFontSize = 8;
    bool GridLines = true;
    bool RowIndicator = true;
    bool GridFooter = true;
    bool AllowRowMoving = true;
    bool AllowColumnMoving = true;
    std::vector<TColumnInfo> Columns = DefaultColumns(); // one per grid column, in column order
    // The grid fits its columns to the window until the user sizes one ([MAIN] ColumnsAutoFit).
    bool AutoFitColumns = true;

    // Progress window.
    bool ProgressWindowExists = true; // its section is written only when it exists
    int ProgressLeft = 0;
    int ProgressTop = 0;
    int ProgressWidth = 600;
    int ProgressHeight = 213;
    bool CloseAfterConversion = true;

    // Whether the visual-style manager exists (the style name is saved only then).
    bool StyleManagerExists = true;

    static std::vector<TColumnInfo> DefaultColumns()
    {
        std::vector<TColumnInfo> columns;
        columns.reserve(NgColumnCount);
        for (int i = 0; i < NgColumnCount; ++i) {
            const TNgColumnDef &def = NgColumnDef(i);
            TColumnInfo info;
            info.Name = QString::fromLatin1(def.Name);
            info.Index = i;
            info.Position = i;
            info.Tag = def.Tag;
            info.Visible = def.Visible;
            info.Width = def.Width;
            columns.push_back(info);
        }
        return columns;
    }
};

// Height of the grid's header row for a font size.
inline int HeaderHeightForFontSize(int fontSize)
{
    return fontSize < 14 ? 22 : 34;
}
