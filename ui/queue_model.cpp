// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/queue_model.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <algorithm>

namespace kestrova {
namespace {

// The drag's data: the places of the rows dragged, in the list's own drags only.
const QString kRowsMime = QStringLiteral("application/x-kestrova-queue-rows");

QString Clock(MediaTime t) {
    return QString::fromStdString(ClockText(WholeSeconds(t)));
}

// A count of bytes for people, in powers of 1000: "812 B", "4.1 kB", "15.3 MB".
QString SizeText(std::uint64_t bytes) {
    return QLocale::system().formattedDataSize(static_cast<qint64>(bytes), 1,
                                               QLocale::DataSizeSIFormat);
}

}  // namespace

// An end mark gives a range even if it equals the length. With neither an end mark nor a known
// length, the right side is an ellipsis, as in "0:10–…".
QString MarksText(const QueueRow& row) {
    if (row.start == 0 && !row.end) {
        return QCoreApplication::translate("kestrova::QueueModel", "whole");
    }
    const QString end =
        row.end ? Clock(*row.end) : (row.duration ? Clock(*row.duration) : QStringLiteral("…"));
    return Clock(row.start) + QStringLiteral("–") + end;
}

QueueModel::QueueModel(QObject* parent) : QAbstractTableModel(parent) {}

int QueueModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int QueueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QString QueueModel::StateText(const QueueRow& row) const {
    switch (row.state) {
        case RowState::kWaiting:
            return tr("waiting");
        // Progress counts thousandths and the division truncates, so 437 reads 43% and the top
        // value, 999, reads 99%.
        case RowState::kConverting:
            //: %1 is the share done, in percent
            return tr("converting %1%").arg(row.progress / 10);
        case RowState::kDone:
            //: %1 is the output's size ("4.1 MB")
            return tr("done, %1").arg(SizeText(row.outputSize));
        case RowState::kStopped:
            return tr("stopped, %1").arg(SizeText(row.outputSize));
        case RowState::kFailed:
            return tr("failed: %1").arg(row.reason);
        case RowState::kSkipped:
            return tr("skipped: %1").arg(row.reason);
    }
    return {};
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const QueueRow& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::ToolTipRole) {
        // The state column's tip is the bare reason. Without one it falls through to the input
        // path, like the other columns except the output.
        if (index.column() == kState && !row.reason.isEmpty()) {
            return row.reason;
        }
        return index.column() == kOutput ? QString::fromStdString(row.outputName)
                                         : QString::fromStdString(row.input);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
        case kName:
            return QFileInfo(QString::fromStdString(row.input)).fileName();
        case kLength:
            return row.duration ? Clock(*row.duration) : QString();
        case kFormat:
            return row.sourceFormat;
        case kMarks:
            return MarksText(row);
        case kOutput:
            return QString::fromStdString(row.outputName);
        case kState:
            return StateText(row);
        default:
            return {};
    }
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        // The base class supplies the vertical header's row numbers, counted from 1.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
        case kName:
            return tr("File");
        case kLength:
            return tr("Length");
        case kFormat:
            return tr("Format");
        case kMarks:
            return tr("Marks");
        case kOutput:
            return tr("Output");
        case kState:
            return tr("State");
        default:
            return {};
    }
}

Qt::ItemFlags QueueModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    // Rows can be dragged but do not accept drops; only the invalid root index does, so a view
    // offers the gaps between rows and the space below them.
    return index.isValid() ? base | Qt::ItemIsDragEnabled : base | Qt::ItemIsDropEnabled;
}

Qt::DropActions QueueModel::supportedDropActions() const {
    // removeRows is not overridden and its base version removes nothing, so a view that clears the
    // dragged rows after a move does not delete them here.
    return Qt::MoveAction;
}

QStringList QueueModel::mimeTypes() const {
    return {kRowsMime};
}

QMimeData* QueueModel::mimeData(const QModelIndexList& indexes) const {
    QStringList places;
    for (const QModelIndex& index : indexes) {
        const QString place = QString::number(index.row());
        // A selection brings one index per cell, so a row turns up once for each selected column.
        // Rows 2 and 5 selected whole give "2,5".
        if (index.isValid() && !places.contains(place)) {
            places << place;
        }
    }
    auto* data = new QMimeData;
    data->setData(kRowsMime, places.join(QLatin1Char(',')).toLatin1());
    return data;
}

bool QueueModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                              const QModelIndex& parent) {
    if (action != Qt::MoveAction || data == nullptr || !data->hasFormat(kRowsMime)) {
        return false;
    }
    std::vector<int> places;
    for (const QByteArray& part : data->data(kRowsMime).split(',')) {
        bool ok = false;
        const int place = part.toInt(&ok);
        // Parts that are not numbers are skipped. Empty data splits into one empty part, which
        // leaves no places, and MoveBefore then returns false.
        if (ok) {
            places.push_back(place);
        }
    }
    // Dropped between rows: before `row`; on a row: before it; below the last: to the end.
    const int before = row >= 0 ? row : (parent.isValid() ? parent.row() : rowCount());
    return MoveBefore(std::move(places), before);
}

bool QueueModel::MoveBefore(std::vector<int> places, int before) {
    // Sorted places without duplicates are what the binary_search below relies on; the moved rows
    // keep their list order, whatever order the places came in.
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    places.erase(std::remove_if(places.begin(), places.end(),
                                [this](int place) { return place < 0 || place >= rowCount(); }),
                 places.end());
    // False is returned only here, when no place lies inside the list. Dropping a row where it
    // already is still resets the model, emits changed() and returns true.
    if (places.empty()) {
        return false;
    }
    before = std::clamp(before, 0, rowCount());
    std::vector<QueueRow> moved;
    std::vector<QueueRow> kept;
    int keptBefore = 0;  // rows not moved that stay before the drop place
    for (int i = 0; i < rowCount(); ++i) {
        QueueRow& row = rows_[static_cast<std::size_t>(i)];
        if (std::binary_search(places.begin(), places.end(), i)) {
            moved.push_back(std::move(row));
        } else {
            // `before` counts places in the old list, so it has to be turned into a place among
            // the kept rows. With A B C D E, places 1 and 3 and `before` 4, the kept rows are A C
            // E, of which two lie before 4, and the result is A C B D E.
            keptBefore += i < before;
            kept.push_back(std::move(row));
        }
    }
    // beginMoveRows describes one contiguous block, while these rows may be scattered, so the
    // change is announced as a reset. Persistent indexes become invalid, whereas row ids still
    // find their rows through RowOf.
    beginResetModel();
    kept.insert(kept.begin() + keptBefore, std::make_move_iterator(moved.begin()),
                std::make_move_iterator(moved.end()));
    rows_ = std::move(kept);
    Reindex();
    endResetModel();
    emit changed();
    return true;
}

std::vector<std::uint64_t> QueueModel::Append(std::vector<QueueRow> rows) {
    std::vector<std::uint64_t> ids;
    if (rows.empty()) {
        return ids;
    }
    const int first = rowCount();
    // Qt takes the last row inclusively, hence the -1; an empty list would give a last row before
    // the first, which the early return prevents.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (QueueRow& row : rows) {
        row.id = nextId_++;
        ids.push_back(row.id);
        // Read before push_back, the size is the new row's place. Appending shifts no other row,
        // so no Reindex is needed.
        places_[row.id] = static_cast<int>(rows_.size());
        rows_.push_back(std::move(row));
    }
    endInsertRows();
    emit changed();
    return ids;
}

int QueueModel::RowOf(std::uint64_t id) const {
    const auto found = places_.find(id);
    return found == places_.end() ? -1 : found->second;
}

void QueueModel::Remove(std::vector<int> places) {
    // Going from the highest place down, an erase shifts only rows already dealt with: for 1 and
    // 3, row 3 goes first and 1 still means the same row. Duplicates must go too, or a second row
    // would be removed at the same place.
    std::sort(places.begin(), places.end(), std::greater<>());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    bool removed = false;
    for (const int place : places) {
        if (place < 0 || place >= rowCount()) {
            continue;
        }
        beginRemoveRows({}, place, place);
        rows_.erase(rows_.begin() + place);
        endRemoveRows();
        removed = true;
    }
    if (removed) {
        // Places of later rows have shifted, so the map is rebuilt once after the loop, before
        // changed() lets listeners look rows up.
        Reindex();
        emit changed();
    }
}

bool QueueModel::Move(int from, int to) {
    // Equal places are refused here because beginMoveRows does not accept a move of a row onto
    // itself.
    if (from < 0 || to < 0 || from >= rowCount() || to >= rowCount() || from == to) {
        return false;
    }
    // Qt's destination is the place before which the row goes, counted before the move.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    QueueRow moved = std::move(rows_[static_cast<std::size_t>(from)]);
    rows_.erase(rows_.begin() + from);
    // `to` is the row's final place, so it needs no correction after the erase. With A B C D, from
    // 0 to 2, Qt is told 3, while the erase leaves B C D and the insert at 2 gives B C A D.
    rows_.insert(rows_.begin() + to, std::move(moved));
    endMoveRows();
    Reindex();
    emit changed();
    return true;
}

void QueueModel::Clear() {
    beginResetModel();
    rows_.clear();
    // nextId_ is left running, so a result that arrives late for a cleared row finds no row
    // instead of a new one with the same id.
    places_.clear();
    endResetModel();
    emit changed();
}

// Must follow any change that shifts rows, since RowOf and Update trust places_ without comparing
// the id in the row found.
void QueueModel::Reindex() {
    places_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        places_[rows_[i].id] = static_cast<int>(i);
    }
}

}  // namespace kestrova
