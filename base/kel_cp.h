// Copying one file byte for byte onto a new or existing target, safely: the
// copy is written beside the target and renamed over it only when complete.
// Not for directories or trees (callers walk those themselves).
#pragma once

#include "base/kel_err.h"

// Copies the file `from` to `to`, creating or replacing `to`; the copy gets
// the source's permission bits. Returns 0 on success. Returns 1 on failure,
// with `to` left exactly as it was and no temporary file behind, after
// pushing "%s: %s; %s" (location, the file concerned, errno text of the
// failing step) when st is given. The steps named: "stat()" (source missing),
// "fopen()" (source not readable, or target not creatable), "fwrite()"
// (target), "ferror() || fclose()" (reading the source, or completing the
// target). errno keeps the failing call's value.
int kel_cp(const char *from, const char *to, kel_el_estack *st);

// As kel_cp, but the copy is 0600 whatever the source's bits: a copy into
// the data directory (from a chart template, a backup, an unpacked archive)
// is private like every file written there.
int kel_cp_private(const char *from, const char *to, kel_el_estack *st);
