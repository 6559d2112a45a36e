// SPDX-License-Identifier: GPL-2.0-or-later
// The queue's rows: moves (keys and drags within the list), the marks' words, and the saved
// document read back.
#include <gtest/gtest.h>
#include <QMimeData>
#include <memory>

#include "ui/queue_model.h"
#include "ui/queue_store.h"

namespace kestrova {
namespace {

// Checks the queue's row model and its saved form without a window. A string such as "abcde"
// becomes rows whose inputs are its letters, and the rows read back as a string, so an order of
// rows compares as one word. Drags go through the model's mimeData and dropMimeData, the pair a
// view calls when rows are dragged. Saved rows go through QueueDocument and RowsOfDocument in
// memory, so no file is written.
std::unique_ptr<QueueModel> ModelOf(const std::string& names) {
    auto model = std::make_unique<QueueModel>();
    std::vector<QueueRow> rows;
    for (const char name : names) {
        QueueRow row;
        row.input = std::string(1, name);
        rows.push_back(row);
    }
    model->Append(std::move(rows));
    return model;
}

std::string NamesOf(const QueueModel& model) {
    std::string names;
    for (const QueueRow& row : model.Rows()) {
        names += row.input;
    }
    return names;
}

TEST(QueueModelTest, RowsMoveByKeysAndByDragsKeepingTheirOrder) {
    struct Case {
        const char* name;
        std::vector<int> dragged;
        int row;     // the drop's row: before it; -1 for a drop on `parent` or below the rows
        int parent;  // the row dropped on, -1 for none
        std::string after;
    };
    // The drop's row is counted before the dragged rows leave: a dropped before row 3, which is d,
    // gives "bcade". Rows dragged together keep their order in the list, not that of the drag: {4,
    // 1} dropped on row 0 puts b and then e before a.
    const Case cases[] = {
        {"one row down, between rows", {0}, 3, -1, "bcade"},
        {"one row up", {3}, 1, -1, "adbce"},
        {"two rows apart, to the end", {0, 2}, -1, -1, "bdeac"},
        {"two rows, dropped on a row", {4, 1}, -1, 0, "beacd"},
        {"rows onto their own place", {1, 2}, 2, -1, "abcde"},
        {"a place past the end is ignored", {7}, 0, -1, "abcde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = ModelOf("abcde");
        QModelIndexList indexes;
        for (const int place : c.dragged) {
            // Every cell of a dragged row comes with the drag: the row moves once.
            indexes << model->index(place, QueueModel::kName)
                    << model->index(place, QueueModel::kState);
        }
        // mimeData gives a new object that the caller owns.
        std::unique_ptr<QMimeData> data(model->mimeData(indexes));
        const QModelIndex parent = c.parent >= 0 ? model->index(c.parent, 0) : QModelIndex();
        model->dropMimeData(data.get(), Qt::MoveAction, c.row, 0, parent);
        EXPECT_EQ(NamesOf(*model), c.after);
        // The ids follow their rows.
        for (int i = 0; i < model->rowCount(); ++i) {
            EXPECT_EQ(model->RowOf(model->Row(i).id), i);
        }
    }
    auto model = ModelOf("abc");
    // Only text, none of the model's own row data, so the drop must be refused.
    QMimeData foreign;
    foreign.setText("a file from elsewhere");
    EXPECT_FALSE(model->dropMimeData(&foreign, Qt::MoveAction, 0, 0, {}));
    // Move takes the place the row ends at, unlike a drop: a goes to 2, the last place, and 3 is
    // already out of range below.
    EXPECT_TRUE(model->Move(0, 2));
    EXPECT_EQ(NamesOf(*model), "bca");
    EXPECT_FALSE(model->Move(2, 3));
    // Both places count from before the removal: "bca" loses b at 0 and a at 2. Were 0 removed
    // first and 2 looked up afterwards, a would have stayed.
    model->Remove({0, 2});
    EXPECT_EQ(NamesOf(*model), "c");
}

TEST(QueueModelTest, MarksAreWholeOrTheirRange) {
    constexpr MediaTime kSecond = kUnitsPerSecond;
    struct Case {
        MediaTime start;
        std::optional<MediaTime> end;
        std::optional<MediaTime> duration;
        QString shown;
    };
    // An open end is shown as the duration, or as "…" when the duration is not known. A fraction
    // of a second is cut, not rounded: the end at 95.5 seconds shows as 00:01:35.
    const Case cases[] = {
        {0, std::nullopt, kSecond * 180, "whole"},
        {kSecond * 10, std::nullopt, kSecond * 180, "00:00:10–00:03:00"},
        {0, kSecond * 955 / 10, kSecond * 180, "00:00:00–00:01:35"},
        {kSecond * 5, std::nullopt, std::nullopt, "00:00:05–…"},
    };
    for (const Case& c : cases) {
        QueueRow row;
        row.start = c.start;
        row.end = c.end;
        row.duration = c.duration;
        EXPECT_EQ(MarksText(row), c.shown);
    }
}

TEST(QueueStoreTest, TheDocumentKeepsRowsAndTheirMarksAndARunningRowIsNotDone) {
    std::vector<QueueRow> rows(4);
    const RowState states[] = {RowState::kWaiting, RowState::kConverting, RowState::kDone,
                               RowState::kFailed};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].input = "/music/ä " + std::to_string(i) + ".wma";
        rows[i].outputName = "sub/ä " + std::to_string(i) + ".wav";
        rows[i].state = states[i];
        // Not zero, so that the zero expected after reading shows that progress is not carried
        // over.
        rows[i].progress = 500;
    }
    rows[0].start = 1'500'000;
    rows[0].end = 9'000'000;
    rows[2].outputSize = 123456;
    rows[3].reason = "it is not a media file";
    const std::vector<QueueRow> back = RowsOfDocument(QueueDocument(rows));
    ASSERT_EQ(back.size(), rows.size());
    // Differs from `states` in the second row only: a row saved while converting comes back
    // waiting, so it will be converted again.
    const RowState expected[] = {RowState::kWaiting, RowState::kWaiting, RowState::kDone,
                                 RowState::kFailed};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(back[i].input, rows[i].input);
        EXPECT_EQ(back[i].outputName, rows[i].outputName);
        EXPECT_EQ(back[i].start, rows[i].start);
        EXPECT_EQ(back[i].end, rows[i].end);
        EXPECT_EQ(back[i].state, expected[i]);
        EXPECT_EQ(back[i].progress, 0);
    }
    EXPECT_EQ(back[2].outputSize, 123456u);
    EXPECT_EQ(back[3].reason, "it is not a media file");
    // Documents that cannot be read give no rows; rows without a file are left out.
    for (const char* bad : {"", "not json", "{\"version\": 2, \"rows\": []}", "[1, 2]",
                            "{\"version\": 1, \"rows\": [{\"input\": \"\", \"output\": \"x\"}]}"}) {
        EXPECT_TRUE(RowsOfDocument(QByteArray(bad)).empty()) << bad;
    }
}

}  // namespace
}  // namespace kestrova
