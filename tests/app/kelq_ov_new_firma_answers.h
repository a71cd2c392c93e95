// The forms of Firma NEU answered for a test: the company form once (a
// second showing is cancelled), the period form its check asks for
// (01-12/2016), and the key sheet's printing answered "not printed".
#pragma once

#include "app/kelq_ov.h"
#include "app/kelq_ov_firma.h"
#include "app/kelq_ov_zr.h"
#include "kelq_ov_forms_testutil.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"

#include <QDialog>
#include <QMetaObject>
#include <memory>

struct NewFirmaAnswers {
    FormAnswers<kelqOVFirma> firma;
    FormAnswers<kelqOVZR> period;
    kelqOVPrintHook oldPrint;
    // fkn: the new company's number; year: its business year ("01-12", "04-03").
    NewFirmaAnswers(const QString &fkn, const QString &year)
        : firma([runs = std::make_shared<int>(0), fkn, year](kelqOVFirma &f) {
              if (++*runs > 1)
                  return int(QDialog::Rejected);
              f.fknField()->setText(fkn);
              f.nameField()->setText("Neue Firma");
              f.strField()->setText("Hafenstraße 3");
              f.plzField()->setText("24103");
              f.ortField()->setText("Kiel");
              f.emailField()->setText("info@neue-firma.de");
              f.vstField()->setText("50");
              f.kplanBox()->setCurrentIndex(f.kplanBox()->findText("SKR03"));
              f.gjBox()->setCurrentIndex(f.gjBox()->findText(year));
              QMetaObject::invokeMethod(&f, "checkValues");
              return f.result();
          }),
          period([](kelqOVZR &f) {
              f.vonField()->setFieldVal("01");
              f.bisField()->setFieldVal("12");
              f.jahrField()->setFieldVal("2016");
              QMetaObject::invokeMethod(&f, "checkValues");
              return f.result();
          }),
          oldPrint(kelq_ovSetPrintHook([](QPrinter &, QWidget *) { return false; }))
    {
    }
    ~NewFirmaAnswers() { kelq_ovSetPrintHook(std::move(oldPrint)); }
};
