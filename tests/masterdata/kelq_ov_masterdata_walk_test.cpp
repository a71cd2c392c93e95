// The geometry walk over the tax-rate, cost-centre and standard-text windows
// at every font size the settings offer, each with the longest texts its
// fields take: no text cut, nothing on top of each other.
#include "datafiles/ov_konten.h"
#include "datafiles/ov_kostenstellen.h"
#include "datafiles/ov_std_text.h"
#include "datafiles/ov_steuer.h"
#include "kelq_ov_masterdata_testutil.h"
#include "masterdata/kelq_ov_kostenstellen.h"
#include "masterdata/kelq_ov_std_text_dialog.h"
#include "masterdata/kelq_ov_steuer.h"
#include "support/kelq_geometry_walk.h"
#include "ui/kelq_lined.h"

#include <QStyle>
#include <QStyleOptionFrame>

#include <gtest/gtest.h>

namespace {

using kelq_test::expectFitsAtEverySize;

struct MasterdataWalk : ov_test::MasterdataFixture {
    void SetUp() override
    {
        MasterdataFixture::SetUp();
        // Adds two module entries, with IDs "3" and "4", to the configuration before the period is
        // made.
        data.config([](ov_xml_config &c) {
            for (const char *id : {"3", "4"}) {
                auto m = ov_xml_modul_new();
                m->ID = id;
                c.MODULE.push_back(std::move(m));
            }
        });
        ov_test::TestPeriod p = ov_test::testPeriod(2015, 1, 3);
        // With konten turned off, the period gets no chart from the helper, and the chart written
        // by hand below is used.
        p.konten = false;
        period(p);

        auto s = ov_xml_steuer_new();
        // One rate has the longest description and one has a three-digit percentage, so the widest
        // value of each column is present.
        for (const auto &[date, kz, desc, proz] :
             {std::tuple{"01.07.2020", "2", "Umsatzsteuer ermäßigt (Corona)", "5.00"},
              std::tuple{"28.08.2008", "9", "Vorsteuer Regelsatz, Ausland W", "100.00"}}) {
            auto r = ov_xml_steuersatz_new();
            r->VALID_FROM = date;
            r->KZ = kz;
            r->DESC = desc;
            r->PROZ = proz;
            s->STEUER_LIST.push_back(std::move(r));
        }
        // Tax rates live under etc in the temporary directory and are written without key(),
        // unlike the period files below.
        ASSERT_EQ(ov_xml_steuer_write(s.get(), tmp.file("etc/steuer.xml"), st.st), 0) << st.text();

        auto k = ov_xml_kostenstellen_new();
        // A three-digit cost centre with a long description is paired with a one-digit, short one,
        // so both ends of each field are shown.
        for (const auto &[kst, desc] :
             {std::pair{"888", "Werkstatt Wärmepumpen Müllheim"}, std::pair{"7", "Altbestand"}}) {
            auto c = ov_xml_kostenstelle_new();
            c->KST = kst;
            c->DESC = desc;
            k->KOSTENSTELLE_LIST.push_back(std::move(c));
        }
        ASSERT_EQ(ov_xml_kostenstellen_write(k.get(), periodDir() + "/kostenstellen.xml", key(), st.st), 0)
            << st.text();

        auto chart = ov_xml_konten_new();
        auto a = ov_xml_konto_new();
        a->TYPE = "Sachkonto";
        a->KONTO = "8888";
        a->KONTO_NZ = "00";
        a->DESC = "Erlöse Wärmepumpen Müllheim WW";
        // ATTR "1" makes 8888 a journal account. Its entry "08888/" plus this description is the
        // longest text the standard-text form's "Konto:" field has to show.
        a->ATTR = "1";
        chart->KONTEN_LIST.push_back(std::move(a));
        ASSERT_EQ(ov_xml_konten_write(chart.get(), periodDir() + "/konten.xml", key(), st.st), 0) << st.text();

        auto t = ov_xml_std_text_new();
        // Both texts belong to journal 08888, the account written above. The long text fills the
        // list column and the form's text field.
        for (const char *text : {"Wartungsvertrag Wärmepumpe Kundendienst Müllheim", "Porto"}) {
            auto x = ov_xml_text_new();
            x->JID = "08888";
            x->TEXT = text;
            t->TEXT_LIST.push_back(std::move(x));
        }
        ASSERT_EQ(ov_xml_std_text_write(t.get(), periodDir() + "/text.xml", key(), st.st), 0) << st.text();
    }
};

TEST_F(MasterdataWalk, TaxRates)
{
    // RecordDialogs records every message box the windows raise. Each window is built afresh at
    // each size through the lambda: the list, then its form in mode 1 (new) and in mode 2
    // (change).
    auto w = window();
    ov_test::RecordDialogs rec;
    expectFitsAtEverySize("tax rates", [&] { return new kelqOVSteuer(&**w); });
    // The forms need a list window as owner. One list is kept for all sizes, while each form is
    // rebuilt.
    kelqOVSteuer owner(&**w);
    expectFitsAtEverySize("tax rate, new", [&] { return new kelqOVSteuerForm(&**w, &owner, 1); });
    expectFitsAtEverySize("tax rate, changed", [&] { return new kelqOVSteuerForm(&**w, &owner, 2); });
}

TEST_F(MasterdataWalk, CostCentres)
{
    auto w = window();
    ov_test::RecordDialogs rec;
    expectFitsAtEverySize("cost centres", [&] { return new kelqOVKostenstellen(&**w, fkn); });
    kelqOVKostenstellen owner(&**w, fkn);
    expectFitsAtEverySize("cost centre, new", [&] { return new kelqOVKostenstellenForm(&**w, &owner, 1); });
    expectFitsAtEverySize("cost centre, changed", [&] { return new kelqOVKostenstellenForm(&**w, &owner, 2); });
}

TEST_F(MasterdataWalk, StandardTexts)
{
    auto w = window();
    ov_test::RecordDialogs rec;
    expectFitsAtEverySize("standard texts", [&] { return new kelqOVStdTextDialog(&**w, fkn, 1, 3, 2015); });
    kelqOVStdTextDialog owner(&**w, fkn, 1, 3, 2015);
    expectFitsAtEverySize("standard text, new", [&] { return new kelqOVStdTextForm(&**w, &owner, 1); });
    expectFitsAtEverySize("standard text, changed", [&] { return new kelqOVStdTextForm(&**w, &owner, 2); });

    // The disabled "Konto:" field cannot be scrolled: the journal's whole
    // text, its number first, must stand in it at every size.
    for (int points : kelq_test::kFitFontSizes) {
        SCOPED_TRACE(points);
        // FontSize sets the application font for this loop pass only.
        kelq_test::FontSize size(points);
        // Mode 1 opens a new-text form for the shown journal, 08888. Its disabled field holds that
        // journal's box entry.
        kelqOVStdTextForm f(&**w, &owner, 1);
        f.show();
        kelq_test::settle();
        const kelQLineEdit *konto = f.kontoField();
        // The field shows the journal number, a slash and the account's description, the same text
        // as the box entry.
        EXPECT_EQ(konto->text().toStdString(), "08888/Erlöse Wärmepumpen Müllheim WW");
        QStyleOptionFrame opt;
        // The option is filled in as the style fills it when it paints a line edit, so
        // subElementRect gives the area the text is really drawn in.
        opt.initFrom(konto);
        opt.rect = konto->rect();
        opt.lineWidth = konto->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, konto);
        // Text margins set on the widget are taken off as well. This leaves the width left for
        // glyphs, less the 4 pixels checked below.
        const QRect inside = konto->style()->subElementRect(QStyle::SE_LineEditContents, &opt, konto)
                                 .marginsRemoved(konto->textMargins());
        // The line edit keeps 2 pixels of its own at either side.
        EXPECT_LE(konto->fontMetrics().horizontalAdvance(konto->text()), inside.width() - 4);
    }
}

} // namespace
