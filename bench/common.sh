# Sourced by the benchmarks: builds the release preset and names what they
# use. BENCH_DIR sets the folder of their data (build/bench-data).
cd "$(dirname "$0")/.."
work=${BENCH_DIR:-build/bench-data}
bin=build/release
tool=$bin/tools/tablora-export/tablora-export

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
mkdir -p "$work"

# make_table_file RECORDS: $work/table.hdf with a provider table of RECORDS
# records, and $work/table.bin with the table's bytes alone.
make_table_file() {
  "$bin/bench/make-bench-file" "$work/table.hdf" "$work/table.bin" "$1"
}
