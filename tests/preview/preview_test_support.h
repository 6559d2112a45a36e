// SPDX-License-Identifier: GPL-2.0-or-later
// What the preview tests share: an owner window that records what a player tells it, waits on
// conditions, the player's test options and the media the tests play.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "convert/media_time.h"
#include "preview/preview_player.h"

namespace kestrova::test {

// Stands in for the main window: holds the window order its players share, and records each
// position reading and each close request of the player it watches.
class OwnerStandIn : public QWidget {
  public:
    OwnerStandIn();

    void Watch(PreviewPlayer* player);

    struct Reading {
        MediaTime current = 0;
        MediaTime stop = 0;
    };
    WindowOrder order;
    std::vector<Reading> positions;
    int closeRequests = 0;
};

// Processes events until `done` holds or `timeoutMs` has passed; returns whether it holds.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// Waits for the next position reading (the one-second timer's) and returns it.
OwnerStandIn::Reading NextPosition(OwnerStandIn& owner, int timeoutMs = 20000);

// Runs the poll at once and returns its reading; a poll that read nothing gives
// current = stop = -1.
OwnerStandIn::Reading PollNow(PreviewPlayer& player, OwnerStandIn& owner);

// The player's options for tests: no sound device.
PreviewInstance TestInstance();

// Opens `path` and waits for the outcome: 1 opened, 0 refused, -1 no word within the load
// limit.
int OpenFile(PreviewPlayer& player, const std::string& path);

// Media for the tests.
std::string SoundOnlyFile();    // WMA v2, 44.1 kHz stereo, 3 s
std::string VideoFile();        // 320 x 240 WMV with WMA sound, 3 s
std::string OffsetSoundFile();  // WMA v2 whose timeline starts about 5 s in
std::string UnplayableFile();   // bytes that are no media at all

// The preview windows that exist now.
int CountPreviewWindows();

// Share of pixels clearly brighter than black in `image`, 0..1.
double BrightShare(const QImage& image);

inline constexpr MediaTime kMs = kUnitsPerSecond / 1000;

}  // namespace kestrova::test
