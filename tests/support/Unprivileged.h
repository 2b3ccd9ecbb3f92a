#pragma once

#include <QString>

// Permission checks (an unreadable folder, an unwritable file) do not hold for root. Under root
// the current test runs once more in a child process as the user "nobody" (setpriv), whose
// result is recorded for this test; as any other user nothing happens and the test goes on.
//
//     const TNobodyRun nobody = RerunAsNobodyIfRoot();
//     if (!nobody.SkipReason.isEmpty())
//         GTEST_SKIP() << nobody.SkipReason.toStdString();
//     if (nobody.Done)
//         return;
struct TNobodyRun
{
    bool Done = false;  // the child ran the test; the caller returns
    QString SkipReason; // root, but no way to drop the privileges
};
TNobodyRun RerunAsNobodyIfRoot();
