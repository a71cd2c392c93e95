// printf-style formatting into std::string, without a length limit and
// independent of the process locale (numbers always use '.').
// Not for building file formats byte by byte: writers use their own code.
#pragma once

#include <cstdarg>
#include <string>

// Formats like vsnprintf under the "C" locale. Never truncates, never aborts.
std::string kel_vformat(const char *fmt, va_list ap);

// Formats like snprintf under the "C" locale. Never truncates, never aborts.
std::string kel_format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
