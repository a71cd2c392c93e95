// Internals shared by the writer's files (document writer, DTD writer):
// the per-document state, escaping and the CREATED time text.
// Not for use outside xml/.
#pragma once

#include "base/kel_err.h"
#include "xml/kel_xml2_el.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <deque>

class kel_atomic_file;
class kel_xml2_sect_writer;
class kel_xml2_stage;
struct kel_crypt_stream;

// Namespace URI of namespace mode when the type-name entry names none.
inline constexpr const char *KEL_XML2_DEFAULT_NS_URI = "urn:kel:xml2";

// Appends the UTF-8 text to out as escaped ISO-8859-1: the five entities,
// control characters other than TAB, LF and CR as blanks. 1 after pushing a
// message naming name when a character has no ISO-8859-1 form.
int kel_xml2_escape(std::string &out, std::string_view utf8, const char *name, kel_el_estack *st);

// The CREATED attribute's text: local time "%d.%m.%Y %H:%M:%S".
std::string kel_xml2_wr_created_text();

// Appends the DTD of table for element el_name (NULL: KEL_XML2_MAIN).
int kel_xml2_wr_dtd_text(std::string &out, const char *el_name, const kel_xml2_el_desc *table, bool ns,
                         kel_el_estack *st);

// One document (or fragment) being written. Output is collected in memory
// and handed to the sink in blocks; inside an encrypted section it passes
// through the section writer first.
class kel_xml2_wr_doc {
public:
    explicit kel_xml2_wr_doc(kel_el_estack *st);
    ~kel_xml2_wr_doc();

    void to_file(FILE *fp);
    void to_atomic(kel_atomic_file *af);

    int document(const char *rsa_pub_file, const void *rec, const kel_xml2_el_desc *table, unsigned flags,
                 kel_crypt_stream *cs);
    int fragment(const void *rec, const kel_xml2_el_desc *table, int depth, unsigned flags, kel_crypt_stream *cs);

private:
    std::string &out() { return in_section_ ? plain_ : buf_; }
    int sink(std::string_view data, kel_el_estack *st);
    // Sinks data and empties it; pushes the writer's message on failure.
    int drain(std::string &data, kel_el_estack *st);
    int pump(bool all);
    // Hands a full block of section text to the stage, starting it first.
    int stage_put();
    // Waits for the stage to write what it was handed; 0, or 1 with its
    // messages moved onto the document's stack.
    int stage_end();
    int flush();
    const std::string &indent(int depth);
    std::string ns_name(const kel_xml2_el_desc *table, const char *name) const;
    int mac_hash(bool in_crypt, std::string_view name, std::string_view value_utf8, bool attribute = false);
    // Hashes what mac_hash collected.
    int mac_flush();
    int attrs(const void *rec, const kel_xml2_el_desc *table, unsigned flags);
    bool has_content(const void *rec, const kel_xml2_el_desc *table, unsigned flags) const;
    int text_el(std::string_view name, std::string_view value, const std::string &ind, const char *nl,
                unsigned flags, const char *what);
    // A sub-record or list item: start tag with attributes, fields, end tag.
    int record_el(const std::string &name, const void *rec, const kel_xml2_el_desc *table, int depth, unsigned flags,
                  unsigned child_flags);
    // The tags of a list's items whose tables hold texts only, made once
    // for the whole list; false for any other table.
    struct flat_tags;
    bool flat_tags_for(const kel_xml2_el_desc *table, const std::string &item, int depth, unsigned flags,
                       flat_tags &tags);
    // One such item, as record_el writes it; items with a text that needs
    // more than copying go through record_el.
    int flat_item(const void *rec, flat_tags &tags, const std::string &item, int depth, unsigned flags,
                  unsigned child_flags);
    int level(const void *rec, const kel_xml2_el_desc *table, int depth, unsigned flags);
    int fields(const void *rec, const kel_xml2_el_desc *table, int depth, unsigned flags);

    kel_el_estack *st_;
    FILE *fp_ = nullptr;
    kel_atomic_file *af_ = nullptr;
    std::string buf_;   // output on its way to the sink
    std::string plain_; // section text on its way to the cipher
    std::string mac_buf_; // hashed content on its way to the MAC
    bool in_section_ = false;
    bool compact_ = false;
    bool ns_ = false;
    bool mac_all_ = false;
    bool mac_sect_ = false;
    std::string ns_uri_;
    std::deque<std::string> tabs_; // deque: references stay valid while it grows
    kel_crypt_stream *cs_ = nullptr;
    std::unique_ptr<kel_xml2_sect_writer> sect_;
    // Enciphers and writes a large section's blocks while the next is made.
    std::unique_ptr<kel_xml2_stage> stage_;
};
