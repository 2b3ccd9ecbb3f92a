/*
 * Helpers for the analysis record: resetting it to its default state, turning an "h:m:s" text into
 * seconds, and splitting a text into trimmed pieces.
 */
#include "media/VideoFileInfo.h"

void ClearVideoFileInfo(TVideoFileInfo &info)
{
    // Assigning a fresh value resets every field, the fixed arrays included, to its member
    // initialiser, so chapter times go back to -1.
    info = TVideoFileInfo{};
}

double TimeStrToSec(const QString &text)
{
    QString s = text;
    // Example: " 1:02:03,5" becomes "1:02:03.5", which gives 3600 + 120 + 3.5 = 3723.5 seconds.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    s.remove(QLatin1Char(' '));
    const qsizetype first = s.indexOf(QLatin1Char(':'));
    if (first < 0)
        return 0;
    bool ok = false;
    int hours = s.left(first).toInt(&ok);
    if (!ok)
        hours = 0;
    const QString rest = s.mid(first + 1);
    const qsizetype second = rest.indexOf(QLatin1Char(':'));
    if (second < 0)
        return hours * 3600.0;
    int minutes = rest.left(second).toInt(&ok);
    if (!ok)
        minutes = 0;
    double seconds = rest.mid(second + 1).toDouble(&ok);
    if (!ok)
        seconds = 0;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

QStringList SplitToList(const QString &text, const QString &separator)
{
    QStringList list;
    if (separator.isEmpty()) {
        if (!text.trimmed().isEmpty())
            list.append(text.trimmed());
        return list;
    }
    qsizetype from = 0;
    // Example: "a;;b;" with ";" gives "a", "", "b". The empty piece between separators is kept and
    // the empty rest is dropped.
    for (qsizetype at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, from)) {
        list.append(text.mid(from, at - from).trimmed());
        from = at + separator.size();
    }
    const QString rest = text.mid(from).trimmed();
    if (!rest.isEmpty())
        list.append(rest);
    return list;
}
