// What the front ends show of a row: the status texts of every state and fault, and their colour.
#include "convert/RowStatus.h"
#include "settings/AppStrings.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks what the front ends show for a row: RowStatusText gives the words from the driver texts
// it is passed, RowStatusKind gives the colour class, and RowResultText adds a line for rows with
// no status. RowIn builds each row from a fixed row number and paths. It marks the row converted
// unless it is still analysing, then lets an optional lambda change fields for one case. A table
// drives the first test. The second swaps the English texts for a translated TAppStrings, to show
// that the words come from the language.
TRowOutcome RowIn(TRowState state, std::function<void(TRowOutcome &)> more = {})
{
    TRowOutcome row;
    row.Row = 4;
    row.Input = QStringLiteral("/in/a.flv");
    row.Output = QStringLiteral("/out/a.mp3");
    row.State = state;
    // Every state past analysing counts as converted, so a case must clear Converted itself to
    // model a row skipped before any conversion, as "skipped at naming" does; that row is coloured
    // normal, not OK.
    row.Converted = state != TRowState::Analysing;
    if (more)
        more(row);
    return row;
}

TEST(RowStatus, EveryStateHasTheTextAndColourOfItsRow)
{
    using S = TRowState;
    using K = TStatusKind;
    const struct
    {
        const char *What;
        TRowOutcome Row;
        const char *Text;
        K Kind;
    } cases[] = {
        {"begun", RowIn(S::Analysing), "", K::Normal},
        {"converting", RowIn(S::Converting), "Please wait...", K::Normal},
        {"finishing", RowIn(S::Finishing), "Please wait...", K::Normal},
        {"done", RowIn(S::Done), "", K::OK},
        {"renamed", RowIn(S::Done, [](auto &r) { r.Note = TOutputNote::Renamed; }), "OK - Renamed",
         K::OK},
        {"overwritten",
         RowIn(S::DoneWithWarnings, [](auto &r) { r.Note = TOutputNote::Overwritten; }),
         "OK - Overwritten", K::OK},
        {"skipped at naming", RowIn(S::Skipped, [](auto &r) { r.Converted = false; }), "Skipped",
         K::Normal},
        {"skipped after converting", RowIn(S::Skipped), "Skipped", K::OK},
        {"ffmpeg's exit code",
         RowIn(S::Failed,
               [](auto &r) {
                   r.Fault = TRowFault::Conversion;
                   r.ExitCode = 3;
               }),
         "Error (3)", K::Error},
        {"no exit code", RowIn(S::Failed, [](auto &r) { r.Fault = TRowFault::Conversion; }),
         "Error", K::Error},
        {"final name",
         RowIn(S::Failed,
               [](auto &r) {
                   // A failure while giving the output its final name shows no exit code even when
                   // one is set; only a conversion fault puts the code in brackets.
                   r.Fault = TRowFault::Commit;
                   r.ExitCode = 1;
               }),
         "Error", K::Error},
        {"the run ends", RowIn(S::Failed, [](auto &r) { r.Fault = TRowFault::Folder; }), "",
         K::Error},
        {"aborted", RowIn(S::Aborted, [](auto &r) { r.ExitCode = 255; }), "Aborted", K::Error},
        {"part kept",
         RowIn(S::Aborted,
               [](auto &r) {
                   r.Output = QStringLiteral("/out/a.partial.mp3");
                   r.PartialKept = true;
                   // The expected text needs 3499 ms to show as 3 s and 10500 ms as 11 s, so the
                   // seconds round to the nearest with halves going up, and only the file name is
                   // shown, without its folder.
                   r.PartialMs = 3499;
                   r.AskedMs = 10500;
               }),
         "partial output kept: a.partial.mp3 (3 of 11 s)", K::Error},
        {"part of an unknown length",
         RowIn(S::Aborted,
               [](auto &r) {
                   // No asked length is set here, so the total shows as "?". The 500 ms rounds up
                   // to 1 s, and the name comes from the default output path.
                   r.PartialKept = true;
                   r.PartialMs = 500;
               }),
         "partial output kept: a.mp3 (1 of ? s)", K::Error},
    };
    const TDriverTexts texts = TDriverTexts::English();
    for (const auto &c : cases) {
        // Labels each failure with its case, since the assertions in the loop are otherwise
        // identical.
        SCOPED_TRACE(c.What);
        EXPECT_EQ(RowStatusText(c.Row, texts), QString::fromUtf8(c.Text));
        EXPECT_EQ(RowStatusKind(c.Row), c.Kind);
    }
}

TEST(RowStatus, TextsComeFromTheLanguageAndALineSaysOKForNoStatus)
{
    TAppStrings strings;
    strings.Main.Error = QStringLiteral("Fehler");
    strings.Main.Aborted = QStringLiteral("Abgebrochen");
    strings.Main.OK_Renamed = QStringLiteral("OK - Umbenannt");
    // Only three strings are translated; the expected results use nothing else from the language.
    const TDriverTexts texts = TDriverTexts::FromAppStrings(strings);
    EXPECT_EQ(RowStatusText(RowIn(TRowState::Failed,
                                  [](auto &r) {
                                      r.Fault = TRowFault::Conversion;
                                      r.ExitCode = 69;
                                  }),
                            texts),
              QStringLiteral("Fehler (69)"));
    EXPECT_EQ(RowStatusText(RowIn(TRowState::Aborted), texts), QStringLiteral("Abgebrochen"));
    const TRowOutcome renamed =
        RowIn(TRowState::Done, [](auto &r) { r.Note = TOutputNote::Renamed; });
    EXPECT_EQ(RowResultText(renamed, texts), QStringLiteral("OK - Umbenannt"));
    // A Done row with no note has an empty status, as the table above shows, so RowResultText
    // falls back to a plain OK for it.
    EXPECT_EQ(RowResultText(RowIn(TRowState::Done), texts), QStringLiteral("OK"));
}

} // namespace
