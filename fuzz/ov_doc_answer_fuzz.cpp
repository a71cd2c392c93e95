// libFuzzer target: arbitrary bytes as the data centre's answers and list
// packs: the check answer's first line, the download's MD5-guarded split
// into part files with each part's USERDATA line, and USERDATA itself.
// The readers are plain C++ in the upper layers; their sources are compiled
// in here so that the target needs no toolkit.
#include "app/kelq_ov_listpack.cpp"
#include "exchange/ov_doc_answer.cpp"
#include "fuzz/fuzz_dirs.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &dir = ov_fuzz::runDir("ov_doc_answer_fuzz");
    const std::string text(reinterpret_cast<const char *>(data), size);
    (void)kelq_ov_parseListpack(text);
    (void)ov_docCheckValue(text.substr(0, text.find('\n')));

    const std::string answer = dir + "/download.ftr";
    FILE *fp = std::fopen(answer.c_str(), "wb");
    if (!fp)
        return 0;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);
    (void)ov_docFirstLine(answer);
    kel_el_estack *st = kel_err_new();
    int partNo = 97; // so that the bound at 100 is crossed
    ov_docSplitDownload(answer, &partNo, "fuzz()", st);
    for (int n = 97; n < partNo && n < 100; ++n) {
        const std::string part = answer + kel_format(".%02d", n);
        kelqOVListpack lp;
        (void)kelq_ov_readListpack(part, &lp);
        ::unlink(part.c_str());
    }
    ::unlink(answer.c_str());
    kel_err_free(st);
    return 0;
}
