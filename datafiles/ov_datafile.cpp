// Key handling shared by the keyed data files: hexadecimal key text to an
// AES stream with entropy pool, then the XML binding's parse or write.
// Not the format of encrypted documents (the XML binding owns it).
#include "datafiles/ov_datafile.h"

#include "xml/kel_xml2_parse.h"
#include "xml/kel_xml2_wr.h"

namespace {

// Until the cipher streams are available no keyed file can be handled.
int with_stream(const char *key, int encrypt, kel_el_estack *st, auto &&use)
{
    if (!ov_datafile_has_key(key))
        return use(nullptr);
    kel_err_push(st, -1, "%s: kel_crypt_stream_new() fails", KEL_LOC);
    return 1;
}

} // namespace

int ov_datafile_read(const std::string &path, const char *key, void *rec, const kel_xml2_el_desc *table,
                     unsigned flags, kel_el_estack *st)
{
    return with_stream(key, 0, st, [&](kel_crypt_stream *cs) {
        return kel_xml2_parse_crypt(path.c_str(), rec, table, flags, cs, 0, st);
    });
}

int ov_datafile_write(const void *rec, const std::string &path, const char *key, const kel_xml2_el_desc *table,
                      unsigned keyed_flags, kel_el_estack *st)
{
    return with_stream(key, 1, st, [&](kel_crypt_stream *cs) {
        return kel_xml2_wr_crypt(path.c_str(), rec, table, cs ? keyed_flags : 0, cs, st);
    });
}
