# Shared by scripts/fuzz.sh and scripts/fuzz-long.sh (sourced): configures and
# builds the fuzz preset and lists the targets in $targets.
#
# The tree is built at -O1: at -O0 every std::string and string_view helper
# is an instrumented call of its own, which costs several times the speed
# and fills libFuzzer's feature tables with edges of the library's inside.
# Debug keeps assert() and the sanitizers' checks.
cmake --preset fuzz -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
nice -n 10 cmake --build --preset fuzz

shopt -s nullglob
targets=(build/fuzz/fuzz/*_fuzz)

# -malloc_limit_mb: a parser must never allocate far beyond its input.
fuzz_flags=(-rss_limit_mb=1024 -malloc_limit_mb=64 -timeout=10 -print_final_stats=1)
