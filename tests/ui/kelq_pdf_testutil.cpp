// Helpers for the PDF tests; see kelq_pdf_testutil.h.
#include "kelq_pdf_testutil.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace pdf_test {

std::string fixture(const std::string &name)
{
    // The OV_TEST_SOURCE_DIR value is joined with the name as given; whether the file exists is
    // not checked here.
    return std::string(OV_TEST_SOURCE_DIR) + "/fixtures/pdf/" + name;
}

std::string readFile(const std::string &path)
{
    // The stream state is never checked, so a missing or unreadable file gives an empty string
    // rather than a test failure.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string &path, const std::string &data)
{
    std::ofstream(path, std::ios::binary) << data;
}

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    size_t at = text.find(from);
    // EXPECT rather than ASSERT lets the helper still return a value; on a miss the failure names
    // the searched text and the text comes back unchanged.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

int run(const std::string &cmd, std::string *out)
{
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    std::string text;
    char buf[4096];
    size_t n;
    // Reads in 4096-byte pieces until fread returns 0, so output of any length is kept whole.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    int status = pclose(p);
    if (out)
        *out = text;
    // A command ended by a signal reports -1, the same as a failed popen; otherwise the shell's
    // exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void writeQtPdf(const std::string &path, const std::vector<std::string> &pageTexts)
{
    QPdfWriter writer(QString::fromStdString(path));
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (size_t i = 0; i < pageTexts.size(); ++i) {
        // QPdfWriter already has the first page open once painting starts, so a new page is only
        // begun for the second text on.
        if (i > 0)
            writer.newPage();
        painter.drawText(200, 400, QString::fromStdString(pageTexts[i]));
    }
    // Ends painting so the document is finished before the writer is destroyed.
    painter.end();
}

} // namespace pdf_test
