// SPDX-License-Identifier: GPL-2.0-or-later
// The queue of files the window converts in one run: one row per file, with its length, the
// format of its source, its marks, the output it writes and how far it has got.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/media_time.h"

namespace kestrova {

enum class RowState { kWaiting, kConverting, kDone, kStopped, kFailed, kSkipped };

struct QueueRow {
    std::uint64_t id = 0;  // the row's own number, never reused while the window lives
    std::string input;
    // The output's path under the run's folder: the input's name with ".wav", in the subfolders
    // of a dropped folder.
    std::string outputName;
    std::optional<MediaTime> duration;  // none until the file has been checked
    bool checked = false;
    QString sourceFormat;
    // The marks: from `start` to `end`, or to the end of the sound.
    MediaTime start = 0;
    std::optional<MediaTime> end;
    RowState state = RowState::kWaiting;
    int progress = 0;              // 0..999 while converting
    std::uint64_t outputSize = 0;  // bytes of the output, once done or stopped
    QString reason;                // why it failed, or a note on it
};

// The marks as the row shows them: "whole", or "0:10–2:30".
QString MarksText(const QueueRow& row);

class QueueModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { kName, kLength, kFormat, kMarks, kOutput, kState, kColumns };

    explicit QueueModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Rows are dragged within the list to move them: the drag carries their places.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // Appends `rows`, giving each a new id; returns the ids in their order.
    std::vector<std::uint64_t> Append(std::vector<QueueRow> rows);
    const QueueRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    const std::vector<QueueRow>& Rows() const { return rows_; }
    // The place of the row `id`; -1 when it is gone.
    int RowOf(std::uint64_t id) const;
    // Changes the row `id` (when it is still there) and shows the change.
    template <typename Change>
    void Update(std::uint64_t id, Change change) {
        const int row = RowOf(id);
        if (row >= 0) {
            change(rows_[static_cast<std::size_t>(row)]);
            emit dataChanged(index(row, 0), index(row, kColumns - 1));
        }
    }
    // Removes the rows at `places` (any order).
    void Remove(std::vector<int> places);
    // Moves the row at `from` to `to`; false when either is outside.
    bool Move(int from, int to);
    // Moves the rows at `places` (any order), keeping their order, to before the row at `before`
    // (rowCount(): to the end); false when nothing moved.
    bool MoveBefore(std::vector<int> places, int before);
    void Clear();

    // The state column's text.
    QString StateText(const QueueRow& row) const;

  signals:
    // Rows were added, removed, moved, or their marks or states changed: the queue to save.
    void changed();

  private:
    void Reindex();

    std::vector<QueueRow> rows_;
    std::unordered_map<std::uint64_t, int> places_;
    std::uint64_t nextId_ = 1;
};

}  // namespace kestrova
