/*
 * Compares dotted version numbers part by part as digit strings, so parts of any length never
 * overflow an integer. It also turns a fetched answer into a TUpdateCheckResult by reading it as
 * INI text and comparing its LastVersion with the running version. EvaluateUpdateAnswer depends on
 * CompareVersions. That function uses VersionParts to reject anything but digits and points, and
 * CompareNumbers to order the stripped parts.
 */
#include "core/UpdateCheck.h"

#include "base/AppInfo.h"
#include "base/IniFile.h"

#include <QStringList>
#include <algorithm>

namespace {

// The parts of a dotted number without their leading zeros; no value when the text is none.
std::optional<QStringList> VersionParts(const QString &text)
{
    // Splitting on points turns "1..2", "1." and a blank text into lists holding an empty part,
    // which the loop below rejects.
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    QStringList digits;
    for (const QString &part : parts) {
        if (part.isEmpty())
            return std::nullopt;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        QString number = part;
        // Leading zeros go but a lone zero stays: "007" becomes "7" and "000" becomes "0", so
        // CompareNumbers can rank by length first.
        while (number.size() > 1 && number.startsWith(QLatin1Char('0')))
            number.remove(0, 1);
        digits << number;
    }
    return digits;
}

// Two numbers of any length compared as numbers: the longer is greater, else by their digits.
int CompareNumbers(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Only reached with equal lengths: "12" against "19" compares digit by digit and gives a
    // negative value, not necessarily -1, so the caller maps it to -1 or 1.
    return a.compare(b);
}

} // namespace

std::optional<int> CompareVersions(const QString &a, const QString &b)
{
    const auto left = VersionParts(a);
    const auto right = VersionParts(b);
    if (!left || !right)
        return std::nullopt;
    const qsizetype count = std::max(left->size(), right->size());
    for (qsizetype i = 0; i < count; ++i) {
        // Missing parts are padded with "0": "1.3" against "1.3.0" compares "0" with "0" at the
        // third part and ends equal.
        const QString x = i < left->size() ? left->at(i) : QStringLiteral("0");
        const QString y = i < right->size() ? right->at(i) : QStringLiteral("0");
        const int order = CompareNumbers(x, y);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

TUpdateCheckResult EvaluateUpdateAnswer(const QByteArray &answer, const QString &ownVersion)
{
    TUpdateCheckResult result;
    QByteArray bytes = answer.left(UpdateAnswerLimit);
    const qsizetype zero = bytes.indexOf('\0');
    // Cut at the limit first, then at the zero byte; an answer that begins with a zero byte ends
    // up empty and counts as a failed connection.
    if (zero >= 0)
        bytes.truncate(zero);
    if (bytes.isEmpty()) {
        result.Status = TUpdateStatus::ConnectionFailed;
        return result;
    }
    result.ResponseText = QString::fromUtf8(bytes);

    TIniFile ini;
    ini.loadFromBytes(bytes); // invalid bytes are replaced; the keys around them still count
    const QString section = QStringLiteral("VersionInfo");
    const QString last = ini.readString(section, QStringLiteral("LastVersion")).trimmed();
    // Set before the checks so every early return carries CannotCheck, with LastVersion and
    // ReleaseDate left empty.
    result.Status = TUpdateStatus::CannotCheck;
    if (!ini.sectionExists(section) || last.isEmpty())
        return result;
    const std::optional<int> order = CompareVersions(last, ownVersion);
    if (!order)
        return result;
    result.LastVersion = last;
    result.ReleaseDate = ini.readString(section, QStringLiteral("ReleaseDate")).trimmed();
    // Equal versions, or an answer naming an older one (e.g. "1.2" against own "1.3"), give
    // NoUpdates; only a strictly newer one gives UpdateAvailable.
    result.Status = *order > 0 ? TUpdateStatus::UpdateAvailable : TUpdateStatus::NoUpdates;
    return result;
}

QUrl UpdateCheckUrl(const QString &setting)
{
    const QString text = setting.trimmed();
    // A setting of only blanks trims to empty and falls back to the built-in address.
    return QUrl(text.isEmpty() ? AppInfo::UpdateInfoUrl() : text);
}

bool IsWebAddress(const QUrl &url)
{
    // The scheme is lowercased so "HTTPS" passes; a file address or one without a host fails.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
