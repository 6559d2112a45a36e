// SPDX-License-Identifier: GPL-2.0-or-later
// The queue as a small JSON document in the user's data folder, written whole under a temporary
// name and renamed into place, so that an end of the program at any moment leaves the last
// queue saved or the one before, never half of one.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "ui/queue_model.h"

namespace kestrova {

// $XDG_DATA_HOME/<application>/queue.json.
QString QueueFilePath();

// The document of `rows`: each row's input, output name, marks and state (a row converting is
// kept as waiting: it is not done).
QByteArray QueueDocument(const std::vector<QueueRow>& rows);
// The rows of a document, not yet checked; empty for a document that cannot be read.
std::vector<QueueRow> RowsOfDocument(const QByteArray& document);

// Saves `rows` to `path` (an empty queue removes the file); false when it could not be written.
bool SaveQueue(const QString& path, const std::vector<QueueRow>& rows);
std::vector<QueueRow> LoadQueue(const QString& path);

}  // namespace kestrova
