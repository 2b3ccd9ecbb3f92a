/*
 * Builds one terminal progress line from the running rows and the batch totals. Names are made
 * terminal-safe first, and widths are measured per code point. The line is then fitted to the
 * width in three steps: names share the free columns through ShareWidths and are shortened in the
 * middle; trailing rows are dropped for a "+N" count when the names cannot keep a useful width;
 * and finally the line is cut.
 */
#include "app/TerminalProgress.h"

#include "settings/AppStrings.h"

#include <QChar>
#include <QList>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

namespace {

// A name keeps at least this many columns before rows make way for a "+N" count.
constexpr int MinNameWidth = 8;
const QString RowGap = QStringLiteral("  ");
const QString BatchGap = QStringLiteral("  |  ");
const QString Ellipsis = QStringLiteral("\u2026");

// Code point ranges that count as two columns; everything else that is not zero-width counts as
// one.
bool IsWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Non-spacing and enclosing marks and format characters take no column, so a letter followed by a
// combining accent counts as one.
int CodePointWidth(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return 0;
    default:
        return IsWide(c) ? 2 : 1;
    }
}

std::u32string CodePoints(const QString &text)
{
    std::u32string points;
    // toUcs4 joins surrogate pairs, so each element is one code point and widths are not counted
    // per UTF-16 unit.
    for (const uint c : text.toUcs4())
        points.push_back(char32_t(c));
    return points;
}

QString FromCodePoints(const std::u32string &points, size_t from, size_t count)
{
    return QString::fromUcs4(points.data() + from, qsizetype(count));
}

// The widths that share budget columns among wanted widths as fairly as possible: nobody gets
// more than wanted, and what the short ones leave goes to the long ones.
std::vector<int> ShareWidths(const std::vector<int> &wanted, int budget)
{
    std::vector<int> given(wanted.size(), 0);
    std::vector<size_t> order(wanted.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return wanted[a] < wanted[b]; });
    // A negative budget counts as zero, so every name is given 0 columns.
    int left = std::max(0, budget);
    for (size_t k = 0; k < order.size(); ++k) {
        const int sharers = int(order.size() - k);
        // The share is rounded up so no column is lost to rounding; for example, wanted {3, 20,
        // 10} with budget 24 gives 3 (share 8), then 10 (share 11), then 11 to the longest name:
        // {3, 11, 10}.
        const int share = left / sharers + (int(left % sharers) > 0 ? 1 : 0);
        const int give = std::min(wanted[order[k]], share);
        given[order[k]] = give;
        left -= give;
    }
    return given;
}

QString RowPrefix(const TTerminalRow &row)
{
    // A row without a file count gets no "[n/m]" prefix.
    if (row.FileCount <= 0)
        return {};
    return QStringLiteral("[%1/%2] ").arg(row.FileNo).arg(row.FileCount);
}

QString RowSuffix(const TTerminalRow &row)
{
    if (row.Percent)
        return QStringLiteral(" %1 %").arg(*row.Percent);
    return u' ' + TerminalDurationText(row.DoneSeconds);
}

QString BatchText(const TTerminalBatch &batch, const TTerminalTexts &texts)
{
    QStringList parts;
    if (batch.Percent)
        parts << QStringLiteral("%1 %").arg(*batch.Percent);
    if (batch.SecondsLeft)
        parts << FormatMsg(texts.TimeLeft, TerminalDurationText(*batch.SecondsLeft));
    if (parts.isEmpty())
        return {};
    return TerminalSafe(texts.All) + u' ' + TerminalSafe(parts.join(QStringLiteral(", ")));
}

} // namespace

QString TerminalDurationText(double seconds)
{
    // Non-finite and non-positive values become 0 and the rest are rounded to whole seconds; 3723
    // gives "1:02:03", and 59.6 gives "1:00".
    const qint64 total = std::isfinite(seconds) && seconds > 0 ? qint64(std::llround(seconds)) : 0;
    const qint64 h = total / 3600;
    const qint64 m = total / 60 % 60;
    const qint64 s = total % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QChar(u'0'))
            .arg(s, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar(u'0'));
}

int TerminalWidth(const QString &text)
{
    int width = 0;
    for (const char32_t c : CodePoints(text))
        width += CodePointWidth(c);
    return width;
}

QString TerminalSafe(const QString &text)
{
    std::u32string points = CodePoints(text);
    for (char32_t &c : points)
        if (QChar::category(c) == QChar::Other_Control || c == 0x2028 || c == 0x2029)
            c = U'?';
    return FromCodePoints(points, 0, points.size());
}

QString CutToWidth(const QString &text, int width)
{
    const std::u32string points = CodePoints(text);
    int used = 0;
    size_t n = 0;
    for (; n < points.size(); ++n) {
        const int w = CodePointWidth(points[n]);
        // Stops at the first code point that does not fit, so a wide character that would need the
        // last two columns is dropped and the result may be one column narrower.
        if (used + w > width)
            break;
        used += w;
    }
    return FromCodePoints(points, 0, n);
}

QString ShortenMiddle(const QString &text, int width)
{
    if (TerminalWidth(text) <= width)
        return text;
    if (width < 1)
        return {};
    // With width 9, keep is 8, the tail gets 4 columns and the head 4: "abcd…wxyz"; with width 2
    // the result is just the first column and "…".
    const int keep = width - 1; // one column for the ellipsis
    const int tailWidth = keep / 2;
    const int headWidth = keep - tailWidth;
    const std::u32string points = CodePoints(text);
    int used = 0;
    size_t head = 0;
    while (head < points.size() && used + CodePointWidth(points[head]) <= headWidth)
        used += CodePointWidth(points[head++]);
    used = 0;
    size_t tail = 0;
    // The tail never reaches into the head, so the two parts cannot overlap.
    while (tail < points.size() - head &&
           used + CodePointWidth(points[points.size() - 1 - tail]) <= tailWidth)
        used += CodePointWidth(points[points.size() - 1 - tail++]);
    return FromCodePoints(points, 0, head) + Ellipsis +
           FromCodePoints(points, points.size() - tail, tail);
}

QString FormatTerminalProgress(const std::vector<TTerminalRow> &rows, const TTerminalBatch &batch,
                               int width, const TTerminalTexts &texts)
{
    const QString batchText = BatchText(batch, texts);
    const bool limited = width > 0;
    std::vector<QString> names;
    for (const TTerminalRow &row : rows)
        names.push_back(TerminalSafe(row.Name));

    // Rows after the first make way, one by one, until every name shown keeps a useful width.
    for (size_t shown = rows.size(); shown >= 1; --shown) {
        const QString more =
            shown < rows.size() ? QStringLiteral("  +%1").arg(rows.size() - shown) : QString();
        int fixed = TerminalWidth(more) + int(shown - 1) * TerminalWidth(RowGap);
        if (!batchText.isEmpty())
            fixed += TerminalWidth(BatchGap) + TerminalWidth(batchText);
        std::vector<int> wanted;
        int needed = 0;
        for (size_t i = 0; i < shown; ++i) {
            // The blank between the name and its percent is part of the suffix.
            fixed += TerminalWidth(RowPrefix(rows[i])) + TerminalWidth(RowSuffix(rows[i]));
            wanted.push_back(TerminalWidth(names[i]));
            needed += std::min(wanted.back(), MinNameWidth);
        }
        // Without a limit the budget is the sum of all name widths, so every name keeps its full
        // width.
        const int budget =
            limited ? width - fixed : std::accumulate(wanted.begin(), wanted.end(), 0);
        // Another row is dropped while the names cannot each keep the smaller of their width and
        // MinNameWidth.
        if (limited && budget < needed && shown > 1)
            continue;
        const std::vector<int> given = ShareWidths(wanted, budget);
        QString line;
        for (size_t i = 0; i < shown; ++i) {
            if (i > 0)
                line += RowGap;
            const QString prefix = RowPrefix(rows[i]);
            const QString name = ShortenMiddle(names[i], given[i]);
            const QString suffix = RowSuffix(rows[i]);
            // A name shortened to nothing leaves "[2/6] 42 %", or just "42 %" without a prefix,
            // instead of doubled blanks.
            if (!name.isEmpty())
                line += prefix + name + suffix;
            else if (!prefix.isEmpty())
                line += prefix.trimmed() + suffix;
            else
                line += suffix.trimmed();
        }
        line += more;
        if (!batchText.isEmpty())
            line += BatchGap + batchText;
        // The cut is the last resort, for when even the first row with its prefix, suffix and
        // batch text is too wide.
        return limited ? CutToWidth(line, width) : line;
    }
    // Reached only with no rows, when the line is the batch text alone.
    return limited ? CutToWidth(batchText, width) : batchText;
}
