#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

// The update check's logic without the network: which address to ask, how an answer is read and
// what it means. The window fetches the answer and shows what these functions make of it.

// The outcome of one check.
enum class TUpdateStatus {
    None,            // nothing checked yet, or a check under way
    NoUpdates,       // the newest version is not newer than this one
    UpdateAvailable, // a newer version exists
    ConnectionFailed,
    CannotCheck // an answer came, but it names no version that can be compared
};

struct TUpdateCheckResult
{
    TUpdateStatus Status = TUpdateStatus::None;
    QString ResponseText; // the answer as read (at most UpdateAnswerLimit bytes, UTF-8)
    QString LastVersion;  // "LastVersion" of the answer; empty unless it is a dotted number
    QString ReleaseDate;  // "ReleaseDate" of the answer
};

// Only this many bytes of an answer are ever read.
inline constexpr int UpdateAnswerLimit = 1024;

// "1.10" > "1.3" > "1.2.9"; missing parts count as 0, so "1.3" equals "1.3.0". Negative, zero or
// positive as a is older, the same or newer than b; no value when either is not a dotted number
// (digits separated by single points, blanks around the whole allowed).
std::optional<int> CompareVersions(const QString &a, const QString &b);

// What an answer means. An empty answer is a failed connection. The answer is cut at
// UpdateAnswerLimit bytes and at its first zero byte, read as UTF-8 INI text; without the section
// "VersionInfo", with an empty "LastVersion" or one that is not a dotted number the version cannot
// be checked; otherwise the comparison with ownVersion decides.
TUpdateCheckResult EvaluateUpdateAnswer(const QByteArray &answer, const QString &ownVersion);

// The address of the version information: the setting when it is given, else the built-in one.
QUrl UpdateCheckUrl(const QString &setting);

// Only web pages are handed to the desktop (never a local file or another program's scheme).
bool IsWebAddress(const QUrl &url);
