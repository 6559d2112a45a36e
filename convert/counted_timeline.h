// SPDX-License-Identifier: GPL-2.0-or-later
// Keeping a counted stream's sound (WMA v1/v2 or MP3 in ASF) in its place when the decoder
// refuses a damaged superframe or frame.
//
// The WMA decoder drops a superframe it cannot decode, the rest of its packet with it, and with
// the bit reservoir the first frame of the next superframe (whose start was in the refused one);
// the MP3 decoder drops the frame it refused (each packet is one frame). A
// decode that simply goes on would put every later sample earlier than the packets place it, so
// that a range found by counting the packets would no longer be a slice of the whole conversion.
// Each superframe's sound is counted from its header as it is handed to the decoder (an MP3
// packet's is one frame). The decoder holds back a steady amount of what it was given (none, or a
// frame, depending on the stream):
// after a refusal the sound is put back in its place with silence for what was lost, so that
// what is held back is the same again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "convert/asf_scan.h"

namespace kestrova {

class CountedTimeline {
  public:
    explicit CountedTimeline(const AsfFraming& framing)
        : framing_(framing), frameLength_(FrameLengthOf(framing)) {}

    // From the start of the stream: sample 0, the stream's first superframe next.
    void StartOfStream();
    // At a jump whose frames are placed by a count: what the decoder holds back is learnt anew
    // from the frames decoded from there on, the counted ones included.
    void AfterJump();

    // A packet of the stream handed to the decoder.
    void PacketSent(const std::uint8_t* data, std::size_t size);
    // The decoder refused the packet's current superframe, and drops the rest of the packet.
    void Refused();

    // A frame of `samples` the decoder gave, which would start at sample `next` without help:
    // the silence to put before it so that the decoder holds back as much as before. Nonzero
    // only after a refusal, and only for as much as was refused. What the decoder holds back is
    // learnt anew at each frame with nothing refused before it (after a jump it settles within a
    // frame or two); after a refusal that does not add up (more silence than was refused, or
    // less than none) the decode is left as it comes, from then on.
    std::int64_t SilenceBefore(std::int64_t next, std::int64_t samples);

  private:
    // Counts what is left of the current packet's superframes as given to the decoder; returns
    // its samples.
    std::int64_t TakeUnmatched();

    AsfFraming framing_;
    int frameLength_;
    std::int64_t given_ = 0;     // counted samples of the superframes the decoder has reached
    std::deque<int> unmatched_;  // frames of the current packet's superframes not yet given
    std::int64_t heldBack_ = 0;  // what the decoder holds back of what it was given
    std::int64_t lost_ = 0;      // counted samples refused since the last frame
    bool firstOfStream_ = true;  // the next superframe is the stream's first
    bool placed_ = false;        // a frame has been placed since the start or the jump
    bool followsCount_ = true;   // every refusal so far added up
};

}  // namespace kestrova
