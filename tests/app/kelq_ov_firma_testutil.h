// Test helper for the company form: a data directory with a tax-office list
// and, when asked, company 4711 with a full company record, and a main
// window opened on it (or on no company) without its start-up sequence.
#pragma once

#include "app/kelq_ov.h"
#include "app/kelq_ov_state.h"
#include "kelq_ov_fakes.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace ov_test {

// What the opened company looks like.
struct FirmaSetup {
    bool final = false;
    bool imported = false;
    bool bookings = false;   // a booking in the period
    bool twoPeriods = false; // a second, empty period of the year before
    bool ew = false;         // an EW-Modus window (-F 4711 -z 01-12/2015): plain files, no key
    const char *kplan = "SKR03";
    const char *vzKunde = "3";
    const char *vzLieferant = nullptr;
};

class FirmaWorld {
public:
    FirmaWorld() { famt(); }

    TempDir tmp;
    DataDirBuilder data{tmp.path()};
    std::unique_ptr<Window> w;

    // etc/famt.xml: Kiel-Nord 2115 (code 1, bank), Köln 5212 and 5213
    // (code 8), Mitte 3000 (no code), Ausland 3001 (code 17, no bank).
    void famt()
    {
        tmp.write("etc/famt.xml",
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN>\n<F_LIST>"
                  "<F><NR>2115</NR><LAND>1</LAND><ADR><NAME>Kiel-Nord</NAME></ADR>"
                  "<BANK><IBAN>DE00</IBAN></BANK></F>"
                  "<F><NR>5212</NR><LAND>8</LAND><ADR><NAME>K\xf6ln-Altstadt</NAME></ADR></F>"
                  "<F><NR>5213</NR><LAND>8</LAND><ADR><NAME>K\xf6ln-Mitte</NAME></ADR></F>"
                  "<F><NR>3000</NR><ADR><NAME>Mitte</NAME></ADR></F>"
                  "<F><NR>3001</NR><LAND>17</LAND><ADR><NAME>Ausland</NAME></ADR></F>"
                  "</F_LIST></KEL_XML2_MAIN>\n");
    }

    // A window that has read the user file and the keyring, with no company.
    kelqOV &openEmpty(int ew = 0, int ewFkn = 0, int ewVon = 0, int ewBis = 0, int ewJahr = 0)
    {
        if (!std::filesystem::exists(data.userPath()))
            data.user();
        w = std::make_unique<Window>(tmp.path(), ew, 0, 0, nullptr, nullptr, ewFkn, ewVon, ewBis, ewJahr);
        EXPECT_EQ((*w)->state().readUser("xj"), 0);
        EXPECT_EQ((*w)->state().openKeyring(), 0);
        return **w;
    }

    // Company 4711 "Muster GmbH" with period 01-12/2015 opened.
    kelqOV &openCompany(const FirmaSetup &s = {})
    {
        data.company(4711, "Muster GmbH", s.ew);
        TestPeriod p = testPeriod(2015, 1, 12);
        p.final = s.final;
        p.imported = s.imported;
        if (s.bookings)
            p.bookings = std::vector<TestBooking>{TestBooking{}};
        const std::string dir = data.period(4711, p);
        if (s.twoPeriods)
            data.period(4711, testPeriod(2014, 1, 12));
        writeRecord(dir + "/firma.xml", s);
        openEmpty(s.ew ? 1 : 0, 4711, 1, 12, 2015);
        EXPECT_EQ((*w)->loadFirma((dir + "/firma.xml").c_str(), "004711", "20150112"), 0);
        EXPECT_EQ((*w)->loadInfo(), 0);
        return **w;
    }

    const std::string &key() { return data.keyOf(4711); }

private:
    void writeRecord(const std::string &file, const FirmaSetup &s)
    {
        auto f = ov_xml_firma_new();
        f->FIRMA = f_xml_firma_new();
        f_xml_firma &r = *f->FIRMA;
        r.FKN = "004711";
        r.KPLAN = s.kplan;
        r.GJ = "04-03";
        if (s.vzKunde)
            r.VZ_KUNDE = s.vzKunde;
        if (s.vzLieferant)
            r.VZ_LIEFERANT = s.vzLieferant;
        r.ADR = kel_xml2_cel_adr_new();
        r.ADR->NAME = "Muster GmbH";
        r.ADR->NAME2 = "Zweigstelle";
        r.ADR->STR = "Hauptstraße 1";
        r.ADR->PLZ = "24103";
        r.ADR->ORT = "Kiel";
        r.ADR->TEL = "0431 123";
        r.ADR->FAX = "0431 124";
        r.ADR->EMAIL = "info@muster.de";
        r.FA_NR = "2115";
        r.FA_STNR = "15 123 45678";
        r.KEL_VST = "50";
        kel_el_estack *st = kel_err_new();
        EXPECT_EQ(ov_xml_firma_write(f.get(), file, data.keyOf(4711).c_str(), st), 0);
        kel_err_free(st);
    }
};

} // namespace ov_test
