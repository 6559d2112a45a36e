// SPDX-License-Identifier: GPL-2.0-or-later
// The silence that keeps a WMA stream's sound in place after the decoder refuses superframes:
// scripts of packets handed to the decoder, refusals and the frames it gives, as the decoder
// behaves with and without the bit reservoir.
#include <gtest/gtest.h>

#include <vector>

#include "convert/counted_timeline.h"

namespace kestrova {
namespace {

constexpr int kFrame = 2048;

// One step: a packet of superframes (the first byte of each, whose low nibble is the frame count
// with the reservoir), a refusal, or a frame of `samples` and the silence expected before it.
struct Step {
    enum Kind { kPacket, kRefused, kFrame, kJump } kind;
    std::vector<std::uint8_t> firstBytes;
    std::int64_t samples = 0;
    std::int64_t silence = 0;
};

Step Packet(std::vector<std::uint8_t> firstBytes) {
    return {Step::kPacket, std::move(firstBytes)};
}
Step Refused() {
    return {Step::kRefused, {}};
}
Step Frame(std::int64_t samples, std::int64_t silence = 0) {
    return {Step::kFrame, {}, samples, silence};
}
// A jump to a counted place: the next frame starts at sample `at`.
Step Jump(std::int64_t at) {
    return {Step::kJump, {}, at};
}

struct Script {
    const char* name;
    bool reservoir;
    std::vector<Step> steps;
};

// Packets of one superframe each; the start of the stream as the decoder gives it.
std::vector<Step> ReservoirStart() {
    // The first superframe gives three frames less than it states.
    return {Packet({0x04}), Frame(1 * kFrame), Packet({0x03}), Frame(3 * kFrame)};
}

TEST(CountedTimeline, SilenceTakesTheRefusedSoundsPlace) {
    std::vector<Script> scripts;
    {
        auto s = ReservoirStart();
        s.insert(s.end(), {Packet({0x02}), Frame(2 * kFrame), Packet({0x05}), Frame(5 * kFrame)});
        scripts.push_back({"steady with the reservoir", true, s});
    }
    {
        // The refused superframe's three frames, and the first frame of the next one, whose
        // start was in it.
        auto s = ReservoirStart();
        s.insert(s.end(), {Packet({0x03}), Refused(), Packet({0x04}), Frame(3 * kFrame, 4 * kFrame),
                           Packet({0x02}), Frame(2 * kFrame)});
        scripts.push_back({"a refusal with the reservoir", true, s});
    }
    {
        // Two superframes in one packet: the refusal of the first drops the second too.
        auto s = ReservoirStart();
        s.insert(s.end(),
                 {Packet({0x02, 0x03}), Refused(), Packet({0x02}), Frame(1 * kFrame, 6 * kFrame)});
        scripts.push_back({"the rest of the packet goes with it", true, s});
    }
    {
        // Without the reservoir each superframe is one frame, and the decoder gives each a
        // packet late.
        std::vector<Step> s = {Packet({0}), Packet({0}),           Packet({0}), Frame(kFrame),
                               Packet({0}), Frame(kFrame),         Packet({0}), Refused(),
                               Packet({0}), Frame(kFrame, kFrame), Packet({0}), Frame(kFrame)};
        scripts.push_back({"a refusal a packet late", false, s});
    }
    {
        // A frame that does not end where its count does, with nothing refused: no silence, and
        // what the decoder holds back is learnt anew, so that a later refusal is measured from
        // there (its three frames and the one that runs on).
        auto s = ReservoirStart();
        s.insert(s.end(), {Packet({0x03}), Frame(2 * kFrame), Packet({0x03}), Refused(),
                           Packet({0x03}), Frame(2 * kFrame, 4 * kFrame)});
        scripts.push_back({"a decode that leaves the count", true, s});
    }
    {
        // A refusal after a jump, before the decoder gave any frame from the counted place:
        // what it holds back there is not known yet, so no silence is made up (the frames of a
        // counted pre-roll teach it before the range's own refusals come).
        auto s = ReservoirStart();
        s.insert(s.end(),
                 {Jump(4 * kFrame), Packet({0x03}), Refused(), Packet({0x03}), Frame(3 * kFrame, 0),
                  Packet({0x03}), Refused(), Packet({0x03}), Frame(2 * kFrame, 4 * kFrame)});
        scripts.push_back({"a refusal before the first frame after a jump", true, s});
    }
    {
        // After a refusal that does not add up (a frame that would need more silence than was
        // refused), the decode is left as it comes, then and after a later refusal.
        auto s = ReservoirStart();
        s.insert(s.end(), {Packet({0x01}), Refused(), Packet({0x05}), Frame(kFrame, 0),
                           Packet({0x03}), Refused(), Packet({0x03}), Frame(2 * kFrame, 0)});
        scripts.push_back({"left as it comes after a refusal that does not add up", true, s});
    }
    {
        // More silence than was refused is never put in: one frame refused, and a frame that
        // would need five before it.
        auto s = ReservoirStart();
        s.insert(s.end(), {Packet({0x01}), Refused(), Packet({0x05}), Frame(kFrame, 0)});
        scripts.push_back({"no more than was refused", true, s});
    }
    {
        // Packets refused by the hundred while their headers claim fifteen frames each: the
        // count places a range by those claims, so the whole conversion keeps them too.
        auto s = ReservoirStart();
        for (int i = 0; i < 200; ++i) {
            s.insert(s.end(), {Packet({0x0F}), Refused()});
        }
        s.insert(s.end(), {Packet({0x02}), Frame(1 * kFrame, 3001 * kFrame)});
        scripts.push_back({"a flood of refusals", true, s});
    }
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        CountedTimeline timeline(WmaFraming{100, kFrame, script.reservoir});
        timeline.StartOfStream();
        std::int64_t next = 0;
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < script.steps.size(); ++i) {
            const Step& step = script.steps[i];
            switch (step.kind) {
                case Step::kPacket:
                    bytes.assign(step.firstBytes.size() * 100, 0);
                    for (std::size_t k = 0; k < step.firstBytes.size(); ++k) {
                        bytes[k * 100] = step.firstBytes[k];
                    }
                    timeline.PacketSent(bytes.data(), bytes.size());
                    break;
                case Step::kRefused:
                    timeline.Refused();
                    break;
                case Step::kJump:
                    timeline.AfterJump();
                    next = step.samples;
                    break;
                case Step::kFrame: {
                    const std::int64_t silence = timeline.SilenceBefore(next, step.samples);
                    EXPECT_EQ(step.silence, silence) << "step " << i;
                    next += silence + step.samples;
                    break;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kestrova
