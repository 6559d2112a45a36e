// SPDX-License-Identifier: GPL-2.0-or-later
// The queue as a small JSON document in the user's data folder, written whole under a temporary
// name and renamed into place, so that an end of the program at any moment leaves the last
// queue saved or the one before, never half of one.
#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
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

// Writes the queue on a thread of its own, so that saving thousands of rows never holds up the
// window: the window hands over the newest rows, and a state not yet written when a newer one
// comes is never written.
class QueueSaver {
  public:
    explicit QueueSaver(QString path);
    // Writes the state handed last, if it is not written yet, and ends the thread.
    ~QueueSaver();
    QueueSaver(const QueueSaver&) = delete;
    QueueSaver& operator=(const QueueSaver&) = delete;

    void Save(std::vector<QueueRow> rows);

  private:
    void Work();

    const QString path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::vector<QueueRow>> pending_;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace kestrova
