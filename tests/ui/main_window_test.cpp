// SPDX-License-Identifier: GPL-2.0-or-later
// The main window: set-up, opening and closing a media file, the close sequence, the keyboard,
// F1, dropping a file, the About box and what a screen reader is told. Real widgets, the real
// probe and a real player; boxes and file dialogs scripted.
#include <unistd.h>
#include <QAccessible>
#include <QApplication>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "convert/audio_stream.h"
#include "platform/settings_store.h"
#include "platform/shell_seam.h"
#include "preview/preview_menu.h"
#include "preview/preview_window.h"
#include "support/fixtures.h"
#include "ui/queue_model.h"
#include "ui/queue_store.h"
#include "ui/resource.h"
#include "ui/seek_slider.h"
#include "ui/waveform_overview.h"
#include "ui/window_rules.h"
#include "web/web_actions.h"
#include "window_test_support.h"

namespace kestrova {
namespace {

using test::ForgetOutput;
using test::StoredOutput;
using test::StoreOutput;
using test::WaitFor;

// The controls that depend on an open file. The tests treat them as one set: all disabled with no
// file and while the player loads, all enabled once the load has ended. A new control that needs
// media belongs here too, or these checks pass it by. IDC_FORMAT is in neither this list nor the
// next.
constexpr int kMediaControlSet[] = {IDC_CONVERT, IDC_SLIDER,      IDC_PLAY,      IDC_PAUSE,
                                    IDC_STOP,    IDC_START_TIME,  IDC_END_TIME,  IDC_OUTPUT,
                                    IDC_BROWSE,  IDC_START_LABEL, IDC_END_LABEL, IDC_OVERVIEW};
// These stay usable whether or not a file is open. They are checked at the start and again after
// the preview was closed, so a close that disables too much is caught.
constexpr int kAlwaysEnabled[] = {IDC_OPEN_MEDIA, IDC_INFO,     IDC_HELP_BUTTON,   IDC_HOMEPAGE,
                                  IDC_ABOUT,      IDC_PROGRESS, IDC_OUTPUT_CAPTION};

// The fixed first two lines of the failure's text. The tests compare the whole text of the box for
// equality, so a changed word, full stop or line break here or in the window makes them fail.
const QString kProbeFailure =
    "Cannot open the file and get the total time. You need to install appropriate "
    "decoders.\nOr the file is corrupt.";

// The open failure's box: the lines above, then the file and why.
QString OpenFailure(const std::string& path, const QString& reason) {
    // The third line is the path and the reason with a colon between: for "/a/gone.wma" it reads
    // "/a/gone.wma: No such file or directory". The path is expected in full, not shortened to the
    // file's name.
    return kProbeFailure + "\n" + QString::fromStdString(path) + ": " + reason;
}

// The id must be a label's. For another kind of widget the cast gives null, and the call on it
// would crash the test instead of failing it.
QString LabelText(const MainWindow& window, int id) {
    return qobject_cast<QLabel*>(window.Control(id))->text();
}

// What the field shows, which can differ from outputPath(): text typed there counts after it has
// been applied, for example with Enter. The tests therefore often check both.
QString OutputField(const MainWindow& window) {
    return qobject_cast<QLineEdit*>(window.Control(IDC_OUTPUT))->text();
}

using test::RecordingShell;

// The preview windows that exist now.
int PreviewWindowCount() {
    // Hidden windows are counted as well, because topLevelWidgets() lists each top-level widget
    // that exists. So a window left behind by a dropped load is found even when nobody could see
    // it.
    int count = 0;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        count += w->objectName() == "PreviewWindow";
    }
    return count;
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own. The scripted
// dialogs_, MakeWindow() and OpenThroughButton() come from the base.
class MainWindowTest : public test::WindowTest {};

// ---- set-up ---------------------------------------------------------------------------------

TEST_F(MainWindowTest, StartsWithNoMediaAndTheDefaultOutput) {
    auto window = MakeWindow();
    EXPECT_EQ(window->windowTitle(), "Kestrova");
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(LabelText(*window, IDC_START_LABEL), "00:00:00");
    EXPECT_EQ(LabelText(*window, IDC_END_LABEL), "00:00:00");
    EXPECT_EQ(LabelText(*window, IDC_INFO), "");
    EXPECT_EQ(test::Slider(*window).minimum(), 0);
    EXPECT_EQ(test::Slider(*window).maximum(), 600);
    EXPECT_EQ(test::Slider(*window).value(), 0);
    EXPECT_EQ(test::Progress(*window).minimum(), 0);
    EXPECT_EQ(test::Progress(*window).maximum(), 1000);
    EXPECT_EQ(test::Progress(*window).value(), 0);
    // No hidden buttons: every push button of the window is shown.
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        // This button is left out of the check altogether: the test demands neither that it is
        // shown nor that it is hidden.
        if (button->objectName() != "showInFolder") {
            EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();
        }
    }
    EXPECT_FALSE(window->findChild<QWidget*>("finishedLine")->isVisible()) << "no job yet";
    // A window, not a dialog, for a screen reader.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.get())->role(), QAccessible::Window);
    for (int id : kMediaControlSet) {
        EXPECT_FALSE(window->Control(id)->isEnabled()) << id;
    }
    for (int id : kAlwaysEnabled) {
        EXPECT_TRUE(window->Control(id)->isEnabled()) << id;
        EXPECT_TRUE(window->Control(id)->isVisible()) << id;
    }
    EXPECT_FALSE(window->HasWorker());
    EXPECT_EQ(window->Preview(), nullptr);
    EXPECT_EQ(OutputField(*window), MusicFolder() + "/output.wav");
    EXPECT_EQ(window->outputPath(), MusicFolder() + "/output.wav");
    EXPECT_TRUE(dialogs_->boxes().empty());
    // Reading wrote nothing.
    EXPECT_FALSE(StoredOutput());
}

// Covers the three states of the stored path (a path, an empty text, nothing) with and without the
// music folder. An empty stored text is still a stored value and wins, so the field stays empty; a
// missing value gives output.wav in the music folder, or in the home folder when that is gone. The
// box about the folder comes even when a stored path makes the folder unnecessary.
TEST_F(MainWindowTest, TheStoredOutputWinsAndAMissingMusicFolderIsToldOnce) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool musicFolder;
        QString shown;
    };
    const Case cases[] = {
        {"stored", QString("/data/sound/kept.wav"), true, "/data/sound/kept.wav"},
        {"stored empty", QString(""), true, ""},
        {"nothing stored", std::nullopt, true, MusicFolder() + "/output.wav"},
        {"no music folder, stored", QString("/data/sound/kept.wav"), false, "/data/sound/kept.wav"},
        {"no music folder, stored empty", QString(""), false, ""},
        {"no music folder, nothing stored", std::nullopt, false, HomeFolder() + "/output.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the row before stored. Without this the rows with nothing stored would find
        // an older path and test the wrong branch.
        ForgetOutput();
        if (c.stored) {
            StoreOutput(*c.stored);
        }
        // The folder is really made or removed on the disk, so each row sets its own state and
        // does not depend on the order of the rows. This has to come before MakeWindow(), since
        // the path is already settled when that returns.
        if (c.musicFolder) {
            QDir().mkpath(MusicFolder());
        } else {
            QDir(MusicFolder()).removeRecursively();
        }
        // Cleared just before the window is made, so that the one box counted below can come from
        // this window alone.
        dialogs_->Clear();
        auto window = MakeWindow();
        EXPECT_EQ(OutputField(*window), c.shown);
        EXPECT_EQ(window->outputPath(), c.shown);
        if (c.musicFolder) {
            EXPECT_TRUE(dialogs_->boxes().empty());
        } else {
            ASSERT_EQ(dialogs_->boxes().size(), 1u);
            const BoxRequest& box = dialogs_->boxes()[0];
            EXPECT_EQ(box.text, "Can not get My Music directory!");
            EXPECT_EQ(box.caption, "Error");
            EXPECT_EQ(box.owner, window.get());
            EXPECT_EQ(box.buttons, BoxButtons::kOk);
        }
    }
}

// ---- opening a media file -------------------------------------------------------------------

TEST_F(MainWindowTest, OpeningAFileShowsItsNameAndDurationAndStartsItsPreview) {
    // The length is chosen to have a fraction: 7.45 s has to appear as 00:00:07, which shows that
    // the labels cut to whole seconds.
    const std::string media = test::WmaFixture(2, 44100, 2, 3725.0 / 500.0);  // 7.45 s
    auto window = MakeWindow();
    OpenThroughButton(*window, media);

    ASSERT_EQ(dialogs_->fileDialogs().size(), 1u);
    const FileDialogRequest& asked = dialogs_->fileDialogs()[0];
    EXPECT_FALSE(asked.save);
    EXPECT_EQ(asked.owner, window.get());
    EXPECT_EQ(asked.title, "Select an Media file");
    // Every media file the program reads first, then WMA files, then any file.
    const QStringList filters = asked.filter.split(";;");
    // Qt separates the filters of a file dialog with two semicolons, so three filters give three
    // parts here.
    ASSERT_EQ(filters.size(), 3);
    EXPECT_TRUE(filters[0].startsWith("Media Files (*.3g2 *.3gp *.aac"));
    // The spaces around each pattern make it match as a whole word, so that "*.ogg" is not found
    // inside a longer ending. They also mean that none of these five may stand first or last in
    // the list, where a bracket touches the pattern.
    for (const char* ending : {" *.wma ", " *.mp3 ", " *.flac ", " *.ogg ", " *.m4a "}) {
        EXPECT_TRUE(filters[0].contains(ending)) << ending;
    }
    EXPECT_EQ(filters[1], "Windows Media Audio Files (*.wma)");
    EXPECT_EQ(filters[2], "Any Files (*)");
    EXPECT_TRUE(asked.initialFolder.isEmpty()) << "nothing opened before";
    EXPECT_TRUE(dialogs_->boxes().empty());

    EXPECT_EQ(window->mediaPath(), media);
    // Times count in units of 100 ns, so 70'000'000 is 7 s and the nominal 7.45 s would be
    // 74'500'000. An encoded file need not have exactly the length asked for, so the test sets a
    // lower bound here and checks the whole seconds below.
    EXPECT_GT(window->duration(), 70'000'000);
    // A new file starts with the whole of it marked: from 0 to its duration.
    EXPECT_EQ(window->endMark(), window->duration());
    EXPECT_EQ(window->startMark(), 0);
    EXPECT_EQ(WholeSeconds(window->duration()), 7);
    const QString name = QString::fromStdString(std::filesystem::path(media).filename().string());
    // The label is not compared for equality, because it may shorten a long name to keep the times
    // in view; the helper judges the name and the times instead.
    EXPECT_TRUE(test::ShowsNameAndTimes(*qobject_cast<QLabel*>(window->Control(IDC_INFO)), name,
                                        "00:00:00 / 00:00:07"));
    EXPECT_EQ(LabelText(*window, IDC_START_LABEL), "00:00:00");
    EXPECT_EQ(LabelText(*window, IDC_END_LABEL), "00:00:07");

    ASSERT_NE(window->Preview(), nullptr);
    // Opening makes the player ready but does not start it: it stands at Stopped until Play is
    // pressed.
    EXPECT_EQ(window->Preview()->State(), Stopped);
    EXPECT_EQ(window->Preview()->FileName(), media);
    for (int id : kMediaControlSet) {
        EXPECT_TRUE(window->Control(id)->isEnabled()) << id;
    }
}

// One window with a good file open goes through all the failures in turn. A failed open has to be
// found out before anything of the open file is given up, so the path, the duration, the end mark,
// the label and the player must all be what they were.
TEST_F(MainWindowTest, AFailedOpenTellsWhyAndKeepsTheFileOpenBefore) {
    const std::string good = test::WmaFixture(2, 44100, 2, 3.0);
    // The ending says WMA but the content is plain text, so the refusal has to come from reading
    // the file and not from its name.
    const std::string notMedia = test::FixtureFolder() + "/plain-text.wma";
    {
        // The inner block ends the life of the QFile before the path is used. Its destructor
        // closes the file and writes out what is buffered, so the probe later meets the whole 2000
        // lines of 17 bytes, 34'000 bytes.
        QFile text(QString::fromStdString(notMedia));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        for (int i = 0; i < 2000; ++i) {
            text.write("no sound in here\n");
        }
    }
    struct Case {
        const char* name;
        std::string path;
        QString text;
    };
    const std::string missing = test::FixtureFolder() + "/no-such-file.wma";
    const std::string folder = test::FixtureFolder();
    std::vector<Case> cases = {
        {"not media", notMedia, OpenFailure(notMedia, "it is not a media file that can be read")},
        {"missing", missing, OpenFailure(missing, "No such file or directory")},
        {"a folder", folder, OpenFailure(folder, "it is a folder")},
        // A name that FFmpeg would take for an address is a file name, here of no file.
        {"address-like name of no file", "file:" + good,
         OpenFailure("file:" + good, "No such file or directory")},
    };
    // A file its owner alone may read; the superuser reads it all the same.
    const std::string locked = test::FixtureFolder() + "/locked.wma";
    std::filesystem::copy_file(good, locked, std::filesystem::copy_options::overwrite_existing);
    // No permission bit is left, so the read is refused even to the file's owner.
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // The system lets the superuser read the file whatever its bits say. A run as root, common in
    // containers, would open it and get no failure to check, so the case joins the list for other
    // users alone.
    if (geteuid() != 0) {
        cases.push_back({"unreadable", locked, OpenFailure(locked, "Permission denied")});
    }
    auto window = MakeWindow();
    OpenThroughButton(*window, good);
    ASSERT_NE(window->Preview(), nullptr);
    // Kept for comparing addresses. If a failed open built a new player for the same file, the
    // path and the duration would still agree, but this pointer would not.
    const PreviewPlayer* player = window->Preview();
    const QString info = LabelText(*window, IDC_INFO);
    const MediaTime duration = window->duration();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_->Clear();
        OpenThroughButton(*window, c.path);
        ASSERT_EQ(dialogs_->boxes().size(), 1u);
        const BoxRequest& box = dialogs_->boxes()[0];
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.owner, window.get());
        EXPECT_EQ(box.buttons, BoxButtons::kOk);
        EXPECT_EQ(box.caption, "Error");
        // A failed open shows no icon, while the warning about sound that cannot be converted has
        // one; the two boxes are told apart by this and by their captions.
        EXPECT_EQ(box.icon, BoxIcon::kNone);
        // The file open before is still open, shown and previewed.
        EXPECT_EQ(window->Preview(), player);
        EXPECT_EQ(window->mediaPath(), good);
        EXPECT_EQ(window->duration(), duration);
        EXPECT_EQ(window->endMark(), duration);
        EXPECT_EQ(LabelText(*window, IDC_INFO), info);
        EXPECT_TRUE(window->Control(IDC_PLAY)->isEnabled());
    }
}

TEST_F(MainWindowTest, AFileThePlayerCannotOpenLeavesNoMedia) {
    // A file with a picture and no sound: the probe finds its length, the player plays it; a
    // file the player refuses is reported by the player itself, once it has tried to load it.
    const std::string good = test::WmaFixture(2, 44100, 2, 3.0);
    auto window = MakeWindow();
    // A good file is open first, so that the end of the test shows the difference from a failed
    // probe: when the player fails, the earlier file is gone as well and the window is back at no
    // media.
    OpenThroughButton(*window, good);
    ASSERT_NE(window->Preview(), nullptr);
    const std::string path = test::FixtureFolder() + "/no-such-file-either.wma";
    // CreatePreview() is called directly, past the usual way in, which would have turned this
    // missing path away. Its true says no more than that the load has begun; the failure comes
    // later, through the event loop, and so does the box.
    dialogs_->Clear();
    EXPECT_TRUE(window->CreatePreview(path)) << "the load starts";
    EXPECT_TRUE(window->OpeningMedia());
    ASSERT_TRUE(test::WaitUntilOpened(*window));
    EXPECT_TRUE(window->mediaPath().empty());
    EXPECT_EQ(window->Preview(), nullptr);
    EXPECT_FALSE(window->Control(IDC_PLAY)->isEnabled());
    ASSERT_EQ(dialogs_->boxes().size(), 1u) << "the player tells the user";
    EXPECT_EQ(dialogs_->boxes()[0].caption, "Error");
}

// While the player loads, the window runs on with the media controls disabled and a busy
// pointer; a second open drops the load on its way, and so does a close.
TEST_F(MainWindowTest, WhileAFileLoadsItsControlsWaitAndANewOpenOrACloseDropsTheLoad) {
    const std::string first = test::VideoWithWmaFixture();
    const std::string second = test::WmaFixture(2, 44100, 2, 3.0);
    auto window = MakeWindow();
    // Counting gives one number that tells both extremes: 0 means that every control of the set
    // waits, and the size of the set means that none was left disabled.
    const auto controlsEnabled = [&] {
        int enabled = 0;
        for (int id : kMediaControlSet) {
            enabled += window->Control(id)->isEnabled();
        }
        return enabled;
    };

    // Opened without waiting for the load to end, unlike the helper used elsewhere. The state in
    // between lasts until the event loop runs, so the checks below follow at once, with no wait
    // among them.
    window->OpenMediaFile(QString::fromStdString(first));
    ASSERT_TRUE(window->OpeningMedia());
    ASSERT_NE(window->Preview(), nullptr);
    EXPECT_TRUE(window->Preview()->Loading());
    EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(controlsEnabled(), 0);
    window->Button(IDC_PLAY)->click();  // disabled: nothing happens

    // Opened again before the first load has ended: only the second file opens.
    window->OpenMediaFile(QString::fromStdString(second));
    // The path changes as soon as the second open begins, before its load has ended. A path alone
    // is therefore no sign that the player is ready; OpeningMedia() tells that.
    EXPECT_EQ(window->mediaPath(), second);
    ASSERT_TRUE(test::WaitUntilOpened(*window));
    ASSERT_NE(window->Preview(), nullptr);
    EXPECT_EQ(window->Preview()->FileName(), second);
    EXPECT_EQ(window->Preview()->State(), Stopped);
    EXPECT_NE(window->cursor().shape(), Qt::BusyCursor);
    // With the second load ended the whole set must be back. A dropped first load that still
    // counted as running would leave the controls disabled or the pointer busy.
    EXPECT_EQ(controlsEnabled(), static_cast<int>(std::size(kMediaControlSet)));
    EXPECT_EQ(PreviewWindowCount(), 1) << "the dropped load left no window";
    EXPECT_EQ(LabelText(*window, IDC_END_LABEL), "00:00:03");

    // Closed while loading: no file, and the dropped load tells nothing afterwards.
    window->OpenMediaFile(QString::fromStdString(first));
    ASSERT_TRUE(window->OpeningMedia());
    window->CloseMedia();
    EXPECT_FALSE(window->OpeningMedia());
    EXPECT_EQ(window->Preview(), nullptr);
    EXPECT_NE(window->cursor().shape(), Qt::BusyCursor);
    // Runs the event loop for half a second, to give a late message of the dropped load time to
    // arrive. Without the wait the checks below would pass before such a message could bring back
    // a preview or a box.
    QTest::qWait(500);
    EXPECT_EQ(window->Preview(), nullptr);
    EXPECT_TRUE(window->mediaPath().empty());
    EXPECT_EQ(controlsEnabled(), 0);
    EXPECT_EQ(PreviewWindowCount(), 0);
    EXPECT_TRUE(dialogs_->boxes().empty());
}

TEST_F(MainWindowTest, ACancelledOpenChangesNothing) {
    const std::string media = test::WmaFixture(2, 44100, 2, 3.0);
    auto window = MakeWindow();
    OpenThroughButton(*window, media);
    const PreviewPlayer* player = window->Preview();
    const QString info = LabelText(*window, IDC_INFO);
    // An empty optional stands for Cancel in the scripted file dialog; a path would stand for a
    // file chosen.
    dialogs_->QueueFile(std::nullopt);
    window->Button(IDC_OPEN_MEDIA)->click();
    // Two requests: one for the first open and one for the cancelled one. This proves that the
    // dialog was really asked, and that the button did not merely do nothing.
    EXPECT_EQ(dialogs_->fileDialogs().size(), 2u);
    EXPECT_TRUE(dialogs_->boxes().empty());
    EXPECT_EQ(window->Preview(), player);
    EXPECT_EQ(window->mediaPath(), media);
    EXPECT_EQ(LabelText(*window, IDC_INFO), info);
}

TEST_F(MainWindowTest, ClosingThePreviewWindowReturnsToNoMedia) {
    const std::string media = test::WmaFixture(2, 44100, 2, 3.0);
    auto window = MakeWindow();
    OpenThroughButton(*window, media);
    ASSERT_NE(window->Preview(), nullptr);
    // The player, the slider and the output field are all moved away from their first state before
    // the close, so that the resets checked below cannot pass by chance.
    window->Button(IDC_PLAY)->click();
    test::Slider(*window).setValue(250);
    // Taken before the text is typed. The close must bring the field back to this path and throw
    // away the typed text, which was never applied.
    const QString outputBefore = window->outputPath();
    qobject_cast<QLineEdit*>(window->Control(IDC_OUTPUT))->setText("/typed/but/not/read.wav");

    // The preview window's close box asks the main window to close the file.
    window->Preview()->Window()->close();
    // The preview goes when the event loop runs and not necessarily within close(), so the test
    // waits for it before it looks at anything else.
    ASSERT_TRUE(WaitFor([&] { return window->Preview() == nullptr; }));

    EXPECT_EQ(LabelText(*window, IDC_INFO), "");
    EXPECT_EQ(LabelText(*window, IDC_START_LABEL), "00:00:00");
    EXPECT_EQ(LabelText(*window, IDC_END_LABEL), "00:00:00");
    EXPECT_EQ(test::Slider(*window).value(), 0);
    EXPECT_TRUE(window->mediaPath().empty());
    EXPECT_EQ(window->startMark(), 0);
    EXPECT_EQ(window->endMark(), 0);
    // The marks go back to 0 but the duration keeps its 3 s. Code that wants to know whether a
    // file is open must not take a duration above 0 as the answer; the path and the preview tell
    // it.
    EXPECT_EQ(WholeSeconds(window->duration()), 3) << "the duration stays";
    EXPECT_EQ(OutputField(*window), outputBefore);
    for (int id : kMediaControlSet) {
        EXPECT_FALSE(window->Control(id)->isEnabled()) << id;
    }
    for (int id : kAlwaysEnabled) {
        EXPECT_TRUE(window->Control(id)->isEnabled()) << id;
    }
    int previews = 0;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        // Unlike PreviewWindowCount(), this counts the visible windows alone, so a closed window
        // whose object still exists does not fail the test.
        previews += w->objectName() == "PreviewWindow" && w->isVisible();
    }
    EXPECT_EQ(previews, 0);
}

TEST_F(MainWindowTest, DroppingAMediaFileOpensItAsTheOpenButtonDoes) {
    const std::string media = test::WmaFixture(2, 44100, 2, 3.0);
    auto window = MakeWindow();

    QMimeData text;
    text.setText("not a file");
    // The event keeps a pointer to the mime data and does not copy it, so the data must outlive
    // the event. Plain text has to be refused already at this first event, since a drop follows an
    // accepted drag.
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QString::fromStdString(media))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers the event before it returns, so the accepted flag can be read on the
    // next line without waiting.
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());

    // Both conditions are needed: the preview exists from the start of the load, while the
    // controls checked below are enabled when the load has ended.
    ASSERT_TRUE(WaitFor([&] { return window->Preview() != nullptr && !window->OpeningMedia(); }));
    EXPECT_TRUE(dialogs_->fileDialogs().empty()) << "no dialog for a dropped file";
    EXPECT_EQ(window->mediaPath(), media);
    EXPECT_EQ(LabelText(*window, IDC_END_LABEL), "00:00:03");
    EXPECT_EQ(LabelText(*window, IDC_END_LABEL), "00:00:03");
    EXPECT_TRUE(window->Control(IDC_CONVERT)->isEnabled());

    // A dropped file that cannot be opened is told as from the button.
    QMimeData bad;
    bad.setUrls({QUrl::fromLocalFile(QString::fromStdString(test::FixtureFolder() + "/gone.wma"))});
    QDragEnterEvent badEnter(QPoint(10, 10), Qt::CopyAction, &bad, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &badEnter);
    QDropEvent badDrop(QPointF(10, 10), Qt::CopyAction, &bad, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &badDrop);
    // The drop does not have to report the failure before it returns, so the box is waited for.
    // The file dropped earlier stays open, as it does after a failed open through the button.
    ASSERT_TRUE(WaitFor([&] { return !dialogs_->boxes().empty(); }));
    EXPECT_EQ(dialogs_->boxes()[0].text,
              OpenFailure(test::FixtureFolder() + "/gone.wma", "No such file or directory"));
    EXPECT_EQ(window->mediaPath(), media);
}

// A drop of several paths puts them all in the queue, a folder as its media files, a path that
// cannot be read as a row with its reason; no file is opened and no box asks anything.
TEST_F(MainWindowTest, DroppingSeveralPathsPutsThemAllInTheQueue) {
    const std::string first = test::WmaFixture(2, 44100, 2, 3.0);
    const std::string second = test::WmaFixture(1, 22050, 1, 2.0);
    const std::string folder = test::MakeTempFolder("drop-folder");
    // The space in the name is wanted: the path goes through a URL and back, and must come out
    // with a space and not with its coded form.
    std::filesystem::copy_file(first, folder + "/in folder.wma");
    const std::string gone = test::FixtureFolder() + "/gone-too.wma";
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::vector<std::string> rows;  // the queue's inputs, in order
        std::vector<bool> failed;       // each row's
    };
    // The first case drops three paths and expects three rows, because the folder holds one media
    // file. The second shows that a path that cannot be read keeps its place at the front and does
    // not stop the one after it.
    const Case cases[] = {
        {"a folder and two files",
         {folder, first, second},
         {folder + "/in folder.wma", first, second},
         {false, false, false}},
        {"a missing file, then a file", {gone, second}, {gone, second}, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QueueFilePath());  // the case before's queue is not offered back
        auto window = MakeWindow();
        dialogs_->Clear();
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : c.paths) {
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
        }
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        // The right number of rows is not enough. The rows can stand in the queue while they are
        // still being checked, and their state and reason are final once CheckingQueue() is false.
        ASSERT_TRUE(WaitFor([&] {
            return window->Queue().rowCount() == static_cast<int>(c.rows.size()) &&
                   !window->CheckingQueue();
        }));
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const QueueRow& row = window->Queue().Row(static_cast<int>(i));
            EXPECT_EQ(row.input, c.rows[i]);
            EXPECT_EQ(row.state == RowState::kFailed, c.failed[i]) << row.reason.toStdString();
            // A reason and a failure go together: a failed row must have one, and a good row must
            // have none.
            EXPECT_EQ(row.reason.isEmpty(), !c.failed[i]);
        }
        EXPECT_TRUE(window->QueueDock()->isVisible());
        EXPECT_TRUE(dialogs_->boxes().empty());
        EXPECT_EQ(window->mediaPath(), "");
    }
    std::filesystem::remove_all(folder);
}

// ---- closing the program --------------------------------------------------------------------

TEST_F(MainWindowTest, TheCloseBoxSavesTheOutputPathBeforeTheReminderAsks) {
    // The reminder asks at this close: the stored time is long past.
    QSettings("Quarrymoss", QCoreApplication::applicationName())
        .setValue("Setup/t_first_update", 1000);
    RecordingShell shell;

    // Looks at the settings at the very moment the reminder asks. A look after the close would
    // find the path stored in either order and could not show that saving came first.
    class Dialogs : public test::ScriptedDialogs {
      public:
        int ShowBox(const BoxRequest& request) override {
            // The reminder is known by its caption. If that caption changes, or the reminder does
            // not come, storedWhenAsked stays empty and the comparison at the end fails instead of
            // passing unnoticed.
            if (request.caption == "Update the program") {
                storedWhenAsked = StoredOutput();
            }
            return ScriptedDialogs::ShowBox(request);
        }
        std::optional<QString> storedWhenAsked;
    };
    // The fixture's dialogs give way to the local ones. From here until the last line dialogs_ is
    // null, so the window is made and the file opened step by step with the local object, not with
    // the shared helpers.
    dialogs_.reset();
    Dialogs dialogs;

    const std::string media = test::WmaFixture(2, 44100, 2, 3.0);
    auto window = std::make_unique<MainWindow>(test::WindowTestInstance());
    window->show();
    bool ended = false;
    QObject::connect(window.get(), &MainWindow::ended, [&ended] { ended = true; });
    dialogs.QueueFile(QString::fromStdString(media));
    window->Button(IDC_OPEN_MEDIA)->click();
    ASSERT_TRUE(test::WaitUntilOpened(*window));
    ASSERT_NE(window->Preview(), nullptr);
    // The program proposed the file's own name for its output.
    const QString proposed =
        MusicFolder() + "/" + QFileInfo(QString::fromStdString(media)).completeBaseName() + ".wav";
    EXPECT_EQ(window->outputPath(), proposed);
    // Typed but never applied: not saved.
    qobject_cast<QLineEdit*>(window->Control(IDC_OUTPUT))->setText("/typed/only.wav");

    // The false means that Qt's own close was turned down, not that the window stays. The whole
    // sequence has run by the time the call returns, which is why the checks below need no wait.
    EXPECT_FALSE(window->close()) << "the window ends itself, after the sequence";
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(ended);
    EXPECT_TRUE(window->Ended());
    EXPECT_EQ(window->Preview(), nullptr) << "the preview is released";
    EXPECT_EQ(StoredOutput(), proposed);
    EXPECT_EQ(dialogs.storedWhenAsked, proposed);
    // The typed text is gone from the field as well: the close puts back the path in force, the
    // same one that it saved.
    EXPECT_EQ(OutputField(*window), proposed);
    dialogs_ = std::make_unique<test::ScriptedDialogs>();
}

// The opposite of the close box: Esc leaves by a way that stores nothing. Opening the file has
// changed the output path by proposing a name, so there is something that a wrong save would
// write, and ForgetOutput() makes sure that no older value hides it.
TEST_F(MainWindowTest, EscapeEndsTheWindowWithoutSaving) {
    const std::string media = test::WmaFixture(2, 44100, 2, 3.0);
    ForgetOutput();
    auto window = MakeWindow();
    OpenThroughButton(*window, media);
    bool ended = false;
    QObject::connect(window.get(), &MainWindow::ended, [&ended] { ended = true; });
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(ended);
    EXPECT_FALSE(StoredOutput()) << "nothing saved";
    EXPECT_TRUE(dialogs_->boxes().empty()) << "no question without a job";
}

// Enter never ends the program: in the output field it applies the text, on a button it presses
// it, elsewhere it does what that control does with it (nothing, for the slider).
TEST_F(MainWindowTest, EnterNeverEndsTheWindow) {
    const std::string media = test::WmaFixture(2, 44100, 2, 3.0);
    auto window = MakeWindow();
    OpenThroughButton(*window, media);
    QApplication::setActiveWindow(window.get());
    auto* field = qobject_cast<QLineEdit*>(window->Control(IDC_OUTPUT));
    struct Case {
        const char* name;
        Qt::Key key;
        int focus;
        // Put into the field before the key is pressed; when empty, the field is left as it is.
        QString typed;
        QString taken;  // the output path afterwards
    };
    const QString folder = QString::fromStdString(OutputFolder());
    // The rows share one window and build on each other, so their order matters. The first sets
    // the output path in the test's folder; the relative "sub/next.wav" of the second is then
    // expected below that same folder. The last two type nothing and must leave that path alone.
    const Case cases[] = {
        {"Return in the field", Qt::Key_Return, IDC_OUTPUT, folder + "/typed.wav",
         folder + "/typed.wav"},
        {"Enter in the field, a relative path", Qt::Key_Enter, IDC_OUTPUT, "sub/next.wav",
         folder + "/sub/next.wav"},
        {"Return on the slider", Qt::Key_Return, IDC_SLIDER, "", folder + "/sub/next.wav"},
        {"Enter on the overview", Qt::Key_Enter, IDC_OVERVIEW, "", folder + "/sub/next.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.typed.isEmpty()) {
            field->setText(c.typed);
        }
        window->Control(c.focus)->setFocus();
        // The key goes straight to the control in question, so each row tests what that control
        // and its parents do with Enter, not where the focus happened to be.
        QTest::keyClick(window->Control(c.focus), c.key);
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->Ended());
        EXPECT_EQ(window->outputPath(), c.taken);
        EXPECT_EQ(field->text(), c.taken);
    }
    // What Enter applied is what the close saves.
    window->close();
    EXPECT_EQ(StoredOutput(), folder + "/sub/next.wav");
}

TEST_F(MainWindowTest, EnterOnAPushButtonPressesIt) {
    auto window = MakeWindow();
    QApplication::setActiveWindow(window.get());
    window->Button(IDC_HOMEPAGE)->setFocus();
    RecordingShell shell;
    // In Qt, Return presses a push button when it is a default or auto-default one, while Space
    // works on the others too. The test holds the window to Return as well, with the focus on the
    // button.
    QTest::keyClick(window->Button(IDC_HOMEPAGE), Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], QUrl(HomepageAddress()));
}

// Ctrl+O opens a file; Alt and a button's underlined letter press the button.
TEST_F(MainWindowTest, CtrlOOpensAFileAndMnemonicsPressTheirButtons) {
    auto window = MakeWindow();
    QApplication::setActiveWindow(window.get());
    // Shortcuts and mnemonics act in the active window, and the window system grants that a little
    // later. Keys sent before then would be lost and the test would fail now and then.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const std::string media = test::WmaFixture(2, 44100, 2, 3.0);
    // The answer is queued before the key is pressed, because the shortcut asks for the file at
    // once and the scripted dialog needs it by then.
    dialogs_->QueueFile(QString::fromStdString(media));
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(dialogs_->fileDialogs().size(), 1u);
    ASSERT_TRUE(test::WaitUntilOpened(*window));
    EXPECT_EQ(window->mediaPath(), media);

    // The preview window may have taken the keys meanwhile.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    RecordingShell shell;
    // A mnemonic presses its button as a click that is seen: the click comes a moment later.
    QTest::keyClick(window.get(), Qt::Key_H, Qt::AltModifier);  // &Help
    ASSERT_TRUE(WaitFor([&] { return !shell.opened.empty(); }, 5000));
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_TRUE(shell.opened[0].toString().endsWith("/Introduction.html"));
    QTest::keyClick(window.get(), Qt::Key_G, Qt::AltModifier);  // Homepa&ge
    ASSERT_TRUE(WaitFor([&] { return shell.opened.size() == 2; }, 5000));
    EXPECT_EQ(shell.opened[1], QUrl(HomepageAddress()));
    // Alt+F goes to the output field, through its caption.
    QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
    // No wait is needed here, unlike for the buttons: the caption hands over the focus while the
    // key is being handled.
    EXPECT_EQ(QApplication::focusWidget(), window->Control(IDC_OUTPUT));
}

// ---- help, About ----------------------------------------------------------------------------

TEST_F(MainWindowTest, F1OpensTheHelpAsTheHelpButtonDoes) {
    auto window = MakeWindow();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    RecordingShell shell;
    window->Button(IDC_HELP_BUTTON)->click();
    // The focus is put on an unrelated button first, so F1 has to find its way from a child
    // control to the window. That the button would do something else when pressed makes a wrong
    // reaction visible.
    window->Button(IDC_ABOUT)->setFocus();
    QTest::keyClick(window->focusWidget(), Qt::Key_F1);
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_TRUE(shell.opened[0].toString().endsWith("/Introduction.html"));
    EXPECT_EQ(shell.opened[1], shell.opened[0]);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, AboutShowsTheProgramsNameVersionAndMaker) {
    auto window = MakeWindow();
    QString title;
    QStringList texts;
    bool okIsDefault = false;
    // The box is modal and holds up the click that opens it. This function is therefore scheduled
    // beforehand and runs in the box's own event loop. A failed ASSERT in it leaves the lambda
    // alone, and the count of texts after the click then fails as well.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                texts << label->text();
                // The width of the text in its own font must not exceed the label's, or the end of
                // a line would be cut off on the screen.
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                    << label->text().toStdString();
            }
        }
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if (button->text() == "OK") {
                okIsDefault = button->isDefault();
                // Ends the box. Without this the click on About would not return and the test
                // would hang.
                button->click();
            }
        }
    });
    window->Button(IDC_ABOUT)->click();  // returns when the box has closed
    EXPECT_EQ(title, "About Kestrova");
    // The texts stand in the order in which findChildren() meets the labels, with the empty ones
    // skipped. A label added to the box or moved in it shifts the indices below.
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0], "Kestrova Version 1.0.0.1");
    EXPECT_TRUE(texts[1].contains("Quarrymoss"));
    EXPECT_TRUE(texts[2].contains(WebSiteOf(HomepageAddress())));
    EXPECT_EQ(texts[3], "Support: " + BugReportAddress());
    EXPECT_TRUE(okIsDefault);
}

// ---- keyboard and screen readers ------------------------------------------------------------

TEST_F(MainWindowTest, TabVisitsTheControlsInTemplateOrder) {
    const std::string media = test::WmaFixture(2, 44100, 2, 3.0);
    auto window = MakeWindow();
    // A file must be open, since Tab passes over disabled controls and most of the round would be
    // missing.
    OpenThroughButton(*window, media);
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Convert stands at both ends, so the 15 steps make a full round: a further control that takes
    // Tab anywhere in the chain would show as a mismatch.
    const int order[] = {IDC_CONVERT,     IDC_OPEN_MEDIA, IDC_SLIDER, IDC_OVERVIEW,
                         IDC_START_TIME,  IDC_END_TIME,   IDC_PLAY,   IDC_PAUSE,
                         IDC_STOP,        IDC_OUTPUT,     IDC_FORMAT, IDC_BROWSE,
                         IDC_HELP_BUTTON, IDC_HOMEPAGE,   IDC_ABOUT,  IDC_CONVERT};
    window->Control(order[0])->setFocus();
    for (std::size_t i = 1; i < std::size(order); ++i) {
        // Each key goes to whatever has the focus now, as for a user. After one wrong step the
        // later ones are likely to fail too, so the first step reported is the one to look at.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), window->Control(order[i])) << "step " << i;
    }
}

TEST_F(MainWindowTest, EveryControlHasANameAScreenReaderSpeaks) {
    const std::string media = test::WmaFixture(2, 44100, 2, 3.0);
    auto window = MakeWindow();
    OpenThroughButton(*window, media);
    // A control without an accessible interface gives an empty name, so it fails as a mismatch
    // that shows its id and does not crash the test.
    const auto name = [&](int id) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(window->Control(id));
        return a ? a->text(QAccessible::Name) : QString();
    };
    // Without a value interface this gives an invalid QVariant, which reads as 0. The values set
    // below are not 0, so a missing interface cannot pass for a right one.
    const auto value = [&](int id) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(window->Control(id));
        return a && a->valueInterface() ? a->valueInterface()->currentValue() : QVariant();
    };
    // The names are expected without the ampersand that marks a mnemonic: the button's "&Help"
    // must be spoken as "Help".
    const std::pair<int, QString> buttons[] = {
        {IDC_CONVERT, "Convert"},
        {IDC_OPEN_MEDIA, "Open Media File"},
        {IDC_START_TIME, "Start Time"},
        {IDC_END_TIME, "End Time"},
        {IDC_PLAY, "Play"},
        {IDC_PAUSE, "Pause"},
        {IDC_STOP, "Stop"},
        {IDC_BROWSE, "Browse"},
        {IDC_FORMAT, "Format..."},
        {IDC_HELP_BUTTON, "Help"},
        {IDC_HOMEPAGE, "Homepage"},
        {IDC_ABOUT, "About"},
    };
    for (const auto& [id, caption] : buttons) {
        EXPECT_EQ(name(id), caption) << id;
    }
    // Labels say what they show; the output field is named by its caption and reads its path.
    EXPECT_EQ(name(IDC_INFO), LabelText(*window, IDC_INFO));
    EXPECT_EQ(name(IDC_START_LABEL), "00:00:00");
    EXPECT_EQ(name(IDC_END_LABEL), "00:00:03");
    EXPECT_EQ(name(IDC_OUTPUT_CAPTION), "Output File");
    EXPECT_EQ(name(IDC_OUTPUT), "Output File");
    // The text comes from the open file, 44100 Hz and two channels as the fixture was made, and
    // holds while the chosen format is the same as the source's.
    EXPECT_EQ(name(IDC_OUTPUT_FORMAT), "Output: 44100 Hz, 16-bit, stereo");
    QAccessibleInterface* field =
        QAccessible::queryAccessibleInterface(window->Control(IDC_OUTPUT));
    EXPECT_EQ(field->text(QAccessible::Value), OutputField(*window));
    // The overview: a name and what it shows.
    EXPECT_EQ(name(IDC_OVERVIEW), "Sound overview");
    QAccessibleInterface* overview =
        QAccessible::queryAccessibleInterface(window->Control(IDC_OVERVIEW));
    ASSERT_NE(overview, nullptr);
    EXPECT_FALSE(overview->text(QAccessible::Description).isEmpty());
    // The slider and the bar: a name and their value.
    EXPECT_FALSE(name(IDC_SLIDER).isEmpty());
    EXPECT_FALSE(name(IDC_PROGRESS).isEmpty());
    // The value is set after the names were read and differs from the first one, so the interface
    // has to answer with the present value.
    test::Slider(*window).setValue(123);
    EXPECT_EQ(value(IDC_SLIDER).toInt(), 123);
    test::Progress(*window).setValue(456);
    EXPECT_EQ(value(IDC_PROGRESS).toInt(), 456);
}

TEST_F(MainWindowTest, ThePreviewWindowsCloseBoxClosesTheFile) {
    const std::string media = test::WmaFixture(2, 44100, 2, 3.0);
    auto window = MakeWindow();
    OpenThroughButton(*window, media);
    ASSERT_NE(window->Preview(), nullptr);
    // Calls the player's handler directly instead of closing the widget, and looks at the other
    // side of it: the file is closed but the main window stays.
    window->Preview()->HandleClose();  // the preview window's close box
    ASSERT_TRUE(WaitFor([&] { return window->Preview() == nullptr; }));
    EXPECT_FALSE(window->Control(IDC_CONVERT)->isEnabled());
    EXPECT_TRUE(window->isVisible());
}

// ---- what the window tells at once ----------------------------------------------------------

// A copy of `source` at `target`.
void CopyTo(const std::string& source, const std::string& target) {
    // A file already at the target is replaced. Other failures throw, which ends the test at once
    // instead of letting it go on with a missing file.
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
}

// A WMV whose sound stream carries a codec tag that no decoder knows: its pictures play, its
// sound cannot be decoded.
std::string VideoWithUnknownSoundCodec(const std::string& folder) {
    const std::string path = folder + "/unknown-sound-codec.wmv";
    // The fixture is read into memory and the change is made there, so the shared file stays whole
    // for the other tests.
    std::vector<std::uint8_t> bytes = test::ReadFile(test::VideoWithWmaFixture());
    // The sound's format: tag 0x0161 (WMA v2), 2 channels, 44100 Hz.
    const std::uint8_t format[] = {0x61, 0x01, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00};
    // Eight bytes are searched for and not the tag's two alone, which could turn up by chance in
    // the data. The numbers lie low byte first: 44100 is 0xAC44 and so appears as 44 AC 00 00.
    const auto found =
        std::search(bytes.begin(), bytes.end(), std::begin(format), std::end(format));
    // An empty path tells the caller that the file could not be made. The test asserts on it, so a
    // fixture of another layout is reported as such.
    if (found == bytes.end()) {
        return {};
    }
    // The low byte comes first, so 34 12 makes the tag 0x1234. Nothing else changes and no byte is
    // added, so the sizes and offsets in the file still hold and its pictures can be read.
    found[0] = 0x34;
    found[1] = 0x12;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        return {};
    }
    return path;
}

TEST_F(MainWindowTest, AFileWhoseSoundCannotBeConvertedOpensWithAWarningThatSaysWhy) {
    struct Case {
        const char* name;
        std::string path;
    };
    std::vector<Case> cases = {
        {"pictures without sound", test::VideoWithoutSoundFixture()},
        {"sound no decoder knows", VideoWithUnknownSoundCodec(OutputFolder())},
    };
    // A protected file: its sound is encrypted. Recognised by the engine's check of protection.
    if (const auto real = test::RealMediaFolder()) {
        // Joins the list when a folder of real media is at hand, since such a file cannot be made
        // by the fixtures. Without the folder the other two cases still run.
        cases.push_back({"protected sound", *real + "/as_drm.wma"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.empty());
        // The engine is asked first, for two reasons: it proves that the file really has no sound
        // to convert, and its own words are then looked for in the box. The test so needs no copy
        // of the reason's text.
        const Result<SoundFound> check = CheckSound(c.path);
        ASSERT_FALSE(check.ok()) << "the engine finds this sound convertible";
        dialogs_->Clear();
        auto window = MakeWindow();
        OpenThroughButton(*window, c.path);
        ASSERT_NE(window->Preview(), nullptr) << "the file opens as before";
        EXPECT_EQ(window->mediaPath(), c.path);
        // The warning does not lock anything: the file opens and Convert stays enabled.
        EXPECT_TRUE(window->Control(IDC_CONVERT)->isEnabled());
        ASSERT_EQ(dialogs_->boxes().size(), 1u);
        const BoxRequest& box = dialogs_->boxes()[0];
        EXPECT_EQ(box.caption, "Warning");
        EXPECT_EQ(box.icon, BoxIcon::kWarning);
        EXPECT_EQ(box.owner, window.get());
        EXPECT_TRUE(box.text.contains(QString::fromStdString(check.reason())))
            << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(
            QString::fromStdString(std::filesystem::path(c.path).filename().string())))
            << box.text.toStdString();
        // The overview has no sound to show either, and says so.
        EXPECT_TRUE(WaitFor([&] {
            return test::Overview(*window).Note() == WaveformOverview::NoSoundNote();
        })) << test::Overview(*window).Note().toStdString();
    }
}

// The counterpart of the warning test: one file of sound alone and one with pictures too, so that
// a warning given to every video would be caught.
TEST_F(MainWindowTest, AFileWithConvertibleSoundOpensWithoutABox) {
    for (const std::string& media :
         {test::WmaFixture(2, 44100, 2, 3.0), test::VideoWithWmaFixture()}) {
        SCOPED_TRACE(media);
        dialogs_->Clear();
        auto window = MakeWindow();
        OpenThroughButton(*window, media);
        ASSERT_NE(window->Preview(), nullptr);
        EXPECT_TRUE(dialogs_->boxes().empty());
    }
}

// The preview plays the stream that Convert writes, also where the player on its own would
// choose another.
TEST_F(MainWindowTest, ThePreviewPlaysTheSoundStreamThatIsConverted) {
    // The second stream has the higher sample rate, two channels and four times the bit rate (128k
    // against 32k), while the first merely comes first. That gives a chooser by order and a
    // chooser by quality different answers.
    const std::string media =
        test::Fixture("two-sound-streams.wma",
                      "-f lavfi -i sine=f=440:r=22050:d=3 -f lavfi -i anoisesrc=d=3:r=44100:a=0.3 "
                      "-map 0 -map 1 -ac:a:1 2 -c:a wmav2 -b:a:0 32k -b:a:1 128k");
    const Result<SoundFound> check = CheckSound(media);
    ASSERT_TRUE(check.ok()) << check.reason();
    // If the engine chose stream 0, a player that simply takes the first stream would agree by
    // accident. The test stops here rather than pass without proving anything.
    ASSERT_EQ(check->streamIndex, 1) << "the fixture no longer tells the two choices apart";
    auto window = MakeWindow();
    OpenThroughButton(*window, media);
    ASSERT_NE(window->Preview(), nullptr);
    EXPECT_EQ(window->Preview()->PlayingAudioStream(), check->streamIndex);
}

TEST_F(MainWindowTest, ALongFileNameLosesItsMiddleSoThatTheTimesShow) {
    const std::string name =
        "A recording with a very long name that goes on and on, made at "
        "the concert in the old town hall on a rainy evening in spring "
        "- second set, part two (remastered).wma";
    const std::string media = OutputFolder() + "/" + name;
    CopyTo(test::WmaFixture(2, 44100, 2, 3.0), media);
    auto window = MakeWindow();
    // Taken before the file is opened, because a label with a very long text could otherwise widen
    // its window unnoticed.
    const QSize size = window->size();
    OpenThroughButton(*window, media);
    ASSERT_NE(window->Preview(), nullptr);
    auto* info = qobject_cast<QLabel*>(window->Control(IDC_INFO));
    EXPECT_TRUE(
        test::ShowsNameAndTimes(*info, QString::fromStdString(name), "00:00:00 / 00:00:03"));
    // The name is plain ASCII, so its length in bytes is also its length in characters and left()
    // cuts exactly where the whole name would end.
    EXPECT_NE(info->text().left(static_cast<int>(name.size())), QString::fromStdString(name))
        << "the whole name does not fit";
    EXPECT_EQ(info->toolTip(), QString::fromStdString(media));
    EXPECT_EQ(window->size(), size) << "the window keeps its size";

    // The running display keeps to the same rule.
    window->Button(IDC_PLAY)->click();
    // Once the slider has moved, the running display has been at work, and the checks below see
    // what it wrote and not the text from the opening.
    ASSERT_TRUE(WaitFor([&] { return test::Slider(*window).value() > 0; }));
    EXPECT_TRUE(info->text().endsWith(" / 00:00:03")) << info->text().toStdString();
    // The pixel width of the text is measured against the room inside the label's frame, so the
    // times at the end are really in view and not merely part of the text.
    EXPECT_LE(info->fontMetrics().horizontalAdvance(info->text()), info->contentsRect().width());

    window->CloseMedia();
    EXPECT_EQ(info->toolTip(), "") << "no file, no path";
}

// ---- full screen ----------------------------------------------------------------------------

// While the preview fills the screen, Esc takes it back to its window, whichever of the two
// windows has the keys, and never ends the program.
TEST_F(MainWindowTest, EscapeInFullScreenLeavesFullScreenAndNeverEndsTheProgram) {
    struct Case {
        const char* name;
        bool mainWindowHasTheKeys;
    };
    const Case cases[] = {{"Esc on the main window shown over the video", true},
                          {"Esc on the full-screen preview", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetOutput();
        // Each case needs a window of its own, since the last Esc ends it.
        auto window = MakeWindow();
        bool finished = false;
        QObject::connect(window.get(), &MainWindow::ended, [&finished] { finished = true; });
        OpenThroughButton(*window, test::VideoWithWmaFixture());
        ASSERT_NE(window->Preview(), nullptr);
        PreviewWindow* preview = window->Preview()->Window();
        window->Preview()->HandleCommand(IDM_FULLSCREEN);
        ASSERT_TRUE(window->Preview()->FullScreen());
        // A left click hides the main window, a second shows it over the video.
        QTest::mouseClick(preview, Qt::LeftButton);
        // The click works as a switch: the first hides the main window and the second brings it
        // back. It has to be visible before the key is sent, or the case with the keys on the main
        // window would mean nothing.
        EXPECT_FALSE(window->isVisible());
        QTest::mouseClick(preview, Qt::LeftButton);
        EXPECT_TRUE(window->isVisible());

        // The two windows have different types, so one is cast to the common QWidget pointer for
        // the conditional expression to have a type.
        QTest::keyClick(c.mainWindowHasTheKeys ? static_cast<QWidget*>(window.get()) : preview,
                        Qt::Key_Escape);
        EXPECT_FALSE(finished) << "the program ended";
        EXPECT_TRUE(window->isVisible());
        ASSERT_NE(window->Preview(), nullptr);
        EXPECT_FALSE(window->Preview()->FullScreen());
        EXPECT_EQ(window->mediaPath(), test::VideoWithWmaFixture());

        // Out of full screen, Esc on the main window ends it at once, as before.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        // The same key now ends the window, because the state and not the key decides. This also
        // shows that the first Esc did not use up or disable the way out.
        EXPECT_TRUE(finished);
        EXPECT_FALSE(StoredOutput()) << "nothing saved";
    }
}

// ---- without a sound device -----------------------------------------------------------------

// No sound device can be opened: the preview still plays, on a silent clock, so that the
// position moves and marks can be taken; the window's title says why nothing is heard.
TEST_F(MainWindowTest, WithoutASoundDeviceThePreviewPlaysSilentlyAndMarksWork) {
    PreviewInstance noDevice = test::WindowTestInstance();
    // The options name a card that does not exist, so opening the sound fails in the same way on a
    // machine that has a working device.
    noDevice.mpvOptions = {{"ao", "alsa"}, {"audio-device", "alsa/no-such-card-here"}};
    MainWindow window(noDevice);
    window.show();
    // Twenty seconds leave ample room: playing must still be under way when the mark is taken,
    // after more than a second.
    OpenThroughButton(window, test::WmaFixture(2, 44100, 2, 20.0));
    ASSERT_NE(window.Preview(), nullptr);
    window.Button(IDC_PLAY)->click();
    ASSERT_TRUE(WaitFor([&] { return test::Slider(window).value() > 0; }))
        << "the position stays at 0";
    // 10'000'000 units of 100 ns are 1 s. The label shows whole seconds, so a mark taken at 0.4 s
    // would still read 00:00:00 and the check on the label below would fail.
    ASSERT_TRUE(WaitFor([&] { return window.Preview()->CurrentPosition() > 10'000'000; }));
    window.Button(IDC_START_TIME)->click();
    EXPECT_GT(window.startMark(), 0);
    EXPECT_NE(LabelText(window, IDC_START_LABEL), "00:00:00");
    EXPECT_EQ(window.windowTitle(), "Kestrova - no sound device");
    EXPECT_TRUE(dialogs_->boxes().empty()) << "no box";
    // The note in the title belongs to the open preview and must go with it.
    window.CloseMedia();
    EXPECT_EQ(window.windowTitle(), "Kestrova");
}

// ---- the output name proposed, the window's size ---------------------------------------------

// Opening a file proposes its name with ".wav" in the output's folder while the output's name is
// the default or one the program proposed; a name the user typed or chose stays, also across a
// restart.
TEST_F(MainWindowTest, OpeningAFileProposesItsNameUnlessTheUserChoseOne) {
    const std::string first = test::WmaFixture(2, 44100, 2, 3.0);
    const std::string second = test::WmaFixture(1, 22050, 1, 2.0);
    // completeBaseName() takes off the last ending alone, so "a.b.wma" gives "a.b.wav" and a name
    // with dots keeps its parts.
    const auto nameOf = [](const std::string& media) {
        return QFileInfo(QString::fromStdString(media)).completeBaseName() + ".wav";
    };
    const QString folder = QString::fromStdString(OutputFolder());
    ForgetOutput();
    {
        // Each block stands for one run of the program: close() at its end writes the settings,
        // and the next block's window reads them. Ending a block without the close would not test
        // a restart.
        auto window = MakeWindow();
        OpenThroughButton(*window, first);
        EXPECT_EQ(window->outputPath(), MusicFolder() + "/" + nameOf(first)) << "over the default";
        OpenThroughButton(*window, second);
        EXPECT_EQ(window->outputPath(), MusicFolder() + "/" + nameOf(second))
            << "over a proposed name";
        window->close();
    }
    {
        // A restart keeps the proposal a proposal.
        auto window = MakeWindow();
        EXPECT_EQ(window->outputPath(), MusicFolder() + "/" + nameOf(second));
        OpenThroughButton(*window, first);
        EXPECT_EQ(window->outputPath(), MusicFolder() + "/" + nameOf(first));
        // The last dialog asked for was the one for the first file, in this run, while its folder
        // comes from the second file, opened in the run before. So the folder has to have been
        // stored.
        EXPECT_EQ(dialogs_->fileDialogs().back().initialFolder,
                  QFileInfo(QString::fromStdString(second)).absolutePath())
            << "the open dialog starts where the last file was opened";
        // Typed and applied: the user's name.
        auto* field = qobject_cast<QLineEdit*>(window->Control(IDC_OUTPUT));
        field->setText(folder + "/mine.wav");
        // Return is what makes the typed path the user's own. Without it the next open would throw
        // the text away and propose a name again.
        QTest::keyClick(field, Qt::Key_Return);
        OpenThroughButton(*window, second);
        EXPECT_EQ(window->outputPath(), folder + "/mine.wav") << "a typed name stays";
        window->close();
    }
    {
        // ... across a restart too.
        auto window = MakeWindow();
        OpenThroughButton(*window, first);
        EXPECT_EQ(window->outputPath(), folder + "/mine.wav");
        // Chosen through Browse: the user's name.
        dialogs_->QueueFile(folder + "/chosen.wav");
        window->Button(IDC_BROWSE)->click();
        OpenThroughButton(*window, second);
        EXPECT_EQ(window->outputPath(), folder + "/chosen.wav") << "a chosen name stays";
        // Browse back to output.wav: the default name gives way again.
        dialogs_->QueueFile(folder + "/output.wav");
        window->Button(IDC_BROWSE)->click();
        // The folder is not the music folder, yet the path gives way: the name output.wav decides,
        // not the whole default path. The proposal changes the path in the window, while the
        // settings keep what Browse stored, as the last check shows.
        OpenThroughButton(*window, first);
        EXPECT_EQ(window->outputPath(), folder + "/" + nameOf(first));
        // The save dialog starts in the output's folder, at its name, for WAV files.
        dialogs_->QueueFile(std::nullopt);
        window->Button(IDC_BROWSE)->click();
        const FileDialogRequest& asked = dialogs_->fileDialogs().back();
        EXPECT_EQ(asked.initialFolder, folder);
        // The dialog offers the name in force now, the proposed one, and not the output.wav chosen
        // last in the same dialog.
        EXPECT_EQ(asked.initialName, nameOf(first));
        EXPECT_EQ(asked.filter, "Wav file (*.wav)");
    }
    // The stored path keeps its meaning: the whole output path.
    EXPECT_EQ(StoredOutput(), folder + "/output.wav") << "Browse stored its choice at once";
}

// The window grows: the overview takes the extra width and height, its axis still under the
// slider; the size, place and maximised state come back at the next start when they fit a
// screen, and a size that no longer fits gives the first size.
TEST_F(MainWindowTest, ResizingGrowsTheOverviewAndTheSizeComesBackNextTime) {
    QSize first;
    QRect overviewBefore;
    {
        auto window = std::make_unique<MainWindow>(test::WindowTestInstance());
        // ShowAsLastTime() and not show() is what brings back the stored place and size, so the
        // windows of this test are made and shown step by step.
        window->ShowAsLastTime();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        first = window->size();
        EXPECT_EQ(window->minimumSize(), first) << "the first size is the smallest";
        EXPECT_FALSE(window->isMaximized());
        // The measure for all that follows; it is taken after the window is exposed, when the
        // layout has given the widgets their sizes.
        overviewBefore = test::Overview(*window).geometry();
        window->resize(first + QSize(250, 120));
        // The layout may hand out the new size a little later than resize() returns, so the test
        // waits until the overview has begun to grow.
        ASSERT_TRUE(
            WaitFor([&] { return test::Overview(*window).width() > overviewBefore.width(); }));
        // The whole 250 pixels must arrive here, and the 120 of height below. If another widget
        // took a share, the sums would not come out.
        EXPECT_EQ(test::Overview(*window).width(), overviewBefore.width() + 250);
        EXPECT_EQ(test::Overview(*window).height(), overviewBefore.height() + 120);
        // Expected from the overview's old width and not from the slider's own: the two must be
        // equally wide for the axis to lie under the slider.
        EXPECT_EQ(test::Slider(*window).width(), overviewBefore.width() + 250);
        const TimeAxis& axis = test::Overview(*window).Axis();
        EXPECT_GT(axis.right - axis.left, overviewBefore.width()) << "the axis follows";
        window->move(40, 30);
        window->close();
    }
    const QString stored = Settings().Text("Window", "geometry", QString());
    // The parser gives nothing for a text that it cannot read, so the assertion stops the test
    // before a missing value is used.
    const std::optional<SavedGeometry> saved = ParseGeometryText(stored);
    ASSERT_TRUE(saved) << stored.toStdString();
    EXPECT_EQ(saved->normal.size(), first + QSize(250, 120));
    EXPECT_FALSE(saved->maximized);
    {
        auto window = std::make_unique<MainWindow>(test::WindowTestInstance());
        window->ShowAsLastTime();
        EXPECT_EQ(window->size(), first + QSize(250, 120));
        // Compared with what was stored and not with 40, 30, since a window manager is free to put
        // the window elsewhere than move() asked.
        EXPECT_EQ(window->geometry().topLeft(), saved->normal.topLeft());
        window->showMaximized();
        window->close();
    }
    EXPECT_TRUE(ParseGeometryText(Settings().Text("Window", "geometry", QString()))->maximized);
    {
        auto window = std::make_unique<MainWindow>(test::WindowTestInstance());
        window->ShowAsLastTime();
        // The maximised state is kept beside the normal place and size, so this window can come
        // back maximised without losing them.
        EXPECT_TRUE(window->isMaximized());
        window->close();
    }
    // Larger than any screen now: the first size.
    Settings().SetText("Window", "geometry", "0 0 20000 15000 normal");
    // The stored text holds x, y, width, height and the state. It reads well, but 20000 by 15000
    // fits no screen, so the refusal has to come from comparing it with the screens and not from
    // the parser.
    auto window = std::make_unique<MainWindow>(test::WindowTestInstance());
    window->ShowAsLastTime();
    EXPECT_EQ(window->size(), first);
    // Esc writes nothing, the window's size neither.
    window->resize(first + QSize(10, 10));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // The same text as before proves that nothing was written: even a save of the unchanged size
    // would have replaced the 20000 by 15000.
    EXPECT_EQ(Settings().Text("Window", "geometry", QString()), "0 0 20000 15000 normal");
}

}  // namespace
}  // namespace kestrova
