// The field checks of the company form that need no window: the e-mail
// address, the tax number against the tax office's format, and the
// deductible input-tax percentage.
// Not the order of the checks, the questions about an existing company or
// the period dialog: the company form does those.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class QString;
struct ov_xml_famt;

// The tax-number template of a federal-state code (1-16: "FF NNN NNNNN",
// ...); NULL for any other code. 'F' is a digit of the office number, 'N'
// any other digit.
const char *kelq_ovStnrTemplate(int land);

// The template with its 'F's, right to left, replaced by the digits of the
// office number text, right to left. An 'F' left over (short office number)
// stays 'F'; surplus leading office digits are ignored.
std::string kelq_ovStnrExpected(std::string_view tmpl, std::string_view famtNr);

// The tax number with every digit replaced by 'N' from the first '/' on,
// else from the first blank, for code 8 always from position 2; a number
// without either separator (code other than 8) stays as it is.
std::string kelq_ovStnrMasked(std::string_view stnr, int land);

// Which field of the tax block failed, with its message.
enum class kelqOVFirmaField { famtNr, steuernummer };
struct kelqOVFirmaFault {
    kelqOVFirmaField field;
    std::string message;
};

// The tax block of the company form: nothing to check with an empty tax
// number; else office number and name are needed ("Das Feld darf nicht leer
// sein"), the office must be in famt (NULL: none is; "Finanzamtnummer ist
// ungültig") and, when its LAND has a template, the masked number must equal
// the expected text ("Steuernummer Format falsch!<br>Format '%s' erwartet").
// nullopt when the block passes.
std::optional<kelqOVFirmaFault> kelq_ovCheckSteuer(std::string_view stnr, std::string_view famtNr,
                                                   std::string_view famtName, const ov_xml_famt *famt);

// True when the whole address matches the form's case-sensitive e-mail
// expression (one or more characters before '@', a top-level part of two or
// more letters).
bool kelq_ovEmailValid(const QString &address);

// True when the percentage is empty or, read as a decimal number with point
// or comma (no number reads 0), at most 99.9.
bool kelq_ovVorsteuerValid(std::string_view text);
