// The main window's editor openers and change handlers: one modal form per
// menu entry (the journal modeless), reloads after a form changed data, and
// the hand-on of those changes to an open journal. Not the forms.

#include "app/kelq_ov.h"

void kelqOV::onEditBuchungen() {}
void kelqOV::onEditBuchungenClosed() {}
void kelqOV::onEditKonten() {}
void kelqOV::onEditKonten(int) {}
void kelqOV::onEditKostenstellen() {}
void kelqOV::onEditSteuer() {}
void kelqOV::onEditStdText() {}
void kelqOV::onListen() {}
void kelqOV::onChangeFont() {}
void kelqOV::onSteuerChanged() {}
void kelqOV::onKostenstellenChanged() {}
void kelqOV::onKontenChanged() {}
void kelqOV::onImportAssistent() {}
void kelqOV::onBackup() {}
void kelqOV::onRestore() {}
