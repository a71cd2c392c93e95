// Throughput of the AES cipher stream next to raw EVP, and of Base64 in one
// go and through the byte-wise coder, on 10 MB of data.
#include "base/kel_base64.h"
#include "base/kel_crypt_stream.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

namespace {

constexpr size_t kTotal = 10 * 1000 * 1000;

std::string payload()
{
    std::string s(kTotal, '\0');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>(i * 31 + (i >> 11));
    return s;
}

const unsigned char kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The XML layer's order: key, vector, key set-up, blocks, final block.
void BM_AesStream(benchmark::State &state)
{
    // state.range(0) is the size of each piece fed to the stream. It is registered below as 64 KiB
    // or 1536 bytes.
    const size_t block = static_cast<size_t>(state.range(0));
    std::string in = payload();
    // The output buffer holds one input piece plus one more cipher block.
    std::vector<unsigned char> out(block + KEL_CRYPT_STREAM_AES_BLOCK);
    kel_el_estack *st = kel_err_new();
    kel_crypt_stream_ptr cs(kel_crypt_stream_new(KEL_CRYPT_STREAM_AES, KEL_CRYPT_STREAM_FL_ENCRYPT, st));
    // The key is given once, before timing. Each iteration only repeats the vector and the set-up,
    // so every pass starts a new stream under the same key.
    kel_crypt_stream_init(cs.get(), kKey, sizeof kKey);
    for (auto _ : state) {
        kel_crypt_stream_init_iv(cs.get(), nullptr, 0);
        kel_crypt_stream_init(cs.get(), nullptr, 0);
        for (size_t pos = 0; pos < in.size(); pos += block) {
            // len is passed by pointer, so it is reset to the buffer's full size before each call.
            size_t len = out.size();
            // The last piece is shorter. At 64 KiB there are 152 full pieces and then 38,528
            // bytes; at 1536 there are 6510 full pieces and then 640 bytes.
            kel_crypt_stream_process(cs.get(), in.data() + pos, std::min(block, in.size() - pos), out.data(), &len);
        }
        size_t len = out.size();
        // An empty input with a null pointer ends the stream and writes its final block.
        kel_crypt_stream_process(cs.get(), nullptr, 0, out.data(), &len);
        benchmark::DoNotOptimize(out.data());
    }
    // Each iteration counts the whole payload, which gives bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    kel_err_free(st);
}
BENCHMARK(BM_AesStream)->Arg(64 * 1024)->Arg(1536)->Unit(benchmark::kMillisecond);

void BM_RawEvpAes(benchmark::State &state)
{
    const size_t block = static_cast<size_t>(state.range(0));
    std::string in = payload();
    // EVP_EncryptUpdate may write up to one cipher block more than it is given, so the buffer has
    // 16 bytes of room beyond a piece.
    std::vector<unsigned char> out(block + 16);
    unsigned char iv[16] = {};
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        // Setting up again on each iteration resets the CBC chain to the zero vector.
        EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, kKey, iv);
        int n = 0;
        // Every piece overwrites the same buffer; only the time is kept.
        for (size_t pos = 0; pos < in.size(); pos += block)
            EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char *>(in.data()) + pos,
                              static_cast<int>(std::min(block, in.size() - pos)));
        EVP_EncryptFinal_ex(ctx, out.data(), &n);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_RawEvpAes)->Arg(64 * 1024)->Arg(1536)->Unit(benchmark::kMillisecond);

void BM_Base64Encode(benchmark::State &state)
{
    std::string in = payload();
    for (auto _ : state)
        benchmark::DoNotOptimize(kel_base64_encode(in.data(), in.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);

void BM_Base64Decode(benchmark::State &state)
{
    std::string in = payload();
    // The text is encoded before timing starts, so only decoding is measured.
    std::string text = kel_base64_encode(in.data(), in.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(kel_base64_decode(text));
    // Throughput counts the plain size, not the longer Base64 text, so it compares directly with
    // the encoding figure.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

// Byte by byte, as the XML writer and parser feed their coders.
size_t run_coder(int mode, const std::string &in)
{
    kel_base64_ptr b64(kel_base64_new(mode));
    size_t total = 0;
    for (char c : in)
        if (auto chunk = kel_base64_push(b64.get(), static_cast<unsigned char>(c)))
            total += chunk->size();
    // Flushing emits whatever the last incomplete group still holds.
    if (auto rest = kel_base64_flush(b64.get()))
        total += rest->size();
    return total;
}

void BM_Base64CoderEncode(benchmark::State &state)
{
    std::string in = payload();
    for (auto _ : state)
        benchmark::DoNotOptimize(run_coder(KEL_BASE64_ENCODE, in));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_Base64CoderEncode)->Unit(benchmark::kMillisecond);

void BM_Base64CoderDecode(benchmark::State &state)
{
    std::string in = payload();
    std::string text = kel_base64_encode(in.data(), in.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(run_coder(KEL_BASE64_DECODE, text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_Base64CoderDecode)->Unit(benchmark::kMillisecond);

} // namespace
