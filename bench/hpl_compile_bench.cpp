// HPL compiler: compiling a script that fills about 4000 of the 4096 slots, built from a mix of
// every statement form (loops, blocks, conditions, calls, PRINT text, assignments), the way a
// large generated decoder looks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hpl/compiler.h"
#include "hpl_fixture.h"

namespace zf {
namespace {

// One block of 22 slots, repeated 182 times: 4004 slots, the function and the closing Nops.
std::string bigScript() {
    std::string s =
        "INFO=\"benchmark script\"\nPIN=SDA,1\nPIN=SCL,0\nR1=Mode,L2,\"Off,On\"\n"
        "[_send]\nR2=<<1\nRETURN\n[READ]\n";
    char buf[512];
    for (int i = 0; i < 182; ++i) {
        std::snprintf(buf, sizeof buf,
                      "LOOP(8){                  ; bit loop %d\n"
                      "  SCL=0, SDA=R1[I], SCL=1\n"
                      "}\n"
                      "SDA?1{\n"
                      "  PRINT(\"byte %%02X at %%u\\n\",R1,ADR)\n"
                      "  R3=+0x%X\n"
                      "}\n"
                      "_send(R1,%d)\n"
                      "R4?<R5\n"
                      "ADR=+1, R6=DATA, P=%d\n",
                      i, i, i, i + 1);
        s += buf;
    }
    return s;
}

void BM_HplCompile4000Slots(benchmark::State& state) {
    static test::HplBench b;
    const std::string script = bigScript();
    HplTarget target = hplTarget(b);
    int result = 0;
    for (auto _ : state) {
        result = hplCompileText(target, script, nullptr);
        benchmark::DoNotOptimize(result);
    }
    if (result != 0) state.SkipWithError("the benchmark script does not compile");
    state.counters["slots"] = b.hplProgram.count;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script.size()));
}
BENCHMARK(BM_HplCompile4000Slots)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zf
