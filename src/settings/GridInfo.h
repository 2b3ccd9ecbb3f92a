#pragma once

#include <cstdint>

// Row counts of the file list; the main window's enabling rules are computed from them.
// Chapter rows count like file rows.
struct TGridInfo
{
    int32_t RowCount = 0;
    int32_t CheckedCount = 0;
    int32_t UncheckedCount = 0;
    int32_t SelectedCount = 0; // rows selected in the view
    int32_t SelectedCheckedCount = 0;
    int32_t SelectedUncheckedCount = 0;
};
