#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <vector>

// Looking at processes through /proc, for tests that check no tool is left behind.
namespace Processes {

// The live (not zombie) children of parent; only those whose command name is comm when given.
std::vector<qint64> LiveChildren(qint64 parent, const QString &comm = {});
// The process's arguments (empty when it is gone).
QStringList Arguments(qint64 pid);
// True while the process exists and is no zombie.
bool Alive(qint64 pid);
// Waits up to timeoutMs for the condition; true when it held.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs);

} // namespace Processes
