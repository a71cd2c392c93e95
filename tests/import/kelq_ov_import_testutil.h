// A main window over a test data directory with company 4711's period
// 01-03/2015 loaded, and the import assistant built on it: the file
// chooser answered, dialogs recorded, the mapping table driven as the user
// drives it, and the period's bookings read back.
#pragma once

#include "app/kelq_ov.h"
#include "app/kelq_ov_state.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_keyring.h"
#include "import/kelq_ov_import_assistent.h"

#include "app/kelq_ov_fakes.h"
#include "support/estack.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_lined.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ov_test {

// Answers the file chooser with a fixed name (empty: cancelled) for the
// scope and counts the questions.
class OpenFileAnswer {
public:
    explicit OpenFileAnswer(const std::string &name)
        : old_(kelq_setOpenFileNameHook([this, name](QWidget *, const QString &, const QString &filter) {
              ++asked;
              lastFilter = filter;
              return QString::fromStdString(name);
          }))
    {
    }
    ~OpenFileAnswer() { kelq_setOpenFileNameHook(std::move(old_)); }
    OpenFileAnswer(const OpenFileAnswer &) = delete;
    OpenFileAnswer &operator=(const OpenFileAnswer &) = delete;
    int asked = 0;
    QString lastFilter;

private:
    kelqOpenFileNameFn old_;
};

// Every recorded dialog's text and error stack, for failure messages.
inline std::string shown(const RecordDialogs &rec)
{
    std::string out;
    for (const auto &s : rec.seen)
        out += s.text + (s.stack.empty() ? "" : "\n" + s.stack) + "\n";
    return out;
}

struct ImportFixture : ::testing::Test {
    TempDir tmp;
    DataDirBuilder data{tmp.path()};
    TempDir files; // the files to import
    std::unique_ptr<Window> w;
    std::string key;
    std::string dir; // the period directory

    // Company 4711, period 01-03/2015, bookings as given (none: no file).
    void open(const std::optional<std::vector<TestBooking>> &bookings = std::nullopt)
    {
        key = data.company(4711);
        TestPeriod p = testPeriod(2015, 1, 3);
        p.bookings = bookings;
        dir = data.period(4711, p);
        data.user();
        w = std::make_unique<Window>(tmp.path());
        kelqOV &ov = **w;
        ASSERT_EQ(ov.state().readUser("xj"), 0);
        ASSERT_EQ(ov.state().openKeyring(), 0);
        ov.state().createKonten();
        ASSERT_EQ(ov.loadFirma((dir + "/firma.xml").c_str(), "004711", periodName(2015, 1, 3).c_str()), 0);
        ASSERT_EQ(ov.loadInfo(), 0);
        kel_err_clear(kelqApp->errorStack());
    }

    std::string bookingsPath() const { return dir + "/buchungen.xml"; }

    std::unique_ptr<ov_xml_buchungen> readBookings()
    {
        Stack s;
        auto doc = ov_xml_buchungen_read(bookingsPath(), key.c_str(), s.st);
        EXPECT_TRUE(doc) << s.text();
        return doc;
    }

    std::unique_ptr<kelqOVImportAssistent> assistant()
    {
        auto a = std::make_unique<kelqOVImportAssistent>(&**w);
        EXPECT_TRUE(a->isOk());
        return a;
    }

    // Writes a file to import and chooses it in the assistant.
    void choose(kelqOVImportAssistent &a, const std::string &name, const std::string &content)
    {
        files.write(name, content);
        chooseFile(a, files.file(name));
    }
    static void chooseFile(kelqOVImportAssistent &a, const std::string &path)
    {
        OpenFileAnswer answer(path);
        button(a, "choose")->click();
        EXPECT_EQ(answer.asked, 1);
    }

    static QPushButton *button(kelqOVImportAssistent &a, const char *name)
    {
        auto *b = a.findChild<QPushButton *>(name);
        EXPECT_TRUE(b) << name;
        return b;
    }
    static QTableWidget *table(kelqOVImportAssistent &a) { return a.findChild<QTableWidget *>("table"); }
    static kelQLineEdit *field(kelqOVImportAssistent &a, const char *name)
    {
        return a.findChild<kelQLineEdit *>(name);
    }
    static QWidget *widget(kelqOVImportAssistent &a, const char *name) { return a.findChild<QWidget *>(name); }
    static QComboBox *meaningBox(kelqOVImportAssistent &a, int col)
    {
        return qobject_cast<QComboBox *>(table(a)->cellWidget(0, col));
    }
    // Chooses the meaning in column col as the user does.
    static void mean(kelqOVImportAssistent &a, int col, const char *meaning)
    {
        QComboBox *box = meaningBox(a, col);
        ASSERT_TRUE(box) << col;
        const int i = box->findText(QString::fromUtf8(meaning));
        ASSERT_GE(i, 0) << meaning;
        box->setCurrentIndex(i);
    }
    static std::vector<std::string> meanings(kelqOVImportAssistent &a)
    {
        std::vector<std::string> out;
        for (int c = 1; c < table(a)->columnCount(); ++c)
            out.push_back(meaningBox(a, c)->currentText().toStdString());
        return out;
    }
    static bool ticked(kelqOVImportAssistent &a, int row)
    {
        return table(a)->item(row, 0)->checkState() == Qt::Checked;
    }
};

} // namespace ov_test
