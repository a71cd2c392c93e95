// The chart-of-accounts windows in the geometry walk: the chart dialog, the
// account form in its modes, the split line form and the address form, at
// every font size the settings offer, with long texts in them.
#include "masterdata/kelq_ov_konten_adresse_form.h"
#include "masterdata/kelq_ov_konten_aufteilung_form.h"

#include "support/kelq_geometry_walk.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_lined.h"

#include "kelq_ov_konten_testutil.h"

namespace {

using kelq_test::expectFitsAtEverySize;

struct KontenWalk : ov_test::KontenFixture {
    void SetUp() override
    {
        module1 = true;
        chart = ov_test::standardChart();
        chart[1].auft = " 001/060 012/040";
        chart[1].attr = "67";
        chart[1].desc = "Erlöse 19% USt aus Lieferungen und Leistungen im Inland";
        build();
        writeKostenstellen({{"001", "Verwaltung und allgemeine Kosten der Geschäftsführung"}, {"012", "Vertrieb"}});
    }

    // The chart dialog with the account current.
    kelqOVKontenDialog *chartOn(const char *konto, const char *typ)
    {
        kelqOVKontenDialog *d = keptDialog();
        d->standardFilter()->setChecked(false);
        for (int i = 0; i < d->list()->topLevelItemCount(); ++i) {
            QTreeWidgetItem *r = d->list()->topLevelItem(i);
            if (r->text(0) == QLatin1String(konto) && r->text(2) == QLatin1String(typ))
                d->list()->setCurrentItem(r);
        }
        return d;
    }
};

TEST_F(KontenWalk, ChartDialogAndAccountForms)
{
    expectFitsAtEverySize("chart of accounts", [&] { return dialog().release(); });
    kelqOVKontenDialog *sach = chartOn("8400", "Sachkonto");
    kelqOVKontenDialog *lief = chartOn("0001", "Lieferant");
    expectFitsAtEverySize("account form, new", [&] { return new kelqOVKontenForm(&window(), sach, 1, 0, 0); });
    expectFitsAtEverySize("account form, changed", [&] { return new kelqOVKontenForm(&window(), sach, 2, 0, 0); });
    expectFitsAtEverySize("account form, supplier", [&] { return new kelqOVKontenForm(&window(), lief, 2, 0, 0); });
    expectFitsAtEverySize("account form, journal",
                          [&] { return new kelqOVKontenForm(&window(), nullptr, 1, 40001, 0); });
}

TEST_F(KontenWalk, SplitLineAndAddressForms)
{
    kelqOVKontenDialog *sach = chartOn("8400", "Sachkonto");
    auto owner = std::make_unique<kelqOVKontenForm>(&window(), sach, 2, 0, 0);
    expectFitsAtEverySize("split line, new",
                          [&] { return new kelqOVKontenAufteilungForm(&window(), owner.get(), 1); });
    expectFitsAtEverySize("split line, changed",
                          [&] { return new kelqOVKontenAufteilungForm(&window(), owner.get(), 2); });
    expectFitsAtEverySize("address", [&] {
        auto *a = new kelqOVKontenAdresseForm(&window(), nullptr);
        auto adr = kel_xml2_cel_adr_new();
        adr->ANREDE = "Frau";
        adr->NAME = "Bäckerei Müller & Söhne Kommanditgesellschaft";
        adr->STR = "Lübecker Tordamm 1";
        adr->PLZ = "20099";
        adr->ORT = "Hamburg-Barmbek-Uhlenhorst";
        a->fill(adr.get(), "HSHNDEHHXXX", "DE12200500001234567890");
        return a;
    });
}

} // namespace
