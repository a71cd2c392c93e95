// Encrypted sections of a document, both directions: the CRYPTINFO key
// check, the section cipher with its Base64 text, and the MAC over the
// content. The writer and the parser hold one of these per document.
// The check block and the check text below are part of every stored file:
// never change them. Not the XML layout: that stays with writer and parser.
#pragma once

#include "base/kel_err.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct kel_crypt_stream;

// Enciphered with AES under the file key and the IV of CRYPTINFO, this
// block gives the check value (the third part of an AES CRYPTINFO).
inline constexpr unsigned char KEL_XML2_CHECK_BLOCK[16] = {'K', 'E', 'L', '-', 'X', 'M', 'L', '2',
                                                           '-', 'C', 'H', 'E', 'C', 'K', '-', '1'};
// RC4 and "none" documents carry this text enciphered with the file key.
inline constexpr char KEL_XML2_CHECK_TEXT[] = "KEL-XML2-CHECK";
static_assert(sizeof(KEL_XML2_CHECK_TEXT) == 15, "the check text has 14 characters");

inline constexpr const char *KEL_XML2_CRYPT = "KEL_XML2_CRYPT";
inline constexpr const char *KEL_XML2_CRYPT_MAC = "KEL_XML2_CRYPT_MAC";
inline constexpr size_t KEL_XML2_B64_LINE = 76;

// The check value of an AES document: Base64 (44 characters) of the check
// block enciphered under key and iv (16 bytes each), with its padding block.
// nullopt after pushing a message.
std::optional<std::string> kel_xml2_wr_encrypt_validation(const unsigned char *iv, const unsigned char *key,
                                                          kel_el_estack *st);

// Writer side of one document.
class kel_xml2_sect_writer {
public:
    kel_xml2_sect_writer();
    ~kel_xml2_sect_writer();
    kel_xml2_sect_writer(const kel_xml2_sect_writer &) = delete;
    kel_xml2_sect_writer &operator=(const kel_xml2_sect_writer &) = delete;

    // Makes the content stream from the caller's stream cs and appends
    // ` CRYPTINFO="..."` (and ` DATA="..."` with a public-key file) to attrs.
    int begin(kel_crypt_stream *cs, const char *rsa_pub_file, std::string &attrs, kel_el_estack *st);
    // Appends the opening of a section ("<indent><KEL_XML2_CRYPT IV=..><![CDATA[\n").
    int section_begin(std::string_view indent, std::string &out, kel_el_estack *st);
    // Enciphers plain text and appends its Base64 lines to out.
    int section_put(std::string_view plain, std::string &out, kel_el_estack *st);
    // Appends the final block, the Base64 rest and the closing text.
    int section_end(std::string &out, kel_el_estack *st);

    // MAC over what the writer hashes; needs an AES stream.
    int mac_begin(kel_crypt_stream *cs, kel_el_estack *st);
    bool mac_active() const;
    int mac_update(std::string_view name, std::string_view value, kel_el_estack *st);
    // Appends "\t<KEL_XML2_CRYPT_MAC IV=..>...</KEL_XML2_CRYPT_MAC>\n".
    int mac_element(std::string &out, kel_el_estack *st);

private:
    struct impl;
    std::unique_ptr<impl> p_;
};

// Parser side of one document.
class kel_xml2_sect_reader {
public:
    kel_xml2_sect_reader();
    ~kel_xml2_sect_reader();
    kel_xml2_sect_reader(const kel_xml2_sect_reader &) = delete;
    kel_xml2_sect_reader &operator=(const kel_xml2_sect_reader &) = delete;

    // Verifies CRYPTINFO against the caller's stream and makes the content
    // stream. Pushes code 77 for another cipher, 78 for a wrong key.
    int cryptinfo(kel_crypt_stream *cs, const std::string &info, int debug, kel_el_estack *st);
    bool has_content_stream() const;
    // Takes the IV attribute of a section start (AES streams: required,
    // 16 bytes). iv_b64 is nullopt when the attribute is absent.
    int section_iv(kel_crypt_stream *cs, const std::optional<std::string> &iv_b64, kel_el_estack *st);
    // Starts deciphering a section's CDATA.
    int section_begin(kel_el_estack *st);
    // Base64 text in; *plain receives the deciphered bytes ready so far
    // (often none), valid until the next call.
    int section_put(std::string_view b64, std::string_view *plain, kel_el_estack *st);
    // The rest of the Base64 text and the final block, as section_put.
    int section_end(std::string_view *plain, kel_el_estack *st);

    int mac_begin(kel_crypt_stream *cs, kel_el_estack *st);
    bool mac_active() const;
    int mac_update(std::string_view name, std::string_view value, kel_el_estack *st);
    // The IV attribute of the MAC element (16 bytes).
    int mac_set_iv(const std::string &iv_b64, kel_el_estack *st);
    void mac_set_text(std::string text);
    // Checks the MAC element against the hashed content: 79 missing, 80
    // mismatch. ign_missing accepts a document without MAC.
    int mac_verify(bool ign_missing, kel_el_estack *st);

private:
    struct impl;
    std::unique_ptr<impl> p_;
};
