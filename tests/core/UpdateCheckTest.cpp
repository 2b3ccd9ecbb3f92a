/*
 * Checks the update-check helpers against fixed inputs. CompareVersions orders dotted numeric
 * versions and returns no value for text that is not one. EvaluateUpdateAnswer reads a server
 * answer, keeps at most UpdateAnswerLimit bytes of it, and sets a status by comparing its
 * LastVersion with the running version. UpdateCheckUrl and IsWebAddress pick the address to query
 * and decide which links count as web pages.
 */
#include "core/UpdateCheck.h"
#include "base/AppInfo.h"

#include <gtest/gtest.h>

// Versions are dotted numbers compared part by part, not texts: "1.10" is newer than "1.3".
TEST(UpdateCheck, VersionsCompareAsDottedNumbers)
{
    // One comparison: the expected order is the exact result for a against b, so only -1, 0 and 1
    // are allowed.
    struct Case
    {
        const char *a;
        const char *b;
        int order;
    };
    // Traced: "1.10" against "1.3" compares 10 with 3 in the second part and gives 1. Missing
    // parts count as zero, so "1.3.0" equals "1.3". Leading zeros and surrounding spaces are
    // ignored. The last pair has parts too long for a 64-bit integer, and they must still compare
    // by value.
    const Case cases[] = {
        {"1.10", "1.3", 1},
        {"1.3", "1.2.9", 1},
        {"1.2.9", "1.3", -1},
        {"1.3", "1.3", 0},
        {"1.3.0", "1.3", 0},
        {"1.3", "1.3.0.0", 0},
        {"2.0", "1.3", 1},
        {"1.3.1", "1.3", 1},
        {"1.2", "1.3", -1},
        {"01.03", "1.3", 0},
        {" 1.4 ", "1.3", 1},
        {"10", "9.99", 1},
        {"1.99999999999999999999", "1.99999999999999999998", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const auto order = CompareVersions(QLatin1String(c.a), QLatin1String(c.b));
        // ASSERT rather than EXPECT, so that an empty result stops the case before it is
        // dereferenced.
        ASSERT_TRUE(order.has_value());
        EXPECT_EQ(*order, c.order);
    }
    // Each of these must give no value: empty input, letters, empty or signed parts, a suffix or
    // prefix, a comma, an inner space, or non-ASCII text.
    for (const char *bad : {"", "abc", "1.x", "1..3", ".1", "1.", "-1", "1.3beta", "v2.0", "1,4",
                            "1 .4", "\xd9\xa1.3"}) {
        SCOPED_TRACE(bad);
        // fromUtf8 so the multi-byte entry arrives as decoded characters rather than as separate
        // bytes.
        EXPECT_FALSE(CompareVersions(QString::fromUtf8(bad), QStringLiteral("1.3")).has_value());
    }
}

TEST(UpdateCheck, AnswersAreReadAsVersionInformation)
{
    // Every case is evaluated against the running version "1.3". The last column is the expected
    // LastVersion, which is empty whenever the answer is rejected.
    struct Case
    {
        QByteArray answer;
        TUpdateStatus status;
        const char *lastVersion;
    };
    // Traced: "1.10" is newer than "1.3", so UpdateAvailable. An equal or older version gives
    // NoUpdates. Section and key names match in any case. An empty answer, or one that starts with
    // a zero byte, counts as ConnectionFailed. A wrong section, an empty or non-numeric value, or
    // an HTML page gives CannotCheck. The byte counts 31 and 45 are given so that the zero bytes
    // stay in the QByteArray.
    const Case cases[] = {
        {"[VersionInfo]\r\nLastVersion=2.0\r\nReleaseDate=2027.01.02\r\n",
         TUpdateStatus::UpdateAvailable, "2.0"},
        {"[VersionInfo]\nLastVersion=1.10\n", TUpdateStatus::UpdateAvailable, "1.10"},
        {"[versioninfo]\nlastversion=1.3\n", TUpdateStatus::NoUpdates, "1.3"},
        {"[VersionInfo]\nLastVersion=1.2.9\n", TUpdateStatus::NoUpdates, "1.2.9"},
        {"", TUpdateStatus::ConnectionFailed, ""},
        {QByteArray("\0[VersionInfo]\nLastVersion=2.0\n", 31), TUpdateStatus::ConnectionFailed, ""},
        {"[Version]\nLastVersion=2.0\n", TUpdateStatus::CannotCheck, ""},
        {"[VersionInfo]\nLastVersion=\n", TUpdateStatus::CannotCheck, ""},
        {"[VersionInfo]\nLastVersion=two\n", TUpdateStatus::CannotCheck, ""},
        {"<html><body>Not found</body></html>", TUpdateStatus::CannotCheck, ""},
        // What follows a zero byte is not part of the answer.
        {QByteArray("[VersionInfo]\nLastVersion=1.3\n\0LastVersion=9\n", 45),
         TUpdateStatus::NoUpdates, "1.3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        const TUpdateCheckResult r = EvaluateUpdateAnswer(c.answer, QStringLiteral("1.3"));
        EXPECT_EQ(r.Status, c.status);
        EXPECT_EQ(r.LastVersion, QLatin1String(c.lastVersion));
    }
    // ReleaseDate is read from the same section, separately from the status check.
    const TUpdateCheckResult r = EvaluateUpdateAnswer(
        "[VersionInfo]\r\nLastVersion=2.0\r\nReleaseDate=2027.01.02\r\n", QStringLiteral("1.3"));
    EXPECT_EQ(r.ReleaseDate, QStringLiteral("2027.01.02"));
}

// Only the first 1,024 bytes count: a key beyond them is not seen.
TEST(UpdateCheck, AnswerIsCutAtItsLimit)
{
    // Builds an answer of exactly UpdateAnswerLimit bytes. The 31-byte valid section ends with
    // ';', which opens a comment line; the line is padded with limit minus 32 'x' bytes and closed
    // by '\n'.
    QByteArray answer = "[VersionInfo]\nLastVersion=2.0\n;";
    answer += QByteArray(UpdateAnswerLimit - answer.size() - 1, 'x') + '\n';
    ASSERT_EQ(answer.size(), UpdateAnswerLimit);
    // A second section that starts right at the limit. Were it read, LastVersion would become 9.0.
    const QByteArray later = answer + "[VersionInfo]\nLastVersion=9.0\n";
    TUpdateCheckResult r = EvaluateUpdateAnswer(later, QStringLiteral("1.3"));
    EXPECT_EQ(r.LastVersion, QStringLiteral("2.0"));
    // ResponseText holds exactly the kept bytes and nothing past the cut.
    EXPECT_EQ(r.ResponseText.toUtf8(), answer);

    // The limit is filled with ';' bytes, so the only section begins past the cut and no version
    // is found.
    const QByteArray beyond =
        QByteArray(UpdateAnswerLimit, ';') + "\n[VersionInfo]\nLastVersion=2.0\n";
    EXPECT_EQ(EvaluateUpdateAnswer(beyond, QStringLiteral("1.3")).Status,
              TUpdateStatus::CannotCheck);
}

TEST(UpdateCheck, AddressesAndWebPages)
{
    // An empty override falls back to the built-in address, and a given one is trimmed of spaces.
    EXPECT_EQ(UpdateCheckUrl(QString()), QUrl(AppInfo::UpdateInfoUrl()));
    EXPECT_EQ(UpdateCheckUrl(QStringLiteral("  http://127.0.0.1:8080/v.ini ")),
              QUrl(QStringLiteral("http://127.0.0.1:8080/v.ini")));
    // Accepts the download page and a scheme written in upper case. File, FTP, script, bare-path,
    // host-less, mail and empty URLs are all rejected.
    EXPECT_TRUE(IsWebAddress(QUrl(AppInfo::DownloadPage())));
    EXPECT_TRUE(IsWebAddress(QUrl(QStringLiteral("HTTP://example.org/"))));
    for (const char *url : {"file:///etc/passwd", "ftp://example.org/", "javascript:alert(1)",
                            "/usr/bin/xterm", "https://", "mailto:a@example.org", ""})
        EXPECT_FALSE(IsWebAddress(QUrl(QLatin1String(url)))) << url;
}
