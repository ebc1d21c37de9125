// One export case per writer, each in a file of its own beside the shared song.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
