// Seed corpus for ov_doc_answer_fuzz: check answers, a download with two
// list-pack parts and its MD5 line, "no data", and USERDATA texts.
#include "base/kel_md5.h"

#include <fstream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 64;
    const std::string dir = argv[1];
    int n = 0;
    auto seed = [&](const std::string &bytes) { std::ofstream(dir + "/seed" + std::to_string(n++)) << bytes; };
    const std::string body = "<?xml version=\"1.0\"?>\n<KEL_XML2_MAIN USERDATA=\"listpack;000123;03/15;1\">\nA\n"
                             "<?xml version=\"1.0\"?>\r\n<KEL_XML2_MAIN USERDATA=\"listpack;000123;01-12/2015;0\">\r\n";
    seed("ok: " + kel_md5_hex_str(body) + "\n" + body);
    seed("no data\n");
    seed("ok: 3\r\n");
    seed("ok: -2\n");
    seed("listpack; 000123 ;01-12/15;1");
    seed("listpack;000123/../x;03/15;1");
    return 0;
}
