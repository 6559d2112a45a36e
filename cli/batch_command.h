// SPDX-License-Identifier: GPL-2.0-or-later
// kestrova-convert -o OUTDIR INPUT...: the batch planned, run on its workers and followed from
// the calling thread, which alone prints.
#pragma once

#include <atomic>

#include "cli/command_line.h"

namespace kestrova {

// Runs the batch form of `request` to its end and returns the tool's exit status. `stop` is the
// stop flag the workers and the engine read; `stopSignal` the number of the signal that set it,
// 0 while none has.
int ConvertBatch(const ConvertRequest& request, const std::atomic<bool>& stop,
                 const std::atomic<int>& stopSignal);

}  // namespace kestrova
