// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/preview_geometry.h"

#include <QCoreApplication>
#include <cmath>

namespace kestrova {

WindowRect ComputeInitialRect(const WindowRect& workArea, int ownerTop) {
    // The height left from 5 below the work area's top down to the owner's top: with the top at 0
    // and the owner at 605 it is 600.
    const int h = ownerTop - workArea.top - 5;
    WindowRect r;
    r.left = workArea.left + 100;
    r.top = workArea.top + 5;
    r.right = workArea.left + (4 * h) / 3;
    r.bottom = ownerTop;
    return r;
}

std::string ExtractFileName(const std::string& path) {
    // The last separator of either kind counts, so a path that ends in one gives an empty name.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FormatCaption(const std::string& fileName, bool paused) {
    // Three parts separated by blanks: the name, an empty middle part and the pause mark.
    const std::string mark =
        paused ? QCoreApplication::translate("kestrova::PreviewPlayer", "(Paused)",
                                             "the end of the preview window's title while paused")
                     .toStdString()
               : std::string();
    // While not paused the caption still ends in the two blanks.
    return fileName + "  " + mark;
}

VideoPlacement FitVideoToScreen(int cx, int cy, int w, int h) {
    const int vw = kFullScreenFactor * w;
    const int vh = kFullScreenFactor * h;
    const float ratio = static_cast<float>(vw) / static_cast<float>(vh);
    const float fcx = static_cast<float>(cx);
    const float fcy = static_cast<float>(cy);
    const float sx = fcx / static_cast<float>(vw);
    const float sy = fcy / static_cast<float>(vh);

    const auto widthBound = [&] {
        const int hf = static_cast<int>(std::trunc(static_cast<double>(fcx) / ratio));
        const int y0 = (cy - hf) / 2;
        // The height comes from the bar, not from hf, so both bars stay equal: cy 1080 and hf 817
        // give y0 131 and height 818.
        return VideoPlacement{0, y0, cx, cy - 2 * y0};
    };
    const auto heightBound = [&] {
        const int wf = static_cast<int>(std::trunc(static_cast<double>(fcy) * ratio));
        const int x0 = (cx - wf) / 2;
        return VideoPlacement{x0, 0, cx - 2 * x0, cy};
    };

    if (vw <= cx && vh <= cy) {
        return VideoPlacement{(cx - vw) / 2, (cy - vh) / 2, vw, vh};
    }
    if (vw > cx && vh <= cy) {
        return widthBound();
    }
    if (vw <= cx && vh > cy) {
        return heightBound();
    }
    // Both sides are too large, so the smaller scale decides: 4000x2000 on 1920x1080 gives 0.48
    // against 0.54, hence full width, height 960 and bars of 60.
    return sx < sy ? widthBound() : heightBound();
}

bool PointerIdleTooLong(std::int64_t now, std::int64_t lastActivity) {
    // An idle time of exactly the limit is not yet too long.
    return now - lastActivity > kPointerIdleLimit;
}

}  // namespace kestrova
