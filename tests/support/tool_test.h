// SPDX-License-Identifier: GPL-2.0-or-later
// Tests of the built kestrova-convert, run as users run it, in a temporary folder of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "support/fixtures.h"

namespace kestrova::test {

class ToolTest : public ::testing::Test {
  protected:
    // `tag` names the temporary folder.
    explicit ToolTest(std::string tag) : tag_(std::move(tag)) {}

    void SetUp() override {
        const char* cli = std::getenv("KESTROVA_CLI");
        if (!cli) {
            GTEST_SKIP() << "KESTROVA_CLI is not set (run through ctest)";
        }
        tool_ = cli;
        folder_ = MakeTempFolder(tag_);
    }
    void TearDown() override {
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_);
        }
    }

    std::string tool_;
    std::string folder_;

  private:
    std::string tag_;
};

}  // namespace kestrova::test
