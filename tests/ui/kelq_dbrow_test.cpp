// Row binding against an in-memory row layer: locking with its questions,
// deleting, the conversions of each widget kind in both directions, the
// widgets' lock and sync steps, and the stub layer of the program.
#include "base/kel_ctype.h"
#include "base/kel_err.h"
#include "base/kel_malloc.h"
#include "base/kel_time.h"
#include "support/kelq_gui_harness.h"
#include "kelq_form_testutil.h"
#include "ui/kelq_application.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_button_group.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_dbrow.h"
#include "ui/kelq_dbrow_fake.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_radio_button.h"
#include "ui/kelq_std_dialog.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace {

// Row whose fields the binding reads and writes through the byte offsets in g_cols, so each
// field's type must match its column's KEL_CTYPE; name is heap memory released by the fixture's
// destructor.
struct Row {
    int32_t id = 0;
    int16_t s = 0;
    char c = 0;
    char *name = nullptr;
    double amount = 0;
    kel_time_t when = 0;
    float f = 0;
};

// Column table: index picks the slot in the rowcache's colFlags (hence the fixture's seven flags),
// name is what findColumn and setDBrowCol look up, offset locates the value inside Row, and the
// type selects the conversion.
const dbrow_col g_cols[] = {
    {0, "id", offsetof(Row, id), KEL_CTYPE_INT},
    {1, "s", offsetof(Row, s), KEL_CTYPE_SHORT},
    {2, "c", offsetof(Row, c), KEL_CTYPE_CHAR},
    {3, "name", offsetof(Row, name), KEL_CTYPE_STRING},
    {4, "amount", offsetof(Row, amount), KEL_CTYPE_DOUBLE},
    {5, "when", offsetof(Row, when), KEL_CTYPE_TIME_T},
    {6, "f", offsetof(Row, f), KEL_CTYPE_FLOAT},
    {0, nullptr, 0, 0},
};

// Records what the binding asks of it; lock answers come from a queue.
class MemLayer : public DbRowLayer {
public:
    // Installs itself as the row layer and keeps the previous one, which the destructor puts back,
    // so calls reach this object only while it lives.
    MemLayer() : old_(dbrow_setLayer(this)) {}
    ~MemLayer() override { dbrow_setLayer(old_); }

    // Counts each handle a table hands back and deletes it; DialogFreesItsTablesAndTheirHandles
    // reads the count.
    int tabFree(dbrow_tab *tab) override
    {
        ++freed;
        delete tab;
        return 0;
    }
    int tabQuery(dbrow_tab *, int, int) override { return 0; }
    // Keeps the changed column names in call order, so a test can see exactly which columns a sync
    // or null setting touched.
    void rowcacheMarkChanged(dbrow_rowcache *, const dbrow_col *col) override { marked.push_back(col->name); }
    // Keeps the NULL flag in colFlags at the column's index, where the fixture's null() reads it.
    void rowcacheSetNull(dbrow_rowcache *rcp, const dbrow_col *col, bool null) override
    {
        if (null)
            rcp->colFlags[col->index] |= DBROW_COL_NULL;
        else
            rcp->colFlags[col->index] &= ~DBROW_COL_NULL;
    }
    int rowcacheDel(dbrow_tab *, dbrow_rowcache *) override
    {
        ++deleted;
        return 0;
    }
    // Every call is counted, including ones that succeed. Answers are consumed in order, and an
    // empty queue means 0 (locked). The tests show that 1 leads to a retry question, 2 and 3 are
    // refusals (row changed, row deleted), and 9 is a failure.
    int rowcacheLock(dbrow_rowcache *) override
    {
        ++locks;
        if (lockAnswers.empty())
            return 0;
        int r = lockAnswers.front();
        lockAnswers.pop_front();
        return r;
    }

    std::deque<int> lockAnswers;
    std::vector<std::string> marked;
    int freed = 0, deleted = 0, locks = 0;

private:
    DbRowLayer *old_;
};

// Answers every box: questions with the next queued answer, and records
// each box's text (questions, plain boxes and error reports).
struct Boxes {
    // Ask dialogs get the next queued answer, or KELQ_ASK_B3 once the queue is empty. In the lock
    // cases B2 retries the lock and B3 gives up, so a test that queues nothing never loops. All
    // other boxes return 0.
    Boxes()
        : hook([this](kelQDialog &d) -> std::optional<int> {
              if (auto *a = qobject_cast<kelqAskDialog *>(&d)) {
                  texts.push_back(a->text().toStdString());
                  int r = answers.empty() ? KELQ_ASK_B3 : answers.front();
                  if (!answers.empty())
                      answers.pop_front();
                  return r;
              }
              // A failure dialog's text is joined with its error stack, so a test can find both
              // the message and the "... fails" lines in one string.
              if (auto *f = qobject_cast<FailureDialog *>(&d))
                  texts.push_back(f->text().toStdString() + "\n" + f->stackField()->joinedText());
              else if (auto *s = qobject_cast<kelqStdDialog *>(&d))
                  texts.push_back(s->text().toStdString());
              return 0;
          })
    {
    }
    std::deque<int> answers;
    std::vector<std::string> texts;
    kelq_test::ModalHook hook;
};

// Returns the application's error stack as newline-separated text (empty if nothing is formatted)
// and clears it, so the next check starts from an empty stack.
std::string takeErrors()
{
    std::string text = kel_err_format(kelqApp->errorStack(), "\n").value_or("");
    kel_err_clear(kelqApp->errorStack());
    return text;
}

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

// One row in a table of a dialog; the handle belongs to the test.
struct DBrowTest : ::testing::Test {
    // rc.row points at row, so column offsets land in the fixture's Row. The table is a child of
    // dlg and NotOwned, so dlg deletes the table but never frees the member handle. Errors from
    // setup are cleared.
    DBrowTest()
    {
        handle.cols = g_cols;
        rc.colFlags.assign(7, 0);
        rc.row = reinterpret_cast<unsigned char *>(&row);
        tab = new kelqDBrowTab(&dlg, "t", &handle, kelqDBrowTab::NotOwned);
        tab->setRow(&rc);
        kel_err_clear(kelqApp->errorStack());
    }
    ~DBrowTest() override
    {
        // Syncs from display to table may have replaced name with a fresh copy.
        kel_free(row.name);
        kel_err_clear(kelqApp->errorStack());
    }
    bool null(int col) const { return rc.colFlags[col] & DBROW_COL_NULL; }

    // Declared before dlg, so layer and boxes are destroyed after it: the dialog's tables still
    // reach this layer and its boxes while being torn down.
    MemLayer layer;
    Boxes boxes;
    kelQDialog dlg;
    dbrow_tab handle;
    Row row;
    dbrow_rowcache rc;
    kelqDBrowTab *tab;
};

// No MemLayer is installed here, so each call reaches the stub layer. Each stub prints a warning
// naming its function and returns success. Leaving the inner scope deletes the table, which
// triggers the dbrow_tab_free warning.
TEST(DBrowStubTest, EveryCallWarnsAndSucceeds)
{
    Boxes boxes;
    dbrow_rowcache rc;
    rc.colFlags.assign(7, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dbrow_tab_query(nullptr, 1, 2), 0);
    dbrow_rowcache_mark_changed(&rc, &g_cols[0]);
    dbrow_rowcache_set_null(&rc, &g_cols[0], true);
    EXPECT_EQ(dbrow_rowcache_del(nullptr, &rc), 0);
    {
        // The stub frees the handle with the table.
        kelqDBrowTab tab(nullptr, "t", new dbrow_tab, kelqDBrowTab::LockOnDelete);
        // Starts true so the check proves the stub lock cleared it.
        bool refused = true;
        EXPECT_EQ(tab.cacheLock(&rc, &refused, false), 0);
        EXPECT_FALSE(refused);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char *fn : {"dbrow_tab_query", "dbrow_rowcache_mark_changed", "dbrow_rowcache_set_null",
                           "dbrow_rowcache_del", "dbrow_rowcache_lock", "dbrow_tab_free"}) {
        SCOPED_TRACE(fn);
        EXPECT_TRUE(contains(err, std::string("Warning: ") + fn + "()[kelq_dbrow_fake.cpp#")) << err;
    }
    EXPECT_TRUE(boxes.texts.empty());
}

// Each case gives the layer's lock answers, the user's answers, whether the lock is for a delete,
// and the expected result, refusal flag, box texts and error. Trace of the second case: locks 1
// and 1 each ask a numbered question answered with B2, and the third lock returns 0, so the row is
// locked without a refusal.
TEST_F(DBrowTest, LockOutcomesFollowTheLayersAnswer)
{
    struct Case {
        std::deque<int> layer;
        std::deque<int> answers;
        bool forDelete;
        int rc;
        bool refused;
        std::vector<std::string> boxes; // parts of each box's text, in order
        const char *error;
    } cases[] = {
        {{0}, {}, false, 0, false, {}, nullptr},
        {{1, 1, 0},
         {KELQ_ASK_B2, KELQ_ASK_B2},
         false,
         0,
         false,
         {"exklusiv für die Änderung reserviert werden, da ein anderer Benutzer oder ein anderes Programm ihn "
          "z.Z. reserviert hat! (1ter Versuch)",
          "(2ter Versuch)"},
         nullptr},
        {{1, 1}, {KELQ_ASK_B2, KELQ_ASK_B3}, false, 0, true, {"(1ter Versuch)", "(2ter Versuch)"}, nullptr},
        {{2},
         {},
         false,
         0,
         true,
         {"Der Datensatz wurde von einem anderen Benutzer oder Programm verändert - Änderung ist nicht möglich! "
          "Starten Sie die Maske neu, um den geänderten Inhalt zu sehen."},
         nullptr},
        {{3},
         {},
         true,
         0,
         true,
         {"Der Datensatz wurde von einem anderen Benutzer oder Programm gelöscht - Löschung ist nicht möglich! "
          "Starten Sie die Maske neu."},
         nullptr},
        {{9}, {}, false, 1, false, {}, "dbrow_rowcache_lock() fails"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layer.front());
        layer.lockAnswers = c.layer;
        boxes.answers = c.answers;
        boxes.texts.clear();
        // Starts opposite to the expected value, so the check fails unless cacheLock wrote it.
        bool refused = !c.refused;
        EXPECT_EQ(tab->cacheLock(&rc, &refused, c.forDelete), c.rc);
        // The refusal flag is only defined when the lock returned 0.
        if (c.rc == 0) {
            EXPECT_EQ(refused, c.refused);
        }
        ASSERT_EQ(boxes.texts.size(), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i)
            EXPECT_TRUE(contains(boxes.texts[i], c.boxes[i])) << boxes.texts[i];
        const std::string err = takeErrors();
        // With no error expected, the probe is a string no message holds, so the check requires
        // the stack text not to contain it.
        EXPECT_EQ(contains(err, c.error ? c.error : "\x01"), c.error != nullptr) << err;
    }
    // No row: nothing to lock.
    bool refused = true;
    // A null rowcache returns 0 with no lock call and clears refused.
    EXPECT_EQ(tab->cacheLock(nullptr, &refused, false), 0);
    EXPECT_FALSE(refused);
}

// With LockOnDelete, del locks first. A refusal with no refused pointer becomes a failure
// ("autolock fails"). With a pointer it returns 0, sets refused and deletes nothing. A lock
// failure returns 1. Only the empty-queue call on locking and the call on tab delete, giving 2.
TEST_F(DBrowTest, DeleteLocksFirstAndReportsARefusal)
{
    kelqDBrowTab locking(nullptr, "l", &handle, kelqDBrowTab::NotOwned | kelqDBrowTab::LockOnDelete);
    layer.lockAnswers = {2};
    EXPECT_EQ(locking.del(&rc, nullptr), 1);
    EXPECT_TRUE(contains(takeErrors(), "autolock fails"));
    layer.lockAnswers = {3};
    bool refused = false;
    EXPECT_EQ(locking.del(&rc, &refused), 0);
    EXPECT_TRUE(refused);
    EXPECT_EQ(layer.deleted, 0);
    layer.lockAnswers = {9};
    EXPECT_EQ(locking.del(&rc, &refused), 1);
    EXPECT_TRUE(contains(takeErrors(), "kelqDBrowTab::cacheLock() fails"));
    EXPECT_EQ(locking.del(&rc, &refused), 0);
    EXPECT_FALSE(refused);
    const int locksBefore = layer.locks;
    EXPECT_EQ(tab->del(&rc, nullptr), 0); // no lock without the flag
    EXPECT_EQ(layer.locks, locksBefore);
    EXPECT_EQ(layer.deleted, 2);
}

TEST_F(DBrowTest, ColumnMarksAndNullFlagsByName)
{
    // The name list ends with a null pointer, cast so the variadic call passes a pointer type.
    EXPECT_EQ(tab->cacheSetNullVa(&rc, true, "id", "name", static_cast<const char *>(nullptr)), 0);
    EXPECT_TRUE(null(0));
    EXPECT_TRUE(null(3));
    // Setting NULL also marks each column as changed.
    EXPECT_EQ(layer.marked, (std::vector<std::string>{"id", "name"}));
    // Processing stops at the unknown 'x' and returns 1: 'id' before it is cleared, but 'name'
    // after it keeps its NULL flag.
    EXPECT_EQ(tab->cacheSetNullVa(&rc, false, "id", "x", "name", static_cast<const char *>(nullptr)), 1);
    EXPECT_FALSE(null(0));
    EXPECT_TRUE(null(3));
    const std::string err = takeErrors();
    EXPECT_TRUE(contains(err, "unknown column 'x'")) << err;
    EXPECT_TRUE(contains(err, "cacheSetNull() fails")) << err;
    EXPECT_EQ(tab->cacheMarkChanged(&rc, "y"), 1);
    // findColumn returns the entry inside g_cols itself, not a copy.
    EXPECT_EQ(tab->findColumn("amount"), &g_cols[4]);
}

// A failed binding leaves the widget unbound and reports through a failure dialog. A later sync
// therefore does not touch the widget's text.
TEST_F(DBrowTest, UnknownColumnFailsAndStaysUnconnected)
{
    kelQLineEdit field(&dlg, nullptr, KELQ_FT_TEXT);
    field.setFieldVal("keep");
    EXPECT_EQ(field.setDBrowCol(tab, "x", 0), 1);
    EXPECT_EQ(field.dbrow(), nullptr);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(contains(boxes.texts[0], "column 'x' not found in 't'")) << boxes.texts[0];
    EXPECT_TRUE(contains(boxes.texts[0], "kelqDBrowWidgetLined::setDBrowCol() fails")) << boxes.texts[0];
    EXPECT_EQ(tab->syncTab2Display(), 0);
    EXPECT_EQ(field.fieldVal(), "keep");
}

TEST(DBrowDeathTest, NullTableEndsTheProgram)
{
    // The threadsafe style runs the death test in a fresh process. The hook writes the failure
    // dialog's text to stderr, where EXPECT_EXIT matches the assertion message; binding to a null
    // table exits with code 1.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kelq_setModalHook([](kelQDialog &d) -> std::optional<int> {
                if (auto *f = qobject_cast<FailureDialog *>(&d))
                    std::fprintf(stderr, "%s\n", f->text().toStdString().c_str());
                return 0;
            });
            kelQCheckBox box;
            box.setDBrowCol(nullptr, "id", 0);
        },
        testing::ExitedWithCode(1), "Assertion failed: tab");
}

TEST_F(DBrowTest, LineEditShowsAndStoresEachType)
{
    kelQLineEdit id(&dlg, nullptr, KELQ_FT_TEXT), s(&dlg, nullptr, KELQ_FT_TEXT), c(&dlg, nullptr, KELQ_FT_TEXT),
        name(&dlg, nullptr, KELQ_FT_TEXT), amount(&dlg, nullptr, KELQ_FT_TEXT), when(&dlg, nullptr, KELQ_FT_TEXT);
    when.setDateFormats("%d.%m.%Y %H:%M");
    ASSERT_EQ(id.setDBrowCol(tab, "id", 0), 0);
    ASSERT_EQ(s.setDBrowCol(tab, "s", 0), 0);
    ASSERT_EQ(c.setDBrowCol(tab, "c", 0), 0);
    ASSERT_EQ(name.setDBrowCol(tab, "name", 0), 0);
    ASSERT_EQ(amount.setDBrowCol(tab, "amount", 0), 0);
    ASSERT_EQ(when.setDBrowCol(tab, "when", 0), 0);

    // tm_mon is zero-based, so 1 is February. tm_isdst = -1 lets kel_mktime decide daylight
    // saving.
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 1;
    tm.tm_mday = 29;
    tm.tm_hour = 13;
    tm.tm_min = 5;
    tm.tm_isdst = -1;
    row = Row{-42, -7, 'x', kel_strdup("Kasse"), 12.5, kel_mktime(&tm), 0};
    // Column 's' is flagged NULL, so its line edit shows an empty string despite row.s.
    rc.colFlags[1] = DBROW_COL_NULL;
    ASSERT_EQ(dlg.DBrowSyncTab2Display(), 0);
    EXPECT_EQ(id.fieldVal(), "-42");
    EXPECT_EQ(s.fieldVal(), ""); // NULL
    EXPECT_EQ(c.fieldVal(), "x");
    EXPECT_EQ(name.fieldVal(), "Kasse");
    // Doubles are shown with six decimals: 12.5 becomes "12.500000".
    EXPECT_EQ(amount.fieldVal(), "12.500000");
    EXPECT_EQ(when.fieldVal(), "29.02.2024 13:05");

    // Unchanged values mark nothing; the NULL column reads back as 0.
    ASSERT_EQ(dlg.DBrowSyncDisplay2Tab(), 0);
    // Only the NULL column 's' is marked, and its NULL flag stays set even though 0 was written.
    EXPECT_EQ(layer.marked, std::vector<std::string>{"s"});
    EXPECT_EQ(row.s, 0);
    EXPECT_TRUE(null(1));
    layer.marked.clear();

    // An empty text stores NULL: 0 for the char, nullptr for the string and -1 for the time, each
    // with its flag set. All six columns are marked.
    id.setFieldVal("17");
    s.setFieldVal("5");
    c.setFieldVal("");
    name.setFieldVal("");
    amount.setFieldVal("0.25");
    when.setFieldVal("");
    ASSERT_EQ(dlg.DBrowSyncDisplay2Tab(), 0) << takeErrors();
    EXPECT_EQ(row.id, 17);
    EXPECT_EQ(row.s, 5);
    EXPECT_FALSE(null(1));
    EXPECT_EQ(row.c, 0);
    EXPECT_TRUE(null(2));
    EXPECT_EQ(row.name, nullptr);
    EXPECT_TRUE(null(3));
    EXPECT_EQ(row.amount, 0.25);
    EXPECT_EQ(row.when, -1);
    EXPECT_TRUE(null(5));
    EXPECT_EQ(layer.marked.size(), 6u);

    // 31 February does not parse. The sync returns 1, and the errors name the column and the
    // table.
    when.setFieldVal("31.02.2024 10:00");
    EXPECT_EQ(dlg.DBrowSyncDisplay2Tab(), 1);
    const std::string err = takeErrors();
    EXPECT_TRUE(contains(err, "'when' kel_str2time() fails: ")) << err;
    EXPECT_TRUE(contains(err, "syncDisplay2Tab() 't' fails")) << err;
}

// With fit-display, a long value is cut to the 60-pixel width and ends in "...". Display2Tab never
// writes this cut text back and marks nothing.
TEST_F(DBrowTest, LineEditFitDisplayNeverStores)
{
    kelQLineEdit name(&dlg, nullptr, KELQ_FT_TEXT);
    name.resize(60, 20);
    name.setDBrowFitDisplay(true);
    ASSERT_EQ(name.setDBrowCol(tab, "name", 0), 0);
    row.name = kel_strdup("Ein sehr langer Kontoname, der nicht passt");
    ASSERT_EQ(tab->syncTab2Display(), 0);
    EXPECT_TRUE(name.fieldVal().endsWith("...")) << name.fieldVal().toStdString();
    ASSERT_EQ(tab->Display2Tab(), 0);
    EXPECT_STREQ(row.name, "Ein sehr langer Kontoname, der nicht passt");
    EXPECT_TRUE(layer.marked.empty());
}

TEST_F(DBrowTest, LineEditWithoutRowAndWithUnsupportedType)
{
    kelQLineEdit f(&dlg, nullptr, KELQ_FT_TEXT), id(&dlg, nullptr, KELQ_FT_TEXT);
    // The float column 'f' has no line-edit conversion, so showing the row fails.
    ASSERT_EQ(f.setDBrowCol(tab, "f", 0), 0);
    EXPECT_EQ(tab->syncTab2Display(), 1);
    EXPECT_TRUE(contains(takeErrors(), "'f'; unsupported Cstruct_type 10"));
    // Disabling 'f' leaves 'id' as the only cause of the next failure.
    f.setDBrowDisabled(true);
    ASSERT_EQ(id.setDBrowCol(tab, "id", 0), 0);
    // Without a row, storing fails and names the column.
    tab->setRow(nullptr);
    EXPECT_EQ(tab->Display2Tab(), 1);
    const std::string err = takeErrors();
    EXPECT_TRUE(contains(err, "'id' no assigned rowcache entry")) << err;
    EXPECT_TRUE(contains(err, "emit syncDisplay2Tab failure")) << err;
    // A ReadOnly table skips Display2Tab entirely and needs no row.
    kelqDBrowTab readOnly(nullptr, "r", &handle, kelqDBrowTab::NotOwned | kelqDBrowTab::ReadOnly);
    ASSERT_EQ(id.setDBrowCol(&readOnly, "id", 0), 0);
    EXPECT_EQ(readOnly.Display2Tab(), 0); // skipped, no row needed
}

TEST_F(DBrowTest, ComboBoxSelectsAndStoresByKey)
{
    // Items carry keys 7 and 9. The column value selects the item with that key, and Display2Tab
    // stores the current item's key.
    kelQComboBox box(false, &dlg);
    box.insertItem("Bank", 0, 7);
    box.insertItem("Kasse", 0, 9);
    ASSERT_EQ(box.setDBrowCol(tab, "s", 0), 0);
    row.s = 9;
    ASSERT_EQ(tab->syncTab2Display(), 0);
    EXPECT_EQ(box.currentText(), "Kasse");
    row.s = 5;
    EXPECT_EQ(tab->syncTab2Display(), 1);
    EXPECT_TRUE(contains(takeErrors(), "'s'; no item in item_list for val: 5"));
    // NULL clears the selection to index -1, and storing with index -1 sets NULL again.
    rc.colFlags[1] = DBROW_COL_NULL;
    ASSERT_EQ(tab->syncTab2Display(), 0);
    EXPECT_EQ(box.currentIndex(), -1);

    box.setCurrentIndex(0);
    ASSERT_EQ(tab->Display2Tab(), 0);
    EXPECT_EQ(row.s, 7);
    EXPECT_FALSE(null(1));
    box.setCurrentIndex(-1);
    ASSERT_EQ(tab->Display2Tab(), 0);
    EXPECT_TRUE(null(1));
}

TEST_F(DBrowTest, CheckBoxReadsCharactersAndIntegers)
{
    kelQCheckBox c(&dlg), s(&dlg);
    ASSERT_EQ(c.setDBrowCol(tab, "c", 0), 0);
    ASSERT_EQ(s.setDBrowCol(tab, "s", 0), 0);
    // A char column gets option 1.
    EXPECT_EQ(c.dbrow()->option(), 1);
    struct Case {
        char c;
        int16_t s;
        bool cOn, sOn;
    } cases[] = {{'0', 2, false, true}, {'J', 0, true, false}, {'1', -1, true, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.c);
        row.c = k.c;
        row.s = k.s;
        ASSERT_EQ(tab->syncTab2Display(), 0);
        EXPECT_EQ(c.isChecked(), k.cOn);
        EXPECT_EQ(s.isChecked(), k.sOn);
    }
    c.setChecked(true);
    s.setChecked(true);
    ASSERT_EQ(tab->Display2Tab(), 0);
    // Checked stores '1' in a char column and 1 in a short. Unchecked stores 0 with the NULL flag,
    // which reads back as unchecked.
    EXPECT_EQ(row.c, '1');
    EXPECT_EQ(row.s, 1);
    EXPECT_FALSE(null(1));
    s.setChecked(false);
    ASSERT_EQ(tab->Display2Tab(), 0);
    EXPECT_EQ(row.s, 0);
    EXPECT_TRUE(null(1));
    ASSERT_EQ(tab->syncTab2Display(), 0);
    EXPECT_FALSE(s.isChecked());
}

TEST_F(DBrowTest, ButtonGroupChecksTheRadioButtonOfTheValue)
{
    kelQButtonGroup group(&dlg);
    auto *r0 = new kelQRadioButton("A", &group);
    auto *r1 = new kelQRadioButton("B", &group);
    auto *r2 = new kelQRadioButton("C", &group);
    // The value is the index of a radio button in creation order. Value 5 has no button, so none
    // is checked and the sync fails. Storing with none checked sets NULL.
    ASSERT_EQ(group.setDBrowCol(tab, "id", 0), 0);
    row.id = 1;
    ASSERT_EQ(tab->syncTab2Display(), 0);
    EXPECT_TRUE(r1->isChecked());
    EXPECT_FALSE(r0->isChecked() || r2->isChecked());
    row.id = 5;
    EXPECT_EQ(tab->syncTab2Display(), 1);
    EXPECT_TRUE(contains(takeErrors(), "'id' no button for 5"));
    EXPECT_FALSE(r0->isChecked() || r1->isChecked() || r2->isChecked());
    ASSERT_EQ(tab->Display2Tab(), 0);
    EXPECT_TRUE(null(0));
    r2->setChecked(true);
    ASSERT_EQ(tab->Display2Tab(), 0);
    EXPECT_EQ(row.id, 2);
    EXPECT_FALSE(null(0));
}

// A dialog shown so that keys and clicks reach the widgets; its table
// locks rows.
struct DBrowWidgetTest : DBrowTest {
    // The locking table's widgets are bound with ImmediateSync in these tests, so every edit locks
    // the row before storing it. The resize gives the shown widgets room for keys and clicks.
    DBrowWidgetTest()
    {
        locking = new kelqDBrowTab(&dlg, "lock", &handle, kelqDBrowTab::NotOwned | kelqDBrowTab::LockOnDelete);
        locking->setRow(&rc);
        dlg.resize(300, 200);
    }
    kelqDBrowTab *locking;
};

TEST_F(DBrowWidgetTest, RefusedLockDropsTheKeyAndImmediateSyncStores)
{
    auto *field = new kelQLineEdit(&dlg, nullptr, KELQ_FT_TEXT);
    ASSERT_EQ(field->setDBrowCol(locking, "name", kelqDBrowWidget::ImmediateSync), 0);
    ASSERT_TRUE(kelq_test::showActive(dlg));
    field->setFocus();
    // Answer 2 refuses. The key is dropped, one box is shown and nothing is stored. The next key
    // finds an empty queue, so the lock succeeds and the key is stored at once.
    layer.lockAnswers = {2};
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(field->fieldVal(), "");
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(row.name, nullptr);
    QTest::keyClick(field, Qt::Key_B);
    EXPECT_EQ(field->fieldVal(), "b");
    EXPECT_STREQ(row.name, "b");
    // Rows edited without a lock are not locked.
    rc.state = DBROW_ROW_NOLOCK;
    const int locks = layer.locks;
    QTest::keyClick(field, Qt::Key_C);
    EXPECT_EQ(layer.locks, locks);
    EXPECT_STREQ(row.name, "bc");
}

TEST_F(DBrowWidgetTest, RefusedComboChoiceShowsTheRowAgain)
{
    auto *box = new kelQComboBox(false, &dlg);
    box->insertItem("Bank", 0, 7);
    box->insertItem("Kasse", 0, 9);
    ASSERT_EQ(box->setDBrowCol(locking, "s", kelqDBrowWidget::ImmediateSync), 0);
    int activated = 0;
    int16_t atSignal = 0;
    QObject::connect(box, &kelQComboBox::activated, [&](const kelQItem &) {
        ++activated;
        atSignal = row.s;
    });
    row.s = 7;
    ASSERT_EQ(locking->syncTab2Display(), 0);
    // Answer 1 asks, and B3 gives up. The combo returns to the row's item ("Bank") and activated
    // is not emitted.
    layer.lockAnswers = {1};
    boxes.answers = {KELQ_ASK_B3};
    box->setCurrentIndex(1);
    emit box->textActivated("Kasse");
    EXPECT_EQ(box->currentText(), "Bank");
    EXPECT_EQ(activated, 0);
    box->setCurrentIndex(1);
    emit box->textActivated("Kasse");
    EXPECT_EQ(activated, 1);
    // The handler already sees 9, so the value is stored before activated is emitted.
    EXPECT_EQ(atSignal, 9);
}

TEST_F(DBrowWidgetTest, RefusedClickIsUndoneWithoutSignal)
{
    auto *box = new kelQCheckBox("Aktiv", &dlg);
    ASSERT_EQ(box->setDBrowCol(locking, "c", kelqDBrowWidget::ImmediateSync), 0);
    char atSignal = 0;
    int clicks = 0;
    QObject::connect(box, &kelQCheckBox::kelq_clicked, [&] {
        ++clicks;
        atSignal = row.c;
    });
    ASSERT_TRUE(kelq_test::showActive(dlg));
    // Answer 3 refuses. The click is undone, and kelq_clicked is not emitted.
    layer.lockAnswers = {3};
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(atSignal, '1');

    auto *group = new kelQButtonGroup(&dlg);
    // The group and move give r1 its own area; the click lands 5 pixels in, at mid-height.
    group->setGeometry(0, 40, 200, 100);
    auto *r0 = new kelQRadioButton("A", group);
    auto *r1 = new kelQRadioButton("B", group);
    r1->move(0, 40);
    group->show();
    ASSERT_EQ(group->setDBrowCol(locking, "id", kelqDBrowWidget::ImmediateSync), 0);
    row.id = 0;
    ASSERT_EQ(locking->syncTab2Display(), 0);
    int groupClicks = 0;
    QObject::connect(group, &kelQButtonGroup::kelq_clicked, [&](int) { ++groupClicks; });
    layer.lockAnswers = {2};
    QTest::mouseClick(r1, Qt::LeftButton, {}, QPoint(5, r1->height() / 2));
    EXPECT_TRUE(r0->isChecked());
    EXPECT_EQ(groupClicks, 0);
    QTest::mouseClick(r1, Qt::LeftButton, {}, QPoint(5, r1->height() / 2));
    EXPECT_TRUE(r1->isChecked());
    EXPECT_EQ(row.id, 1);
    EXPECT_EQ(groupClicks, 1);
}

// The newest table, "b", syncs first. Its combo has no item for key 8, so the dialog's sync stops
// there and the older line edit is never filled. Deleting "b" removes it from the dialog, and the
// next sync succeeds.
TEST_F(DBrowTest, DialogSyncRunsNewestTableFirstAndStopsAtFailure)
{
    dbrow_tab other{g_cols, nullptr};
    Row row2;
    dbrow_rowcache rc2;
    rc2.colFlags.assign(7, 0);
    rc2.row = reinterpret_cast<unsigned char *>(&row2);
    auto *newer = new kelqDBrowTab(&dlg, "b", &other, kelqDBrowTab::NotOwned);
    newer->setRow(&rc2);
    EXPECT_EQ(dlg.findDBrowTab("b"), newer);
    EXPECT_EQ(dlg.findDBrowTab("t"), tab);
    kelQLineEdit older(&dlg, nullptr, KELQ_FT_TEXT);
    ASSERT_EQ(older.setDBrowCol(tab, "id", 0), 0);
    kelQComboBox box(false, &dlg);
    ASSERT_EQ(box.setDBrowCol(newer, "id", 0), 0);
    row.id = 3;
    row2.id = 8;
    EXPECT_EQ(dlg.DBrowSyncTab2Display(), 1);
    EXPECT_EQ(older.fieldVal(), ""); // never reached
    const std::string err = takeErrors();
    EXPECT_TRUE(contains(err, "syncTab2Display() 'b' fails")) << err;
    delete newer;
    EXPECT_EQ(dlg.findDBrowTab("b"), nullptr);
    EXPECT_EQ(dlg.DBrowSyncTab2Display(), 0);
    EXPECT_EQ(older.fieldVal(), "3");
}

// Tables made without NotOwned free their handles through the layer when the dialog deletes them,
// giving 2. "c" has no parent and is NotOwned, so the test deletes its handle itself.
TEST(DBrowTabTest, DialogFreesItsTablesAndTheirHandles)
{
    MemLayer layer;
    {
        kelQDialog dlg;
        new kelqDBrowTab(&dlg, "a", new dbrow_tab, 0);
        new kelqDBrowTab(&dlg, "b", new dbrow_tab, 0);
        kelqDBrowTab kept(nullptr, "c", new dbrow_tab, kelqDBrowTab::NotOwned);
        delete kept.tab();
    }
    EXPECT_EQ(layer.freed, 2);
}

} // namespace
