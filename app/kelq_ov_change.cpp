// The main window's company and period change: the two choosers and the
// switch of the working state, which falls back to the previous company when
// a load fails. Not the creation of companies or periods.

#include "app/kelq_ov.h"

void kelqOV::onFirmaChange() {}
void kelqOV::onZRChange() {}
