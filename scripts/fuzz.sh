#!/bin/sh
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer)
# and runs each for a bounded time:  scripts/fuzz.sh [SECONDS_PER_TARGET]  (default 300)
# The corpora grow in build-fuzz/corpus/ from run to run. A find (crash, hang, leak, broken rule)
# is copied to tests/reliability/crashers/<target>/, where the replay test runs it on every
# build, and the script exits with 1.
#
# The mutation run of kestrova-convert:  scripts/fuzz.sh mutants [COUNT] [SEED]  (default 2000, 1)
# builds kestrova-convert and kestrova_mutation_run with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-fuzz-mutants, the default compiler), makes the same media
# seeds, and runs COUNT damaged copies through the tool. Failing mutants are kept in
# build-fuzz-mutants/finds/ (or $FUZZ_MUTANT_FINDS) with a note and the command to replay them;
# the script exits with 1 then.
set -eu
cd "$(dirname "$0")/.."

# Short files of every kind ffmpeg makes here, and the small real files, into $seeds/engine.
make_seed() {
    name=$1
    shift
    out="$seeds/engine/$name"
    [ -s "$out" ] && return 0
    part="$seeds/engine/part-$name"
    if ffmpeg -nostdin -v error -y "$@" "$part"; then
        mv "$part" "$out"
    else
        rm -f "$part"
        echo "fuzz: ffmpeg could not make the seed $name"
    fi
}
make_media_seeds() {
    noise=anoisesrc=d=0.5:c=pink:a=0.3:s=5
    make_seed v1-mono.wma -f lavfi -i "$noise" -ar 22050 -ac 1 -c:a wmav1 -b:a 32k
    make_seed v2-stereo.wma -f lavfi -i "$noise" -ar 44100 -ac 2 -c:a wmav2 -b:a 96k
    make_seed v2-8k.wma -f lavfi -i "$noise" -ar 8000 -ac 1 -c:a wmav2 -b:a 24k
    make_seed video.wmv -f lavfi -i testsrc=size=64x48:rate=10:duration=0.5 -f lavfi \
        -i "$noise" -ar 32000 -ac 2 -c:v msmpeg4 -c:a wmav2 -b:a 64k -shortest
    make_seed pcm.wav -f lavfi -i "$noise" -ar 11025 -ac 1 -c:a pcm_s16le
    make_seed deep.flac -f lavfi -i "$noise" -ar 48000 -ac 2 -c:a flac -sample_fmt s32 \
        -bits_per_raw_sample 24
    make_seed mp2.asf -f lavfi -i "$noise" -ar 44100 -ac 2 -c:a mp2 -f asf
    real=${KESTROVA_REAL_MEDIA:-../shared/media/real}
    if [ -d "$real" ]; then
        find "$real" -maxdepth 1 -type f -size -40k ! -name '*.tsv' \
            -exec cp -n {} "$seeds/engine/" \;
    fi
}

if [ "${1:-}" = mutants ]; then
    count=${2:-2000}
    seed=${3:-1}
    build=${FUZZ_MUTANTS_BUILD_DIR:-build-fuzz-mutants}
    finds=${FUZZ_MUTANT_FINDS:-}
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKESTROVA_SANITIZE=address,undefined -DKESTROVA_BUILD_GUI=OFF >/dev/null
    ninja -C "$build" -j2 kestrova-convert kestrova_mutation_run
    seeds="$build/seeds"
    mkdir -p "$seeds/engine"
    make_media_seeds
    if [ -z "$finds" ]; then
        finds="$build/finds"
        rm -rf "$finds"
    fi
    echo "fuzz: $count mutants of seed $seed through kestrova-convert"
    exec "$build/tests/kestrova_mutation_run" --convert "$build/cli/kestrova-convert" \
        --seeds "$seeds/engine" --work "$build/mutants" --finds "$finds" --count "$count" \
        --seed "$seed"
fi

seconds=${1:-${FUZZ_SECONDS:-300}}
build=${FUZZ_BUILD_DIR:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DKESTROVA_FUZZ=ON \
    -DKESTROVA_SANITIZE=address,undefined -DKESTROVA_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" -j2 kestrova_engine_fuzz kestrova_text_fuzz

seeds="$build/seeds"
mkdir -p "$seeds/engine" "$seeds/text" "$build/corpus/engine" "$build/corpus/text"

# Engine seeds: the media seeds and the damaged copies of the bad input corpus.
make_media_seeds
if [ ! -d "$seeds/bad" ]; then
    scripts/make-bad-corpus.sh "$seeds/bad" 7 4 >/dev/null || echo "fuzz: no bad corpus seeds"
fi
find "$seeds/bad" -type f -size -40k -exec cp -n {} "$seeds/engine/" \; 2>/dev/null || true

# Text seeds: times, argument lists (split at zero bytes), paths of every form.
n=0
for t in '0' '90.5' '00:01:30.250' '100:00:00' '1.0000001' 'in.wma' 'C:\Music\Song.WMA' \
    'D:\VIDEO_TS\VIDEO_TS.IFO' 'mms://media.example.org/live.wma' '/home/ann/My.Music/song' \
    '/home/ann/Music/' 'C:\Music\song.' 'live.set.wav'; do
    n=$((n + 1))
    printf '%s' "$t" >"$seeds/text/seed-$n"
done
printf 'in.wma\000out.wav\000--start\00000:00:01\000--end\0002.5' >"$seeds/text/args-1"
printf -- '--force\000--\000-in.wma\000-out.wav' >"$seeds/text/args-2"

status=0
for target in engine text; do
    finds="$build/finds/$target"
    rm -rf "$finds"
    mkdir -p "$finds"
    echo "fuzz: $target for $seconds s"
    ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$build/fuzz/kestrova_${target}_fuzz" -max_total_time="$seconds" -timeout=25 \
        -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -artifact_prefix="$finds/" \
        "$build/corpus/$target" "$seeds/$target" >"$build/fuzz-$target.log" 2>&1 || true
    grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' \
        "$build/fuzz-$target.log" | sed "s/^/fuzz: $target /"
    for find in "$finds"/*; do
        [ -e "$find" ] || continue
        mkdir -p "tests/reliability/crashers/$target"
        cp "$find" "tests/reliability/crashers/$target/"
        echo "fuzz: $target found $(basename "$find"); kept in tests/reliability/crashers/$target/"
        status=1
    done
done
if [ "$status" = 0 ]; then
    echo "fuzz: clean"
else
    echo "fuzz: see $build/fuzz-*.log"
fi
exit "$status"
