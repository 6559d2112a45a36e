// SPDX-License-Identifier: GPL-2.0-or-later
// The real program's command line without a display: --help and --version answer on standard
// output, an unknown option is a usage error; no window, no application object.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace kestrova {
namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome RunProgram(const QStringList& arguments) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display of any kind: a Qt application object would abort here.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KESTROVA_PROGRAM), arguments);
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished();
        return {};
    }
    Outcome run;
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
    run.out = QString::fromUtf8(program.readAllStandardOutput());
    run.err = QString::fromUtf8(program.readAllStandardError());
    return run;
}

TEST(ProgramCommandLineTest, HelpAndVersionAnswerWithoutADisplay) {
    struct Case {
        QStringList arguments;
        int exitCode;
        QString out;  // the start of standard output
        QString err;  // a part of standard error; empty: nothing there
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: kestrova [OPTION]... [--] [FILE]...\n", ""},
        {{"-h"}, 0, "Usage: kestrova [OPTION]... [--] [FILE]...\n", ""},
        {{"song.wma", "--help"}, 0, "Usage: kestrova", ""},
        {{"--version"}, 0, "kestrova 1.", ""},
        {{"--bogus"}, 2, "", "kestrova: unknown option '--bogus'\nTry 'kestrova --help'.\n"},
        {{"-platform"}, 2, "", "option '-platform' needs a value"},
        // Several files are taken (they make a queue): only the option is wrong here.
        {{"a.wma", "b.wma", "--bogus"}, 2, "", "kestrova: unknown option '--bogus'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        if (c.out.isEmpty()) {
            EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        } else {
            EXPECT_TRUE(run.out.startsWith(c.out)) << run.out.toStdString();
        }
        if (c.err.isEmpty()) {
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        } else {
            EXPECT_TRUE(run.err.contains(c.err)) << run.err.toStdString();
        }
    }
}

}  // namespace
}  // namespace kestrova
