/*
 * Classifies row faults by whether they end the run, and row states by whether they are final.
 */
#include "convert/RowOutcome.h"

// True only for OutputName, Folder, Settings and ToolStart.
bool RowFaultEndsRun(TRowFault fault)
{
    switch (fault) {
    case TRowFault::OutputName:
    case TRowFault::Folder:
    case TRowFault::Settings:
    case TRowFault::ToolStart:
        return true;
    case TRowFault::None:
    case TRowFault::Conversion:
    case TRowFault::Commit:
    case TRowFault::Partial:
    case TRowFault::Tags:
    case TRowFault::Cover:
        break;
    }
    return false;
}

// Five states are final; the four in-progress states, and any value outside the enum, return
// false.
bool IsFinalRowState(TRowState state)
{
    switch (state) {
    case TRowState::Done:
    case TRowState::DoneWithWarnings:
    case TRowState::Skipped:
    case TRowState::Failed:
    case TRowState::Aborted:
        return true;
    case TRowState::Pending:
    case TRowState::Analysing:
    case TRowState::Converting:
    case TRowState::Finishing:
        break;
    }
    return false;
}
