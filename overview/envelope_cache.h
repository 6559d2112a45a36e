// SPDX-License-Identifier: GPL-2.0-or-later
// Finished envelopes kept between runs, one file per media file, keyed by the media file's path,
// size and modification time. An entry that does not match, is damaged or has vanished is not
// used; the envelope is computed again and stored afresh.
#pragma once

#include <optional>
#include <string>

#include "overview/envelope.h"

namespace kestrova {

// $XDG_CACHE_HOME/kestrova/overview, or ~/.cache/kestrova/overview when XDG_CACHE_HOME is unset or
// not an absolute path; empty when neither can be found.
std::string DefaultEnvelopeCacheFolder();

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
    // The file that holds the entry of `mediaPath`.
    std::string EntryPath(const std::string& mediaPath) const;

  private:
    std::string folder_;
};

}  // namespace kestrova
