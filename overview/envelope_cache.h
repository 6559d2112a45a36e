// SPDX-License-Identifier: GPL-2.0-or-later
// Finished envelopes kept between runs, one file per media file, keyed by the media file's path,
// size, modification time, device, inode and status-change time (which no user can set, so a
// file replaced by another of the same size and time is told apart). An entry that does not
// match, is damaged or has vanished is not used; the envelope is computed again and stored
// afresh. The cache is bounded: Trim removes the entries not used for kEnvelopeCacheMaxAge and,
// beyond kEnvelopeCacheCap bytes, those used longest ago.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "overview/envelope.h"

namespace kestrova {

// $XDG_CACHE_HOME/kestrova/overview, or ~/.cache/kestrova/overview when XDG_CACHE_HOME is unset or
// not an absolute path; empty when neither can be found.
std::string DefaultEnvelopeCacheFolder();

// The bounds of the cache: 100 MB, and entries not used for 90 days.
inline constexpr std::uint64_t kEnvelopeCacheCap = 100'000'000;
inline constexpr std::int64_t kEnvelopeCacheMaxAge = 90LL * 24 * 3600;

class EnvelopeCache {
  public:
    // `folder` is made, with its parents, when the first entry is stored.
    explicit EnvelopeCache(std::string folder);

    // The complete envelope stored for `mediaPath` as it is now on disk; nullopt when there is
    // none, or it was stored for another size or modification time, or it is damaged.
    std::optional<Envelope> Load(const std::string& mediaPath) const;
    // Stores a complete envelope for `mediaPath` as it is now on disk (written aside and renamed
    // into place); false when it could not be stored or is not complete.
    bool Store(const std::string& mediaPath, const Envelope& envelope) const;
    // Removes the entries not used (loaded or stored) for more than `maxAge` seconds before
    // `now`, then, while the rest hold more than `maxBytes`, those used longest ago; also entries
    // left half written. Says what it removed. It reads the folder: call it off the window's
    // thread.
    std::vector<std::string> Trim(std::uint64_t maxBytes, std::int64_t maxAge,
                                  std::int64_t now) const;
    // The file that holds the entry of `mediaPath`.
    std::string EntryPath(const std::string& mediaPath) const;

  private:
    std::string folder_;
};

}  // namespace kestrova
