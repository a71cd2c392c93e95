// Unpacking a gzip file (the compressed files of the online update) into a
// plain file. Not for ZIP archives (kel_zip.h) or for compressing.
#pragma once

#include "base/kel_err.h"

// Decompresses the gzip file `source` into `destination`, which is replaced
// only when the whole source has been unpacked and checked; a source that is
// not in gzip format is copied unchanged. Returns 0 on success. Returns 1 on
// failure, with `destination` left as it was (absent if it was absent), after
// pushing (location first) when st is given:
//   "%s: %s; %s" destination, errno text of "open()"   (cannot be created)
//   "%s: %s; %s" source, errno text of "gzopen()"      (cannot be opened)
//   "%s: %s; %s" source, "gzread() (<zlib code>; <zlib message>)"
//                                             (corrupt or truncated data)
//   "%s: %s"     errno text of "write()"
//   "%s: %s; %s" source, "gzclose() (<zlib code>; <zlib message>)"
//   "%s: %s; %s" destination, errno text of "close()"  (cannot be completed)
int kel_zlib_unzip(const char *source, const char *destination, kel_el_estack *st);
