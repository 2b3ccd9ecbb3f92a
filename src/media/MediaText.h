#pragma once

#include <QString>
#include <cmath>
#include <limits>
#include <optional>

// Number tests shared by the analysers: a value that is not a valid number is skipped, never read
// as 0.
namespace MediaText {

inline std::optional<qint64> ToInt64(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// A valid integer in the 32-bit range.
inline std::optional<int> ToInt(const QString &text)
{
    const auto value = ToInt64(text);
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

// A decimal number with "." or "," as decimal mark (the first "," is read as the mark).
inline std::optional<double> ToDecimal(const QString &text)
{
    QString s = text.trimmed();
    const qsizetype comma = s.indexOf(QLatin1Char(','));
    if (comma >= 0)
        s[comma] = QLatin1Char('.');
    bool ok = false;
    const double value = s.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Rounds half to even and clamps into the range of T (NaN gives 0).
template <typename T> T RoundTo(double value)
{
    if (std::isnan(value))
        return 0;
    const double r = std::nearbyint(value);
    if (r <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (r >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}

// Stores an integer into a narrower field only when it fits.
template <typename T> bool StoreIfFits(qint64 value, T &field)
{
    if (value < static_cast<qint64>(std::numeric_limits<T>::min()) ||
        value > static_cast<qint64>(std::numeric_limits<T>::max()))
        return false;
    field = static_cast<T>(value);
    return true;
}

} // namespace MediaText
