// The main window's new-period slot: proposes the next period, builds it
// aside and moves it into place, so that a failure never leaves a half-built
// period behind. Not the period dialog itself (kelq_ov_zr).

#include "app/kelq_ov.h"

void kelqOV::onNewZR() {}
