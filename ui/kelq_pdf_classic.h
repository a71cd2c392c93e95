// Brings a PDF of the current kind (objects packed in object streams, a
// cross-reference stream instead of an "xref" table) into the classic form
// that the PDF reader scans, through libqpdf. Not a reader: the result goes
// to pdfFile like any file.
#pragma once

#include <optional>
#include <string>

// True when bytes hold an object stream or a cross-reference stream, which
// the reader's scanner does not understand.
bool kelq_pdfNeedsClassicForm(const std::string &bytes);

// The same document written by libqpdf with object streams disabled: every
// object on its own, one "xref" table and a trailer. nullopt when libqpdf
// cannot read the bytes (damaged) or they are encrypted; the reader then
// fails on them with its own message.
std::optional<std::string> kelq_pdfClassicForm(const std::string &bytes);
