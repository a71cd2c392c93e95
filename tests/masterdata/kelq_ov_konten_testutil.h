// A company for the chart-of-accounts tests: company 4711 with one period
// (2015, January to March), its chart, cost centres, tax rates, settings
// with module switches, the SKR03 template, and a main window that has run
// its start-up sequence on it. Message boxes are recorded and answered.
#pragma once

#include "app/kelq_ov.h"
#include "app/kelq_ov_fakes.h"
#include "app/kelq_ov_forms_testutil.h"
#include "app/kelq_ov_state.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_info.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_kostenstellen.h"
#include "datafiles/ov_steuer.h"
#include "masterdata/kelq_ov_konten.h"
#include "masterdata/kelq_ov_konten_dialog.h"
#include "masterdata/kelq_ov_konten_form.h"
#include "support/estack.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_ov_listview.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

namespace ov_test {

// One account of a test chart.
struct TestKonto {
    std::string typ, konto, nz, desc;
    std::string attr = "1", prop = "S A T";
    std::optional<std::string> ust = std::nullopt, auft = std::nullopt, ab = std::nullopt;
};

// The chart most tests start from: general ledger in file order 1000, 8400,
// 1200, a non-standard 1590, the customer-discount account 1800 and
// "Überweisungen" 1360; customers 0001/00 and 0001/05; supplier 0001 with
// sub-number 05 and an address; one record of an unknown type.
inline std::vector<TestKonto> standardChart()
{
    return {
        {"Sachkonto", "1000", "00", "Kasse"},
        {"Sachkonto", "8400", "00", "Erlöse 19%", "3", "S P T", "1 081 "},
        {"Sachkonto", "1200", "00", "Bank"},
        {"Sachkonto", "1590", "00", "Durchlaufende Posten", "0", "S A N"},
        {"Sachkonto", "1800", "00", "Gewährte Skonti", "8"},
        {"Sachkonto", "1360", "00", "Überweisungen"},
        {"Sachkonto", "1300", "00", "Umbuchung"},
        {"Kunde", "0001", "00", "Meier"},
        {"Kunde", "0001", "05", "Meier Filiale"},
        {"Lieferant", "0001", "05", "Schulz Lieferungen"},
        {"Foo", "0007", "00", "Fremd"},
    };
}

class KontenFixture : public ::testing::Test {
protected:
    TempDir tmp;
    FakeNeighbours fakes;
    RecordDialogs rec;
    Stack st;
    std::unique_ptr<Window> w;

    std::string kplan = "SKR03";
    std::string vzKunde = "4", vzLieferant = "6";
    bool module1 = false, module2 = true;
    bool final = false;
    std::vector<TestKonto> chart = standardChart();

    // The data directory of the last build().
    const std::string &root() const { return data_->root(); }
    std::string file(const std::string &rel) const { return root() + "/" + rel; }
    DataDirBuilder &data() { return *data_; }
    std::string periodDir() const { return data_->periodDir(4711, 2015, 1, 3); }
    std::string kontenPath() const { return periodDir() + "/konten.xml"; }
    std::string key() { return data_->keyOf(4711); }
    // The chart file's bytes (empty when it does not exist).
    std::string kontenBytes() const { return readFile(kontenPath()); }

    static std::string readFile(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void writeFile(const std::string &path, const std::string &content)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    }

    // Writes a new data directory (a window of an earlier one is closed);
    // call after changing the settings above.
    void build()
    {
        kept_.clear();
        w.reset();
        data_ = std::make_unique<DataDirBuilder>(tmp.path() + "/data" + std::to_string(++builds_));
        DataDirBuilder &data = *data_;
        data.company(4711, "Muster GmbH");
        TestPeriod p = testPeriod(2015, 1, 3);
        p.konten = false;
        p.final = final;
        data.period(4711, p);
        data.user();
        writeFirma();
        writeChart(chart);
        writeKostenstellen({{"001", "Verwaltung"}, {"012", "Vertrieb"}});
        writeSteuer();
        writeTemplate();
        data.config([this](ov_xml_config &c) {
            for (auto [on, id] : {std::pair{module1, "1"}, std::pair{module2, "2"}}) {
                if (!on)
                    continue;
                auto m = ov_xml_modul_new();
                m->ID = id;
                c.MODULE.push_back(std::move(m));
            }
        });
    }

    // A main window that has loaded the company.
    kelqOV &window()
    {
        if (!w) {
            w = std::make_unique<Window>(root());
            w->runInit();
            EXPECT_NE((*w)->firma(), nullptr);
            rec.seen.clear();
        }
        return **w;
    }

    // The chart dialog of the period, as the main window builds it.
    std::unique_ptr<kelqOVKontenDialog> dialog(int konto = 0)
    {
        return std::make_unique<kelqOVKontenDialog>(&window(), 4711, 1, 3, 2015, konto);
    }
    // A chart dialog that lives until the window closes (forms made on it
    // may outlive the test's other locals).
    kelqOVKontenDialog *keptDialog()
    {
        kept_.push_back(dialog());
        return kept_.back().get();
    }

    void writeFirma()
    {
        auto f = ov_xml_firma_new();
        f->FIRMA = f_xml_firma_new();
        f->FIRMA->FKN = "004711";
        f->FIRMA->KPLAN = kplan;
        f->FIRMA->GJ = "01-12";
        if (!vzKunde.empty())
            f->FIRMA->VZ_KUNDE = vzKunde;
        if (!vzLieferant.empty())
            f->FIRMA->VZ_LIEFERANT = vzLieferant;
        f->FIRMA->ADR = kel_xml2_cel_adr_new();
        f->FIRMA->ADR->NAME = "Muster GmbH";
        ASSERT_EQ(ov_xml_firma_write(f.get(), periodDir() + "/firma.xml", key().c_str(), st.st), 0) << st.text();
    }

    static std::unique_ptr<ov_xml_konten> chartRecord(const std::vector<TestKonto> &accounts)
    {
        auto k = ov_xml_konten_new();
        for (const TestKonto &a : accounts) {
            auto r = ov_xml_konto_new();
            r->TYPE = a.typ;
            r->KONTO = a.konto;
            r->KONTO_NZ = a.nz;
            r->DESC = a.desc;
            r->ATTR = a.attr;
            r->PROP = a.prop;
            r->UST = a.ust;
            r->AUFT = a.auft;
            r->AB = a.ab;
            if (a.typ == "Lieferant") {
                r->ADR = kel_xml2_cel_adr_new();
                r->ADR->ANREDE = "Firma";
                r->ADR->NAME = a.desc;
                r->ADR->STR = "Hauptstr. 1";
                r->ADR->PLZ = "12345";
                r->ADR->ORT = "Musterstadt";
                r->ADR->LKZ = "D";
                r->ADR->LKZ_LANG = "Deutschland";
                r->BIC = "GENODEF1XXX";
                r->IBAN = "DE02120300000000202051";
                r->I_DML_HINT = "upd";
            }
            k->KONTEN_LIST.push_back(std::move(r));
        }
        return k;
    }

    void writeChart(const std::vector<TestKonto> &accounts)
    {
        ASSERT_EQ(ov_xml_konten_write(chartRecord(accounts).get(), kontenPath(), key().c_str(), st.st), 0)
            << st.text();
    }

    // With the company key unless another is given ("": plain).
    void writeKostenstellen(const std::vector<std::pair<std::string, std::string>> &centres,
                            std::optional<std::string> withKey = std::nullopt)
    {
        auto k = ov_xml_kostenstellen_new();
        for (const auto &[kst, desc] : centres) {
            auto c = ov_xml_kostenstelle_new();
            c->KST = kst;
            c->DESC = desc;
            k->KOSTENSTELLE_LIST.push_back(std::move(c));
        }
        const std::string k2 = withKey ? *withKey : key();
        ASSERT_EQ(ov_xml_kostenstellen_write(k.get(), periodDir() + "/kostenstellen.xml", k2.c_str(), st.st), 0)
            << st.text();
    }

    void writeSteuer()
    {
        auto s = ov_xml_steuer_new();
        for (auto [from, kz, desc, proz] : {std::tuple{"01.01.2007", "0", "Ohne Steuer", "0.00"},
                                            std::tuple{"01.01.2007", "1", "Umsatzsteuer", "19.00"},
                                            std::tuple{"01.07.2020", "1", "Umsatzsteuer", "16.00"},
                                            std::tuple{"01.01.2007", "2", "Umsatzsteuer", "7.00"}}) {
            auto r = ov_xml_steuersatz_new();
            r->VALID_FROM = from;
            r->KZ = kz;
            r->DESC = desc;
            r->PROZ = proz;
            s->STEUER_LIST.push_back(std::move(r));
        }
        ASSERT_EQ(ov_xml_steuer_write(s.get(), file("etc/steuer.xml"), st.st), 0) << st.text();
    }

    // The SKR03 template: 8400 with its standard values, 1000.
    void writeTemplate()
    {
        std::vector<TestKonto> t = {{"Sachkonto", "8400", "00", "Erlöse 19% USt", "67", "S P T"},
                                    {"Sachkonto", "1000", "00", "Kasse", "1", "S A T"}};
        ASSERT_EQ(ov_xml_konten_write(chartRecord(t).get(), file("etc/Konten_SK03.xml"), nullptr, st.st), 0)
            << st.text();
    }

    // The chart as the file holds it now.
    std::unique_ptr<ov_xml_konten> readChart()
    {
        auto k = ov_xml_konten_read(kontenPath(), key().c_str(), st.st);
        EXPECT_TRUE(k) << st.text();
        return k;
    }

    // "TYPE KONTO/KONTO_NZ DESC" of each account in file order.
    std::vector<std::string> fileAccounts()
    {
        std::vector<std::string> out;
        if (auto k = readChart())
            for (const auto &a : k->KONTEN_LIST)
                out.push_back(a->TYPE.value_or("") + " " + a->KONTO.value_or("") + "/" + a->KONTO_NZ.value_or("") +
                              " " + a->DESC.value_or(""));
        return out;
    }

    void TearDown() override
    {
        kept_.clear();
        w.reset();
        kel_err_clear(kelqApp->errorStack());
    }

private:
    std::vector<std::unique_ptr<kelqOVKontenDialog>> kept_;
    std::unique_ptr<DataDirBuilder> data_;
    int builds_ = 0;
};

// Records which of a form's widgets is painted red (a field error) each time
// a message box shows, then hands the box on to the hook before.
class RedFields {
public:
    explicit RedFields(QWidget *form) : form_(form)
    {
        old_ = kelq_setModalHook([this](kelQDialog &d) -> std::optional<int> {
            if (qobject_cast<kelqStdDialog *>(&d)) {
                QWidget *red = nullptr;
                // The field itself, not its children, which inherit the colour.
                for (QWidget *w : form_->findChildren<QWidget *>())
                    if (!red && w->palette().color(QPalette::Base) == QColor(255, 0, 0))
                        red = w;
                marked.push_back(red);
            }
            return old_ ? old_(d) : std::nullopt;
        });
    }
    ~RedFields() { kelq_setModalHook(std::move(old_)); }
    RedFields(const RedFields &) = delete;
    RedFields &operator=(const RedFields &) = delete;

    std::vector<QWidget *> marked;

private:
    QWidget *form_;
    kelqModalHook old_;
};

// Column 0 of every row in display order; hidden rows in brackets.
inline std::vector<std::string> shownRows(const kelqOVKontenDialog &d)
{
    std::vector<std::string> out;
    const QTreeWidget *list = d.list();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *r = list->topLevelItem(i);
        const std::string t = r->text(0).toStdString();
        out.push_back(r->isHidden() ? "[" + t + "]" : t);
    }
    return out;
}

} // namespace ov_test
