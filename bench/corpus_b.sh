# Sourced by the compression benchmarks (bench/zip_bench.sh, bench/small_files_bench.sh):
# the pieces they share.
#
#   make_corpus_b DIR    corpus B in DIR: /usr/include and 150 shared libraries (100 KB to
#                        1.5 MB, in name order), regular files only; prints its size
#   build_zip_bare OUT   compiles bench/zip_bare.cpp (the bare engine) into OUT

make_corpus_b() {
  local dir=$1
  mkdir -p "$dir/lib"
  tar -C / -cf - usr/include 2>/dev/null | tar -C "$dir" -xf -
  find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -size +100k -size -1500k | sort |
    head -150 | xargs -d '\n' cp -t "$dir/lib/"
  find "$dir" -type l -delete
  echo "corpus B: $(find "$dir" -type f | wc -l) files, $(($(du -sb "$dir" | cut -f1) >> 20)) MiB in $dir"
}

build_zip_bare() {
  g++ -O2 -std=c++20 -o "$1" "$(dirname "${BASH_SOURCE[0]}")/zip_bare.cpp" -ldeflate -lisal -lz -lpthread
}
