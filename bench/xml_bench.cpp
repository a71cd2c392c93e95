// Writing and reading an encrypted bookings-like document of 100,000
// records of 23 short texts, beside plain expat with empty handlers on the
// same (decrypted) XML. Reading should run at no less than half of expat's
// speed: see the counter "vs_expat" of BM_XmlReadEncrypted.
#include "support/temp_dir.h"
#include "support/xml_records.h"
#include "xml/kel_xml2_file.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <filesystem>

namespace {

const int RECORDS = 100000;
const char *const KEY = "000102030405060708090a0b0c0d0e0f";

// Made once, removed with its files at exit.
struct bench_data {
    ov_test::TempDir dir;
    ov_test::t_buchungen doc;
    std::string enc_path, plain_path, plain_text;
    double enc_size = 0, plain_size = 0;
    bench_data();
};

bench_data &data()
{
    static bench_data d;
    return d;
}

bench_data::bench_data()
{
    bench_data *b = this;
    {
        for (int i = 0; i < RECORDS; ++i) {
            auto r = std::make_unique<ov_test::t_buchung>();
            std::string n = std::to_string(i);
            r->JID = "1200";
            r->SEQ = "1200/" + std::string(8 - n.size(), '0') + n;
            r->BID = "6f1c2a9e-0b5d-4c1e-9a7f-" + std::string(12 - n.size(), '0') + n;
            r->GID = "";
            r->SID = "";
            r->DATUM = "15.03.2024";
            r->GKONTO = "12000";
            r->GKONTO_NZ = "00";
            r->STAT1 = "100";
            r->SH = i % 2 ? "S" : "H";
            r->BETRAG = std::to_string(i % 997) + ".50";
            r->KONTO = "84000";
            r->KONTO_NZ = "00";
            r->STKZ = "";
            r->STKZ2 = "19";
            r->STAT2 = "200";
            r->BELEG = "RE-" + n;
            r->TEXT = "Büromaterial " + n;
            r->SK_BETRAG = "0.00";
            r->SK_STKZ = "0";
            r->IMP = "0";
            r->PRF = "2";
            r->DEL = "0";
            b->doc.BUCHUNGEN.push_back(std::move(r));
        }
        b->enc_path = b->dir.file("buchungen.xml");
        b->plain_path = b->dir.file("plain.xml");
        kel_el_estack *st = kel_err_new();
        if (kel_xml2_write_file(b->doc, b->enc_path.c_str(), KEY, ov_test::t_buchungen_desc,
                                KEL_XML2_WR_FL_ENCRYPT_ALL, st) ||
            kel_xml2_write_file(b->doc, b->plain_path.c_str(), nullptr, ov_test::t_buchungen_desc, 0, st)) {
            kel_err_print(st, stderr);
            std::abort();
        }
        kel_err_free(st);
        b->enc_size = static_cast<double>(std::filesystem::file_size(b->enc_path));
        b->plain_size = static_cast<double>(std::filesystem::file_size(b->plain_path));
        b->plain_text = b->dir.read("plain.xml");
    }
}

// CPU seconds of this thread: the ratio to expat stays meaningful on a
// machine shared with other work.
double cpu_now()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void XMLCALL no_start(void *, const XML_Char *, const XML_Char **) {}
void XMLCALL no_end(void *, const XML_Char *) {}
void XMLCALL no_chars(void *, const XML_Char *, int) {}

// The reader hands expat the file in blocks of this size; so does the
// baseline, since one call with the whole document makes expat copy it
// first and run slower than the reader's real floor.
const size_t READ_BLOCK = 64 * 1024;

// CPU seconds plain expat with empty handlers needs for the decrypted XML.
double expat_once(const std::string &xml)
{
    double t0 = cpu_now();
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetElementHandler(p, no_start, no_end);
    XML_SetCharacterDataHandler(p, no_chars);
    for (size_t at = 0; at < xml.size(); at += READ_BLOCK) {
        const size_t n = std::min(READ_BLOCK, xml.size() - at);
        if (XML_Parse(p, xml.data() + at, static_cast<int>(n), at + n == xml.size()) != XML_STATUS_OK)
            std::abort();
    }
    XML_ParserFree(p);
    return cpu_now() - t0;
}

void rates(benchmark::State &state, double bytes)
{
    state.SetItemsProcessed(state.iterations() * RECORDS);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_XmlWriteEncrypted(benchmark::State &state)
{
    bench_data &d = data();
    kel_el_estack *st = kel_err_new();
    for (auto _ : state)
        if (kel_xml2_write_file(d.doc, d.enc_path.c_str(), KEY, ov_test::t_buchungen_desc,
                                KEL_XML2_WR_FL_ENCRYPT_ALL, st))
            state.SkipWithError("write failed");
    kel_err_free(st);
    rates(state, d.enc_size);
}

void BM_XmlReadEncrypted(benchmark::State &state)
{
    bench_data &d = data();
    kel_el_estack *st = kel_err_new();
    double ours = 0, expat = 0;
    for (auto _ : state) {
        double t0 = cpu_now();
        auto doc = kel_xml2_read_file<ov_test::t_buchungen>(d.enc_path.c_str(), KEY, ov_test::t_buchungen_desc, 0, st);
        ours += cpu_now() - t0;
        if (!doc || doc->BUCHUNGEN.size() != RECORDS)
            state.SkipWithError("read failed");
        state.PauseTiming();
        doc.reset();
        expat += expat_once(d.plain_text);
        state.ResumeTiming();
    }
    kel_err_free(st);
    rates(state, d.enc_size);
    // Our speed relative to expat's on the same XML, in CPU time (target: >= 0.5).
    state.counters["vs_expat"] = expat / ours;
}

void BM_XmlReadPlain(benchmark::State &state)
{
    bench_data &d = data();
    kel_el_estack *st = kel_err_new();
    for (auto _ : state) {
        auto doc = kel_xml2_read_file<ov_test::t_buchungen>(d.plain_path.c_str(), nullptr, ov_test::t_buchungen_desc,
                                                            0, st);
        if (!doc)
            state.SkipWithError("read failed");
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    kel_err_free(st);
    rates(state, d.plain_size);
}

void BM_ExpatEmptyHandlers(benchmark::State &state)
{
    bench_data &d = data();
    for (auto _ : state)
        expat_once(d.plain_text);
    rates(state, d.plain_size);
}

} // namespace

BENCHMARK(BM_XmlWriteEncrypted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlReadEncrypted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlReadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatEmptyHandlers)->Unit(benchmark::kMillisecond);
