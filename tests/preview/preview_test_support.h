// SPDX-License-Identifier: GPL-2.0-or-later
// What the preview tests share: an owner window that records what it is sent, waits on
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

// Stands in for the main window: records each position notice (with the positions the player
// holds when it arrives, as the main window reads them) and each command.
class OwnerStandIn : public QWidget {
  public:
    OwnerStandIn();

    void Watch(const PreviewPlayer* player) { player_ = player; }

    struct Reading {
        MediaTime current = 0;
        MediaTime stop = 0;
    };
    std::vector<Reading> positions;
    std::vector<int> commands;

  protected:
    bool event(QEvent* e) override;

  private:
    const PreviewPlayer* player_ = nullptr;
};

// Processes events until `done` holds or `timeoutMs` has passed; returns whether it holds.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// Waits for the next position notice (the one-second timer's) and returns what it carried.
OwnerStandIn::Reading NextPosition(OwnerStandIn& owner, int timeoutMs = 20000);

// Runs the poll at once, delivers its notice and returns what it carried; the reading of a tick
// that posted nothing has current = stop = -1.
OwnerStandIn::Reading PollNow(PreviewPlayer& player, OwnerStandIn& owner);

// The player's options for tests: no sound device.
PreviewInstance TestInstance();

// Copies `path` into the player's file name and opens it.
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
