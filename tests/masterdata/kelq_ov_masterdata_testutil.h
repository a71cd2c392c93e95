// Test helpers for the master-data lists: a data directory with company
// 4711 and its period January to March 2015, a main window that has run its
// start-up sequence over it, the settings and period-state variants the
// read-only rules look at, and small readers of the list's rows and of files.
#pragma once

#include "app/kelq_ov.h"
#include "app/kelq_ov_fakes.h"
#include "app/kelq_ov_forms_testutil.h"
#include "app/kelq_ov_neighbours.h"
#include "base/kel_err.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_info.h"
#include "masterdata/ov_masterdata_register.h"
#include "support/estack.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_ov_listview.h"

#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ov_test {

// A click on the middle of a list's column heading, as the user sorts by it.
inline void clickHeading(QTreeWidget *list, int c)
{
    QHeaderView *h = list->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
}

// The master-data forms in the main window's neighbour table for the scope;
// the table found is put back at its end.
class MasterdataForms {
public:
    MasterdataForms() : old_(kelq_ovNeighbours()) { ov_masterdataRegister(); }
    ~MasterdataForms() { kelq_ovSetNeighbours(std::move(old_)); }
    MasterdataForms(const MasterdataForms &) = delete;
    MasterdataForms &operator=(const MasterdataForms &) = delete;

private:
    kelqOVNeighbours old_;
};

// What decides whether a list may be changed.
struct LockCase {
    const char *what;
    bool final = false;                   // IS_FINAL "1"
    bool config = true;                   // etc/config.xml exists
    std::optional<std::string> moduleFor; // module on for these FKNS ("": all), none: no MODUL item
    bool editable = true;
};

// Module on for every company, on for a list holding the company, final
// period, no settings, module off, module for another company only.
inline std::vector<LockCase> lockCases()
{
    return {
        {"module on for all", false, true, std::string(), true},
        {"module on for the company", false, true, std::string("000815004711"), true},
        {"final period", true, true, std::string(), false},
        {"no settings", false, false, std::nullopt, false},
        {"module off", false, true, std::nullopt, false},
        {"module for another company", false, true, std::string("000815"), false},
    };
}

struct MasterdataFixture : ::testing::Test {
    static constexpr int fkn = 4711;
    TempDir tmp;
    DataDirBuilder data{tmp.path()};
    Stack st;

    // The company, its period and the user; settings with the module on.
    void SetUp() override
    {
        data.company(fkn);
        data.user();
        writeConfig(modul(), std::string());
    }
    void TearDown() override { kel_err_clear(kelqApp->errorStack()); }

    // The module the list's read-only rule asks for.
    virtual int modul() const { return 0; }

    std::string periodDir() const { return data.periodDir(fkn, 2015, 1, 3); }
    const char *key() { return data.keyOf(fkn).c_str(); }

    // The period with these files; final marks it IS_FINAL.
    void period(TestPeriod p = testPeriod(2015, 1, 3)) { data.period(fkn, p); }

    // config.xml with the module on for fkns ("": every company); none: no
    // module item.
    void writeConfig(int id, std::optional<std::string> fkns)
    {
        data.config([&](ov_xml_config &c) {
            if (!fkns)
                return;
            auto m = ov_xml_modul_new();
            m->ID = std::to_string(id);
            if (!fkns->empty())
                m->FKNS = *fkns;
            c.MODULE.push_back(std::move(m));
        });
    }

    // Sets up the settings and period state of a lock case (the period is
    // written here).
    void apply(const LockCase &c, TestPeriod p = testPeriod(2015, 1, 3))
    {
        std::filesystem::remove(tmp.file("etc/config.xml"));
        if (c.config)
            writeConfig(modul(), c.moduleFor);
        p.final = c.final;
        period(p);
    }

    // A main window that has run its start-up sequence over the directory.
    std::unique_ptr<Window> window()
    {
        RecordDialogs rec;
        auto w = std::make_unique<Window>(tmp.path());
        w->runInit();
        EXPECT_NE((*w)->firma(), nullptr);
        EXPECT_TRUE(rec.seen.empty()) << (rec.seen.empty() ? "" : rec.seen[0].text + rec.seen[0].stack);
        return w;
    }

    static std::string read(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

// The shown texts of every row, columns joined by "|", in list order.
inline std::vector<std::string> rowTexts(const QTreeWidget *list, int columns)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        std::string r;
        for (int c = 0; c < columns; ++c)
            r += (c ? "|" : "") + list->topLevelItem(i)->text(c).toStdString();
        out.push_back(r);
    }
    return out;
}

// The dialogs a recorder saw, as "text\nstack" lines, for failure output.
inline std::string seenTexts(const RecordDialogs &rec)
{
    std::string out;
    for (const SeenDialog &s : rec.seen)
        out += s.text + "\n" + s.stack + "\n";
    return out;
}

// An error dialog of the lists: "Ooops! Interner Fehler bei:" and the
// location (member, then "[<file>#"), with what among the stack it shows.
inline void expectFailure(const SeenDialog &seen, const std::string &member, const std::string &file,
                          const char *what)
{
    EXPECT_EQ(seen.text.rfind("Ooops! Interner Fehler bei:\n" + member + "[" + file + "#", 0), 0u) << seen.text;
    EXPECT_NE(seen.stack.find(what), std::string::npos) << seen.stack;
}

// exec() of a dialog that gave up in its init(): 0 at once, never shown.
inline int execUnshown(kelQDialog &d)
{
    kelq_test::ModalHook never([](kelQDialog &) -> std::optional<int> {
        ADD_FAILURE() << "the dialog was shown";
        return 1;
    });
    return d.exec();
}

// Types into a form's field as the program would set it.
inline void fill(kelQLineEdit *field, const char *text)
{
    field->setText(QString::fromUtf8(text));
}

} // namespace ov_test
