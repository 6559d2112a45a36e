// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/conversion_runner.h"

#include <system_error>
#include <utility>

namespace kestrova {

// The job's reports, each queued for the runner's thread as it comes: the worker goes on at once.
class ConversionRunner::Events : public JobEvents {
  public:
    explicit Events(ConversionRunner& runner) : runner_(runner) {}

    void Progress(int position) override { runner_.Post({position, std::nullopt}); }
    void Finished(const JobResult& result) override { runner_.Post({0, result}); }

  private:
    ConversionRunner& runner_;
};

ConversionRunner::ConversionRunner(QObject* parent) : QObject(parent) {}

ConversionRunner::~ConversionRunner() {
    if (worker_.joinable()) {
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
            Events events(*this);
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

void ConversionRunner::Post(Report report) {
    reports_.Hand(std::move(report), this, "Deliver");
}

void ConversionRunner::Deliver() {
    while (std::optional<Report> next = reports_.Take()) {
        if (!next->result) {
            emit progress(next->position);
            continue;
        }
        // The job's last act was to queue its result: the worker is at its end.
        worker_.join();
        emit finished(*next->result);
    }
}

}  // namespace kestrova
