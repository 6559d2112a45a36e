// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/wma_timeline.h"

namespace kestrova {

void WmaTimeline::StartOfStream() {
    *this = WmaTimeline(framing_);
}

void WmaTimeline::AfterJump() {
    *this = WmaTimeline(framing_);
    firstOfStream_ = false;
}

std::int64_t WmaTimeline::TakeUnmatched() {
    std::int64_t samples = 0;
    for (const int frames : unmatched_) {
        samples += static_cast<std::int64_t>(frames) * framing_.frameLength;
    }
    unmatched_.clear();
    given_ += samples;
    return samples;
}

void WmaTimeline::PacketSent(const std::uint8_t* data, std::size_t size) {
    // What the last packet still held gave no frame and was not refused: it is held back.
    TakeUnmatched();
    if (framing_.blockAlign == 0) {
        return;
    }
    for (std::size_t at = 0; at < size; at += framing_.blockAlign) {
        unmatched_.push_back(WmaSuperframeFrames(data[at], firstOfStream_, framing_));
        firstOfStream_ = false;
    }
}

void WmaTimeline::Refused() {
    lost_ += TakeUnmatched();
    // With it goes the frame the decoder held back, or the one that runs on into the next
    // superframe.
    lost_ += framing_.frameLength;
}

std::int64_t WmaTimeline::SilenceBefore(std::int64_t next, std::int64_t samples) {
    // The frame is the sound of the packet's next superframe that gives any.
    while (!unmatched_.empty() && unmatched_.front() == 0) {
        unmatched_.pop_front();
    }
    if (!unmatched_.empty()) {
        given_ += static_cast<std::int64_t>(unmatched_.front()) * framing_.frameLength;
        unmatched_.pop_front();
    }
    const std::int64_t heldBack = given_ - (next + samples);
    const std::int64_t lost = lost_;
    lost_ = 0;
    if (!followsCount_) {
        return 0;
    }
    if (!placed_) {
        placed_ = true;
        heldBack_ = heldBack;
        return 0;
    }
    const std::int64_t silence = heldBack - heldBack_;
    if (silence == 0) {
        return 0;
    }
    if (lost > 0 && silence > 0 && silence <= lost) {
        return silence;
    }
    followsCount_ = false;
    return 0;
}

}  // namespace kestrova
