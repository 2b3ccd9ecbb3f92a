#pragma once

#include "filelist/FileIcons.h"
#include "filelist/FileListTexts.h"
#include "settings/FileListColumns.h"
#include "settings/GridInfo.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

struct TFileListAddSettings;
struct TFileRowsData;

// The cells of one row, by TNgColumn. A cell nothing wrote is an invalid QVariant (reads as 0 or
// an empty text).
using TNgRowCells = std::array<QVariant, NgColumnCount>;

// The file list: one row per input file and one per chapter of a split file. The grid of the main
// window is a view of this model; conversion, list files and the command line work on it directly.
//
// Cells are addressed by (row, TNgColumn). data() gives the display text of a cell for
// Qt::DisplayRole, the stored value for Qt::EditRole and NgRawValueRole, and the check mark of
// colActive for Qt::CheckStateRole.
class TFileList : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int NgRawValueRole = Qt::UserRole;

    explicit TFileList(QObject *parent = nullptr);
    ~TFileList() override;

    // --- QAbstractTableModel
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Stable sort of the rows themselves (the conversion walks rows in model order); row numbers
    // in colNo stay as they were.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                  const QModelIndex &destinationParent, int destinationChild) override;

    // --- cells
    QVariant Cell(int row, int column) const; // invalid QVariant for a bad address
    void SetCell(int row, int column, const QVariant &value);
    int CellInt(int row, int column) const;      // 0 when not a number
    qint64 CellInt64(int row, int column) const; // 0 when not a number
    double CellFloat(int row, int column) const; // 0 when not a number
    QString CellText(int row, int column) const;
    bool CellBool(int row, int column) const;
    QString DisplayText(int row, int column) const; // the text the grid shows for the cell

    // --- row accessors (an invalid index gives an empty text or false)
    bool IsValidRowIndex(int row) const;
    bool IsChapterRow(int row) const;
    QString GetNgDirectory(int row) const;
    QString GetNgShortFileName(int row) const;
    QString GetNgFullFileName(int row) const;
    int GetNgCheckedCount() const;
    TGridInfo GetGridInfo(const QList<int> &selectedRows) const;
    bool IsFileOnList(const QString &fileName) const;

    // --- row operations
    void CheckAll();
    void UncheckAll();
    void CheckSelected(const QList<int> &selectedRows);
    void UncheckSelected(const QList<int> &selectedRows);
    void InvertSelection(); // inverts the check marks of all rows
    void RemoveChecked();
    void RemoveSelected(const QList<int> &selectedRows); // then renumbers
    // Space: every selected row takes the opposite of the focused row's check mark (of the
    // first selected row when the focused one is not selected).
    void ToggleCheckSelected(const QList<int> &selectedRows, int focusedRow);
    void ClearFileList();
    void RenumNg();

    // --- footer
    void CalcFooter();
    void ClearFooter();
    QString FooterText(int column) const;

    // --- adding
    void SetAddSettings(const TFileListAddSettings &settings);
    const TFileListAddSettings &AddSettings() const;
    void SetTexts(const TFileListTexts &texts);
    const TFileListTexts &Texts() const { return m_texts; }
    void SetFileIcons(std::shared_ptr<TFileIcons> icons);
    TFileIcons &FileIcons() { return *m_icons; }

    bool AbortAdding() const { return m_abortAdding.load(); }
    void SetAbortAdding(bool value) { m_abortAdding.store(value); }

    // Adds one file (and its chapter rows). Silently ignores a file that is not accepted, already
    // listed or missing.
    void AddToList(const QString &fileName, bool checked);
    // Adds many files in the given order, as AddToList would one by one, and returns the number of
    // files added. The analyses run on a small pool of worker threads while this thread waits for
    // them and appends the rows in the order of the names; it processes no events meanwhile, so a
    // window must use TFileAdder instead. Stops before the next file once AbortAdding is set.
    int AddFilesToList(const QStringList &fileNames, bool checked);

    // Extension tests, case ignored, the extension taken without its point.
    static bool IsFlashVideoExt(const QString &fileName);
    static bool IsMediaFileExt(const QString &fileName);
    // By AcceptAllMediaFiles: the Flash video extensions, or the media extensions and any other
    // file in which the analysis finds an audio stream.
    bool IsAcceptedFile(const QString &fileName) const;

Q_SIGNALS:
    // After every operation that changes rows or check marks: the main window refreshes its
    // actions (which also recomputes the footer).
    void ListChanged();
    void FooterChanged();

private:
    friend class TFileAdder; // appends the rows it had analysed elsewhere

    using TRow = TNgRowCells;
    using TRowPtr = std::unique_ptr<TRow>;

    struct TFooterSums
    {
        int Checked = 0;
        qint64 Size = 0;
        double Duration = 0;
        qint64 StreamSize = 0;
        double BitrateSum = 0;
        int BitrateCount = 0;
    };

    static QString PathKey(const QString &fullPath);
    QString RowPathKey(const TRow &row) const;
    void IndexRowPath(const TRow &row);
    void UnindexRowPath(const TRow &row);
    void AddRowToSums(const TRow &row, TFooterSums &sums) const;
    void EnsureSums() const;
    int AppendRow(TRow row);
    int AppendRows(std::vector<TRow> rows); // one insertion; the index of the first
    void AppendFileRows(const TFileRowsData &data);
    int AppendAnalysedFiles(std::vector<TFileRowsData> &files);
    void SetAllChecked(bool checked);
    void SetCheckedRows(const QList<int> &rows, bool checked);
    void EmitRowsChanged(int firstRow, int lastRow, int column);
    bool PrepareAdd(const QString &fileName, QString &fullPath) const;

    std::vector<TRowPtr> m_rows;    // pointers keep removals and sorting cheap on long lists
    QHash<QString, int> m_pathKeys; // upper-cased full path -> number of rows with it
    std::array<QString, NgColumnCount> m_footer;
    mutable TFooterSums m_sums; // of all rows, kept up to date while only appends happen
    mutable bool m_sumsValid = true;
    TFileListTexts m_texts;
    std::unique_ptr<TFileListAddSettings> m_settings;
    std::shared_ptr<TFileIcons> m_icons;
    std::atomic<bool> m_abortAdding{false};
};
