// PowMod and key generation against GMP and OpenSSL, measured in the same run.
// Prints `figure powmod1024_vs_gmp <ratio> x` and `figure keygen1024_vs_openssl <ratio> x`.
#include <benchmark/benchmark.h>
#include <gmp.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/support/FigureReporter.h"
#include "core/crypto/BigMath.h"
#include "core/crypto/RSA.h"

using namespace zerda;

namespace {

// A fixed odd 1024-bit modulus, a full-size exponent and a base, shared by both contenders.
struct PowModOperands {
    TBigint base, exponent, modulus;
    // The generator is seeded with bits, so every run times the same operands. For 1024 bits, draw
    // makes 64 digits of 16 bits each.
    PowModOperands(int bits) {
        std::mt19937_64 rng(bits);
        auto draw = [&](bool top, bool odd) {
            std::vector<uint16_t> d(static_cast<size_t>(bits / 16));
            for (auto& x : d) x = static_cast<uint16_t>(rng());
            // Setting the top bit gives the modulus and the exponent exactly `bits` bits. The low
            // bit is set only on the modulus, which makes it odd.
            if (top) d.back() |= 0x8000;
            if (odd) d[0] |= 1;
            return TBigint::CreateFromDigits(d);
        };
        modulus = draw(true, true);
        exponent = draw(true, false);
        base = draw(false, false);
        // Reducing base below the modulus gives both libraries the same starting value in [0,
        // modulus).
        base.Modulo(modulus);
    }
};

const PowModOperands& operands(int bits) {
    // These function-local statics are built on first use, outside every timed loop. Any argument
    // other than 1024 gets the 512-bit operands.
    static const PowModOperands o1024(1024), o512(512);
    return bits == 1024 ? o1024 : o512;
}

void BM_PowMod_Zerda(benchmark::State& state) {
    const auto& o = operands(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TBigint r = o.base;
        r.PowMod(o.exponent, o.modulus);
        benchmark::DoNotOptimize(r);
    }
}

void BM_PowMod_Gmp(benchmark::State& state) {
    const auto& o = operands(static_cast<int>(state.range(0)));
    mpz_t b, e, m, r;
    // Operands are converted to GMP through hexadecimal text before the loop, so conversion time
    // is never measured.
    mpz_init_set_str(b, o.base.ToBase(16).c_str(), 16);
    mpz_init_set_str(e, o.exponent.ToBase(16).c_str(), 16);
    mpz_init_set_str(m, o.modulus.ToBase(16).c_str(), 16);
    mpz_init(r);
    for (auto _ : state) {
        // The same r is overwritten on each iteration, so no allocation happens inside the timed
        // loop.
        mpz_powm(r, b, e, m);
        benchmark::DoNotOptimize(r);
    }
    mpz_clears(b, e, m, r, nullptr);
}

void BM_KeyGen_Zerda(benchmark::State& state) {
    for (auto _ : state) {
        TRSAKeyPair k = TRSAKeyPair::CreateGenerated(static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(k);
    }
}

void BM_KeyGen_OpenSsl(benchmark::State& state) {
    for (auto _ : state) {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
        EVP_PKEY* key = nullptr;
        // If any step fails, the repetition is marked as skipped. EVP_PKEY_free(nullptr) does
        // nothing, so both frees run either way.
        if (EVP_PKEY_keygen_init(ctx) != 1 ||
            EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, static_cast<int>(state.range(0))) != 1 ||
            EVP_PKEY_keygen(ctx, &key) != 1)
            state.SkipWithError("OpenSSL key generation failed");
        EVP_PKEY_free(key);
        EVP_PKEY_CTX_free(ctx);
    }
}

// Key generation is random: each repetition is one key, and the median of the repetitions counts.
constexpr int KeyGenRuns = 61;

BENCHMARK(BM_PowMod_Zerda)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PowMod_Gmp)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond);
// Iterations(1) makes each repetition a single key, and ReportAggregatesOnly keeps only the
// aggregates across the 61 repetitions.
BENCHMARK(BM_KeyGen_Zerda)
    ->Arg(1024)
    ->Iterations(1)
    ->Repetitions(KeyGenRuns)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyGen_OpenSsl)
    ->Arg(1024)
    ->Iterations(1)
    ->Repetitions(KeyGenRuns)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// CPU time rather than wall time keeps the ratios meaningful on a machine shared with other work.
void printRatio(const bench::FigureReporter& r, const char* name, const std::string& ours,
                const std::string& peer) {
    const auto a = r.timing(ours), b = r.timing(peer);
    // When either timing is missing, or the peer's CPU time is zero, no figure is printed, which
    // also avoids dividing by zero.
    if (!a || !b || b->cpuSeconds <= 0) return;
    // A value above 1 means this code used more CPU time than the peer. For example, 3 ms against
    // 2 ms prints 1.5 x.
    bench::printFigure(name, a->cpuSeconds / b->cpuSeconds, "x");
}

}  // namespace

int main(int argc, char** argv) {
    bench::FigureReporter reporter;
    bench::runBenchmarks(argc, argv, reporter);
    printRatio(reporter, "powmod1024_vs_gmp", "BM_PowMod_Zerda/1024", "BM_PowMod_Gmp/1024");
    // The 512-bit ratio is printed from the same run as the 1024-bit ratio.
    printRatio(reporter, "powmod512_vs_gmp", "BM_PowMod_Zerda/512", "BM_PowMod_Gmp/512");
    printRatio(reporter, "keygen1024_vs_openssl", "BM_KeyGen_Zerda/1024", "BM_KeyGen_OpenSsl/1024");
    return 0;
}
