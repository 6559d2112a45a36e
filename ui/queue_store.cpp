// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/queue_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace kestrova {
namespace {

// Keeps the queue between sessions as a JSON document, written by a background thread. Save leaves
// the newest rows in pending_ under the mutex, and Work takes them and passes them to SaveQueue.
// LoadQueue reads the file on the caller's thread. Ids, lengths, formats and progress are not
// stored, so loaded rows have the defaults there.
constexpr int kDocumentVersion = 1;

QString StateName(RowState state) {
    switch (state) {
        case RowState::kDone:
            return QStringLiteral("done");
        case RowState::kStopped:
            return QStringLiteral("stopped");
        case RowState::kFailed:
            return QStringLiteral("failed");
        case RowState::kSkipped:
            return QStringLiteral("skipped");
        // A row being converted is stored as waiting, so a run that was cut off comes back as work
        // still to do.
        case RowState::kWaiting:
        case RowState::kConverting:
            break;
    }
    return QStringLiteral("waiting");
}

RowState StateOfName(const QString& name) {
    // Comparing with StateName keeps one table of names for both directions; a name that matches
    // none of these reads as waiting.
    for (const RowState state :
         {RowState::kDone, RowState::kStopped, RowState::kFailed, RowState::kSkipped}) {
        if (StateName(state) == name) {
            return state;
        }
    }
    return RowState::kWaiting;
}

}  // namespace

QString QueueFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral("/queue.json");
}

QByteArray QueueDocument(const std::vector<QueueRow>& rows) {
    QJsonArray list;
    for (const QueueRow& row : rows) {
        QJsonObject item;
        item[QStringLiteral("input")] = QString::fromStdString(row.input);
        item[QStringLiteral("output")] = QString::fromStdString(row.outputName);
        item[QStringLiteral("start")] = static_cast<qint64>(row.start);
        if (row.end) {
            item[QStringLiteral("end")] = static_cast<qint64>(*row.end);
        }
        item[QStringLiteral("state")] = StateName(row.state);
        if (row.state != RowState::kWaiting && row.state != RowState::kConverting) {
            item[QStringLiteral("size")] = static_cast<qint64>(row.outputSize);
            item[QStringLiteral("reason")] = row.reason;
        }
        list.append(item);
    }
    QJsonObject document;
    document[QStringLiteral("version")] = kDocumentVersion;
    document[QStringLiteral("rows")] = list;
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

std::vector<QueueRow> RowsOfDocument(const QByteArray& document) {
    std::vector<QueueRow> rows;
    const QJsonDocument parsed = QJsonDocument::fromJson(document);
    // A missing version reads as 0 and text that is not JSON gives no object, so both yield an
    // empty queue.
    if (!parsed.isObject() || parsed[QStringLiteral("version")].toInt() != kDocumentVersion) {
        return rows;
    }
    for (const QJsonValue& value : parsed[QStringLiteral("rows")].toArray()) {
        const QJsonObject item = value.toObject();
        QueueRow row;
        row.input = item[QStringLiteral("input")].toString().toStdString();
        row.outputName = item[QStringLiteral("output")].toString().toStdString();
        // A row needs both paths; one without them is dropped and the rest are still read.
        if (row.input.empty() || row.outputName.empty()) {
            continue;
        }
        row.start = std::max<qint64>(0, item[QStringLiteral("start")].toInteger());
        // An absent "end" is kept apart from 0: it means the range runs to the end of the sound.
        if (item.contains(QStringLiteral("end"))) {
            row.end = item[QStringLiteral("end")].toInteger();
        }
        row.state = StateOfName(item[QStringLiteral("state")].toString());
        row.outputSize = static_cast<std::uint64_t>(
            std::max<qint64>(0, item[QStringLiteral("size")].toInteger()));
        row.reason = item[QStringLiteral("reason")].toString();
        rows.push_back(std::move(row));
    }
    return rows;
}

bool SaveQueue(const QString& path, const std::vector<QueueRow>& rows) {
    if (rows.empty()) {
        // An empty queue is stored as no file at all, and an already missing file counts as
        // success.
        return !QFileInfo::exists(path) || QFile::remove(path);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the old one in commit(), so a failed write
    // leaves the previous queue in place and returns false.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(QueueDocument(rows));
    return file.commit();
}

std::vector<QueueRow> LoadQueue(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return RowsOfDocument(file.readAll());
}

// The thread runs Work at once, and members are initialised in declaration order, so thread_ has
// to be declared after every member Work uses.
QueueSaver::QueueSaver(QString path) : path_(std::move(path)), thread_([this] { Work(); }) {}

QueueSaver::~QueueSaver() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void QueueSaver::Save(std::vector<QueueRow> rows) {
    {
        const std::lock_guard lock(mutex_);
        // Rows not yet written are replaced, not queued: if B and then C are saved while A is
        // being written, only C follows.
        pending_ = std::move(rows);
    }
    wake_.notify_all();
}

void QueueSaver::Work() {
    for (;;) {
        std::vector<QueueRow> rows;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || pending_.has_value(); });
            // Pending rows are tested before ending_, so the last save is written before the
            // destructor's join() returns.
            if (!pending_) {
                return;  // ending, and everything is written
            }
            rows = std::move(*pending_);
            pending_.reset();
        }
        // Written with the lock released, so Save does not wait for the disk.
        SaveQueue(path_, rows);
    }
}

}  // namespace kestrova
