// The pack import dialog over a real data directory: where it finds a key,
// what a typed key does, which files it refuses at once, and its checks on
// "Importieren".
#include "import/kelq_ov_import_dialog.h"

#include "app/kelq_ov_fakes.h"
#include "import/ov_pack_import.h"
#include "ov_import_testutil.h"
#include "support/bytes.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"
#include "ui/kelq_application.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_push_button.h"

#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using ov_test::RecordDialogs;
using ov_test::shown;
using ov_test::Window;


// The field's value as a std::string, for comparing in the expectations.
std::string text(const kelQLineEdit *f)
{
    return f->fieldVal().toStdString();
}

// Each test gets its own temporary data directory with the own company, fake neighbours and a
// fresh random pack key.
struct ImportDialog : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.path()};
    ov_test::FakeNeighbours fakes;
    std::string packKey = ov_test::newHexKey();
    std::unique_ptr<Window> w;

    void SetUp() override { ov_test::ownCompany(data); }
    // The application's error stack is cleared so errors of one test do not show in the next.
    void TearDown() override { kel_err_clear(kelqApp->errorStack()); }

    void open()
    {
        w = std::make_unique<Window>(data.root());
        ov_test::openLikeStartup(**w);
    }
    // Writes an import pack of months 1 to 3 of 2015 for company fkn under key (an empty key
    // writes it plain) and returns its path.
    std::string pack(const std::string &name, const std::string &key, int fkn = 4711)
    {
        ov_test::writePack(*ov_test::importPack(fkn, 1, 3, 2015), tmp.file(name), key);
        return tmp.file(name);
    }
    std::unique_ptr<kelqOVImportDialog> dialog(const std::string &path)
    {
        // The dialog reads the file as it is built; isOk must hold even for files it then refuses.
        auto d = std::make_unique<kelqOVImportDialog>(&**w, path.c_str());
        EXPECT_TRUE(d->isOk());
        return d;
    }
    std::string impPath() const { return kelqOVImportDialog::importKeyringPath(data.root()); }
    // The import keyring's items as "FKN|NAME|key" lines.
    std::string impItems()
    {
        ov_test::Stack s;
        auto ring = ov_xml_keyring_read(impPath(), data.keyringKey().c_str(), s.st);
        if (!ring)
            return "unreadable: " + s.text();
        std::string out;
        for (const auto &i : ring->FIRMA_LIST)
            out += i->FKN.value_or("") + "|" + i->NAME.value_or("") + "|" + i->DATA_KEY.value_or("") + "\n";
        return out;
    }
};

TEST_F(ImportDialog, PlainPackShowsWhatItHoldsButWantsAKey)
{
    open();
    RecordDialogs rec;
    auto d = dialog(pack("plain.ov2", ""));
    EXPECT_EQ(text(d->fileField()), tmp.file("plain.ov2"));
    EXPECT_EQ(text(d->fknField()), "004711");
    // Months 1 to 3 of 2015 are shown as "01-03/2015".
    EXPECT_EQ(text(d->zrField()), "01-03/2015");
    EXPECT_EQ(text(d->nameField()), "Muster GmbH");
    EXPECT_TRUE(d->importButton()->isEnabled());
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);
    EXPECT_EQ(d->windowTitle(), "k.e.l. Ovanta - Datenimport");

    // The key field is empty, so the check refuses with one box and the dialog is not accepted.
    d->checkValues();
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].text, "Das Feld darf nicht leer sein");
    EXPECT_NE(d->result(), QDialog::Accepted);
    // No import keyring is created for a plain pack.
    EXPECT_FALSE(fs::exists(impPath()));
}

TEST_F(ImportDialog, KeyFromEitherKeyringFillsTheFieldAndStoresNothing)
{
    // In keyring.xml under another company's number: every item is tried.
    data.keyringEntry("001234", packKey, "Andere");
    open();
    {
        RecordDialogs rec;
        auto d = dialog(pack("p.ov2", packKey));
        // The key is found in keyring.xml although its item names another company.
        EXPECT_EQ(text(d->keyField()), packKey);
        EXPECT_EQ(text(d->fknField()), "004711");
        EXPECT_TRUE(d->importButton()->isEnabled());
        EXPECT_TRUE(rec.seen.empty()) << shown(rec);
        // A key found in a keyring is not copied into the import keyring.
        EXPECT_FALSE(fs::exists(impPath()));
    }

    // Only in keyring_imp.xml.
    const std::string other = ov_test::newHexKey();
    ov_test::writeKeyring(impPath(), data.keyringKey(), {{"004711", "Muster GmbH", other}});
    // The import keyring's bytes before the dialog, to show it is not rewritten.
    const std::string before = tmp.read("etc/user/keyring_imp.xml");
    RecordDialogs rec;
    auto d = dialog(pack("q.ov2", other));
    EXPECT_EQ(text(d->keyField()), other);
    EXPECT_EQ(text(d->zrField()), "01-03/2015");
    EXPECT_TRUE(d->importButton()->isEnabled());
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);
    EXPECT_EQ(tmp.read("etc/user/keyring_imp.xml"), before);
}

TEST_F(ImportDialog, TypedKeyIsTriedAtItsLastDigitAndRememberedWhenItFits)
{
    open();
    RecordDialogs rec;
    auto d = dialog(pack("p.ov2", packKey));
    // No keyring holds the pack's key: the pack's fields stay empty and Importieren is disabled.
    EXPECT_EQ(text(d->fknField()), "");
    EXPECT_FALSE(d->importButton()->isEnabled());
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);

    // A wrong key of full length: nothing shown, nothing stored.
    d->keyField()->setText(QString::fromStdString(ov_test::newHexKey()));
    EXPECT_EQ(text(d->fknField()), "");
    EXPECT_FALSE(d->importButton()->isEnabled());
    EXPECT_FALSE(fs::exists(impPath()));

    d->keyField()->clear();
    // 31 of the key's 32 digits: the pack is not tried and nothing is shown or stored.
    QTest::keyClicks(d->keyField(), QString::fromStdString(packKey.substr(0, 31)));
    EXPECT_EQ(text(d->keyField()), packKey.substr(0, 31));
    EXPECT_EQ(text(d->fknField()), "");
    EXPECT_FALSE(d->importButton()->isEnabled());
    EXPECT_FALSE(fs::exists(impPath()));

    // The last digit completes the key; the pack is read at once and its fields are filled.
    QTest::keyClicks(d->keyField(), QString::fromStdString(packKey.substr(31)));
    EXPECT_EQ(text(d->fknField()), "004711");
    EXPECT_EQ(text(d->zrField()), "01-03/2015");
    EXPECT_EQ(text(d->nameField()), "Muster GmbH");
    EXPECT_TRUE(d->importButton()->isEnabled());
    // A typed key that reads the pack is stored in the import keyring under the pack's company
    // number and name.
    EXPECT_EQ(impItems(), "004711|Muster GmbH|" + packKey + "\n");
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);
    // The import keyring may be read and written by its owner only.
    EXPECT_EQ(fs::status(impPath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Another file opened afterwards is shown only once a key reads it.
    const std::string stranger = pack("s.ov2", ov_test::newHexKey(), 4712);
    // The file dialog is replaced so openFile gets the stranger's path; it must ask for "*.ov2"
    // files.
    kelqOpenFileNameFn old = kelq_setOpenFileNameHook([&](QWidget *, const QString &, const QString &filter) {
        EXPECT_EQ(filter, "*.ov2");
        return QString::fromStdString(stranger);
    });
    d->openFile();
    kelq_setOpenFileNameHook(std::move(old));
    EXPECT_EQ(text(d->fileField()), stranger);
    // The key typed before does not read the new file, so its fields stay empty.
    EXPECT_EQ(text(d->fknField()), "");
    EXPECT_FALSE(d->importButton()->isEnabled());
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);
}

TEST_F(ImportDialog, PackWithoutOvImportIsRefusedWhicheverKeyReadsIt)
{
    data.keyringEntry("004711", packKey, "Muster GmbH");
    open();
    auto run = ov_test::importPack(4711, 1, 3, 2015);
    // Without OV_IMPORT the pack reads but is no import pack.
    run->INFO->OV_IMPORT.reset();
    ov_test::writePack(*run, tmp.file("plain.ov2"), "");
    ov_test::writePack(*run, tmp.file("keyed.ov2"), packKey);
    const std::string typedKey = ov_test::newHexKey();
    ov_test::writePack(*run, tmp.file("typed.ov2"), typedKey);

    // The plain pack and the one whose key is in keyring.xml are refused as soon as they are
    // opened.
    for (const char *file : {"plain.ov2", "keyed.ov2"}) {
        SCOPED_TRACE(file);
        RecordDialogs rec;
        auto d = dialog(tmp.file(file));
        ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
        EXPECT_EQ(rec.seen[0].text, "Diese Datei ist keine OV2 Import Datei");
        EXPECT_FALSE(d->importButton()->isEnabled());
    }
    RecordDialogs rec;
    auto d = dialog(tmp.file("typed.ov2"));
    // A pack no known key reads shows no box until a key is typed.
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);
    d->keyField()->setText(QString::fromStdString(typedKey));
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text, "Diese Datei ist keine OV2 Import Datei");
    EXPECT_EQ(text(d->fknField()), "");
    // The typed key read the pack, but a refused pack leaves the key unremembered.
    EXPECT_FALSE(fs::exists(impPath()));
}

TEST_F(ImportDialog, BadFilesAreRefusedAtOnceAndChangeNothing)
{
    data.keyringEntry("004711", packKey, "Muster GmbH");
    open();
    const std::string good = pack("good.ov2", packKey);
    const std::string bytes = tmp.read("good.ov2");
    const std::string bad = tmp.file("bad");
    fs::create_directories(bad);
    auto write = [&](const std::string &name, const std::string &content) {
        std::ofstream(bad + "/" + name, std::ios::binary) << content;
        return bad + "/" + name;
    };
    // An empty file, random bytes, and a good pack cut short by 200 bytes.
    std::vector<std::string> files = {write("empty.ov2", ""), write("random.ov2", ov_test::binary(4096)),
                                      write("cut.ov2", bytes.substr(0, bytes.size() - 200))};
    {
        // A 64 MiB file of one repeated letter.
        std::ofstream big(bad + "/big.ov2", std::ios::binary);
        const std::string block(1 << 20, 'a');
        for (int i = 0; i < 64; ++i)
            big << block;
        files.push_back(bad + "/big.ov2");
    }
    // The good pack widened to UTF-16LE, after a byte order mark.
    std::string utf16 = "\xff\xfe";
    for (char c : bytes) {
        utf16 += c;
        utf16 += '\0';
    }
    files.push_back(write("utf16.ov2", utf16));
    struct Change {
        const char *name;
        std::function<void(ov_xml_pack &)> change;
    } const changes[] = {
        {"jahr15.ov2", [](ov_xml_pack &p) { p.INFO->ZR_JAHR = "15"; }},
        {"von13.ov2", [](ov_xml_pack &p) { p.INFO->ZR_VON = "13"; }},
        {"bis2.ov2",
         [](ov_xml_pack &p) {
             p.INFO->ZR_VON = "3";
             p.INFO->ZR_BIS = "2";
         }},
        {"fkn12ab.ov2", [](ov_xml_pack &p) { p.FIRMA->FKN = "12ab"; }},
        {"fknminus5.ov2", [](ov_xml_pack &p) { p.FIRMA->FKN = "-5"; }},
    };
    for (const Change &c : changes) {
        auto p = ov_test::importPack(4711, 1, 3, 2015);
        c.change(*p);
        ov_test::writePack(*p, bad + "/" + c.name, packKey);
        files.push_back(bad + "/" + c.name);
    }

    // The snapshot leaves out the test's own files, so any change the dialog makes in the data
    // directory shows.
    const auto before = ov_test::tree_snapshot(data.root(), {"bad", "good.ov2"});
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        RecordDialogs rec;
        auto d = dialog(file);
        ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
        EXPECT_EQ(rec.seen[0].text, "Diese Datei ist keine OV2 Import Datei");
        EXPECT_EQ(text(d->fknField()), "");
        EXPECT_FALSE(d->importButton()->isEnabled());
        // A refused file leaves the data directory as it was.
        EXPECT_EQ(ov_test::tree_snapshot(data.root(), {"bad", "good.ov2"}), before);
    }
}

TEST_F(ImportDialog, ExistingPeriodIsRefusedAndTheDialogStaysOpen)
{
    // Company 4711 already has the period 01-03/2015 and a user.
    data.company(4711, "Muster GmbH", false);
    data.period(4711, ov_test::testPeriod(2015, 1, 3));
    data.user("xj", "000815", "20150100");
    open();
    const std::string key = data.keyOf(4711);
    RecordDialogs rec;
    auto d = dialog(pack("p.ov2", key));
    // The company's own key reads the pack and fills the field.
    EXPECT_EQ(text(d->keyField()), key);
    d->checkValues();
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].text, "Zeitraum 01-03/2015 ist schon vorhanden für FKN 004711!");
    // The dialog is not accepted and stays open for another file.
    EXPECT_NE(d->result(), QDialog::Accepted);

    // A period that is not there yet is accepted.
    ov_test::writePack(*ov_test::importPack(4711, 4, 6, 2015), tmp.file("q.ov2"), key);
    auto e = dialog(tmp.file("q.ov2"));
    e->checkValues();
    EXPECT_EQ(e->result(), QDialog::Accepted);
}

} // namespace
