#pragma once
// File > Print report...: the commissioning report of the open set, printed through Qt's
// print support to a printer or a PDF file.

#include "params/Data.h"

#include <functional>
#include <string>

class QPrinter;
class QWidget;

namespace kvr4 {

// Lets the user choose the printer (or a PDF file) and its settings; false cancels. The
// desktop asks with the print dialog; tests install their own answer.
using TPrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
// Installs the chooser (an empty function: the print dialog); returns the previous one.
TPrinterChooser SetPrinterChooser(TPrinterChooser chooser);

// Prints the report of `record`, a set of adapter mode `mode` (saved as `fileName`, empty
// when not saved). Returns whether it was printed; false when the user cancelled or the
// printer could not be used (a warning tells so).
bool PrintReport(QWidget* parent, const ParamSetRecord& record, std::optional<AdapterMode> mode,
                 const std::string& fileName);

} // namespace kvr4
