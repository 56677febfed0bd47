// A module of nothing but a function that does nothing: the benchmarks call
// it through a pointer, the least a call into another module costs.
extern "C" __attribute__((visibility("default"))) int vx_bench_same(int value) { return value; }
