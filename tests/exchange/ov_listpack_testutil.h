// Evaluation-list packs as the data centre sends them, made for tests: a ZIP
// written by Python's zipfile (so our extractor reads a foreign writer's
// archive), wrapped in a container under a company key with USERDATA.
#pragma once

#include "base/kel_err.h"
#include "support/shell.h"
#include "xml/kel_xml2_encrypt.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace ov_test {

struct ZipMember {
    std::string name; // as stored, e.g. "tmp/XGUV0112.pdf" or "../evil"
    std::string bytes;
};

// A small stand-in for a PDF list: the name inside, so that copies differ.
inline std::string fakePdf(const std::string &name)
{
    return "%PDF-1.4\n% " + name + "\n" + std::string(300, 'x') + "\n%%EOF\n";
}

// Writes the members into a ZIP at zipPath.
inline void writeZip(const std::string &zipPath, const std::vector<ZipMember> &members)
{
    std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
    std::vector<std::string> files;
    int i = 0;
    for (const ZipMember &m : members) {
        const std::string part = zipPath + ".member" + std::to_string(i++);
        std::ofstream(part, std::ios::binary) << m.bytes;
        files.push_back(part);
        script += "z.writestr(" + shell_quote(m.name) + ", open(" + shell_quote(part) + ", 'rb').read())\n";
    }
    script += "z.close()\n";
    const std::string py = zipPath + ".py";
    std::ofstream(py) << script;
    int status = -1;
    shell_out("python3 " + shell_quote(py) + " " + shell_quote(zipPath), &status);
    EXPECT_EQ(status, 0) << "python3 zipfile failed";
    std::remove(py.c_str());
    for (const std::string &f : files)
        std::remove(f.c_str());
}

// Wraps the file at in into a list pack at out: cipher 1 AES, 0 RC4.
inline void wrapPack(const std::string &in, const std::string &out, const std::string &key,
                     const std::string &userdata, int cipher = 1)
{
    kel_el_estack *st = kel_err_new();
    EXPECT_EQ(kel_xml2_encrypt2(in.c_str(), out.c_str(), key.c_str(), 1, cipher, 0, userdata.c_str(), 0, st), 0)
        << kel_err_format(st, "\n").value_or("");
    kel_err_free(st);
}

// A list pack of the PDF names below "tmp/" in one go; the ZIP stays at
// out + ".zip" for comparisons.
inline void makeListPack(const std::string &out, const std::string &key, const std::string &userdata,
                         const std::vector<std::string> &pdfs, int cipher = 1)
{
    std::vector<ZipMember> members;
    for (const std::string &p : pdfs)
        members.push_back({"tmp/" + p, fakePdf(p)});
    writeZip(out + ".zip", members);
    wrapPack(out + ".zip", out, key, userdata, cipher);
}

} // namespace ov_test
