#pragma once
// The receipt printer component TPosPrinter (declared with the print services, where its
// callers see it) and the helpers every layout shares.
#include <string>
#include <string_view>

#include "bpl/print/ZelPrintServices.h"

// Text from outside the layout (names, references, descriptions, typed notes) as it may
// stand in a job line: the field separator 0xA6 and control bytes are removed, so typed
// text can never cut the paper, open the drawer or send printer escapes.
std::string PrintableText(std::string_view Text);

// True for a job file name the store server handed out that stays inside the "Print"
// folder: not empty, no "/", "\", ".." or control bytes.
bool IsPlainJobName(std::string_view Name);

// Text helpers of the printing units.
namespace zelprint {
// Without leading and trailing blanks.
std::string Trim(std::string_view Text);
// ASCII letters in capitals; other bytes stay.
std::string Upper(std::string Text);
} // namespace zelprint

// The sale layout of the process: TInvoicePrinter.PrintSale on this printer.
int InvoiceLayout(TPosPrinter& Printer, const TPosPrinter::TSaleLayout& Sale);
