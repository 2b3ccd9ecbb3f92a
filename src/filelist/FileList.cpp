/*
 * Table model of the file list: each row is a heap-owned vector of cells, with a counted index of
 * upper-cased full paths kept in step so IsFileOnList needs no scan, and footer totals cached in
 * m_sums while m_sumsValid holds. Changes to check marks, footer columns, order or row set clear
 * m_sumsValid, and EnsureSums rebuilds the totals on the next read; AppendRows adds to them
 * directly while they are still valid. Editing methods emit the model's signals and then
 * ListChanged, and removals renumber colNo. Cells may hold numbers, booleans or text, and every
 * numeric read goes through CellNumber.
 */
#include "filelist/FileList.h"

#include "base/Utils.h"
#include "filelist/FileListAdd.h"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

// Number cells may hold a text (an edit in the grid); such a cell is not a number.
bool CellNumber(const QVariant &cell, double &value)
{
    // An absent cell reads as the number 0, so empty number cells sort with zeros and add nothing
    // to sums.
    if (!cell.isValid() || cell.isNull()) {
        value = 0;
        return true;
    }
    switch (cell.typeId()) {
    case QMetaType::Bool:
        value = cell.toBool() ? 1 : 0;
        return true;
    case QMetaType::QString: {
        bool ok = false;
        // Text is trimmed first: " 12 " reads as 12, while "abc" is not a number.
        value = cell.toString().trimmed().toDouble(&ok);
        return ok;
    }
    default: {
        bool ok = false;
        value = cell.toDouble(&ok);
        return ok;
    }
    }
}

double CellNumberOrZero(const QVariant &cell)
{
    double value = 0;
    return CellNumber(cell, value) ? value : 0;
}

bool IsFooterColumn(int column)
{
    return column == colActive || column == colSize || column == colDuration ||
           column == colAudioStreamSize || column == colAudioBitrate;
}

QString TimeText(double ms)
{
    // Milliseconds are rounded to whole ones: 1500.6 becomes 1501.
    return MsToTimeText(qint64(std::llround(ms)), true);
}

QString SizeText(double bytes)
{
    return SizeToText(qint64(std::llround(bytes)), QStringLiteral(" bytes"));
}

QString Grouped(double value)
{
    return GroupDigits(qint64(std::llround(value)), QLatin1Char(' '));
}

// Sort key comparison: numbers numerically, everything else as text without regard to case.
int CompareCells(int column, const QVariant &a, const QVariant &b)
{
    // In non-text columns two numbers compare numerically, and a number sorts before a text
    // (ascending); when neither is a number, both fall through to the case-insensitive text
    // comparison.
    if (NgColumnDef(column).CellType != TCellType::Text) {
        double x = 0;
        double y = 0;
        const bool xNum = CellNumber(a, x);
        const bool yNum = CellNumber(b, y);
        if (xNum && yNum)
            return x < y ? -1 : (x > y ? 1 : 0);
        if (xNum != yNum)
            return xNum ? -1 : 1;
    }
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
}

} // namespace

TFileList::TFileList(QObject *parent)
    : QAbstractTableModel(parent), m_settings(std::make_unique<TFileListAddSettings>()),
      m_icons(std::make_shared<TFileIcons>())
{}

TFileList::~TFileList() = default;

// ---------------------------------------------------------------------------------------------
// QAbstractTableModel

int TFileList::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows and columns.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TFileList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : NgColumnCount;
}

QVariant TFileList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !IsValidRowIndex(index.row()))
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // The check column shows only its check box and the icon column no text.
        if (column == colActive || column == colIcon)
            return {};
        return DisplayText(row, column);
    case Qt::EditRole:
    case NgRawValueRole:
        return Cell(row, column);
    case Qt::CheckStateRole:
        if (column == colActive)
            return CellBool(row, colActive) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (NgColumnDef(column).CellType == TCellType::Number ||
            (NgColumnDef(column).CellType == TCellType::Integer && column != colIcon))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

bool TFileList::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !IsValidRowIndex(index.row()))
        return false;
    if (role == Qt::CheckStateRole) {
        if (index.column() != colActive)
            return false;
        // Only Qt::Checked checks; any other state, partial included, unchecks.
        SetCell(index.row(), colActive, value.toInt() == Qt::Checked);
    } else if (role == Qt::EditRole || role == NgRawValueRole) {
        SetCell(index.row(), index.column(), value);
    } else {
        return false;
    }
    // Emitted for every accepted edit, after SetCell's dataChanged.
    Q_EMIT ListChanged();
    return true;
}

QVariant TFileList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // Vertical header labels are 1-based row numbers.
        if (role == Qt::DisplayRole)
            return section + 1;
        return {};
    }
    if (section < 0 || section >= NgColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return m_texts.Captions[section];
    // The whole name also as the hint: a narrow column clips its label.
    if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) {
        if (section == colActive)
            return m_texts.CheckedName;
        if (section == colIcon)
            return m_texts.IconName;
        return m_texts.Captions[section].trimmed();
    }
    return {};
}

Qt::ItemFlags TFileList::flags(const QModelIndex &index) const
{
    // The root accepts drops, so items can be dropped onto the list outside any row.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    if (index.column() == colActive)
        f |= Qt::ItemIsUserCheckable;
    if (index.column() == colChapterTitle)
        f |= Qt::ItemIsEditable;
    return f;
}

void TFileList::sort(int column, Qt::SortOrder order)
{
    // With fewer than two rows there is nothing to reorder and no signal is sent.
    if (column < 0 || column >= NgColumnCount || m_rows.size() < 2)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Rows are owned through pointers, which stay valid while the vector is sorted, so the old row
    // number of each persistent index can be mapped to its row's new position.
    std::vector<const TRow *> oldOrder;
    oldOrder.reserve(m_rows.size());
    for (const TRowPtr &row : m_rows)
        oldOrder.push_back(row.get());

    // A stable sort keeps rows with equal keys in their prior order; descending compares with c >
    // 0 instead of reversing, so such ties keep that order too.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const TRowPtr &a, const TRowPtr &b) {
        const int c = CompareCells(column, (*a)[column], (*b)[column]);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });

    QHash<const TRow *, int> newRowOf;
    for (int i = 0; i < int(m_rows.size()); ++i)
        newRowOf.insert(m_rows[i].get(), i);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &idx : before)
        after.append(index(newRowOf.value(oldOrder[idx.row()]), idx.column()));
    changePersistentIndexList(before, after);
    // The floating-point totals are summed in row order, so they are rebuilt on the next read to
    // match a full pass over the new order.
    m_sumsValid = false;
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    Q_EMIT ListChanged();
}

bool TFileList::removeRows(int row, int count, const QModelIndex &parent)
{
    // row + count may equal the row count (removing through the last row), but not exceed it.
    if (parent.isValid() || count <= 0 || row < 0 || row + count > int(m_rows.size()))
        return false;
    beginRemoveRows({}, row, row + count - 1);
    // Path keys are removed while the cells are still there to build them from.
    for (int i = row; i < row + count; ++i)
        UnindexRowPath(*m_rows[i]);
    m_rows.erase(m_rows.begin() + row, m_rows.begin() + row + count);
    m_sumsValid = false;
    // No ListChanged here: RemoveChecked and RemoveSelected emit it once after all their removals.
    endRemoveRows();
    return true;
}

bool TFileList::moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                         const QModelIndex &destinationParent, int destinationChild)
{
    const int n = int(m_rows.size());
    if (sourceParent.isValid() || destinationParent.isValid() || count <= 0 || sourceRow < 0 ||
        sourceRow + count > n || destinationChild < 0 || destinationChild > n)
        return false;
    // destinationChild is the old row the block goes in front of; any value from sourceRow to
    // sourceRow + count leaves the order as it is, so it is refused. Rows 2 and 3 moved to 4 is no
    // move; moved to 5 they land after old row 4.
    if (destinationChild >= sourceRow && destinationChild <= sourceRow + count)
        return false; // a move onto itself
    if (!beginMoveRows({}, sourceRow, sourceRow + count - 1, {}, destinationChild))
        return false;
    auto first = m_rows.begin() + sourceRow;
    auto last = first + count;
    // Moving up rotates the block to the front of [destination, block end); moving down rotates
    // the rows between block and destination in front of it. A B C D with B moved to 3: rotate(B,
    // C, D) gives A C B D.
    if (destinationChild < sourceRow)
        std::rotate(m_rows.begin() + destinationChild, first, last);
    else
        std::rotate(first, last, m_rows.begin() + destinationChild);
    m_sumsValid = false;
    endMoveRows();
    Q_EMIT ListChanged();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Cells

QVariant TFileList::Cell(int row, int column) const
{
    if (!IsValidRowIndex(row) || column < 0 || column >= NgColumnCount)
        return {};
    return (*m_rows[row])[column];
}

void TFileList::SetCell(int row, int column, const QVariant &value)
{
    if (!IsValidRowIndex(row) || column < 0 || column >= NgColumnCount)
        return;
    TRow &cells = *m_rows[row];
    // Directory, name and file type (which decides trimming) make up the path key, so the old key
    // is dropped and the new one counted; otherwise the index would keep the old path.
    const bool pathColumn =
        column == colDirectory || column == colFileName || column == colFileType;
    if (pathColumn)
        UnindexRowPath(cells);
    cells[column] = value;
    if (pathColumn)
        IndexRowPath(cells);
    if (IsFooterColumn(column))
        m_sumsValid = false;
    const QModelIndex idx = index(row, column);
    // Only dataChanged here; setData adds ListChanged for edits from the view.
    Q_EMIT dataChanged(idx, idx);
}

int TFileList::CellInt(int row, int column) const
{
    // Rounded half away from zero: "2.5" gives 3; a text that is not a number gives 0.
    return int(std::llround(CellNumberOrZero(Cell(row, column))));
}

qint64 TFileList::CellInt64(int row, int column) const
{
    return qint64(std::llround(CellNumberOrZero(Cell(row, column))));
}

double TFileList::CellFloat(int row, int column) const
{
    return CellNumberOrZero(Cell(row, column));
}

QString TFileList::CellText(int row, int column) const
{
    const QVariant cell = Cell(row, column);
    return cell.isValid() ? cell.toString() : QString();
}

bool TFileList::CellBool(int row, int column) const
{
    const QVariant cell = Cell(row, column);
    // Text cells count as numbers: "1" is checked, while "0", "abc" and "true" are not.
    if (cell.typeId() == QMetaType::QString)
        return cell.toString().trimmed().toInt() != 0;
    return cell.toBool();
}

QString TFileList::DisplayText(int row, int column) const
{
    if (!IsValidRowIndex(row) || column < 0 || column >= NgColumnCount)
        return {};
    const QVariant cell = (*m_rows[row])[column];
    if (column == colActive)
        return {};
    // Text columns show what is stored, and a number column holding text that does not read as a
    // number shows that text.
    if (NgColumnDef(column).CellType == TCellType::Text)
        return cell.toString();
    double value = 0;
    if (!CellNumber(cell, value))
        return cell.toString();
    switch (column) {
    case colNo:
        return value >= 0 ? Grouped(value) : QString::number(qint64(value));
    case colSize:
    case colAudioStreamSize:
        // Zero sizes and durations are shown blank, while chapter times are blank only when
        // negative, since a chapter may start at 0.
        return value > 0 ? SizeText(value) : QString();
    case colDuration:
        return value > 0 ? TimeText(value) : QString();
    case colChapterStart:
    case colChapterEnd:
        return value >= 0 ? TimeText(value) : QString();
    case colAudioBitrate:
    case colAudioChannels:
    case colAudioSampling:
    case colChapterCount:
    case colChapterNo:
        return value > 0 ? Grouped(value) : QString();
    case colMenu:
        // Any value of at least 1 shows the Yes text.
        return value >= 1 ? m_texts.Yes : QString();
    case colLoudness:
        // -23.04 is shown as "-23.0 LUFS"; an absent cell is blank, while a stored 0 shows "0.0
        // LUFS".
        return cell.isValid() ? QString::number(value, 'f', 1) + QStringLiteral(" LUFS")
                              : QString();
    default:
        return QString::number(qint64(std::llround(value)));
    }
}

// ---------------------------------------------------------------------------------------------
// Row accessors

bool TFileList::IsValidRowIndex(int row) const
{
    return row >= 0 && row < int(m_rows.size());
}

bool TFileList::IsChapterRow(int row) const
{
    // File type 1 marks a chapter row.
    return IsValidRowIndex(row) && CellInt(row, colFileType) == 1;
}

QString TFileList::GetNgDirectory(int row) const
{
    return CellText(row, colDirectory);
}

QString TFileList::GetNgShortFileName(int row) const
{
    return CellText(row, colFileName);
}

namespace {

// The file name of a row without the indent that marks chapter rows. File names themselves may
// begin or end with blanks, so file rows keep theirs.
QString RowFileName(const TNgRowCells &cells)
{
    const QString name = cells[colFileName].toString();
    if (CellNumberOrZero(cells[colFileType]) == 1)
        return name.trimmed();
    return name;
}

QString JoinDirAndName(const QString &dir, const QString &name)
{
    if (dir.isEmpty())
        return name;
    // No second separator after a directory that already ends with '/': "/" and "a.mp3" give
    // "/a.mp3"; an empty directory gives the bare name.
    if (dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

} // namespace

QString TFileList::GetNgFullFileName(int row) const
{
    if (!IsValidRowIndex(row))
        return {};
    const TRow &cells = *m_rows[row];
    return JoinDirAndName(cells[colDirectory].toString(), RowFileName(cells));
}

int TFileList::GetNgCheckedCount() const
{
    int count = 0;
    for (const TRowPtr &row : m_rows) {
        if ((*row)[colActive].toBool())
            ++count;
    }
    return count;
}

TGridInfo TFileList::GetGridInfo(const QList<int> &selectedRows) const
{
    TGridInfo info;
    info.RowCount = int(m_rows.size());
    // The checked count comes from the running totals: one pass per added file would make adding
    // a long list quadratic.
    EnsureSums();
    info.CheckedCount = m_sums.Checked;
    info.UncheckedCount = info.RowCount - info.CheckedCount;
    QList<int> selected = selectedRows;
    std::sort(selected.begin(), selected.end());
    // Duplicates are removed so that a row selected twice counts once.
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    for (const int row : std::as_const(selected)) {
        if (!IsValidRowIndex(row))
            continue;
        ++info.SelectedCount;
        if ((*m_rows[row])[colActive].toBool())
            ++info.SelectedCheckedCount;
        else
            ++info.SelectedUncheckedCount;
    }
    return info;
}

QString TFileList::PathKey(const QString &fullPath)
{
    // Keys are upper-cased, so paths differing only in case count as the same file.
    return fullPath.toUpper();
}

QString TFileList::RowPathKey(const TRow &row) const
{
    return PathKey(JoinDirAndName(row[colDirectory].toString(), RowFileName(row)));
}

void TFileList::IndexRowPath(const TRow &row)
{
    // Keys are counted, not just stored: when two rows share a path, removing one leaves the key
    // for the other.
    ++m_pathKeys[RowPathKey(row)];
}

void TFileList::UnindexRowPath(const TRow &row)
{
    const auto it = m_pathKeys.find(RowPathKey(row));
    if (it == m_pathKeys.end())
        return;
    // A key not in the index is ignored, and one whose count reaches zero is erased.
    if (--it.value() <= 0)
        m_pathKeys.erase(it);
}

bool TFileList::IsFileOnList(const QString &fileName) const
{
    // The name is matched as given, upper-cased, against the keys built by JoinDirAndName.
    return m_pathKeys.contains(PathKey(fileName));
}

// ---------------------------------------------------------------------------------------------
// Row operations

void TFileList::EmitRowsChanged(int firstRow, int lastRow, int column)
{
    // An empty list gives lastRow -1 and so no signal.
    if (firstRow > lastRow)
        return;
    Q_EMIT dataChanged(index(firstRow, column), index(lastRow, column));
}

void TFileList::SetAllChecked(bool checked)
{
    for (TRowPtr &row : m_rows)
        (*row)[colActive] = checked;
    m_sumsValid = false;
    EmitRowsChanged(0, int(m_rows.size()) - 1, colActive);
    Q_EMIT ListChanged();
}

void TFileList::SetCheckedRows(const QList<int> &rows, bool checked)
{
    // first starts past the end and last at -1, so when no row is valid no dataChanged is sent;
    // otherwise one signal spans the lowest to the highest row, unchanged rows between included.
    int first = int(m_rows.size());
    int last = -1;
    for (const int row : rows) {
        if (!IsValidRowIndex(row))
            continue;
        (*m_rows[row])[colActive] = checked;
        first = std::min(first, row);
        last = std::max(last, row);
    }
    m_sumsValid = false;
    EmitRowsChanged(first, last, colActive);
    Q_EMIT ListChanged();
}

void TFileList::CheckAll()
{
    SetAllChecked(true);
}

void TFileList::UncheckAll()
{
    SetAllChecked(false);
}

void TFileList::CheckSelected(const QList<int> &selectedRows)
{
    SetCheckedRows(selectedRows, true);
}

void TFileList::UncheckSelected(const QList<int> &selectedRows)
{
    SetCheckedRows(selectedRows, false);
}

void TFileList::InvertSelection()
{
    for (TRowPtr &row : m_rows)
        (*row)[colActive] = !(*row)[colActive].toBool();
    m_sumsValid = false;
    EmitRowsChanged(0, int(m_rows.size()) - 1, colActive);
    Q_EMIT ListChanged();
}

void TFileList::RemoveChecked()
{
    if (m_rows.empty())
        return;
    // When every row is checked, a single model reset replaces the removals.
    if (GetNgCheckedCount() == int(m_rows.size())) {
        ClearFileList();
        return;
    }
    // From the last row to the first, one removal per run of checked rows.
    int row = int(m_rows.size()) - 1;
    while (row >= 0) {
        if (!(*m_rows[row])[colActive].toBool()) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && (*m_rows[first - 1])[colActive].toBool())
            --first;
        removeRows(first, row - first + 1);
        row = first - 1;
    }
    Q_EMIT ListChanged();
    // Renumbered after all removals so colNo again runs 1 to n.
    RenumNg();
}

void TFileList::RemoveSelected(const QList<int> &selectedRows)
{
    QList<int> rows;
    for (const int row : selectedRows) {
        if (IsValidRowIndex(row))
            rows.append(row);
    }
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the last row to the first, one removal per run of adjacent rows.
    qsizetype i = rows.size() - 1;
    while (i >= 0) {
        qsizetype first = i;
        // With rows {2, 3, 7}, row 7 goes first, then rows 2 and 3 in one removeRows call.
        while (first > 0 && rows[first - 1] == rows[first] - 1)
            --first;
        removeRows(rows[first], rows[i] - rows[first] + 1);
        i = first - 1;
    }
    Q_EMIT ListChanged();
    RenumNg();
}

void TFileList::ToggleCheckSelected(const QList<int> &selectedRows, int focusedRow)
{
    if (selectedRows.isEmpty())
        return;
    // The focused row leads when selected, else the first of the list; every selected row takes
    // the opposite of its state, so a mixed selection ends uniform.
    const int lead = selectedRows.contains(focusedRow) ? focusedRow : selectedRows.constFirst();
    if (!IsValidRowIndex(lead))
        return;
    SetCheckedRows(selectedRows, !CellBool(lead, colActive));
}

void TFileList::ClearFileList()
{
    beginResetModel();
    m_rows.clear();
    m_pathKeys.clear();
    m_sums = {};
    // An empty list has all-zero totals, so the cache is valid at once.
    m_sumsValid = true;
    endResetModel();
    Q_EMIT ListChanged();
}

void TFileList::RenumNg()
{
    for (int i = 0; i < int(m_rows.size()); ++i)
        (*m_rows[i])[colNo] = i + 1;
    EmitRowsChanged(0, int(m_rows.size()) - 1, colNo);
}

// ---------------------------------------------------------------------------------------------
// Footer

void TFileList::AddRowToSums(const TRow &row, TFooterSums &sums) const
{
    // Only checked rows count in the footer totals.
    if (!row[colActive].toBool())
        return;
    ++sums.Checked;
    sums.Size += qint64(std::llround(CellNumberOrZero(row[colSize])));
    sums.Duration += CellNumberOrZero(row[colDuration]);
    const double streamSize = CellNumberOrZero(row[colAudioStreamSize]);
    // Zero or absent stream sizes and bitrates add nothing; the bitrate average covers only rows
    // that have one, so 128 and 320 with a third row blank give 224.
    if (streamSize > 0)
        sums.StreamSize += qint64(std::llround(streamSize));
    const double bitrate = CellNumberOrZero(row[colAudioBitrate]);
    if (bitrate > 0) {
        sums.BitrateSum += bitrate;
        ++sums.BitrateCount;
    }
}

void TFileList::EnsureSums() const
{
    // Called from const readers, so it updates the cached totals in place.
    if (m_sumsValid)
        return;
    m_sums = {};
    for (const TRowPtr &row : m_rows)
        AddRowToSums(*row, m_sums);
    m_sumsValid = true;
}

void TFileList::ClearFooter()
{
    bool changed = false;
    for (QString &text : m_footer) {
        // FooterChanged is sent only when some text was actually cleared.
        changed = changed || !text.isEmpty();
        text.clear();
    }
    if (changed)
        Q_EMIT FooterChanged();
}

void TFileList::CalcFooter()
{
    std::array<QString, NgColumnCount> footer;
    // An empty list leaves every footer cell empty.
    if (!m_rows.empty()) {
        EnsureSums();
        footer[colNo] = Grouped(double(m_rows.size()));
        footer[colActive] = Grouped(m_sums.Checked);
        if (m_sums.Size > 0)
            footer[colSize] = SizeText(double(m_sums.Size));
        if (m_sums.Duration > 0)
            footer[colDuration] = TimeText(m_sums.Duration);
        if (m_sums.StreamSize > 0)
            footer[colAudioStreamSize] = SizeText(double(m_sums.StreamSize));
        if (m_sums.BitrateCount > 0) {
            QLocale locale;
            // The average bitrate has no group separators and two decimals in the locale's format:
            // 1411.2 gives "1411.20" after AverageShort and two spaces.
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
            footer[colAudioBitrate] =
                m_texts.AverageShort + QStringLiteral("  ") +
                locale.toString(m_sums.BitrateSum / m_sums.BitrateCount, 'f', 2);
        }
    }
    // Views hear FooterChanged only when a footer text differs.
    if (footer == m_footer)
        return;
    m_footer = footer;
    Q_EMIT FooterChanged();
}

QString TFileList::FooterText(int column) const
{
    if (column < 0 || column >= NgColumnCount)
        return {};
    return m_footer[column];
}

// ---------------------------------------------------------------------------------------------
// Settings and texts

void TFileList::SetAddSettings(const TFileListAddSettings &settings)
{
    *m_settings = settings;
}

const TFileListAddSettings &TFileList::AddSettings() const
{
    return *m_settings;
}

void TFileList::SetTexts(const TFileListTexts &texts)
{
    m_texts = texts;
    // Texts feed the headers, the Yes cells and the footer's average label, so all of them are
    // refreshed.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, NgColumnCount - 1);
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, NgColumnCount - 1));
    CalcFooter();
}

void TFileList::SetFileIcons(std::shared_ptr<TFileIcons> icons)
{
    // A null set is replaced by a new one with the provider that gives -1 for every file.
    m_icons = icons ? std::move(icons) : std::make_shared<TFileIcons>();
}

// ---------------------------------------------------------------------------------------------
// Appending

int TFileList::AppendRows(std::vector<TRow> rows)
{
    // Returns the index of the first appended row; for no rows, the current row count, with no
    // signals sent.
    const int first = int(m_rows.size());
    if (rows.empty())
        return first;
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    for (TRow &row : rows) {
        // Indexed before the row's cells are moved into the list.
        IndexRowPath(row);
        // Appending at the end adds to the totals in the same order a full pass would.
        if (m_sumsValid)
            AddRowToSums(row, m_sums);
        m_rows.push_back(std::make_unique<TRow>(std::move(row)));
    }
    endInsertRows();
    return first;
}

int TFileList::AppendRow(TRow row)
{
    // A one-row batch, so the same indexing and totals rules as AppendRows apply.
    std::vector<TRow> rows;
    rows.push_back(std::move(row));
    return AppendRows(std::move(rows));
}
