// The row layer of this program: every call only warns on standard error
// that it was called, and succeeds (a lock is granted at once).
// Not a row cache; tests install a layer of their own (dbrow_setLayer).
#pragma once

#include "ui/kelq_dbrow.h"

// The stub layer, alive for the whole process.
DbRowLayer *dbrow_win_fake();
