// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/counted_timeline.h"

#include <variant>

namespace kestrova {

void CountedTimeline::StartOfStream() {
    *this = CountedTimeline(framing_);
}

void CountedTimeline::AfterJump() {
    *this = CountedTimeline(framing_);
    firstOfStream_ = false;
}

std::int64_t CountedTimeline::TakeUnmatched() {
    std::int64_t samples = 0;
    for (const int frames : unmatched_) {
        samples += static_cast<std::int64_t>(frames) * frameLength_;
    }
    unmatched_.clear();
    given_ += samples;
    return samples;
}

void CountedTimeline::PacketSent(const std::uint8_t* data, std::size_t size) {
    // What the last packet still held gave no frame and was not refused: it is held back.
    TakeUnmatched();
    const auto* wma = std::get_if<WmaFraming>(&framing_);
    if (!wma) {
        unmatched_.push_back(1);  // an MP3 frame, cut out of its media object by the parser
        return;
    }
    if (wma->blockAlign == 0) {
        return;
    }
    for (std::size_t at = 0; at < size; at += wma->blockAlign) {
        unmatched_.push_back(WmaSuperframeFrames(data[at], firstOfStream_, *wma));
        firstOfStream_ = false;
    }
}

void CountedTimeline::Refused() {
    lost_ += TakeUnmatched();
    // With a WMA superframe goes the frame the decoder held back, or the one that runs on into
    // the next superframe.
    if (std::holds_alternative<WmaFraming>(framing_)) {
        lost_ += frameLength_;
    }
}

std::int64_t CountedTimeline::SilenceBefore(std::int64_t next, std::int64_t samples) {
    // The frame is the sound of the packet's next superframe that gives any.
    while (!unmatched_.empty() && unmatched_.front() == 0) {
        unmatched_.pop_front();
    }
    if (!unmatched_.empty()) {
        given_ += static_cast<std::int64_t>(unmatched_.front()) * frameLength_;
        unmatched_.pop_front();
    }
    const std::int64_t heldBack = given_ - (next + samples);
    const std::int64_t lost = lost_;
    lost_ = 0;
    if (!followsCount_) {
        return 0;
    }
    // A frame with nothing refused before it says what the decoder holds back now.
    if (!placed_ || lost == 0) {
        placed_ = true;
        heldBack_ = heldBack;
        return 0;
    }
    const std::int64_t silence = heldBack - heldBack_;
    if (silence == 0) {
        return 0;
    }
    if (silence > 0 && silence <= lost) {
        return silence;
    }
    followsCount_ = false;
    return 0;
}

}  // namespace kestrova
