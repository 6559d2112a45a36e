// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/conversion_runner.h"

#include <system_error>

namespace kestrova {

// The job's reports, each posted to the runner's thread as it comes: the worker goes on at once.
class ConversionRunner::Events : public JobEvents {
  public:
    explicit Events(ConversionRunner* runner) : runner_(runner) {}

    void Progress(int position) override {
        ConversionRunner* runner = runner_;
        QMetaObject::invokeMethod(
            runner, [runner, position] { emit runner->progress(position); }, Qt::QueuedConnection);
    }
    void Finished(const JobResult& result) override {
        ConversionRunner* runner = runner_;
        QMetaObject::invokeMethod(
            runner, [runner, result] { runner->Deliver(result); }, Qt::QueuedConnection);
    }

  private:
    ConversionRunner* runner_;
};

ConversionRunner::ConversionRunner(QObject* parent) : QObject(parent) {}

ConversionRunner::~ConversionRunner() {
    if (worker_.joinable()) {
        // Reports still on their way are dropped with the runner.
        stop_.store(true);
        worker_.join();
    }
}

bool ConversionRunner::Start(const ConversionJob& job) {
    if (worker_.joinable()) {
        return false;
    }
    stop_.store(false);
    try {
        worker_ = std::thread([this, job] {
            Events events(this);
            RunConversion(job, stop_, events);
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ConversionRunner::RequestStop() {
    if (worker_.joinable()) {
        stop_.store(true);
    }
}

void ConversionRunner::Deliver(const JobResult& result) {
    // The job's last act was to post this: the worker is at its end.
    worker_.join();
    emit finished(result);
}

}  // namespace kestrova
