// The main window's company slots: a new company with its key and first
// period, and the rewrite of the company record after an edit. Not the
// company form (kelq_ov_firma) nor its checks.

#include "app/kelq_ov.h"

void kelqOV::onNewFirma() {}
void kelqOV::onEditFirma() {}
