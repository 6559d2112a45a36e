// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/command_line.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace kestrova {

std::optional<unsigned> ParseJobCount(std::string_view text) {
    // At most three digits keep the count at 999 or less, so the sum below cannot overflow.
    // Refusing a leading zero rules out both "0" and forms such as "08".
    if (text.empty() || text.size() > 3 || text[0] == '0') {
        return std::nullopt;
    }
    unsigned count = 0;
    for (const char c : text) {
        // Signs, blanks and letters all end here, so "+4" and "4x" are refused rather than read in
        // part.
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // Each digit shifts the earlier ones up a place: "64" gives 0 * 10 + 6 = 6, then 6 * 10 +
        // 4 = 64.
        count = count * 10 + static_cast<unsigned>(c - '0');
    }
    // Three digits still allow 257 to 999, which are refused here.
    if (count > kMaxJobs) {
        return std::nullopt;
    }
    return count;
}

namespace {

// An option that takes a value, in its long name and its short one (empty when it has none).
struct ValueOption {
    std::string_view name;
    std::string_view shortName;
};
// An option added here also needs its branch in ValueKind and in TakeValue or TakeFormatValue.
// Their last cases take whatever name is left: as a time in ValueKind, as a dither in
// TakeFormatValue.
constexpr ValueOption kValueOptions[] = {
    {"--start", ""}, {"--end", ""},    {"--output-dir", "-o"}, {"--jobs", "-j"}, {"--rate", ""},
    {"--bits", ""},  {"--format", ""}, {"--channels", ""},     {"--dither", ""}, {"--rf64", ""}};

// What each value option takes, for "--rate needs a ...".
std::string ValueKind(std::string_view name) {
    if (name == "--output-dir") {
        return "folder";
    }
    if (name == "--jobs" || name == "--channels") {
        return "count";
    }
    if (name == "--rate") {
        return "rate in Hz";
    }
    if (name == "--bits" || name == "--format") {
        return "sample format";
    }
    if (name == "--dither") {
        return "dither (tpdf or none)";
    }
    if (name == "--rf64") {
        return "choice (auto or never)";
    }
    // Reached by --start and --end, the names in the table that have no branch above.
    return "time";
}

// Takes the value of an output format option; the reason when it is not taken.
Status TakeFormatValue(std::string_view name, const std::string& value, OutputChoice& choice) {
    if (name == "--rate") {
        return ParseRateChoice(value, choice);
    }
    if (name == "--bits" || name == "--format") {
        return ParseSampleChoice(value, choice);
    }
    if (name == "--channels") {
        return ParseChannelChoice(value, choice);
    }
    if (name == "--rf64") {
        return ParseRf64Choice(value, choice);
    }
    // Only --dither is left by now, as TakeValue deals with the times, the folder and the job
    // count itself.
    return ParseDitherChoice(value, choice);
}

// Which value option `arg` is, by either name or as "--name=value"; its value in `inlineValue`
// when given in the same argument.
const ValueOption* FindValueOption(const std::string& arg,
                                   std::optional<std::string>& inlineValue) {
    for (const ValueOption& option : kValueOptions) {
        // The short name must be the whole argument, with its value in the next one: "-j 4" is
        // taken, while "-j4" and "-j=4" match nothing and end as unknown options.
        if (arg == option.name || (!option.shortName.empty() && arg == option.shortName)) {
            return &option;
        }
        // The length is compared first so that the character after the name exists. "--rate=48000"
        // has '=' at index 6 and yields "48000"; "--rates" has 's' there and does not match.
        if (arg.size() > option.name.size() &&
            arg.compare(0, option.name.size(), option.name) == 0 &&
            arg[option.name.size()] == '=') {
            // "--rate=" sets an empty value, which is not the same as none: the next argument is
            // then left alone, and the option's own parser judges the empty text.
            inlineValue = arg.substr(option.name.size() + 1);
            return &option;
        }
    }
    return nullptr;
}

// Stores an option's value in the request; the error line when the value is not taken.
std::string TakeValue(const ValueOption& option, const std::string& value,
                      ConvertRequest& request) {
    // An empty string returned from here means the value was stored; ParseCommandLine takes any
    // other text as the error.
    const std::string name(option.name);
    if (name == "--start" || name == "--end") {
        auto t = ParseTimeText(value);
        if (!t) {
            return "bad time '" + Shown(value) + "' for " + name +
                   " (use seconds, MM:SS or HH:MM:SS)";
        }
        (name == "--start" ? request.start : request.end) = *t;
    } else if (name == "--output-dir") {
        // A second folder is refused, whereas a repeated --start, --end or --jobs replaces the
        // earlier value, so "--jobs 2 --jobs 4" runs with 4.
        if (request.outputFolder) {
            return "one output folder only (-o given twice)";
        }
        if (value.empty()) {
            return "the output folder name is empty";
        }
        request.outputFolder = value;
    } else if (name != "--jobs") {
        // Every name not handled by another branch is a format option. The parser's reason is
        // completed with the option's long name, even when --format and --bits share a parser.
        if (Status taken = TakeFormatValue(name, value, request.choice); !taken) {
            return taken.reason() + " for " + name;
        }
    } else {
        const auto jobs = ParseJobCount(value);
        if (!jobs) {
            return "bad count '" + Shown(value) + "' for --jobs (use 1 to " +
                   std::to_string(kMaxJobs) + ")";
        }
        request.jobs = *jobs;
    }
    return {};
}

// The checks of the one-file form, INPUT OUTPUT.
std::string CheckSingleFile(const std::vector<std::string>& positional, ConvertRequest& request) {
    // A job count of 0 can only mean that --jobs was not given, because ParseJobCount never
    // returns 0.
    if (request.jobs != 0 || request.recursive) {
        return "--jobs and --recursive go with -o OUTDIR";
    }
    // Said before the files are counted: the times are wrong whatever files are named.
    if (request.end && !request.start && *request.end <= 0) {
        return "the end time must be after 0, where the output begins without --start";
    }
    // Equal times are refused too, since a range from 90 to 90 would hold no sound.
    if (request.start && request.end && *request.start >= *request.end) {
        return "the start time must be before the end time";
    }
    // Must come before the names are read, as positional[0] and positional[1] exist only once the
    // count is known to be two.
    if (positional.size() != 2) {
        return "expected an input file and an output file (or -o OUTDIR and inputs)";
    }
    request.input = positional[0];
    request.output = positional[1];
    if (request.input.empty()) {
        return "the input name is empty";
    }
    if (request.output.empty()) {
        return "the output name is empty";
    }
    return {};
}

// The checks of the batch form, -o OUTDIR INPUT...
std::string CheckBatch(std::vector<std::string> positional, ConvertRequest& request) {
    // One range cannot apply to several inputs, so the batch form refuses the times even when a
    // single input is named.
    if (request.start || request.end) {
        return "--start and --end mark one file's range; they do not go with -o";
    }
    if (positional.empty()) {
        return "expected input files or folders after -o OUTDIR";
    }
    for (const std::string& input : positional) {
        if (input.empty()) {
            return "an input name is empty";
        }
    }
    // Moved only after every name has passed, so `inputs` is never filled from a list that was
    // refused.
    request.inputs = std::move(positional);
    return {};
}

}  // namespace

ParseOutcome ParseCommandLine(const std::vector<std::string>& args) {
    ConvertRequest request;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as file names. The empty one is refused later by
        // the check of its form, which can say which name is empty. After "--" even "-talk.wma" is
        // a file.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        // Made anew for each argument, so a value given with '=' cannot carry over to a later
        // option.
        std::optional<std::string> inlineValue;
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            request.help = true;
        } else if (arg == "--version") {
            request.version = true;
        } else if (arg == "--force" || arg == "-f") {
            request.force = true;
        } else if (arg == "--recursive" || arg == "-r") {
            request.recursive = true;
        } else if (arg == "--no-tags") {
            request.choice.tags = false;
        } else if (const ValueOption* option = FindValueOption(arg, inlineValue)) {
            // Only an option that is the last argument and has no '=' value lacks one. The message
            // repeats the name as typed: "-j needs a count".
            if (!inlineValue && i + 1 >= args.size()) {
                return {std::nullopt, arg + " needs a " + ValueKind(option->name)};
            }
            // Just one side of the choice is evaluated, so `i` moves on only when the value is a
            // separate argument. That argument is taken whatever it looks like: in "-o -- a.wma"
            // the folder is named "--" and the options have not ended.
            const std::string error =
                TakeValue(*option, inlineValue ? *inlineValue : args[++i], request);
            if (!error.empty()) {
                return {std::nullopt, error};
            }
        } else {
            return {std::nullopt, "unknown option '" + Shown(arg) + "'"};
        }
    }
    // Comes before the file checks, so that --help works without any file names. An option error
    // found in the loop has already been returned by then, so "--help --bogus" is still an error.
    if (request.help || request.version) {
        return {request, {}};
    }
    // -o alone decides the form, wherever it stood among the arguments, which is why the files are
    // checked only after the whole loop. The check also moves or copies the names into the
    // request, so it must run before the request is returned.
    const std::string error = request.outputFolder ? CheckBatch(std::move(positional), request)
                                                   : CheckSingleFile(positional, request);
    if (!error.empty()) {
        return {std::nullopt, error};
    }
    return {request, {}};
}

// The limits, defaults and accepted forms are written out here by hand. A change to an option, its
// parser or the exit statuses needs the same change in this text, as nothing ties them together.
std::string UsageText() {
    return "Usage: kestrova-convert INPUT OUTPUT.wav [--start TIME] [--end TIME] [--force]\n"
           "                        [FORMAT OPTIONS]\n"
           "       kestrova-convert -o OUTDIR [--jobs N] [--recursive] [--force]\n"
           "                        [FORMAT OPTIONS] [--] INPUT...\n"
           "Writes the sound of INPUT, or of the range from --start to --end, to a PCM WAV "
           "file;\n"
           "with -o, the sound of each INPUT to OUTDIR/NAME.wav, several files at once.\n"
           "\n"
           "  --start TIME          where the output begins (default: the beginning)\n"
           "  --end TIME            where the output ends (default: the end of the sound)\n"
           "  --force, -f           replace OUTPUT (with -o: outputs) that exist\n"
           "  -o, --output-dir DIR  convert every INPUT into DIR (made if missing)\n"
           "  -j, --jobs N          convert N files at a time (default: one per core)\n"
           "  -r, --recursive       take the media files inside INPUT folders, keeping\n"
           "                        their folder layout under DIR\n"
           "\n"
           "Format options (default: the source's rate and channels; 16-bit, 24-bit for\n"
           "deep lossless sources, 32-bit float for float sources; no dither):\n"
           "  --rate HZ             sample rate, 8000 to 384000 (SoX resampler)\n"
           "  --bits 16|24|32|32f   sample format; 32f is 32-bit float (also --format)\n"
           "  --channels 1|2        mono or stereo (FFmpeg's standard down-mix)\n"
           "  --dither tpdf|none    triangular dither when reducing to 16 bits (default:\n"
           "                        tpdf when a choice above reduces to 16 bits)\n"
           "  --no-tags             leave the title, artist... out of the output\n"
           "  --rf64 auto|never     past 4 GB write an RF64 file (auto, the default), or\n"
           "                        stop at 4 GB with exit status 1 (never)\n"
           "\n"
           "  --help, -h            show this help\n"
           "  --version             show the version\n"
           "  --                    end of the options: every later argument is a file\n"
           "\n"
           "Examples:\n"
           "  kestrova-convert -- talk.wma talk.wav\n"
           "  kestrova-convert -o wav --jobs 2 -- *.wma\n"
           "  kestrova-convert -o wav --recursive -- Music\n"
           "  kestrova-convert --rate 48000 --bits 24 -- talk.wma talk.wav\n"
           "\n"
           "TIME is seconds, with a fraction and the unit s, ms or us if wished (90, 90.5,\n"
           "5., 90s, 1500ms, 250000us), or a clock MM:SS or HH:MM:SS with a fraction if\n"
           "wished (1:30, 00:01:30.5, 9999:59:59): hours of 1 to 4 digits, minutes and\n"
           "seconds of 1 or 2 digits below 60 (60:00 is refused). At most 3153600000\n"
           "seconds (100 years: 3153600001 and 10000:00:00 are refused); no sign, no\n"
           "blank, no leading point (.5), no exponent (1e3), no unit after a clock (1:30ms).\n"
           "An end at 0, or not after the start, is a usage error.\n"
           "Inside folders (with -r) the files with a sound or video ending are taken\n"
           "(.wma, .wmv, .asf, .mp3, .flac, ...; hidden files are not); files named\n"
           "on the command line are always tried. A folder named without -r fails with\n"
           "its reason; an existing output is skipped with a note unless --force.\n"
           "Ctrl-C (or SIGTERM, SIGHUP, SIGQUIT) stops the conversion and leaves a complete\n"
           "WAV file of the sound so far (with -o: of each file being converted; no new\n"
           "file is started). An output is written under a hidden temporary name in its\n"
           "folder and appears only when complete. Samples clipped to fit the output's\n"
           "integers are counted and said on standard error.\n"
           "Exit status: 0 on success (with -o: every file converted or skipped), 1 on a\n"
           "failed conversion (nothing is left when no sound was converted) or one that\n"
           "stopped at the 4 GB a WAV file can hold (the file is complete), 2 on a usage\n"
           "error (with -o also two inputs that would write one output), 128 + the\n"
           "signal's number when stopped by a signal (130 for Ctrl-C).\n";
}

}  // namespace kestrova
