// The file dialogs as the program shows them: every name, size, type, date
// and place whole at every font size the settings offer, the proposed name
// and folder, and the answer they give.
#include "support/kelq_geometry_walk.h"
#include "support/kelq_gui_harness.h"
#include "support/temp_dir.h"
#include "ui/kelq_file_dialog.h"

#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A folder with what the lists of evaluations and error reports hold: a
// subfolder, long German names, files of several types.
struct Folder {
    ov_test::TempDir dir;
    Folder()
    {
        fs::create_directories(dir.file("Auswertungen Dezember"));
        dir.write("fehler.txt", "report");
        dir.write("Fehlerbericht Dezember 2015.txt", "report");
        dir.write("Summen- und Saldenliste Dezember.pdf.ov2", "<?xml?>");
        dir.write("Gewinn- und Verlustrechnung.pdf.ov2", "<?xml?>");
        dir.write("export.csv", "a;b\n");
    }
};

// A dialog shown with its folder read (the subfolder and the two files its
// filter lets through): the list asks for a folder's entries only once it
// is shown.
QFileDialog *loaded(QFileDialog *d)
{
    d->show();
    auto *tree = d->findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *model = tree ? qobject_cast<QFileSystemModel *>(tree->model()) : nullptr;
    EXPECT_NE(model, nullptr);
    if (model) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(tree->rootIndex()) >= 3; }, 10000));
    }
    return d;
}

} // namespace

TEST(FileDialogWalk, EveryTextFitsAtEverySize)
{
    Folder f;
    kelq_test::expectFitsAtEverySize("save dialog", [&] {
        return loaded(kelq_newFileDialog(nullptr, QFileDialog::AcceptSave, QString::fromStdString(f.dir.file("fehler.txt")),
                                         QStringLiteral("*.txt")));
    });
    kelq_test::expectFitsAtEverySize("open dialog", [&] {
        return loaded(kelq_newFileDialog(nullptr, QFileDialog::AcceptOpen, QString::fromStdString(f.dir.path()),
                                         QStringLiteral("*.ov2")));
    });
}

TEST(FileDialog, ProposesTheNameInItsFolderAndGivesTheChoiceBack)
{
    Folder f;
    const QString proposed = QString::fromStdString(f.dir.file("fehler.txt"));
    std::unique_ptr<QFileDialog> d(
        kelq_newFileDialog(nullptr, QFileDialog::AcceptSave, proposed, QStringLiteral("*.txt"), QStringLiteral("Titel")));
    EXPECT_EQ(d->windowTitle(), "Titel");
    EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(d->directory().absolutePath().toStdString(), fs::canonical(f.dir.path()).string());
    auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "fehler.txt");

    // Through the framework's entry: the dialog is answered as a user would.
    kelq_test::onNextModal([](QDialog &shown) {
        shown.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("bericht.txt"));
        auto *buttons = shown.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Save)->click();
    });
    EXPECT_EQ(kelq_getSaveFileName(nullptr, proposed, QStringLiteral("*.txt")).toStdString(),
              fs::canonical(f.dir.path()).string() + "/bericht.txt");
    kelq_test::onNextModal([](QDialog &shown) { shown.reject(); });
    EXPECT_TRUE(kelq_getOpenFileName(nullptr, QString::fromStdString(f.dir.path()), QStringLiteral("*.ov2")).isEmpty());
}
