// Copying one file byte for byte onto a new or existing target, safely: the
// copy is written beside the target and renamed over it only when complete.
// Not for directories or trees (callers walk those themselves).
#pragma once

#include "base/kel_err.h"

#include <sys/types.h>

// Copies the file `from` to `to`, creating or replacing `to`; the copy gets
// the source's permission bits. Returns 0 on success. Returns 1 on failure,
// with `to` left exactly as it was and no temporary file behind, after
// pushing "%s: %s; %s" (location, the file concerned, errno text of the
// failing step) when st is given. The steps named: "stat()" (source missing),
// "fopen()" (source not readable, or target not creatable), "fwrite()"
// (target), "ferror() || fclose()" (reading the source, or completing the
// target). errno keeps the failing call's value.
int kel_cp(const char *from, const char *to, kel_el_estack *st);

// kel_cp with the permissions of the copy given: copies into a company's
// data are 0600 whatever the source says.
int kel_cp_mode(const char *from, const char *to, mode_t mode, kel_el_estack *st);
