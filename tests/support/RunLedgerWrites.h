#pragma once

// Run changes are committed on the ledger's database thread: a test that reads the library right
// after a transition waits for them first. The wait blocks until the thread has committed every
// change handed over so far; it runs no event of the GUI thread, so nothing else moves meanwhile.
#include "Services/Execution/RunLedger.h"

inline void waitForRunWrites(RunLedger &ledger)
{
    ledger.waitForWrites();
}
