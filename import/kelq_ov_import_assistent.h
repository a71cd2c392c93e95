// The import assistant: the user picks a file, the assistant recognises
// which of eight formats it is in and shows its summary, or for a
// semicolon file or an MT940 statement a mapping table in which columns get
// meanings and rows are ticked; "Importieren" checks the mapping and hands
// over to the importer of the format.
// Not the formats themselves (import/core/) nor the writing of the bookings
// file (import/ov_import_writer.h).
#pragma once

#include "import/core/ov_import_csv.h"
#include "import/core/ov_import_datev.h"
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_old.h"
#include "import/core/ov_import_preview.h"
#include "ui/kelq_dialog.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QTableWidget;
class kelQCheckBox;
class kelQGroupBox;
class kelQLineEdit;
class kelqOV;
class ovImportWriter;
class ovJournalLookups;
struct ovImportRefused;

class kelqOVImportAssistent : public kelQDialog {
    Q_OBJECT
public:
    // A modal top-level dialog for the main window's current company and
    // period; ov is borrowed and outlives the assistant.
    explicit kelqOVImportAssistent(kelqOV *ov);
    ~kelqOVImportAssistent() override;

    // True once the constructor has finished.
    bool isOk() const { return ok_; }

    // What the importers read of the assistant.
    kelqOV &mainWindow() const { return *ov_; }
    // ImportFileType: 0 while no file is recognised.
    int fileType() const { return fileType_; }
    // The file named in the file name field, as a path for the system.
    std::string fileName() const;
    // The counter-bookings check box "Gegenbuchungen generieren".
    bool counterBookings() const;
    // The mapping table and the default fields as they stand.
    ovImportTable table() const;
    ovImportDefaults defaults() const;

    // Imports the ticked rows of the mapping table (types 4 and 5). 0 after
    // the closing message; 1 after the error dialog.
    int ImportCSV();
    // The importers of the other formats, each reading the file named in
    // the file field: 0 after the closing message, 1 after its dialog, 2
    // after an error box that says which line of the file refused it (a
    // date or an amount, or a booking the journal's check refuses: the
    // user's file, not a fault of the program). ImportCSV answers 2 too,
    // after naming the first row the journal's check refused.
    int Importfaktura();
    int ImportDizoOld();
    int ImportBB();
    int ImportEBB();
    int ImportOV2();
    int importDatev();

private slots:
    void init();
    void checkValues();
    void openFile();
    void onItemChanged(int row, int col);
    void onItemPressed(int row, int col);
    void onGGBToggled(bool on);

private:
    // The main window's tax-rate list, which a DATEV batch's keys are
    // booked by; an empty list when it holds none (no key is guessed).
    const ov_xml_steuer *taxRates() const;
    // Recognises the file and shows its preview; the file type stays 0 when
    // that fails (after the failure was shown).
    void recognise(const QString &file);
    void hideBoxes();
    void showPreview(const ovImportPreview &p);
    void fillTable(const ovImportTable &t);
    // A semicolon table's summary: the decimal mark its amounts are read
    // with as the mapping and the ticks stand, and the rows it cannot read
    // or whose amount it cannot read exactly. Its room is kept from the
    // start (reserveTableSummary), so that the window does not grow under
    // the pointer while the user maps the columns.
    void showTableSummary();
    void reserveTableSummary();
    // The checks of a mapping table; false after showing the first failure.
    bool checkTable();
    // The period's bookings file opened for an importer; false after the
    // error dialog.
    bool openWriter(ovImportWriter &writer, const char *location);
    // Writes the file and shows the closing message: 0, else 1 after the
    // error dialog, or 2 when the journal's check refused a booking (showRefused).
    int finish(ovImportWriter &writer, const char *location);
    // What the journal's check refused of the bookings handed to writer,
    // shown as the format shows a row it cannot read; false when it refused
    // nothing.
    bool showRefused(const ovImportWriter &writer);
    // The table column (from 1) of the cell a refusal blames; 0 for none.
    int refusedColumn(const ovImportRefused &r) const;
    // Module 2 (accounts with sub-numbers) in the loaded configuration.
    bool module2() const;
    // A text format: the file opened and read by read, its pairs written.
    int importText(const char *location,
                   const std::function<int(ovImportLines &, std::vector<ovImportPair> &, kel_el_estack *,
                                           ovImportReadNotes *)> &read);

    kelqOV *ov_;
    // What the journal's check asks of the period, for the writer.
    std::unique_ptr<ovJournalLookups> lookups_;
    kelQLineEdit *fileName_ = nullptr;
    kelQLineEdit *gkonto_ = nullptr;
    kelQLineEdit *konto_ = nullptr;
    QTableWidget *table_ = nullptr;
    kelQGroupBox *contentBox_ = nullptr;
    kelQGroupBox *mappingBox_ = nullptr;
    kelQGroupBox *defaultsBox_ = nullptr;
    QLabel *summary_ = nullptr;
    kelQCheckBox *ggb_ = nullptr;
    int fileType_ = 0;
    // The file whose preview is shown (fileType_ set).
    QString recognised_;
    // The figures of a DATEV or Erweiterter Buchungsbeleg summary.
    ovImportSummary figures_;
    // What the preview of a semicolon table or statement said of its
    // broken rows, which the table's summary names.
    ovImportSummary tablePreview_;
    // The summary label's designed size; a table's summary keeps room for
    // the longest it can say.
    QSize summaryMinimum_;
    bool ok_ = false;
};
