// Builds data directories for tests: the folders, the user file and the
// keyring, and companies with their periods, every file written through the
// production writers and encrypted with the company's own key (plain for an
// EW-Modus company). Not a stand-in for the program's own creation of
// companies or periods: it writes what those leave behind.
#pragma once

#include "base/kel_crypt_stream.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_info.h"
#include "datafiles/ov_keyring.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_kostenstellen.h"
#include "datafiles/ov_std_text.h"
#include "datafiles/ov_user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ov_test {

// A fresh random key as 32 hexadecimal digits.
inline std::string newHexKey()
{
    kel_el_estack *st = kel_err_new();
    kel_crypt_stream_ptr cs(kel_crypt_stream_new(KEL_CRYPT_STREAM_AES, KEL_CRYPT_STREAM_FL_KEYGEN, st));
    unsigned char key[KEL_CRYPT_STREAM_KEYGEN_SIZE] = {};
    if (!cs || kel_crypt_stream_keygen(cs.get(), key))
        ADD_FAILURE() << "key generation fails";
    kel_err_free(st);
    return kel_crypt_stream_key2ascii(key);
}

// "%04d%02d%02d" of a period, the last month 00 when it equals the first.
inline std::string periodName(int jahr, int von, int bis)
{
    return kel_format("%04d%02d%02d", jahr, von, bis == von ? 0 : bis);
}

// One booking as the tests need it: marks and a few texts.
struct TestBooking {
    std::optional<std::string> imp{};
    std::optional<std::string> prf{};
    std::string datum = "15.01.2015";
    std::string betrag = "100.00";
    std::string text = "Miete";
    std::optional<std::string> del{};
};

// What a period directory gets besides info.xml and firma.xml.
struct TestPeriod {
    int jahr = 2015, von = 1, bis = 12;
    bool final = false;
    bool imported = false;
    bool firma = true;   // write firma.xml
    bool konten = true;  // write konten.xml
    std::optional<std::vector<TestBooking>> bookings; // buchungen.xml when set
    std::vector<std::pair<std::string, std::string>> texts; // text.xml (JID, TEXT) when not empty
    bool kostenstellen = false;
};

// A period of the year from the first to the last month.
inline TestPeriod testPeriod(int jahr, int von, int bis)
{
    TestPeriod p;
    p.jahr = jahr;
    p.von = von;
    p.bis = bis;
    return p;
}

class DataDirBuilder {
public:
    // Creates root with "spool", "etc" and "etc/user". While the builder
    // lives, a write into one of the program's folders below root ("etc",
    // "spool", ...) that the data directory's table has no row for fails
    // (kel_dd_watch), whoever makes it; a test's own files beside them (an
    // export, a pack to read) are not checked. watch = false only for a test
    // that writes the program's folders as something else than the program.
    explicit DataDirBuilder(std::string root, bool watch = true) : root_(std::move(root)), watch_(watch)
    {
        for (const char *d : {KEL_DD_SPOOL, KEL_DD_ETC, KEL_DD_USER})
            std::filesystem::create_directories(root_ + "/" + d);
        if (watch_)
            kel_dd_watch(root_);
    }
    ~DataDirBuilder()
    {
        if (watch_)
            kel_dd_unwatch(root_);
    }
    DataDirBuilder(const DataDirBuilder &) = delete;
    DataDirBuilder &operator=(const DataDirBuilder &) = delete;

    const std::string &root() const { return root_; }
    // Runs put, which writes what a user (not the program) put into the
    // data directory, look-alikes of its names included: unchecked.
    template <class F> void asUser(F &&put)
    {
        if (!watch_) {
            put();
            return;
        }
        kel_dd_unwatch(root_);
        put();
        kel_dd_watch(root_);
    }
    std::string path(const std::string &rel) const { return root_ + "/" + rel; }
    std::string userPath() const { return path("etc/user/ov.xml"); }
    std::string keyringPath() const { return path("etc/user/keyring.xml"); }
    const std::string &keyringKey() const { return keyringKey_; }

    // Writes ov.xml under the password (NAME "xj", a fresh KEYRING_KEY
    // unless one is set already, LAST_FKN/LAST_ZR when given) and the
    // keyring with the entries added so far.
    DataDirBuilder &user(const std::string &password = "xj", std::optional<std::string> lastFkn = std::nullopt,
                         std::optional<std::string> lastZr = std::nullopt)
    {
        password_ = password;
        if (keyringKey_.empty())
            keyringKey_ = newHexKey();
        auto u = ov_xml_user_new();
        u->NAME = "xj";
        u->KEYRING_KEY = keyringKey_;
        u->LAST_FKN = std::move(lastFkn);
        u->LAST_ZR = std::move(lastZr);
        check(ov_xml_user_write(u.get(), userPath(), password.c_str(), st_.get()), "ov_xml_user_write");
        writeKeyring();
        return *this;
    }

    // Appends a keyring entry as it stands (FKN text as given) and rewrites
    // the keyring when the user file exists already. Returns the key.
    std::string keyringEntry(const std::string &fknText, std::string key = std::string(),
                             const std::string &name = "Firma")
    {
        if (key.empty())
            key = newHexKey();
        auto f = ov_xml_key_firma_new();
        f->FKN = fknText;
        f->DATA_KEY = key;
        f->NAME = name;
        entries_.push_back(std::move(f));
        if (!keyringKey_.empty())
            writeKeyring();
        return key;
    }

    // A company: a keyring entry "%06d" with a fresh key (none when plain,
    // for EW-Modus files) and its name, remembered for its periods.
    std::string company(int fkn, const std::string &name = "Muster GmbH", bool plain = false)
    {
        std::string key = plain ? std::string() : keyringEntry(kel_format("%06d", fkn), std::string(), name);
        keys_[fkn] = key;
        names_[fkn] = name;
        return key;
    }

    const std::string &keyOf(int fkn) { return keys_[fkn]; }

    std::string companyDir(int fkn) const { return root_ + kel_format("/spool/%06d", fkn); }
    std::string periodDir(int fkn, int jahr, int von, int bis) const
    {
        return companyDir(fkn) + "/" + periodName(jahr, von, bis);
    }

    // A period directory of a company made by company(), with its files.
    // Returns the directory.
    std::string period(int fkn, const TestPeriod &p)
    {
        const std::string dir = periodDir(fkn, p.jahr, p.von, p.bis);
        std::filesystem::create_directories(dir);
        const char *key = keys_[fkn].c_str();

        auto info = ov_xml_info_new();
        info->FKN = kel_format("%06d", fkn);
        info->ZR_JAHR = kel_format("%04d", p.jahr);
        info->ZR_VON = kel_format("%02d", p.von);
        info->ZR_BIS = kel_format("%02d", p.bis);
        info->CREATE = "01.01.2015 10:00:00";
        if (p.final)
            info->IS_FINAL = "1";
        if (p.imported)
            info->OV_IMPORT = "1";
        check(ov_xml_info_write(info.get(), dir + "/info.xml", key, st_.get()), "ov_xml_info_write");

        if (p.firma)
            writeFirma(fkn, dir + "/firma.xml");
        if (p.konten) {
            auto k = ov_xml_konten_new();
            for (auto [nr, desc] : {std::pair{"1000", "Kasse"}, std::pair{"1200", "Bank"}}) {
                auto a = ov_xml_konto_new();
                a->TYPE = "Sachkonto";
                a->KONTO = nr;
                a->KONTO_NZ = "00";
                a->DESC = desc;
                a->ATTR = "1";
                k->KONTEN_LIST.push_back(std::move(a));
            }
            check(ov_xml_konten_write(k.get(), dir + "/konten.xml", key, st_.get()), "ov_xml_konten_write");
        }
        if (p.bookings)
            bookings(dir, key, *p.bookings);
        if (!p.texts.empty()) {
            auto t = ov_xml_std_text_new();
            for (const auto &[jid, text] : p.texts) {
                auto x = ov_xml_text_new();
                x->JID = jid;
                x->TEXT = text;
                t->TEXT_LIST.push_back(std::move(x));
            }
            check(ov_xml_std_text_write(t.get(), dir + "/text.xml", key, st_.get()), "ov_xml_std_text_write");
        }
        if (p.kostenstellen) {
            auto k = ov_xml_kostenstellen_new();
            auto c = ov_xml_kostenstelle_new();
            c->KST = "001";
            c->DESC = "Verwaltung";
            k->KOSTENSTELLE_LIST.push_back(std::move(c));
            check(ov_xml_kostenstellen_write(k.get(), dir + "/kostenstellen.xml", key, st_.get()),
                  "ov_xml_kostenstellen_write");
        }
        return dir;
    }

    // Writes buchungen.xml into a period directory with the key.
    void bookings(const std::string &dir, const char *key, const std::vector<TestBooking> &list)
    {
        auto b = ov_xml_buchungen_new();
        int seq = 0;
        for (const TestBooking &tb : list) {
            auto x = ov_xml_buchung_new();
            x->JID = "Umbuchungen";
            x->SEQ = kel_format("Umbuchungen/%08d", ++seq);
            x->DATUM = tb.datum;
            x->GKONTO = "01200";
            x->KONTO = "04210";
            x->SH = "S";
            x->BETRAG = tb.betrag;
            x->TEXT = tb.text;
            x->IMP = tb.imp;
            x->PRF = tb.prf;
            x->DEL = tb.del;
            b->BUCHUNGEN_LIST.push_back(std::move(x));
        }
        check(ov_xml_buchungen_write(b.get(), dir + "/buchungen.xml", key, st_.get()), "ov_xml_buchungen_write");
    }

    // Writes a plain config.xml; fields through the callback.
    template <class F> void config(F &&fill)
    {
        auto c = ov_xml_config_new();
        fill(*c);
        check(ov_xml_config_write(c.get(), path("etc/config.xml"), st_.get()), "ov_xml_config_write");
    }

    // firma.xml of a company at the path, with its key.
    void writeFirma(int fkn, const std::string &file)
    {
        auto f = ov_xml_firma_new();
        f->FIRMA = f_xml_firma_new();
        f->FIRMA->FKN = kel_format("%06d", fkn);
        f->FIRMA->KPLAN = "SKR03";
        f->FIRMA->GJ = "01-12";
        if (!names_[fkn].empty()) {
            f->FIRMA->ADR = kel_xml2_cel_adr_new();
            f->FIRMA->ADR->NAME = names_[fkn];
        }
        check(ov_xml_firma_write(f.get(), file, keys_[fkn].c_str(), st_.get()), "ov_xml_firma_write");
    }

private:
    void writeKeyring()
    {
        auto k = ov_xml_keyring_new();
        for (const auto &e : entries_) {
            auto c = ov_xml_key_firma_new();
            *c = *e;
            k->FIRMA_LIST.push_back(std::move(c));
        }
        check(ov_xml_keyring_write(k.get(), keyringPath(), keyringKey_.c_str(), st_.get()), "ov_xml_keyring_write");
    }

    void check(int rc, const char *what)
    {
        if (rc)
            ADD_FAILURE() << what << " fails: " << kel_err_format(st_.get(), "\n").value_or("");
        kel_err_clear(st_.get());
    }

    struct StackFree {
        void operator()(kel_el_estack *st) const { kel_err_free(st); }
    };

    std::string root_;
    bool watch_ = false;
    std::string password_ = "xj";
    std::string keyringKey_;
    std::vector<std::unique_ptr<ov_xml_key_firma>> entries_;
    std::map<int, std::string> keys_;
    std::map<int, std::string> names_;
    std::unique_ptr<kel_el_estack, StackFree> st_{kel_err_new()};
};

} // namespace ov_test
