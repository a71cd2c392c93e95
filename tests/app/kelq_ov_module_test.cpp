// The module list and the company choice: order and information text, which
// folders are companies, what the rows store into the settings whatever ends
// the list, and when "Übernehmen" may be pressed.
#include "app/kelq_ov_module.h"

#include "datafiles/ov_config.h"
#include "kelq_ov_fakes.h"
#include "kelq_ov_forms_testutil.h"
#include "support/estack.h"
#include "support/temp_dir.h"
#include "ui/kelq_listview.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_text_browser.h"

#include <QRadioButton>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using ov_test::FormAnswers;
using ov_test::RecordDialogs;

// The spool holds the folders 000100, 000200, 12345 and 00010a, plus a plain file 000300. Only the
// first two are six-digit folders, so the company lists in these tests have two entries.
struct DataDir {
    ov_test::TempDir tmp;
    explicit DataDir(std::initializer_list<const char *> folders = {"000100", "000200", "12345", "00010a"})
    {
        for (const char *f : folders)
            std::filesystem::create_directories(tmp.file(std::string("spool/") + f));
        // A name of six digits that is a file, not a folder, must not count as a company.
        tmp.write("spool/000300", "a file, not a company");
    }
};

// Builds one MODUL per pair, in order. A null FKNS leaves the field unset, meaning all companies,
// while "" sets it to an empty value; the tests treat the two cases differently.
std::unique_ptr<ov_xml_config> config(std::initializer_list<std::pair<const char *, const char *>> modules)
{
    auto cfg = ov_xml_config_new();
    for (const auto &[id, fkns] : modules) {
        auto m = ov_xml_modul_new();
        m->ID = id;
        if (fkns)
            m->FKNS = fkns;
        cfg->MODULE.push_back(std::move(m));
    }
    return cfg;
}

// The MODUL items as "ID" or "ID:FKNS", in order.
std::vector<std::string> stored(const std::vector<kelqOVModuleRow> &rows)
{
    // A fresh config per call, so each result shows only what kelq_ovStoreModules wrote from the
    // rows.
    auto cfg = ov_xml_config_new();
    cfg->MODULE.push_back(ov_xml_modul_new()); // replaced, never kept
    kelq_ovStoreModules(*cfg, rows);
    std::vector<std::string> out;
    for (const auto &m : cfg->MODULE)
        out.push_back(*m->ID + (m->FKNS ? ":" + *m->FKNS : ""));
    return out;
}

// Finds the top-level row whose column 2 holds the module ID. It returns nullptr when there is
// none, and callers dereference the result, so the ID must be in the list.
QTreeWidgetItem *rowOf(const kelqOVModule &m, const char *id)
{
    for (int i = 0; i < m.list()->topLevelItemCount(); ++i)
        if (m.list()->topLevelItem(i)->text(2) == id)
            return m.list()->topLevelItem(i);
    return nullptr;
}

// 12345 is too short, 00010a is not all digits, and 000300 is a file. A missing spool gives an
// empty list rather than an error.
TEST(ModuleRules, OnlySixDigitFoldersAreCompanies)
{
    DataDir d;
    EXPECT_EQ(kelq_ovSpoolCompanies(d.tmp.path()), (std::vector<std::string>{"000100", "000200"}));
    EXPECT_TRUE(kelq_ovSpoolCompanies(d.tmp.file("missing")).empty());
}

// Each case runs twice: once moving company 4711 to 000815, and once dropping it (to is null).
// Matching is by number, so "4711" matches 004711. Moving into "004711,000815" leaves one "000815"
// with no duplicate. Dropping the only company removes the whole MODUL, while an unset FKNS (all
// companies) is never touched.
TEST(ModuleRules, ACompanysEntriesMoveToItsNewNumberOrGo)
{
    const std::string moved = "000815";
    struct Case {
        const char *fkns;      // NULL: on for every company
        const char *toNew;     // after the move to 815 (NULL: entry gone)
        const char *toNone;    // after dropping 4711
        bool changed;
    } const cases[] = {
        {"004711", "000815", nullptr, true},
        {"000123,004711", "000123,000815", "000123", true},
        {"4711,000123", "000815,000123", "000123", true},
        {"004711,000815", "000815", "000815", true},
        {"000123", "000123", "000123", false},
        {nullptr, "all", "all", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fkns ? c.fkns : "all");
        // Runs the same case first with to pointing at moved, then with a null pointer, which
        // means the company goes.
        for (const std::string *to : {&moved, static_cast<const std::string *>(nullptr)}) {
            auto cfg = ov_xml_config_new();
            auto m = ov_xml_modul_new();
            m->ID = "4";
            if (c.fkns)
                m->FKNS = c.fkns;
            cfg->MODULE.push_back(std::move(m));
            // The changed flag is the same for a move and a drop, because both touch exactly the
            // entries that name 4711.
            EXPECT_EQ(kelq_ovRenumberModules(*cfg, 4711, to), c.changed);
            const char *expected = to ? c.toNew : c.toNone;
            // A null expectation means the MODUL itself was removed, for example after dropping
            // 4711 from "004711".
            if (!expected) {
                EXPECT_TRUE(cfg->MODULE.empty());
                continue;
            }
            ASSERT_EQ(cfg->MODULE.size(), 1u);
            // value_or("all") lets the table write an unset FKNS as "all".
            EXPECT_EQ(cfg->MODULE[0]->FKNS.value_or("all"), expected);
        }
    }
}

TEST(ModuleRules, InfoTextNamesTheCompanies)
{
    // Arguments are the module ID, whether the module is on, and its company list. Off gives only
    // the description inside <qt>. On with no list adds a red "Alle Firmen" header above a rule.
    EXPECT_EQ(kelq_ovModuleInfo(4, false, {}), QString::fromUtf8("<qt>Ermöglicht Verwaltung von Kostenstellen</qt>"));
    EXPECT_EQ(kelq_ovModuleInfo(4, true, {}),
              QString::fromUtf8("<qt><font color=\"red\">Aktiviert für: <i>Alle Firmen</i></font><br><hr>"
                                "Ermöglicht Verwaltung von Kostenstellen</qt>"));
    EXPECT_TRUE(kelq_ovModuleInfo(2, true, "000100,000200").contains("<i>000100,000200</i>"));
    // An ID with no known text gives an empty <qt></qt> rather than an error.
    EXPECT_EQ(kelq_ovModuleInfo(9, true, {}), "<qt></qt>");
}

TEST(ModuleList, ShowsTheModulesByNameWithTheFirstSelected)
{
    DataDir d;
    RecordDialogs boxes;
    // With no config, every module is off. The rows are sorted by their name in column 0, not by
    // ID, and the first row is current, with its text in the info pane.
    kelqOVModule m(nullptr, d.tmp.path(), nullptr);
    ASSERT_TRUE(m.isOk());
    EXPECT_EQ(m.windowTitle(), "k.e.l. Ovanta - Module");
    std::vector<std::string> names;
    for (int i = 0; i < m.list()->topLevelItemCount(); ++i)
        names.push_back(m.list()->topLevelItem(i)->text(0).toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"6-stellige Konto bei Kunden und Lieferanten", "Anfangsbestand anzeigen",
                                               "Kostenstellen", "Steuerkennzeichen ändern"}));
    EXPECT_EQ(m.list()->currentItem(), m.list()->topLevelItem(0));
    EXPECT_TRUE(m.info()->toPlainText().startsWith("6-stellige Konteneingabe"));
    // No settings: all off, and storing gives an empty MODULE list.
    EXPECT_TRUE(stored(m.rows()).empty());
}

// The config lists 4 twice (first for 000100, then for all), 1 for all, and 3 with an empty FKNS.
// The first 4 wins. Storing follows list order, and the empty FKNS becomes unset. An icon in
// column 1 marks a module that is on.
TEST(ModuleList, KeepsTheFirstItemOfAnIdAndStoresWhatItShows)
{
    DataDir d;
    RecordDialogs boxes;
    auto cfg = config({{"4", "000100"}, {"4", nullptr}, {"1", nullptr}, {"3", ""}});
    kelqOVModule m(nullptr, d.tmp.path(), cfg.get());
    EXPECT_TRUE(kelqOVModule::isOn(rowOf(m, "4")));
    EXPECT_FALSE(kelqOVModule::isOn(rowOf(m, "2")));
    EXPECT_FALSE(rowOf(m, "4")->icon(1).isNull());
    EXPECT_TRUE(rowOf(m, "2")->icon(1).isNull());
    // List order (by name), the duplicate of 4 dropped, an empty FKNS
    // stored as all companies.
    EXPECT_EQ(stored(m.rows()), (std::vector<std::string>{"1", "4:000100", "3"}));

    // The window's close button ends the list as "Schließen" does.
    m.show();
    // Closing through the window frame still gives Accepted, so the rows are kept just as with
    // "Schließen".
    m.close();
    EXPECT_EQ(m.result(), QDialog::Accepted);
}

// onChange opens the edit form for the current row, and FormAnswers plays the user. An off module
// starts at None with the company list disabled and two companies. Selected with nothing checked
// disables Apply, and checking a company enables it again.
TEST(ModuleList, CompanyChoiceSetsTheRow)
{
    DataDir d;
    RecordDialogs boxes;
    kelqOVModule m(nullptr, d.tmp.path(), nullptr);
    m.list()->setCurrentItem(rowOf(m, "4"));
    {
        FormAnswers<kelqOVModulEdit> edit([](kelqOVModulEdit &e) {
            EXPECT_EQ(e.windowTitle(), "k.e.l. Ovanta - Modul bearbeiten");
            EXPECT_EQ(e.choice(), kelqOVModulEdit::None);
            EXPECT_FALSE(e.companies()->isEnabled());
            EXPECT_EQ(e.companies()->topLevelItemCount(), 2);
            e.radio(kelqOVModulEdit::Selected)->click();
            EXPECT_FALSE(e.applyButton()->isEnabled());
            e.companies()->topLevelItem(1)->setCheckState(0, Qt::Checked); // 000200 first
            e.companies()->topLevelItem(0)->setCheckState(0, Qt::Checked);
            EXPECT_TRUE(e.applyButton()->isEnabled());
            return 1;
        });
        m.onChange();
        EXPECT_EQ(edit.runs, 1);
    }
    // The companies are stored in list order, 000100 then 000200, even though 000200 was checked
    // first.
    EXPECT_EQ(stored(m.rows()), (std::vector<std::string>{"4:000100,000200"}));
    EXPECT_TRUE(m.info()->toPlainText().contains(QString::fromUtf8("Aktiviert für: 000100,000200")));

    // A rejected choice leaves the row; "keine Firma" switches it off.
    {
        // Returning 0 rejects the form, so clicking None inside it must not reach the row.
        FormAnswers<kelqOVModulEdit> edit([](kelqOVModulEdit &e) {
            e.radio(kelqOVModulEdit::None)->click();
            return 0;
        });
        m.onChange();
    }
    EXPECT_EQ(stored(m.rows()), (std::vector<std::string>{"4:000100,000200"}));
    {
        FormAnswers<kelqOVModulEdit> edit([](kelqOVModulEdit &e) {
            e.radio(kelqOVModulEdit::None)->click();
            return 1;
        });
        m.onChange();
    }
    // An accepted None switches the module off, and an off module stores nothing.
    EXPECT_TRUE(stored(m.rows()).empty());
}

// The form starts from the stored FKNS, filtered against the companies that still exist. If none
// remain, it falls back to All with nothing checked. If one of two remains, it shows Selected with
// that one. An unset FKNS gives All. Apply is enabled in every case, and accepting stores the
// filtered result.
TEST(ModuleEdit, StartsFromTheStoredCompanies)
{
    DataDir d;
    RecordDialogs boxes;
    const struct {
        const char *fkns;
        kelqOVModulEdit::Choice choice;
        std::vector<std::string> checked;
        std::vector<std::string> stored;
    } cases[] = {
        // Only vanished companies: all companies, nothing checked.
        {"000400,000500", kelqOVModulEdit::All, {}, {"2"}},
        // One of two still there: that one alone.
        {"000100,000300", kelqOVModulEdit::Selected, {"000100"}, {"2:000100"}},
        {nullptr, kelqOVModulEdit::All, {}, {"2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fkns ? c.fkns : "all");
        auto cfg = config({{"2", c.fkns}});
        // A fresh list per case, so no case sees rows changed by another.
        kelqOVModule m(nullptr, d.tmp.path(), cfg.get());
        m.list()->setCurrentItem(rowOf(m, "2"));
        FormAnswers<kelqOVModulEdit> edit([&](kelqOVModulEdit &e) {
            EXPECT_EQ(e.choice(), c.choice);
            EXPECT_EQ(e.checkedCompanies(), c.checked);
            EXPECT_EQ(e.companies()->isEnabled(), c.choice == kelqOVModulEdit::Selected);
            EXPECT_TRUE(e.applyButton()->isEnabled());
            return 1;
        });
        m.onChange();
        EXPECT_EQ(stored(m.rows()), c.stored);
    }
}

TEST(ModuleEdit, UncheckingTheLastCompanyDisablesApply)
{
    DataDir d;
    kelqOVModule m(nullptr, d.tmp.path(), config({{"1", "000200"}}).get());
    // Builds the form directly on the row of module 1, whose FKNS is 000200. The company list
    // shows 000100 then 000200, so row 1 is 000200.
    kelqOVModulEdit e(nullptr, d.tmp.path(), rowOf(m, "1"));
    ASSERT_TRUE(e.isOk());
    ASSERT_EQ(e.checkedCompanies(), (std::vector<std::string>{"000200"}));
    // With no company checked under Selected, Apply goes off. Switching to All needs no company,
    // so Apply comes back and the list is disabled.
    e.companies()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(e.applyButton()->isEnabled());
    e.radio(kelqOVModulEdit::All)->click();
    EXPECT_TRUE(e.applyButton()->isEnabled());
    EXPECT_FALSE(e.companies()->isEnabled());
}

} // namespace
