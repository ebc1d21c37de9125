#!/usr/bin/env bash
# Installs every Debian package the build, tests, benchmarks and fuzzers need.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ ccache pkg-config
  # tests, benchmarks, fuzzing
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  # libraries
  zlib1g-dev libflac-dev
  # neural amp model inference
  libeigen3-dev
  # tools the tests use to check written files (ZIP, WAV, XML)
  unzip p7zip-full python3 python3-mido sox ffmpeg libxml2-utils
  # comparison libraries for the JSON benchmark
  nlohmann-json3-dev rapidjson-dev
  # audio: reference decoders and loudness meter for the tests, FFTW for the FFT benchmark
  flac libebur128-dev libfftw3-dev
  # effects: filter designs the equalizer and tone stack tests compare against
  python3-scipy
  # SoundFont player: Ogg Vorbis sample pools, the General MIDI SoundFont, SF3 test fixtures;
  # fluidsynth is the peer of the SoundFont benchmark only
  libvorbis-dev fluid-soundfont-gm vorbis-tools fluidsynth
  # time stretcher: rubberband is the peer of its tests and benchmark only
  rubberband-cli
  # Linux platform layer: windows and GL contexts (SDL2, Mesa GL/EGL, llvmpipe for headless drawing),
  # text (FreeType, HarfBuzz, FriBidi, fontconfig and the interface fonts), pictures (libpng, libjpeg-turbo);
  # the fribidi command-line tool (libfribidi-bin) is the peer of the bidi tests only
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri libfreetype-dev libharfbuzz-dev libfribidi-dev libfribidi-bin
  libfontconfig-dev
  libpng-dev libjpeg62-turbo-dev xvfb fonts-noto-core fonts-liberation2 fonts-noto-cjk fonts-noto-color-emoji
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
