// SPDX-License-Identifier: GPL-2.0-or-later
// The bad input corpus through the window's open and convert paths, on real widgets, the real
// engine and a real player: each file ends within its time bound either open, converting to a
// whole WAV file, or refused with the documented box.
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "bad_corpus.h"
#include "convert/audio_stream.h"
#include "reliability_support.h"
#include "support/fixtures.h"
#include "support/wav_checks.h"
#include "ui/main_window.h"
#include "ui/resource.h"
#include "ui/window_rules.h"
#include "ui/window_test_support.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::kKeptNote;
using test::TemporaryLeftIn;
using Clock = std::chrono::steady_clock;

// The boxes that may refuse a file at its opening: the probe's, the read check's, and the
// player's.
bool IsDocumentedRefusal(const BoxRequest& box) {
    const QString probe =
        "Cannot open the file and get the total time. You need to install appropriate "
        "decoders.\nOr the file is corrupt.";
    const QString player =
        "Cannot play the file.  The file is either corrupt or\n"
        "the player does not support the format you are trying to play.\n"
        "If you want more decoders, please visit our website.";
    // The probe's refusal names the file and why on a line of its own.
    const auto probeRefusal = [&] {
        const qsizetype nameAt = probe.size() + 1;
        if (!box.text.startsWith(probe + "\n") || box.text.indexOf(": ", nameAt) < 0) {
            return false;
        }
        const QString reason = box.text.mid(box.text.lastIndexOf(": ") + 2);
        return reason == "it is not a media file that can be read" ||
               reason == "No such file or directory" || reason == "it is a folder" ||
               reason == "Permission denied";
    };
    return (probeRefusal() && box.caption == "Error" && box.owner) ||
           (box.text == "Can not open the media file!" && box.owner) ||
           (box.text == player && box.caption == "Error" && !box.owner) ||
           (box.caption == "Message" && !box.owner);
}

bool EndsWith(const QString& text, const QString& end) {
    return text.size() > end.size() && text.endsWith(end);
}

// What is wrong with the boxes a job on `media` showed, given whether its output is there after
// it and the reason the stream does not open (nullopt when it opens); empty when nothing is. A
// file that does not open is refused with that reason and no file; one that opens converts
// without a box, or is refused for holding no sound without a file, or keeps the sound before a
// read failure and says so.
std::string JobBoxProblem(const std::vector<BoxRequest>& boxes, const std::string& media,
                          bool wrote, const std::optional<std::string>& openFailure) {
    if (boxes.empty()) {
        if (openFailure) {
            return "no box for a file that does not open: " + *openFailure;
        }
        return wrote ? "" : "no file and no box";
    }
    const BoxRequest& box = boxes[0];
    if (boxes.size() != 1 || box.caption != "Error" || box.owner) {
        return std::to_string(boxes.size()) + " boxes, the first \"" + box.text.toStdString() +
               "\" (" + box.caption.toStdString() + ")" + (box.owner ? " owned" : "");
    }
    const QString notConverted = QString::fromStdString("Can not convert " + media + "\n");
    const QString readFailed = QString::fromStdString("Can not read " + media + "\n");
    if (box.text.startsWith(notConverted)) {
        const std::string reason = box.text.mid(notConverted.size()).toStdString();
        if (wrote) {
            return "a file is left after \"" + reason + "\"";
        }
        if (openFailure) {
            return reason == *openFailure
                       ? ""
                       : "reason \"" + reason + "\", the stream's \"" + *openFailure + "\"";
        }
        const bool noSound = reason == "it holds no sound" ||
                             reason.starts_with("its sound cannot be decoded (codec ");
        return noSound ? "" : "unknown reason \"" + reason + "\"";
    }
    if (box.text.startsWith(readFailed) && EndsWith(box.text, kKeptNote) && !openFailure) {
        const std::string reason =
            box.text
                .mid(readFailed.size(), box.text.size() - readFailed.size() -
                                            static_cast<qsizetype>(std::strlen(kKeptNote)))
                .toStdString();
        if (!wrote) {
            return "the sound before the read failure is not kept";
        }
        return reason.starts_with("its sound cannot be decoded (codec ")
                   ? ""
                   : "unknown read failure \"" + reason + "\"";
    }
    return "a box of no known form: \"" + box.text.toStdString() + "\"";
}

class WindowInput : public test::WindowTest {};

TEST_F(WindowInput, EveryBadFileOpensAndConvertsOrIsRefusedWithItsBox) {
    const std::string folder = OutputFolder();
    fs::create_directory(folder + "/in");
    const auto corpus = test::MakeBadCorpus(folder + "/in", 20240607, 8);
    auto window = MakeWindow();
    QLineEdit* output = qobject_cast<QLineEdit*>(window->Control(IDC_OUTPUT));
    test::Tally tally;
    std::vector<std::string> written;
    std::size_t opened = 0;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const test::BadInput& input = corpus[i];
        SCOPED_TRACE(input.kind + " " + input.path);
        dialogs_->Clear();
        const auto start = Clock::now();
        OpenThroughButton(*window, input.path);
        bool ok = Clock::now() - start < test::kCaseBound;
        EXPECT_TRUE(ok) << "the open took too long";
        if (window->mediaPath() != input.path) {
            // Refused: one box, one of the documented ones.
            const bool refused =
                dialogs_->boxes().size() == 1 && IsDocumentedRefusal(dialogs_->boxes()[0]);
            EXPECT_TRUE(refused) << dialogs_->boxes().size() << " boxes, first: "
                                 << (dialogs_->boxes().empty()
                                         ? std::string()
                                         : dialogs_->boxes()[0].text.toStdString());
            tally.Count(input.kind, ok && refused);
            continue;
        }
        ++opened;
        // A file whose sound cannot be converted opens with one warning that says why.
        const Result<SoundFound> check = CheckSound(input.path);
        const std::optional<std::string> soundProblem =
            check ? std::nullopt : std::optional<std::string>(check.reason());
        if (soundProblem) {
            const std::string name = DisplayNameOf(input.path).value_or(std::string());
            ASSERT_EQ(dialogs_->boxes().size(), 1u);
            EXPECT_EQ(dialogs_->boxes()[0].caption, "Warning");
            EXPECT_EQ(dialogs_->boxes()[0].text,
                      QString::fromStdString("The sound of " + name +
                                             " can not be converted: " + *soundProblem + "."));
        } else {
            EXPECT_TRUE(dialogs_->boxes().empty());
        }
        // Opened: convert it. The job says why when it makes no file, or keeps the sound before
        // a failure.
        const std::string out = folder + "/" + std::to_string(i) + ".wav";
        output->setText(QString::fromStdString(out));
        dialogs_->Clear();
        const auto jobStart = Clock::now();
        window->Button(IDC_CONVERT)->click();
        const bool ended = test::WaitUntilEnded(*window);
        EXPECT_TRUE(ended);
        ok = ok && ended && Clock::now() - jobStart < test::kCaseBound;
        ok = ok && window->Button(IDC_CONVERT)->text() == "Convert" &&
             test::Progress(*window).value() == 0 && !window->HasWorker();
        const bool wrote = fs::exists(out);
        const std::string boxProblem =
            JobBoxProblem(dialogs_->boxes(), input.path, wrote, soundProblem);
        EXPECT_EQ("", boxProblem);
        const std::string left = TemporaryLeftIn(folder);
        EXPECT_EQ("", left) << "a temporary file is left";
        ok = ok && boxProblem.empty() && left.empty();
        if (wrote) {
            const std::string problem = test::WavFileProblem(out);
            EXPECT_EQ("", problem);
            ok = ok && problem.empty();
            written.push_back(out);
        }
        tally.Count(input.kind, ok);
    }
    const auto infos = test::ReadWavsIndependently(written);
    for (std::size_t k = 0; k < written.size(); ++k) {
        EXPECT_TRUE(infos[k].has_value()) << written[k];
    }
    std::cout << tally.Lines("window open and convert") << "[ figures ] window | opened " << opened
              << " | files written " << written.size() << "\n";
}

TEST_F(WindowInput, OddNamesOpenAndConvertLikeAnyOther) {
    const std::string source = test::WmaFixture(2, 44100, 2, 3.0);
    const auto reference = test::ReferenceDecode(source, 0);
    auto window = MakeWindow();
    QLineEdit* output = qobject_cast<QLineEdit*>(window->Control(IDC_OUTPUT));
    const std::string names[] = {"my song (live) [2].wma", "Ünïcödé ♫ 曲.wma",
                                 "-leading dash.wma",      "it's \"quoted\" $HOME.wma",
                                 "back\\slash.wma",        "no extension"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const std::string media = OutputFolder() + "/" + name;
        fs::copy_file(source, media);
        dialogs_->Clear();
        OpenThroughButton(*window, media);
        ASSERT_EQ(window->mediaPath(), media);
        const std::string out = OutputFolder() + "/-" + name + ".wav";
        output->setText(QString::fromStdString(out));
        window->Button(IDC_CONVERT)->click();
        ASSERT_TRUE(test::WaitUntilEnded(*window));
        EXPECT_TRUE(dialogs_->boxes().empty());
        EXPECT_TRUE(test::WavData(test::ReadFile(out)) == reference);
    }
}

TEST_F(WindowInput, MediaFileThatChangesUnderTheWindow) {
    // Long enough to be still converting when the window has shown it running: the job does not
    // wait for the window.
    const std::string source = test::WmaFixture(2, 22050, 1, 300.0);
    const auto reference = test::ReferenceDecode(source, 0);
    const std::string media = OutputFolder() + "/song.wma";
    const std::string out = OutputFolder() + "/song.wav";
    auto window = MakeWindow();
    QLineEdit* output = qobject_cast<QLineEdit*>(window->Control(IDC_OUTPUT));
    {
        SCOPED_TRACE("deleted while the job reads it: the open file is read to its end");
        fs::copy_file(source, media);
        OpenThroughButton(*window, media);
        ASSERT_EQ(window->mediaPath(), media);
        output->setText(QString::fromStdString(out));
        dialogs_->Clear();
        window->Button(IDC_CONVERT)->click();
        ASSERT_TRUE(test::WaitUntilRunning(*window));
        fs::remove(media);
        ASSERT_TRUE(test::WaitUntilEnded(*window));
        EXPECT_TRUE(dialogs_->boxes().empty());
        EXPECT_TRUE(test::WavData(test::ReadFile(out)) == reference);
        EXPECT_EQ("", TemporaryLeftIn(OutputFolder()));
    }
    {
        SCOPED_TRACE("deleted after it was opened, before Convert: no file, the box says why");
        fs::copy_file(test::WmaFixture(2, 44100, 2, 3.0), media);
        OpenThroughButton(*window, media);
        ASSERT_EQ(window->mediaPath(), media);
        fs::remove(media);
        fs::remove(out);
        dialogs_->Clear();
        window->Button(IDC_CONVERT)->click();
        ASSERT_TRUE(test::WaitUntilEnded(*window));
        ASSERT_EQ(1u, dialogs_->boxes().size());
        const BoxRequest& box = dialogs_->boxes()[0];
        EXPECT_EQ(
            QString::fromStdString("Can not convert " + media + "\nNo such file or directory"),
            box.text);
        EXPECT_EQ("Error", box.caption);
        EXPECT_EQ(nullptr, box.owner);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ("", TemporaryLeftIn(OutputFolder()));
        EXPECT_EQ("Convert", window->Button(IDC_CONVERT)->text());
    }
}

}  // namespace
}  // namespace kestrova
