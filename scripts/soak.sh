#!/bin/sh
# The soak: a long file converted many times in a row, in one process, through kestrova-convert
# and through the window, checking that memory does not grow and that no file descriptor or
# thread is left behind.  scripts/soak.sh [RUNS] [MINUTES]   (defaults: 50 runs of a 10-minute file)
set -eu
cd "$(dirname "$0")/.."
runs=${1:-50}
minutes=${2:-10}
build=${BUILD_DIR:-build-rel}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja >/dev/null
ninja -C "$build" -j2 kestrova_soak kestrova-convert >/dev/null

work="$build/soak"
mkdir -p "$work"
long="$work/long-${minutes}min.wma"
short="$work/short-10s.wma"
for entry in "$long:$((minutes * 60))" "$short:10"; do
    file=${entry%%:*}
    seconds=${entry##*:}
    [ -s "$file" ] || ffmpeg -nostdin -v error -y -f lavfi \
        -i "anoisesrc=d=$seconds:c=pink:r=44100:a=0.3:s=9" -ac 2 -c:a wmav2 -b:a 128k "$file"
done

echo "soak: $runs jobs of a $minutes-minute file in one process"
status=0
"$build/tests/kestrova_soak" "$long" "$work/in-process.wav" "$runs" >"$work/in-process.log" ||
    status=1
tail -6 "$work/in-process.log"

echo "soak: $runs runs of kestrova-convert on the same file"
python3 - "$build/cli/kestrova-convert" "$long" "$short" "$work/cli.wav" "$runs" <<'PY' || status=1
import os, subprocess, sys, time

tool, long, short, out, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])

def count(pid, what):
    try:
        return len(os.listdir(f"/proc/{pid}/{what}"))
    except OSError:
        return 0

def run(media):
    """One conversion: its exit status, peak resident KiB, most descriptors and threads seen."""
    child = subprocess.Popen([tool, "--force", media, out], stderr=subprocess.PIPE)
    fds = threads = 0
    while child.poll() is None:
        fds = max(fds, count(child.pid, "fd"))
        threads = max(threads, count(child.pid, "task"))
        time.sleep(0.005)
    # poll() has reaped it; its usage is in the children's total.
    return child.returncode, fds, threads

def peak_of(media):
    pid = os.fork()
    if pid == 0:
        os.execv(tool, [tool, "--force", media, out])
    _, status, usage = os.wait4(pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss

failed = False
code, short_peak = peak_of(short)
failed |= code != 0
peaks, most_fds, most_threads = [], set(), set()
start = time.monotonic()
for i in range(runs):
    code, peak = peak_of(long)
    failed |= code != 0
    peaks.append(peak)
    if i % 10 == 0:
        code, fds, threads = run(long)
        failed |= code != 0
        most_fds.add(fds)
        most_threads.add(threads)
took = time.monotonic() - start
size = os.path.getsize(out)
print(f"runs {runs} in {took:.1f} s, output {size / 1e6:.1f} MB each")
print(f"peak resident KiB: first {peaks[0]}, last {peaks[-1]}, most {max(peaks)}; "
      f"a 10-second file: {short_peak}")
print(f"most descriptors seen in a run: {sorted(most_fds)}; most threads: {sorted(most_threads)}")
# Streaming: the long file needs no more memory than a short one (4 MiB of slack), and the
# runs do not differ from each other.
if max(peaks) > short_peak + 4096 or max(peaks) - min(peaks) > 4096:
    print("memory grows with the length of the sound or from run to run")
    failed = True
if len(most_fds) > 1 or len(most_threads) > 1:
    print("runs differ in descriptors or threads")
    failed = True
print("soak: clean" if not failed else "soak: FAILED")
sys.exit(1 if failed else 0)
PY
if ninja -C "$build" -j2 reliability_window_fault_test >/dev/null 2>&1; then
    echo "soak: $runs jobs of the same file in one window"
    if QT_QPA_PLATFORM=offscreen KESTROVA_WINDOW_SOAK_RUNS="$runs" \
        KESTROVA_WINDOW_SOAK_MEDIA="$(pwd)/$long" "$build/tests/reliability_window_fault_test" \
        --gtest_filter='*ManyJobsInOneWindow*' >"$work/window.log" 2>&1; then
        grep 'figures' "$work/window.log" | sed 's/^\[ figures \] //'
        echo "soak: clean"
    else
        grep -E 'figures|Failure|Expected|Which is' "$work/window.log"
        echo "soak: FAILED"
        status=1
    fi
else
    echo "soak: the window is not built here; its soak is left out"
fi
exit $status
