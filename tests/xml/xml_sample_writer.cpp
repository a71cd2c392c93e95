// Writes sample documents for the independent decryption check
// (decrypt_check.py): the same record plain, fully encrypted and with
// encrypted elements, each with and without a MAC, all with the same
// CREATED time; and a list of bookings (records of texts alone, which the
// writer makes in one piece each) plain and as the program keeps them.
// Usage: xml_sample_writer <directory> <key as 32 hex digits>
#include "support/xml_records.h"
#include "xml/kel_xml2_file.h"

#include <iostream>

namespace {
std::time_t fixed_clock()
{
    return 1700000000;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: xml_sample_writer <directory> <key>\n";
        return 2;
    }
    kel_xml2_wr_set_clock(fixed_clock);
    ov_test::t_all r;
    r.TITLE = "Grüße & <Titel> \"quoted\"";
    r.NOTE = std::string(300, 'n');
    r.AMOUNT = 1234.5;
    r.ADR = std::make_unique<kel_xml2_cel_adr>();
    r.ADR->NAME = "Müller";
    r.ADR->ORT = "Köln";
    for (int i = 0; i < 40; ++i) {
        auto it = std::make_unique<ov_test::t_item>();
        it->KEY = std::to_string(i);
        it->NAME = "Posten " + std::to_string(i) + " äöüß";
        it->NR = i;
        r.ITEMS.push_back(std::move(it));
    }
    r.TAGS = {"eins", "zwei"};
    r.KEL_XML2_MAIN = std::make_unique<kel_xml2_cel_main>();
    r.KEL_XML2_MAIN->USERDATA = "sample";

    std::string dir = argv[1];
    kel_el_estack *st = kel_err_new();
    int rc = kel_xml2_write_file(r, (dir + "/plain.xml").c_str(), nullptr, ov_test::t_all_desc, 0, st) ||
             kel_xml2_write_file(r, (dir + "/aes-all.xml").c_str(), argv[2], ov_test::t_all_desc,
                                 KEL_XML2_WR_FL_ENCRYPT_ALL, st) ||
             kel_xml2_write_file(r, (dir + "/aes-sections.xml").c_str(), argv[2], ov_test::t_all_desc, 0, st) ||
             kel_xml2_write_file(r, (dir + "/aes-mac.xml").c_str(), argv[2], ov_test::t_all_desc, KEL_XML2_WR_FL_KEPT,
                                 st) ||
             kel_xml2_write_file(r, (dir + "/aes-sections-mac.xml").c_str(), argv[2], ov_test::t_all_desc,
                                 KEL_XML2_WR_FL_MAC_ALL, st);
    ov_test::t_buchungen b;
    b.JID = "01200";
    for (int i = 0; i < 60; ++i) {
        auto x = std::make_unique<ov_test::t_buchung>();
        x->JID = i % 3 ? "01200" : "Kunden";
        x->SEQ = *x->JID + "/" + std::to_string(10000000 + i);
        x->DATUM = "15.05.2015";
        x->BETRAG = std::to_string(i) + ".50";
        if (i % 4)
            x->BELEG = "R'" + std::to_string(i) + "\"";
        x->TEXT = i % 5 ? "Zahlung Müller & Söhne <" + std::to_string(i) + ">" : "";
        b.BUCHUNGEN.push_back(std::move(x));
    }
    rc = rc || kel_xml2_write_file(b, (dir + "/bookings-plain.xml").c_str(), nullptr, ov_test::t_buchungen_desc, 0, st) ||
         kel_xml2_write_file(b, (dir + "/bookings-mac.xml").c_str(), argv[2], ov_test::t_buchungen_desc,
                             KEL_XML2_WR_FL_KEPT, st);
    if (rc)
        kel_err_print(st, stderr);
    kel_err_free(st);
    return rc;
}
