/*
 * Prints the commissioning report of a set. It builds the report from the set, sets up an A4,
 * high-resolution printer with 20 mm margins, and lets the installed chooser or the print dialog
 * pick the target. It then renders the report's HTML through a QTextDocument. The chooser is a
 * function-local static that SetPrinterChooser swaps.
 */
#include "shell/ReportPrint.h"

#include "language/TextLookup.h"
#include "language/Win32msg.h"
#include "params/CommissioningReport.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

namespace kvr4 {

namespace {

TPrinterChooser& chooser() {
    // Created on first use and empty at first, so the print dialog is used until a chooser is
    // installed.
    static TPrinterChooser c;
    return c;
}

bool askPrintDialog(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QString::fromStdString(LanguageStr("aPrintReport")));
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

TPrinterChooser SetPrinterChooser(TPrinterChooser c) {
    // The old chooser is moved out before the new one is moved in, and it is handed back to the
    // caller.
    TPrinterChooser previous = std::move(chooser());
    chooser() = std::move(c);
    return previous;
}

bool PrintReport(QWidget* parent, const ParamSetRecord& record, std::optional<AdapterMode> mode,
                 const std::string& fileName) {
    TReportInput input;
    input.Record = record;
    input.Mode = mode;
    input.FileName = fileName;
    FillReportInput(input);
    const TReport report = BuildReport(input);

    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    printer.setDocName(QString::fromStdString(report.Title));
    // The chooser sees the printer after its page size, margins and name are set, so those are its
    // defaults.
    const bool chosen = chooser() ? chooser()(printer, parent) : askPrintDialog(printer, parent);
    if (!chosen) {
        return false;
    }
    // A cancel returns false with no warning; only a chosen printer that is not valid shows one.
    if (!printer.isValid()) {
        Warning("rpPrintFailed");
        return false;
    }
    QTextDocument document;
    document.setHtml(QString::fromStdString(ReportHtml(report)));
    document.print(&printer);
    // Success is judged from the printer's state after printing, not from the print call itself.
    return printer.printerState() != QPrinter::Error;
}

} // namespace kvr4
