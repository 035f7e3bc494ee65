#!/usr/bin/env bash
# Writes the seven built-in cue clips: STAND-INS, short synthetic tones, not the
# game client's sounds. Needs sox and lame. Replace them by pointing the CMake
# setting KELDMARK_SOUNDS_DIR at a folder with the seven real "<cue>.mp3".
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# cue name, then the tone pattern for sox's synth (length and frequencies).
cues=(
  "private:0.18 sine 880 : synth 0.18 sine 1320"
  "error:0.35 square 220"
  "captcha:0.12 sine 660 : synth 0.12 sine 990 : synth 0.12 sine 660"
  "boss:0.45 sawtooth 165"
  "dig:0.25 sine 523"
  "plantReady:0.15 sine 784 : synth 0.2 sine 1047"
  "trash:0.2 triangle 330"
)
for entry in "${cues[@]}"; do
  name=${entry%%:*}
  pattern=${entry#*:}
  # shellcheck disable=SC2086
  sox -n -r 22050 -c 1 -b 16 "$tmp/$name.wav" synth $pattern gain -6 fade 0.005 0 0.03
  lame --quiet --noreplaygain -b 64 "$tmp/$name.wav" "$name.mp3"
done
