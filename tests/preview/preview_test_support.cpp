// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview_test_support.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <fstream>

#include "preview/player_core.h"
#include "support/fixtures.h"

namespace kestrova::test {

// Gives the preview tests an owner window that records what a player signals, helpers that wait or
// poll, and the media files they open. Watch connects a player to the owner's records;
// NextPosition and PollNow then look for an entry added after they were called, so an unwatched
// player yields {-1, -1}.
OwnerStandIn::OwnerStandIn() {
    setWindowTitle("owner");
    // Low on the offscreen screen (800 x 600), so that the preview has room above it.
    setGeometry(100, 500, 400, 80);
}

void OwnerStandIn::Watch(PreviewPlayer* player) {
    QObject::connect(player, &PreviewPlayer::positionRead, this,
                     [this](MediaTime current, MediaTime stop) {
                         positions.push_back({current, stop});
                     });
    QObject::connect(player, &PreviewPlayer::closeRequested, this, [this] { ++closeRequests; });
}

// Runs the event loop between checks and returns true as soon as `done` holds, false when the time
// is up.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

OwnerStandIn::Reading NextPosition(OwnerStandIn& owner, int timeoutMs) {
    const std::size_t before = owner.positions.size();
    if (!WaitUntil([&] { return owner.positions.size() > before; }, timeoutMs)) {
        return {-1, -1};
    }
    return owner.positions.back();
}

OwnerStandIn::Reading PollNow(PreviewPlayer& player, OwnerStandIn& owner) {
    const std::size_t before = owner.positions.size();
    // The reading must be recorded before this call returns, since nothing here waits for it.
    player.PollPosition();
    if (owner.positions.size() == before) {
        return {-1, -1};
    }
    return owner.positions.back();
}

PreviewInstance TestInstance() {
    PreviewInstance instance;
    instance.mpvOptions = {{"ao", "null"}};
    return instance;
}

// Returns 1 when the file opened, 0 when it was refused and -1 when no answer came.
int OpenFile(PreviewPlayer& player, const std::string& path) {
    QSignalSpy opened(&player, &PreviewPlayer::opened);
    if (!player.Open(path)) {
        return 0;
    }
    // Waits only if the answer did not already come during Open; the extra 5 s let the player's
    // own load limit act first.
    if (opened.isEmpty() && !opened.wait(PlayerCore::kLoadLimitMs + 5000)) {
        return -1;
    }
    return opened.takeFirst().at(0).toBool() ? 1 : 0;
}

std::string SoundOnlyFile() {
    return WmaFixture(2, 44100, 2, 3.0);
}

std::string VideoFile() {
    return VideoWithWmaFixture();
}

std::string OffsetSoundFile() {
    // The offset moves the timestamps, so 3 s of noise begin about 5 s in.
    return Fixture("noise-offset-5s.wma",
                   "-f lavfi -i anoisesrc=d=3:c=pink:r=44100:a=0.3:s=5 -ac 2 -c:a wmav2 "
                   "-b:a 96k -output_ts_offset 5");
}

std::string UnplayableFile() {
    const std::string path = FixtureFolder() + "/not-media.wma";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 4096; ++i) {
        out << "this is no media file ";
    }
    return path;
}

int CountPreviewWindows() {
    int count = 0;
    // Hidden windows are listed too.
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "PreviewWindow") {
            ++count;
        }
    }
    return count;
}

double BrightShare(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    long long bright = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            // qGray weighs green most and blue least: pure red gives 87 and counts, pure blue
            // gives 39 and does not.
            if (qGray(line[x]) > 48) {
                ++bright;
            }
        }
    }
    const long long total = static_cast<long long>(rgb.width()) * rgb.height();
    // An empty image gives 0 instead of a division by zero.
    return total ? static_cast<double>(bright) / static_cast<double>(total) : 0.0;
}

}  // namespace kestrova::test
