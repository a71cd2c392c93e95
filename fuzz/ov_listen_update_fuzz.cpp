// libFuzzer target: arbitrary bytes as what the archive's files and the
// update index hand the program: a document's USERDATA line (title with
// character references, ISO-8859-1), a period directory's name, an index
// entry's file name and version. The readers are plain C++ in the exchange
// layer; their sources are compiled in here so that the target needs no
// toolkit.
#include "exchange/ov_listen_archive.cpp"
#include "exchange/ov_update_rules.cpp"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string value;
    (void)ov_listenUserdata(text, &value);
    (void)ov_listenDecodeAttr(value);
    (void)ov_listenTitle(text, "a.pdf");
    (void)ov_listenPeriodText(text);
    (void)ov_listenProvisional(text);
    (void)ov_updateVersionNewer(text);
    if (const std::optional<ovUpdateTarget> t = ov_updateTarget(text, "/p", "/d")) {
        // Whatever is accepted stays below its home, without a way up.
        const std::string home = t->data ? "/d/" : "/p/";
        if (t->path.compare(0, home.size(), home) != 0 || t->path.find("/../") != std::string::npos ||
            t->path.size() == home.size())
            std::abort();
    }
    return 0;
}
