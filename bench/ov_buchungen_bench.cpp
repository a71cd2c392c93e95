// Writing and reading the bookings file of a large period: 100,000
// bookings of 23 fields with their totals and entry settings, encrypted
// with a company key, beside plain expat with empty handlers on the same
// XML unencrypted. The counter peak_mb is the peak resident memory while
// the benchmark ran, its input included (the kernel's high-water mark is
// reset after the set-up).
#include "bench/bench_memory.h"
#include "datafiles/ov_buchungen.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

const int BOOKINGS = 100000;
const char *const KEY = "000102030405060708090a0b0c0d0e0f";

std::unique_ptr<ov_xml_buchungen> period()
{
    auto doc = ov_xml_buchungen_new();
    const char *journals[] = {"1200", "Kunden", "Lieferanten", "Umbuchungen"};
    for (int i = 0; i < BOOKINGS; ++i) {
        auto b = ov_xml_buchung_new();
        std::string n = std::to_string(i);
        b->JID = journals[i % 4];
        b->SEQ = *b->JID + "/" + std::string(8 - n.size(), '0') + n;
        b->BID = "{6f1c2a9e-0b5d-4c1e-9a7f-" + std::string(12 - n.size(), '0') + n + "}";
        b->DATUM = "15.03.2024";
        b->GKONTO = "01200";
        b->GKONTO_NZ = "00";
        b->STAT1 = "100";
        b->SH = i % 2 ? "S" : "H";
        b->BETRAG = std::to_string(i % 997) + ".50";
        b->KONTO = "08400";
        b->KONTO_NZ = "00";
        b->STKZ2 = "1";
        b->STAT2 = "200";
        b->BELEG = "RE-" + n;
        b->TEXT = "Büromaterial " + n;
        b->SK_BETRAG = "0.00";
        b->SK_STKZ = "0";
        b->PRF = "2";
        doc->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    for (const char *j : journals) {
        auto s = ov_xml_summe_new();
        s->KONTO = j;
        s->SOLL = "12345678.50";
        s->HABEN = "12345678.50";
        doc->SUMMEN_LIST.push_back(std::move(s));
    }
    for (int i = 1; i <= 17; ++i) {
        auto e = ov_xml_einstellung_new();
        e->EID = std::to_string(i);
        e->EVL = "1";
        doc->EINSTELLUNGEN_LIST.push_back(std::move(e));
    }
    doc->JID = "1200";
    doc->SOLL_TOTAL = "49382714.00";
    doc->HABEN_TOTAL = "49382714.00";
    return doc;
}

struct bench_data {
    ov_test::TempDir dir;
    std::string enc_path = dir.file("buchungen.xml"), plain_path = dir.file("plain.xml");
};

// The encrypted file and the plain text, made once; the folder goes with
// its files when the program ends.
bench_data &data()
{
    static bench_data d;
    static const bool made = [] {
        kel_el_estack *st = kel_err_new();
        auto doc = period();
        if (ov_xml_buchungen_write(doc.get(), d.enc_path, KEY, st) ||
            ov_xml_buchungen_write(doc.get(), d.plain_path, nullptr, st)) {
            kel_err_print(st, stderr);
            std::abort();
        }
        kel_err_free(st);
        return true;
    }();
    (void)made;
    return d;
}

using ov_bench::peak_mb;
using ov_bench::reset_peak;

void finish(benchmark::State &state, double bytes)
{
    state.SetItemsProcessed(state.iterations() * BOOKINGS);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["peak_mb"] = peak_mb();
}

void BM_BuchungenWriteEncrypted(benchmark::State &state)
{
    bench_data &d = data();
    auto doc = period();
    kel_el_estack *st = kel_err_new();
    reset_peak();
    for (auto _ : state)
        if (ov_xml_buchungen_write(doc.get(), d.enc_path, KEY, st))
            state.SkipWithError("write failed");
    kel_err_free(st);
    finish(state, static_cast<double>(std::filesystem::file_size(d.enc_path)));
}

// Reads path with key (NULL: plain) in every iteration.
void read_loop(benchmark::State &state, const std::string &path, const char *key)
{
    kel_el_estack *st = kel_err_new();
    reset_peak();
    for (auto _ : state) {
        auto doc = ov_xml_buchungen_read(path, key, st);
        if (!doc || doc->BUCHUNGEN_LIST.size() != BOOKINGS)
            state.SkipWithError("read failed");
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    kel_err_free(st);
    finish(state, static_cast<double>(std::filesystem::file_size(path)));
}

void BM_BuchungenReadEncrypted(benchmark::State &state)
{
    read_loop(state, data().enc_path, KEY);
}

void BM_BuchungenReadPlain(benchmark::State &state)
{
    read_loop(state, data().plain_path, nullptr);
}

void XMLCALL no_start(void *, const XML_Char *, const XML_Char **) {}
void XMLCALL no_end(void *, const XML_Char *) {}
void XMLCALL no_chars(void *, const XML_Char *, int) {}

// The reader hands expat the file in blocks of this size; so does the
// baseline, since one call with the whole document makes expat copy it
// first and run slower than the reader's real floor.
const size_t READ_BLOCK = 64 * 1024;

void BM_ExpatBaselinePlain(benchmark::State &state)
{
    bench_data &d = data();
    const std::string text = d.dir.read("plain.xml");
    reset_peak();
    for (auto _ : state) {
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetElementHandler(p, no_start, no_end);
        XML_SetCharacterDataHandler(p, no_chars);
        for (size_t at = 0; at < text.size(); at += READ_BLOCK) {
            const size_t n = std::min(READ_BLOCK, text.size() - at);
            if (XML_Parse(p, text.data() + at, static_cast<int>(n), at + n == text.size()) != XML_STATUS_OK) {
                state.SkipWithError("expat failed");
                break;
            }
        }
        XML_ParserFree(p);
    }
    finish(state, static_cast<double>(text.size()));
}

} // namespace

// The reads stand for the first read of a period in the program: one
// iteration each, on a fresh heap.
BENCHMARK(BM_BuchungenWriteEncrypted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuchungenReadEncrypted)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BuchungenReadPlain)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExpatBaselinePlain)->Unit(benchmark::kMillisecond)->Iterations(1);
