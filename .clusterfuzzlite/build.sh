#!/bin/bash -eu
# Builds every harness of fuzz/ as a fuzzing service on the OSS-Fuzz model builds a project, and
# lays it out as the service takes it: each harness in $OUT with NAME_seed_corpus.zip,
# NAME.dict and NAME.options beside it.
#
# Run from the repository's top (the service's working directory is the repository it copied in).
# The service sets CC, CXX, CFLAGS, CXXFLAGS (its sanitizer and coverage flags),
# LIB_FUZZING_ENGINE (how a harness is linked), and WORK and OUT; scripts/fuzz-service sets them
# by hand to run this the same way without a container.
#
# Coverage instrumentation goes where the tree puts it (the module, the LZMA decoder and the file
# readers: fuzz/CMakeLists.txt), not on every file: features from the board's models would make
# every input that drives a model differently look new. So -fsanitize=fuzzer-no-link is taken
# out of the service's flags; its sanitizers and any coverage-report flags stay.
# The harnesses run in another image than the one they are built in, which has none of the
# libraries: libpng, liblzma and zlib are linked in from their static archives.
src=$PWD
strip_fuzzer() { echo "$1" | sed 's/-fsanitize=fuzzer-no-link//g'; }
export CFLAGS="$(strip_fuzzer "$CFLAGS")" CXXFLAGS="$(strip_fuzzer "$CXXFLAGS")"

cmake -S "$src" -B "$WORK/build" -G Ninja -DCMAKE_BUILD_TYPE= \
      -DQEL_BUILD_FUZZ=ON -DQEL_FUZZ_FLAGS_FROM_ENVIRONMENT=ON -DQEL_FUZZ_ENGINE="$LIB_FUZZING_ENGINE" \
      -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCH=OFF -DQEL_STATIC_LIBRARIES=ON >/dev/null
mapfile -t harnesses < "$WORK/build/fuzz-harnesses.txt"
cmake --build "$WORK/build" --target "${harnesses[@]}" -j "${QEL_BUILD_JOBS:-$(nproc)}"

for h in "${harnesses[@]}"; do
  cp "$WORK/build/fuzz/$h" "$OUT/$h"
  rm -f "$OUT/${h}_seed_corpus.zip"
  if [ -d "$src/fuzz/corpus/$h" ]; then (cd "$src/fuzz/corpus/$h" && zip -q -j "$OUT/${h}_seed_corpus.zip" ./*); fi
  options=()
  if [ -f "$src/fuzz/dict/$h.dict" ]; then
    cp "$src/fuzz/dict/$h.dict" "$OUT/$h.dict"
    options+=("dict = $h.dict")
  fi
  # fuzz/options/NAME.options holds libFuzzer flags, one a line (-max_len=N); the service reads
  # them as the keys of a [libfuzzer] section.
  if [ -f "$src/fuzz/options/$h.options" ]; then
    while read -r flag; do
      [ -n "$flag" ] || continue
      flag=${flag#-}
      options+=("${flag%%=*} = ${flag#*=}")
    done < "$src/fuzz/options/$h.options"
  fi
  { echo "[libfuzzer]"; printf '%s\n' "${options[@]}"; } > "$OUT/$h.options"
done
