#!/usr/bin/env bash
# Builds OpenSSL's libcrypto and FreeImage for 32-bit Windows (MinGW-w64) from
# Debian's source packages, once per version, into a cache folder:
#   scripts/build-deps-windows.sh [CACHE_DIR]      (default: build/deps)
# Each library lands in CACHE_DIR/<name>-<version>/{include,lib}; a file
# CACHE_DIR/<name>.prefix names the folder in use. A finished build is never
# redone; an unfinished one is thrown away and started again.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cache=${1:-$root/build/deps}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
jobs=$(nproc)
host=i686-w64-mingw32

# apt-get source may fail on a missing .dsc or patch file yet still fetch the
# upstream tarball; only the tarball counts.
fetch_source() { # name dir
  local name=$1 dir=$2
  mkdir -p "$dir"
  (cd "$dir" && apt-get source --download-only "$name" >/dev/null 2>&1 || true)
}

build_openssl() {
  local dl=$cache/src/openssl
  if ! ls "$dl"/openssl_*.orig.tar.gz >/dev/null 2>&1; then fetch_source openssl "$dl"; fi
  local tarball
  tarball=$(ls "$dl"/openssl_*.orig.tar.gz 2>/dev/null | sort -V | tail -n 1)
  [ -n "$tarball" ] || { echo "deps: no OpenSSL source could be fetched" >&2; exit 1; }
  local version
  version=$(basename "$tarball" | sed -e 's/^openssl_//' -e 's/\.orig\.tar\.gz$//')
  local prefix=$cache/openssl-$version
  if [ -f "$prefix/.done" ]; then echo "$prefix" > "$cache/openssl.prefix"; echo "deps: OpenSSL $version cached"; return; fi
  echo "deps: building OpenSSL $version for $host"
  rm -rf "$prefix" "$cache/work/openssl"
  mkdir -p "$cache/work/openssl"
  tar -xzf "$tarball" -C "$cache/work/openssl" --strip-components=1
  (
    cd "$cache/work/openssl"
    ./Configure mingw no-shared no-asm no-tests no-engine no-dso \
      --cross-compile-prefix=$host- --prefix="$prefix" --libdir=lib >build.log 2>&1 &&
      make -j"$jobs" build_libs >>build.log 2>&1 || { tail -n 40 build.log >&2; exit 1; }
    mkdir -p "$prefix/lib" "$prefix/include"
    cp libcrypto.a "$prefix/lib/"
    cp -r include/openssl "$prefix/include/"
  )
  rm -rf "$cache/work/openssl"
  touch "$prefix/.done"
  echo "$prefix" > "$cache/openssl.prefix"
}

# Plugins whose codec library Debian's source does not carry; their Init
# functions come from freeimage_missing_plugins.cpp instead.
fi_skip='PluginEXR PluginG3 PluginJ2K PluginJP2 PluginJPEG PluginJNG PluginMNG PluginJXR PluginPNG PluginRAW PluginTIFF PluginWebP J2KHelper MNGHelper XTIFF JPEGTransform'

build_freeimage() {
  local dl=$cache/src/freeimage
  if ! ls "$dl"/freeimage_*.dsc >/dev/null 2>&1; then fetch_source freeimage "$dl"; fi
  local dsc
  dsc=$(ls "$dl"/freeimage_*.dsc 2>/dev/null | sort -V | tail -n 1)
  [ -n "$dsc" ] || { echo "deps: no FreeImage source could be fetched" >&2; exit 1; }
  local version
  version=$(basename "$dsc" | sed -e 's/^freeimage_//' -e 's/\.dsc$//')
  local prefix=$cache/freeimage-$version
  if [ -f "$prefix/.done" ]; then echo "$prefix" > "$cache/freeimage.prefix"; echo "deps: FreeImage $version cached"; return; fi
  echo "deps: building FreeImage $version for $host"
  rm -rf "$prefix" "$cache/work/freeimage"
  mkdir -p "$cache/work"
  (cd "$cache/work" && dpkg-source --no-check -x "$dsc" freeimage >/dev/null)
  local src=$cache/work/freeimage
  local obj=$src/obj
  mkdir -p "$obj" "$prefix/lib" "$prefix/include"
  local files=()
  for f in "$src"/Source/FreeImage/*.cpp "$src"/Source/FreeImage/*.c "$src"/Source/Metadata/*.cpp "$src"/Source/FreeImageToolkit/*.cpp; do
    local base
    base=$(basename "$f"); base=${base%.*}
    case " $fi_skip " in *" $base "*) continue ;; esac
    files+=("$f")
  done
  files+=("$here/freeimage_missing_plugins.cpp")
  local flags=(-O2 -DFREEIMAGE_LIB -DNDEBUG -DWIN32 -D_WINDOWS -DOPJ_STATIC -DDISABLE_PERF_MEASUREMENT
               -I"$src/Source" -I"$src/Source/Metadata" -I"$src/Source/FreeImageToolkit" -w)
  printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} sh -c '
    f="$1"; shift; o="'"$obj"'/$(basename "$f").o"
    case "$f" in
      *.c) '"$host"'-gcc-posix "$@" -c "$f" -o "$o" ;;
      *)   '"$host"'-g++-posix -std=c++14 "$@" -c "$f" -o "$o" ;;
    esac' _ {} "${flags[@]}"
  $host-ar rcs "$prefix/lib/libfreeimage.a" "$obj"/*.o
  cp "$src/Source/FreeImage.h" "$prefix/include/"
  rm -rf "$src"
  touch "$prefix/.done"
  echo "$prefix" > "$cache/freeimage.prefix"
}

build_openssl
build_freeimage
