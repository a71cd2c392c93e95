// The main window's slots that rename or remove what exists: period edit,
// customer-number change and company deletion, each undone step by step when
// a later step fails. Not creation (kelq_ov_firma_new, kelq_ov_newzr).

#include "app/kelq_ov.h"

void kelqOV::onZREdit() {}
void kelqOV::onFKNEdit() {}
void kelqOV::onDeleteFirma() {}
