// An update directory served by the fake data centre, with its index and
// files made the way the data centre makes them (gzip -n, md5sum), and a
// program and a data directory for the dialog to update.
#pragma once

#include "base/kel_latin1.h"
#include "exchange/kelq_ov_exchange_testutil.h"
#include "exchange/kelq_ov_update.h"
#include "support/fake_datacentre.h"
#include "support/shell.h"
#include "support/temp_dir.h"

#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ov_test {

inline void writeAll(const std::string &path, const std::string &bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// One index entry as the data centre lists it.
struct UpdEntry {
    std::string fname, size, md5;
    bool del = false, exe = false;
};

class UpdateSite {
public:
    explicit UpdateSite(FakeDataCentreOptions o = {}) : dc(o)
    {
        std::filesystem::create_directories(prog);
        std::filesystem::create_directories(dat + "/tmp");
        std::filesystem::create_directories(dat + "/etc");
        dc.serveUpdates(site);
    }

    TempDir tmp;
    FakeDataCentre dc;
    const std::string site = tmp.path() + "/site", prog = tmp.path() + "/prog", dat = tmp.path() + "/dat";

    // Publishes content as fname (compressed with gzip -n when fname ends
    // in ".gz"); SIZE and MD5 are those of content, by md5sum.
    UpdEntry publish(const std::string &fname, const std::string &content)
    {
        const std::string plain = tmp.path() + "/plain";
        writeAll(plain, content);
        const std::string target = site + "/" + fname;
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        if (fname.size() > 3 && fname.compare(fname.size() - 3, 3, ".gz") == 0)
            shell_out("gzip -n -c " + shell_quote(plain) + " > " + shell_quote(target));
        else
            std::filesystem::copy_file(plain, target, std::filesystem::copy_options::overwrite_existing);
        UpdEntry e{fname, std::to_string(content.size()),
                   shell_out("md5sum " + shell_quote(plain) + " | cut -c1-32")};
        e.md5.erase(e.md5.find_last_not_of("\n") + 1);
        return e;
    }

    void index(const std::string &version, const std::vector<UpdEntry> &entries)
    {
        std::string x = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN>\n";
        if (!version.empty())
            x += "<VERSION>" + version + "</VERSION>";
        x += "<FILE_LIST>";
        for (const UpdEntry &e : entries) {
            x += "<FILE_LIST_EL><FNAME>" + e.fname + "</FNAME>";
            if (!e.size.empty())
                x += "<SIZE>" + e.size + "</SIZE>";
            if (!e.md5.empty())
                x += "<MD5>" + e.md5 + "</MD5>";
            if (e.del)
                x += "<FL_DEL>1</FL_DEL>";
            if (e.exe)
                x += "<FL_EXE>1</FL_EXE>";
            x += "</FILE_LIST_EL>";
        }
        x += "</FILE_LIST></KEL_XML2_MAIN>\n";
        // In the encoding it declares, as the data centre writes it.
        std::string latin1;
        ASSERT_TRUE(kel_utf8_to_latin1(x, latin1));
        writeAll(site + "/.index.xml", latin1);
    }

    std::string url() const { return dc.updateUrl() + "/linux"; }

    void params(kelqOVUpdate &d, bool silent = false, int timeoutMs = 10000, std::string at = {})
    {
        d.setParams(silent, (at.empty() ? url() : at).c_str(), timeoutMs, nullptr, 0, nullptr, nullptr,
                    prog.c_str(), dat.c_str());
    }

    // Runs the check to its end (the summary or a result).
    static void check(kelqOVUpdate &d)
    {
        ASSERT_EQ(d.start(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.status() != kelqOVUpdate::StatusDownloadIndex; }, 30000));
    }
    // Installs what the summary offered.
    static void install(kelqOVUpdate &d)
    {
        ASSERT_EQ(d.status(), kelqOVUpdate::StatusUpdatesFound);
        d.on_complete();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.status() != kelqOVUpdate::StatusUpdating; }, 30000));
    }
};

} // namespace ov_test
