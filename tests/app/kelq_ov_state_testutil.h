// A working state over a test data directory, with the dialogs it would
// show recorded instead.
#pragma once

#include "app/kelq_ov_state.h"

#include "support/estack.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ov_test {

struct StateFixture : ::testing::Test {
    TempDir tmp;
    DataDirBuilder data{tmp.path()};
    Stack stack;
    std::vector<std::string> dialogs; // error dialogs: text and the stack shown
    std::vector<std::string> boxes;
    QString caption;

    std::unique_ptr<kelqOVState> makeState(kelqOVStateArgs args = {})
    {
        if (args.datHome.empty())
            args.datHome = tmp.path();
        auto s = std::make_unique<kelqOVState>(args, stack.st);
        s->ui().errorDialog = [this](const char *text) {
            dialogs.push_back(std::string(text) + "|" + stack.text());
            kel_err_clear(stack.st);
        };
        s->ui().errorBox = [this](const std::string &text) { boxes.push_back(text); };
        s->ui().setCaption = [this](const QString &c) { caption = c; };
        return s;
    }

    // A state that has read the user file and the keyring, as the start-up
    // sequence leaves it before choosing a company.
    std::unique_ptr<kelqOVState> openState(kelqOVStateArgs args = {})
    {
        auto s = makeState(args);
        EXPECT_EQ(s->readUser("xj"), 0) << stack.text();
        EXPECT_EQ(s->openKeyring(), 0) << stack.text();
        s->createKonten();
        return s;
    }

    // A state over the builder's data directory with one period of a
    // company loaded.
    std::unique_ptr<kelqOVState> openOn(DataDirBuilder &d, int fkn, int jahr, int von, int bis,
                                        kelqOVStateArgs args = {})
    {
        args.datHome = d.root();
        auto s = openState(args);
        EXPECT_EQ(s->loadFirma((d.periodDir(fkn, jahr, von, bis) + "/firma.xml").c_str(),
                               kel_format("%06d", fkn).c_str(), periodName(jahr, von, bis).c_str()),
                  0)
            << stack.text();
        return s;
    }
};

} // namespace ov_test
