// SPDX-License-Identifier: GPL-3.0-or-later
// tandrel-run and tandrel-view parse their command lines in-process by the
// one table's rules: the same mistake gets the same words from both, and a
// range or clock is taken by both alike.
#include <QTest>
#include <string>
#include <vector>

#include "run_options.h"
#include "view_options.h"

using Words = std::vector<std::string>;
// Needed for the tables below, whose rows hold whole lists of words.
Q_DECLARE_METATYPE(Words)

namespace {

// A whole runner command line around the words under test.
Words RunLine(const Words &words)
{
    // Complete and valid by itself, so that an error can only come from the words added. They go
    // last because the last of a repeated option wins, which lets them replace the range and the
    // clock given here.
    Words args{"wave.csv", "--device", "QAN000", "--range", "1", "--clock", "100"};
    args.insert(args.end(), words.begin(), words.end());
    return args;
}

// The viewer's counterpart of RunLine: --stats with its file is a complete line, and the words
// under test follow it.
Words ViewLine(const Words &words)
{
    Words args{"--stats", "wave.csv"};
    args.insert(args.end(), words.begin(), words.end());
    return args;
}

}  // namespace

class TestProgramOptions : public QObject {
    Q_OBJECT

private slots:
    void sameErrors_data()
    {
        QTest::addColumn<Words>("words");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown") << Words{"--nope"} << "unknown option --nope";
        QTest::newRow("no value") << Words{"--clock"} << "--clock needs a value";
        QTest::newRow("a flag's value") << Words{"--json=yes"} << "--json takes no value";
        // The limits are 1 and 10000000 microseconds: 0.5 falls below and 1e8 above. The limits
        // themselves are accepted, as the rows of sameValues show with 1 and 1e7.
        QTest::newRow("clock below") << Words{"--clock", "0.5"}
                                     << "--clock takes a period in microseconds from 1 to 10000000, not \"0.5\"";
        QTest::newRow("clock above") << Words{"--clock=1e8"}
                                     << "--clock takes a period in microseconds from 1 to 10000000, not \"1e8\"";
        QTest::newRow("range") << Words{"--range=7V"}
                               << "--range takes a range's code or label, as --list-ranges prints them, not \"7V\"";
        // A code is matched as it is written, so "01" is not code 1.
        QTest::newRow("range code")
            << Words{"--range", "01"}
            << "--range takes a range's code or label, as --list-ranges prints them, not \"01\"";
        QTest::newRow("format") << Words{"--format", "mp3"}
                                << "--format takes auto, text, csv, wav, npy, f32 or i16, not \"mp3\"";
    }

    // Both messages are compared with one expected text, so a change of wording in either program
    // alone fails here.
    void sameErrors()
    {
        QFETCH(Words, words);
        QFETCH(QString, error);
        RunOptions run;
        std::string runError;
        QVERIFY(!ParseRunOptions(RunLine(words), run, runError));
        QCOMPARE(QString::fromStdString(runError), error);
        ViewOptions view;
        std::string viewError;
        QVERIFY(!ParseViewOptions(ViewLine(words), view, viewError));
        QCOMPARE(QString::fromStdString(viewError), error);
    }

    void sameValues_data()
    {
        QTest::addColumn<Words>("words");
        // The place in the table of ranges, not the code. Code 101 is at place 29, and the label
        // "4 - +20MA" leads to the same entry.
        QTest::addColumn<int>("rangeIndex");
        QTest::addColumn<double>("clockUs");
        QTest::newRow("apart") << Words{"--range", "-5 - +5V", "--clock", "250"} << 1 << 250.0;
        QTest::newRow("joined") << Words{"--range=-5-+5v", "--clock=250"} << 1 << 250.0;
        QTest::newRow("code") << Words{"--range=101", "--clock=1e7"} << 29 << 1e7;
        // The first --range would give another entry. Its later repeat replaces it, just as
        // --clock=1 replaces the 100 of the runner's base line.
        QTest::newRow("the last wins") << Words{"--range=0", "--range", "4 - +20MA", "--clock=1"} << 29 << 1.0;
    }

    void sameValues()
    {
        QFETCH(Words, words);
        QFETCH(int, rangeIndex);
        QFETCH(double, clockUs);
        RunOptions run;
        std::string error;
        QVERIFY2(ParseRunOptions(RunLine(words), run, error), error.c_str());
        QCOMPARE(run.rangeIndex, rangeIndex);
        // The cast gives QCOMPARE two doubles. 250, 1e7 and 1 are whole numbers that convert
        // exactly, so comparing for equality is sound.
        QCOMPARE(double(run.clockUs), clockUs);
        ViewOptions view;
        QVERIFY2(ParseViewOptions(ViewLine(words), view, error), error.c_str());
        QCOMPARE(view.rangeIndex, rangeIndex);
        QCOMPARE(view.clockUs, clockUs);
        // The viewer also records that a range and a clock were given, apart from their values.
        QVERIFY(view.rangeGiven && view.clockGiven);
    }

    // What each program checks of the whole line, and that help lists every option it takes.
    void wholeLine_data()
    {
        QTest::addColumn<bool>("runner");
        QTest::addColumn<Words>("args");
        QTest::addColumn<QString>("error");
        // The missing file is reported before the missing range and clock, so the order of the
        // checks is part of what is tested.
        QTest::newRow("run: no file") << true << Words{"--device", "QAN000"} << "no file to play";
        QTest::newRow("run: two files") << true << Words{"a", "b"} << "one file only: \"b\" is a second";
        // RunLine supplies everything else the runner asks for, which leaves the two modes as the
        // only mistake.
        QTest::newRow("run: two modes") << true << RunLine({"--forever", "--repeat=2"})
                                        << "--repeat, --samples, --duration and --forever exclude one another";
        QTest::newRow("run: no range") << true << Words{"a", "--device=QAN000", "--clock=5"} << "--range is missing";
        // After "--" both words are files, so --device is no longer an option here and becomes the
        // second file.
        QTest::newRow("run: an operand after --")
            << true << Words{"--", "--a.csv", "--device=QAN000"} << "one file only: \"--device=QAN000\" is a second";
        QTest::newRow("view: two forms") << false << Words{"--stats", "--list-ranges"}
                                         << "--stats, --export, --follow and --list-ranges go one at a time";
        // The same form given twice counts as two, unlike a range or a clock, where the last one
        // wins.
        QTest::newRow("view: export twice") << false << Words{"--export=a.png", "--export=b.png", "f"}
                                            << "--stats, --export, --follow and --list-ranges go one at a time";
        // With no form named, --json is treated as a request for --stats, and the message names
        // that option.
        QTest::newRow("view: stats without a file") << false << Words{"--json"} << "--stats needs a file";
        QTest::newRow("view: size") << false << Words{"--size", "99x100"}
                                    << "--size takes WIDTHxHEIGHT in pixels, each from 100 to 10000, not \"99x100\"";
    }

    void wholeLine()
    {
        QFETCH(bool, runner);
        QFETCH(Words, args);
        QFETCH(QString, error);
        std::string said;
        RunOptions run;
        ViewOptions view;
        // Only the chosen parser runs, and `said` holds its message.
        QVERIFY(runner ? !ParseRunOptions(args, run, said) : !ParseViewOptions(args, view, said));
        QCOMPARE(QString::fromStdString(said), error);
    }

    void helpListsEachOption()
    {
        for (const std::string &help : {RunHelp(), ViewHelp()}) {
            // rfind from position 0 can match only at the start, so the help must begin with these
            // words.
            QVERIFY(help.rfind("usage: ", 0) == 0);
            for (const char *name : {"--range RANGE", "--clock US", "--format FORMAT", "--list-ranges", "--help"}) {
                std::string shown = name;
                // The runner takes several ranges separated by commas and shows its option in that
                // form. The viewer takes one.
                if (help == RunHelp() && shown == "--range RANGE")
                    shown = "--range CODE|LABEL[,...]";
                // The two spaces before and the one after tie the match to the option's own line
                // in the help, so a mention inside a description is less likely to count.
                QVERIFY2(help.find("  " + shown + " ") != std::string::npos, (help + name).c_str());
            }
        }
        RunOptions run;
        std::string error;
        // Asking for the list or for help makes a valid line alone, with no file, device, range or
        // clock.
        QVERIFY(ParseRunOptions({"--list-ranges"}, run, error) && run.listRanges);
        QVERIFY(ParseRunOptions({"-h"}, run, error) && run.help);
    }
};

// Parsing needs no application object, so the tests run without one.
QTEST_APPLESS_MAIN(TestProgramOptions)
#include "test_program_options.moc"
