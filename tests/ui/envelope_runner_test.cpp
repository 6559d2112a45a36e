// SPDX-License-Identifier: GPL-2.0-or-later
// The window's runner of the sound's overview: what it tells arrives on the thread that made it,
// the same from the cache as computed, nothing of a dropped file is ever told, a damaged or
// vanished entry is computed and stored again, and the runner goes at once even mid-file. The
// real engine on real files; run under ThreadSanitizer too.
#include "ui/envelope_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "convert/probe.h"
#include "support/fixtures.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The limit matters just for a wait that fails, since each wait returns as soon as its condition
// holds. It is generous because ThreadSanitizer slows the decoding many times over.
constexpr int kTimeoutMs = 120'000;

// A failed probe marks the test as failed and yields 0, so the caller goes on without reading an
// empty optional.
MediaTime DurationOf(const std::string& path) {
    const std::optional<MediaTime> duration = ProbeDuration(path);
    EXPECT_TRUE(duration) << path;
    return duration.value_or(0);
}

// What the runner told, in order, and whether any of it came on another thread.
struct Record {
    int started = 0;
    EnvelopeShape shape;
    std::vector<EnvelopeBin> bins;
    int batches = 0;
    int finished = 0;
    bool complete = false;
    QString problem;
    // Both flags are sticky: one bad report sets them, and no later good one clears them.
    bool outOfOrder = false;
    bool offThread = false;

    // Counts the signals of every kind, so an unchanged value over a stretch of time means that
    // nothing at all was told in it.
    int Events() const { return started + batches + finished; }
};

// Connects without a context object, so each lambda runs directly on whichever thread emits; that
// is what lets the thread check catch a signal sent from the worker. The lambdas hold references
// to the record, which must therefore outlive the connections or be disconnected first.
void Listen(EnvelopeRunner& runner, Record& record) {
    const std::thread::id mine = std::this_thread::get_id();
    auto check = [&record, mine] {
        record.offThread = record.offThread || std::this_thread::get_id() != mine;
    };
    QObject::connect(&runner, &EnvelopeRunner::started, [&record, check](const EnvelopeShape& s) {
        check();
        // The shape must come first and just once: a second start, or one after the end, counts as
        // out of order.
        record.outOfOrder = record.outOfOrder || record.started > 0 || record.finished > 0;
        ++record.started;
        record.shape = s;
    });
    QObject::connect(&runner, &EnvelopeRunner::binsReady,
                     [&record, check](qint64 first, const std::vector<EnvelopeBin>& bins) {
                         check();
                         // Batches must join without gap or overlap, so each one's first index
                         // equals the number of bins already held. After 100 bins, the next batch
                         // must say 100.
                         record.outOfOrder = record.outOfOrder || record.started != 1 ||
                                             record.finished > 0 ||
                                             first != static_cast<qint64>(record.bins.size());
                         ++record.batches;
                         record.bins.insert(record.bins.end(), bins.begin(), bins.end());
                     });
    QObject::connect(&runner, &EnvelopeRunner::finished,
                     [&record, check, &runner](bool complete, const QString& problem) {
                         check();
                         // The runner must already count as idle while its end is being told, so a
                         // slot that asks sees the final state.
                         EXPECT_FALSE(runner.IsRunning()) << "running after its end was told";
                         ++record.finished;
                         record.complete = complete;
                         record.problem = problem;
                     });
}

bool WaitForEnd(const Record& record) {
    // qWaitFor runs the event loop between its looks at the record, and that is how the worker's
    // reports get delivered. It returns false when the time runs out.
    return QTest::qWaitFor([&] { return record.finished > 0; }, kTimeoutMs);
}

// The envelope computed directly, with no runner and no cache.
Envelope Direct(const std::string& path) {
    // The callbacks run during ComputeEnvelope, and the envelope is ready when that returns. Bins
    // are appended without a look at their index, so they must arrive in order; the reason for a
    // failure is dropped, and complete alone shows it.
    struct Collect : EnvelopeEvents {
        void Started(const EnvelopeShape& s) override { envelope.shape = s; }
        void Bins(std::int64_t, std::vector<EnvelopeBin> bins) override {
            envelope.bins.insert(envelope.bins.end(), bins.begin(), bins.end());
        }
        void Counted(std::int64_t total) override { envelope.totalSamples = total; }
        void Finished(bool complete, const std::string&) override { envelope.complete = complete; }
        Envelope envelope;
    } collect;
    // Nothing sets this flag, so the computation runs to its natural end.
    std::atomic<bool> stop{false};
    ComputeEnvelope(path, DurationOf(path), stop, collect);
    return collect.envelope;
}

class EnvelopeRunnerTest : public ::testing::Test {
  protected:
    // Each test gets its own folder. The cache path is just a name at this point: the folder is
    // not created here, so a test can take its absence as proof that nothing was stored. The media
    // file is a copy, because one of the mishaps changes its time and the fixture must stay as it
    // is.
    void SetUp() override {
        folder_ = test::MakeTempFolder("envelope-runner");
        cacheFolder_ = folder_ + "/cache";
        media_ = folder_ + "/sound.wma";
        fs::copy_file(test::WmaFixture(2, 44100, 2, 30.0), media_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs the runner over `path` to its end and returns what it told.
    Record RunToEnd(EnvelopeRunner& runner, const std::string& path) {
        // For files that can be read: exactly one start and one end are expected, so the test of a
        // missing file listens by itself instead.
        Record record;
        Listen(runner, record);
        runner.Start(path, DurationOf(path));
        // Running must show at once after Start, also when the overview comes from the cache and
        // nothing has been told yet.
        EXPECT_TRUE(runner.IsRunning());
        EXPECT_TRUE(WaitForEnd(record));
        // Delivers whatever is still queued after the end, so that a second end or a late batch is
        // counted by the checks below.
        QCoreApplication::processEvents();
        // The lambdas refer to the local record, and callers use the same runner again. Left
        // connected, they would write into a record that is gone.
        QObject::disconnect(&runner, nullptr, nullptr, nullptr);
        EXPECT_EQ(1, record.started);
        EXPECT_EQ(1, record.finished);
        EXPECT_FALSE(record.outOfOrder);
        EXPECT_FALSE(record.offThread);
        return record;
    }

    std::string folder_;
    std::string cacheFolder_;
    std::string media_;
};

TEST_F(EnvelopeRunnerTest, AComputedOverviewIsStoredAndServedFromTheCacheTheSame) {
    const Envelope direct = Direct(media_);
    ASSERT_TRUE(direct.complete);
    EnvelopeRunner runner(cacheFolder_);
    const Record computed = RunToEnd(runner, media_);
    EXPECT_FALSE(runner.FromCache());
    EXPECT_TRUE(computed.complete);
    EXPECT_EQ(QString(), computed.problem);
    EXPECT_EQ(direct.shape, computed.shape);
    EXPECT_TRUE(direct.bins == computed.bins);
    // A new cache object on the same folder is asked, so the answer comes from what was stored
    // there and not from the runner's memory.
    const auto stored = EnvelopeCache(cacheFolder_).Load(media_);
    ASSERT_TRUE(stored.has_value()) << "stored by the time its end is told";
    EXPECT_TRUE(stored->bins == direct.bins);
    EXPECT_EQ(direct.totalSamples, stored->totalSamples);

    // Served from the cache: told on the next turn of the event loop, not during Start.
    Record cached;
    Listen(runner, cached);
    const Clock::time_point begin = Clock::now();
    runner.Start(media_, DurationOf(media_));
    EXPECT_TRUE(runner.FromCache());
    EXPECT_EQ(0, cached.Events()) << "told inside Start";
    ASSERT_TRUE(WaitForEnd(cached));
    // The measured time also covers the probing of the duration, since DurationOf is called after
    // the clock is read. Thirty seconds of sound served from the cache must still stay below the
    // limit.
    EXPECT_LT(Clock::now() - begin, std::chrono::milliseconds(50));
    EXPECT_EQ(1, cached.started);
    // A cached overview is told as one batch with all its bins, unlike a computed one, which may
    // come in several.
    EXPECT_EQ(1, cached.batches);
    EXPECT_TRUE(cached.complete);
    EXPECT_FALSE(cached.outOfOrder);
    EXPECT_EQ(computed.shape, cached.shape);
    EXPECT_TRUE(computed.bins == cached.bins);
    EXPECT_FALSE(runner.IsRunning());
}

TEST_F(EnvelopeRunnerTest, TheWorkerCompletesWhileThisThreadTakesNoEvents) {
    EnvelopeRunner runner(cacheFolder_);
    Record record;
    Listen(runner, record);
    runner.Start(media_, DurationOf(media_));
    // This thread runs no event loop while it waits: a worker that waited for it to take a
    // report would never reach the end, where the envelope is stored.
    const EnvelopeCache cache(cacheFolder_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    // The stored entry is the one sign of the worker's progress that can be seen without running
    // the event loop, so the cache is asked every 5 ms until it appears.
    while (!cache.Load(media_) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(cache.Load(media_).has_value()) << "the worker waited for this thread";
    EXPECT_EQ(0, record.Events()) << "told without an event loop";
    // The worker is done, but the runner's state changes along with the telling of the end, which
    // needs this thread's event loop.
    EXPECT_TRUE(runner.IsRunning()) << "running until its end is told";
    ASSERT_TRUE(WaitForEnd(record));
    EXPECT_TRUE(record.complete);
    EXPECT_FALSE(record.outOfOrder);
    EXPECT_FALSE(record.offThread);
    EXPECT_TRUE(Direct(media_).bins == record.bins);
}

// What becomes of the cache's entry, or of the media file, before the next start.
struct EntryMishap {
    const char* name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing. Each gets
    // both paths and uses the one it spoils.
    void (*apply)(const std::string& entry, const std::string& media);
};

const EntryMishap kEntryMishaps[] = {
    {"entry deleted", [](const std::string& e, const std::string&) { fs::remove(e); }},
    {"entry cut short",
     [](const std::string& e, const std::string&) { fs::resize_file(e, fs::file_size(e) / 3); }},
    {"a byte of the entry flipped",
     [](const std::string& e, const std::string&) {
         // Flipping one bit always changes the byte and leaves the entry's length as it was, so a
         // check of the size alone would miss it. The write position is set again because reading
         // moved it on.
         std::fstream f(e, std::ios::in | std::ios::out | std::ios::binary);
         f.seekg(200);
         const char c = static_cast<char>(f.get() ^ 0x20);
         f.seekp(200);
         f.put(c);
     }},
    {"entry overwritten with text",
     [](const std::string& e, const std::string&) {
         std::ofstream(e, std::ios::trunc) << "not an overview at all";
     }},
    {"media file touched",
     [](const std::string&, const std::string& m) {
         // The sound stays the same and just the file's time moves, so the entry must be refused
         // while the new computation still gives equal bins. Two whole seconds show even where
         // file times are kept coarsely.
         fs::last_write_time(m, fs::last_write_time(m) + std::chrono::seconds(2));
     }},
};

// The mishaps follow one another in the same cache folder, and each round must end with a usable
// entry, because the next begins by loading it.
TEST_F(EnvelopeRunnerTest, AnEntryThatCannotBeUsedIsComputedAndStoredAgain) {
    EnvelopeRunner runner(cacheFolder_);
    const Record first = RunToEnd(runner, media_);
    const EnvelopeCache cache(cacheFolder_);
    const std::string entry = cache.EntryPath(media_);
    for (const EntryMishap& mishap : kEntryMishaps) {
        SCOPED_TRACE(mishap.name);
        ASSERT_TRUE(cache.Load(media_).has_value());
        mishap.apply(entry, media_);
        // Makes sure that the mishap really spoiled the entry before the runner is judged by it.
        ASSERT_FALSE(cache.Load(media_).has_value());
        const Record again = RunToEnd(runner, media_);
        EXPECT_FALSE(runner.FromCache());
        EXPECT_TRUE(again.complete);
        EXPECT_TRUE(first.bins == again.bins);
        const auto stored = cache.Load(media_);
        ASSERT_TRUE(stored.has_value()) << "not stored again";
        EXPECT_TRUE(stored->bins == first.bins);
        // And the next start is served from it.
        const Record served = RunToEnd(runner, media_);
        EXPECT_TRUE(runner.FromCache());
        EXPECT_TRUE(first.bins == served.bins);
    }
}

TEST_F(EnvelopeRunnerTest, WithoutACacheFolderNothingIsStored) {
    EnvelopeRunner runner("");
    const Record first = RunToEnd(runner, media_);
    EXPECT_TRUE(first.complete);
    // The same runner takes the same file again, so an overview kept in memory and passed off as
    // cached would show here.
    const Record second = RunToEnd(runner, media_);
    EXPECT_FALSE(runner.FromCache());
    EXPECT_TRUE(first.bins == second.bins);
    EXPECT_FALSE(fs::exists(cacheFolder_));
}

TEST_F(EnvelopeRunnerTest, AFileThatCannotBeReadIsToldInWords) {
    EnvelopeRunner runner(cacheFolder_);
    Record record;
    Listen(runner, record);
    // The duration is made up, because probing a missing file would itself fail the test in
    // DurationOf.
    runner.Start(folder_ + "/missing.wma", 10 * kUnitsPerSecond);
    ASSERT_TRUE(WaitForEnd(record));
    // A failure before any sound is read still tells its end, but with no shape and no bins ahead
    // of it. Listeners cannot count on a start before each end.
    EXPECT_EQ(0, record.started);
    EXPECT_EQ(0, record.batches);
    EXPECT_FALSE(record.complete);
    EXPECT_FALSE(record.problem.isEmpty());
    EXPECT_FALSE(fs::exists(cacheFolder_)) << "a failure was stored";
}

// A long file whose overview is still being computed when the test acts.
std::string LongMedia() {
    // At forty times the length of the file in SetUp, this one leaves time to act between its
    // first bins and its end.
    return test::WmaFixture(2, 44100, 2, 1200.0);
}

TEST_F(EnvelopeRunnerTest, ANewFileDropsEverythingOfTheOldOne) {
    // The new file differs from the old in rate and channels, so that a stray report shows.
    const std::string other = folder_ + "/other.wma";
    fs::copy_file(test::WmaFixture(2, 22050, 1, 20.0), other);
    const Envelope otherDirect = Direct(other);
    const std::string old = LongMedia();

    struct Round {
        const char* name;
        bool oldCached;
        bool waitForOldBins;
    };
    const Round rounds[] = {
        {"restarted while the old one is computed", false, true},
        {"restarted before the old one's first report", false, false},
        {"restarted before the old one's cached reports are told", true, false},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        // Every round stores the new file's overview, and one round the old file's as well.
        // Without the clearing, a later round could find a cached entry where it needs a
        // computation.
        fs::remove_all(cacheFolder_);
        if (round.oldCached) {
            // A separate runner fills the cache, so the one under test starts with no past.
            EnvelopeRunner filler(cacheFolder_);
            RunToEnd(filler, old);
        }
        EnvelopeRunner runner(cacheFolder_);
        Record before;
        Listen(runner, before);
        runner.Start(old, DurationOf(old));
        EXPECT_EQ(round.oldCached, runner.FromCache());
        if (round.waitForOldBins) {
            // The first batch proves that the worker is in the middle of the old file. In the
            // other rounds no event is handled between the two starts, so the old reports are
            // still undelivered.
            ASSERT_TRUE(QTest::qWaitFor([&] { return before.batches > 0; }, kTimeoutMs));
        }
        // From here on the first record is frozen, and the second hears whatever the runner tells
        // after the switch, stray reports of the old file included.
        QObject::disconnect(&runner, nullptr, nullptr, nullptr);

        Record after;
        Listen(runner, after);
        runner.Start(other, DurationOf(other));
        ASSERT_TRUE(WaitForEnd(after));
        // Keeps the event loop going past the end, so that a late report of the old file would
        // still arrive and be counted.
        QTest::qWait(100);
        EXPECT_EQ(1, after.started);
        EXPECT_EQ(1, after.finished);
        EXPECT_FALSE(after.outOfOrder);
        EXPECT_FALSE(after.offThread);
        EXPECT_EQ(otherDirect.shape, after.shape);
        EXPECT_TRUE(otherDirect.bins == after.bins) << "bins of the old file told";
        // As this record stopped listening before the switch, zero here shows that the old file
        // had not ended by then and the round did test an interruption.
        EXPECT_EQ(0, before.finished);
    }
}

TEST_F(EnvelopeRunnerTest, ANewFileStartedFromASlotDropsTheRestOfTheOld) {
    const std::string other = folder_ + "/other.wma";
    fs::copy_file(test::WmaFixture(2, 22050, 1, 20.0), other);
    const Envelope otherDirect = Direct(other);
    EnvelopeRunner runner(cacheFolder_);
    Record record;
    bool switched = false;
    // At the old file's first bins, the slot opens the new one: nothing queued of the old one
    // may follow.
    QObject::connect(&runner, &EnvelopeRunner::binsReady, [&] {
        // The new file's bins reach this same slot. Without the flag, each batch would start the
        // file over and the end would not come.
        if (!switched) {
            switched = true;
            // Qt does not call a connection made during an emission for that same emission, so the
            // old batch being delivered now does not enter the record.
            Listen(runner, record);
            runner.Start(other, DurationOf(other));
        }
    });
    runner.Start(LongMedia(), DurationOf(LongMedia()));
    ASSERT_TRUE(WaitForEnd(record));
    QTest::qWait(100);
    EXPECT_EQ(1, record.started);
    EXPECT_EQ(1, record.finished);
    EXPECT_FALSE(record.outOfOrder);
    EXPECT_TRUE(otherDirect.bins == record.bins);
}

TEST_F(EnvelopeRunnerTest, CancelTellsNothingMoreAndStoresNothing) {
    EnvelopeRunner runner(cacheFolder_);
    Record record;
    Listen(runner, record);
    const std::string media = LongMedia();
    runner.Start(media, DurationOf(media));
    // Waiting for a first batch makes sure that Cancel meets a worker in the middle of the file
    // and not one that has yet to begin.
    ASSERT_TRUE(QTest::qWaitFor([&] { return record.batches > 0; }, kTimeoutMs));
    const Clock::time_point begin = Clock::now();
    runner.Cancel();
    // Cancel has to come back long before the rest of the file could be computed, as it is called
    // on the window's thread.
    EXPECT_LT(Clock::now() - begin, std::chrono::milliseconds(300));
    EXPECT_FALSE(runner.IsRunning());
    const int told = record.Events();
    QTest::qWait(300);
    // Reports that were queued before Cancel would be delivered during the wait, so an equal count
    // shows that they were dropped too.
    EXPECT_EQ(told, record.Events());
    EXPECT_EQ(0, record.finished);
    // A partly computed overview must not be stored, or the next start would serve it as the
    // whole.
    EXPECT_FALSE(EnvelopeCache(cacheFolder_).Load(media).has_value());
}

TEST_F(EnvelopeRunnerTest, ARunnerThatGoesMidFileReturnsAtOnceAndTellsNothing) {
    // The record is declared before the runner and so outlives it, even when a failed assertion
    // leaves the test early.
    Record record;
    const std::string media = LongMedia();
    auto runner = std::make_unique<EnvelopeRunner>(cacheFolder_);
    Listen(*runner, record);
    runner->Start(media, DurationOf(media));
    ASSERT_TRUE(QTest::qWaitFor([&] { return record.batches > 0; }, kTimeoutMs));
    ASSERT_TRUE(runner->IsRunning());
    const Clock::time_point begin = Clock::now();
    // Held by a pointer so that the destructor can be timed by itself. It has to stop the worker
    // without waiting for the file's end.
    runner.reset();
    const Clock::duration destruction = Clock::now() - begin;
    EXPECT_LT(destruction, std::chrono::milliseconds(300));
    const int told = record.Events();
    QTest::qWait(200);
    EXPECT_EQ(told, record.Events());
    EXPECT_EQ(0, record.finished);
}

}  // namespace
}  // namespace kestrova
