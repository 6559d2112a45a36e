// SPDX-License-Identifier: GPL-2.0-or-later
// For each file given: the way a seek to 5 %, 50 % and 99 % of its sound gets there (a counted
// pre-roll and its length, or from the start and why), and whether one second from there is the
// very slice of the whole decode. Run by bench/range_bench.sh. With --every P, the marks are at
// P %, 2P % ... below 100 % instead (a sweep for damaged files: --every 3).
//   seek_paths [--every P] FILE...
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "convert/audio_stream.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace kestrova;

namespace {

std::vector<std::uint8_t> ReadSome(AudioStream& s, std::size_t limit) {
    std::vector<std::uint8_t> all;
    std::vector<std::uint8_t> buffer(5000);
    while (all.size() < limit) {
        const Result<Delivered> delivered = s.Update(buffer.data(), buffer.size());
        if (!delivered || delivered->ended) {
            break;
        }
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<long>(delivered->bytes));
    }
    all.resize(std::min(all.size(), limit));
    return all;
}

std::string PathText(const SeekPath& path) {
    switch (path.method) {
        case SeekPath::Method::kPreroll: {
            char text[64];
            std::snprintf(text, sizeof text, "pre-roll %.0f s",
                          static_cast<double>(path.preroll) / kUnitsPerSecond);
            return text;
        }
        case SeekPath::Method::kByteExact:
            return "by bytes";
        case SeekPath::Method::kFromStart:
            break;
    }
    return "from the start: " + path.reason;
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_QUIET);
    int inexact = 0;
    std::vector<int> percents = {5, 50, 99};
    int firstFile = 1;
    if (argc > 2 && std::string(argv[1]) == "--every") {
        const int step = std::max(1, std::atoi(argv[2]));
        percents.clear();
        for (int p = step; p < 100; p += step) {
            percents.push_back(p);
        }
        firstFile = 3;
    }
    for (int i = firstFile; i < argc; ++i) {
        const std::string file = argv[i];
        Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(file);
        if (!opened) {
            std::printf("%s: no sound\n", file.c_str());
            continue;
        }
        const std::unique_ptr<AudioStream> whole = std::move(*opened);
        const auto all = ReadSome(*whole, SIZE_MAX);
        const WaveFormat f = whole->Format();
        const std::size_t frames = all.size() / f.nBlockAlign;
        for (const int percent : percents) {
            const MediaTime at = whole->StartTime() + static_cast<MediaTime>(frames) * percent /
                                                          100 * kUnitsPerSecond / f.nSamplesPerSec;
            Result<std::unique_ptr<AudioStream>> reopened = AudioStream::Open(file);
            if (!reopened || !(*reopened)->Seek(at)) {
                std::printf("%s\t%d%%\tcannot seek\n", file.c_str(), percent);
                ++inexact;
                continue;
            }
            AudioStream* s = reopened->get();
            const auto part = ReadSome(*s, std::size_t{f.nSamplesPerSec} * f.nBlockAlign);
            const std::size_t first =
                static_cast<std::size_t>(s->SampleIndexOf(at)) * f.nBlockAlign;
            const bool exact =
                first + part.size() <= all.size() &&
                std::equal(part.begin(), part.end(), all.begin() + static_cast<long>(first));
            inexact += exact ? 0 : 1;
            std::printf("%s\t%d%%\t%s\t%s\n", file.c_str(), percent, exact ? "exact" : "NOT EXACT",
                        PathText(s->LastSeekPath()).c_str());
        }
    }
    return inexact == 0 ? 0 : 1;
}
