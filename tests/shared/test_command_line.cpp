// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's rules, on a small table of options of every kind, and
// the range lookup against the console's list, matched here by a rule of the
// test's own (Qt's case folding and space removal).
#include <QRegularExpression>
#include <QTest>
#include <string>
#include <vector>

#include "command_line.h"
#include "output_ranges.h"

using Words = std::vector<std::string>;
// Lets the data tables carry a whole list of words as one column, through addColumn and QFETCH.
Q_DECLARE_METATYPE(Words)

class TestCommandLine : public QObject {
    Q_OBJECT

    struct Parsed {
        bool flag = false;
        std::string text;
        double number = 0;
        long long whole = 0;
        // No range's index, so an untouched option can be told from the first range, which is 0.
        int range = -1;
        Words operands;
        std::string error;
        bool ok = false;
    };

    static Parsed Parse(const Words &args)
    {
        Parsed p;
        // Each entry writes into a field of p. The table is used up before p is returned, so
        // nothing holds on to the local's fields afterwards.
        std::vector<Option> table = {
            {"--flag", nullptr, "a flag", Flag(p.flag)},
            {"--text", "T", "a text", Text(p.text)},
            {"--number", "N", "a number", Number(p.number, -1.5, 2.5, "a number")},
            {"--whole", "W", "a whole number", Whole(p.whole, 1, 9, "a count")},
            {"--range", "R", "a range", RangeIndex(p.range)},
        };
        p.ok = ParseCommandLine(args, table, p.operands, p.error);
        return p;
    }

private slots:
    void takesValuesBothWays()
    {
        // The same values as separate words and joined by '='. Only the first '=' splits a word,
        // so the text keeps its own. -1.5 is taken as a value despite its dash, and both -1.5 and
        // 9 are limits that must be accepted.
        for (const Words &args : {Words{"--text", "a=b", "--number", "-1.5", "--whole", "9", "--range", "1"},
                 Words{"--text=a=b", "--number=-1.5", "--whole=9", "--range=1"}}) {
            Parsed p = Parse(args);
            QVERIFY2(p.ok, p.error.c_str());
            QCOMPARE(p.text, std::string("a=b"));
            QCOMPARE(p.number, -1.5);
            QCOMPARE(p.whole, 9LL);
            QCOMPARE(p.range, 1);
        }
    }

    void operands()
    {
        // Operands and options may be mixed. A lone "-" is an operand, and "--" is dropped itself
        // but makes operands of all the words after it, even one that spells an option.
        Parsed p = Parse({"a", "--flag", "-", "b", "--", "--text", "-x"});
        QVERIFY2(p.ok, p.error.c_str());
        QVERIFY(p.flag);
        // The extra parentheses keep the macro from splitting the braces at their commas.
        QCOMPARE(p.operands, (Words{"a", "-", "b", "--text", "-x"}));
        QCOMPARE(p.text, std::string());
        // A value is the next word whatever it looks like; the last of a repeated option wins.
        p = Parse({"--text", "--flag", "--whole", "2", "--whole=3"});
        QCOMPARE(p.text, std::string("--flag"));
        QVERIFY(!p.flag);
        QCOMPARE(p.whole, 3LL);
    }

    void errors_data()
    {
        QTest::addColumn<Words>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown") << Words{"--nope"} << "unknown option --nope";
        QTest::newRow("unknown, with a value") << Words{"--nope=1"} << "unknown option --nope";
        QTest::newRow("short unknown") << Words{"-x"} << "unknown option -x";
        QTest::newRow("no value") << Words{"--text"} << "--text needs a value";
        QTest::newRow("a flag's value") << Words{"--flag=1"} << "--flag takes no value";
        // The '=' is enough for an error, even with nothing after it.
        QTest::newRow("empty flag value") << Words{"--flag="} << "--flag takes no value";
        QTest::newRow("not a number") << Words{"--number", "x"}
                                      << "--number takes a number from -1.5 to 2.5, not \"x\"";
        QTest::newRow("above") << Words{"--number=2.6"} << "--number takes a number from -1.5 to 2.5, not \"2.6\"";
        // Infinity is refused with the same words as any number outside the limits.
        QTest::newRow("infinite") << Words{"--number=inf"} << "--number takes a number from -1.5 to 2.5, not \"inf\"";
        QTest::newRow("trailing") << Words{"--number=1x"} << "--number takes a number from -1.5 to 2.5, not \"1x\"";
        QTest::newRow("not whole") << Words{"--whole", "1.0"} << "--whole takes a count from 1 to 9, not \"1.0\"";
        QTest::newRow("empty whole") << Words{"--whole="} << "--whole takes a count from 1 to 9, not \"\"";
        QTest::newRow("no range") << Words{"--range", "7V"}
                                  << "--range takes a range's code or label, as --list-ranges prints them, not \"7V\"";
        // Parsing stops at the first mistake: 0 is below the limit of 1, and --nope is not
        // mentioned.
        QTest::newRow("the first error") << Words{"--whole", "0", "--nope"}
                                         << "--whole takes a count from 1 to 9, not \"0\"";
    }

    void errors()
    {
        QFETCH(Words, args);
        QFETCH(QString, error);
        Parsed p = Parse(args);
        QVERIFY(!p.ok);
        QCOMPARE(QString::fromStdString(p.error), error);
    }

    void helpHasALineForEachShownOption()
    {
        bool flag = false;
        // An option with no description is accepted on the command line but left out of the help.
        // The flag is here only to fill the entries, as nothing is parsed.
        std::string help = OptionHelp({{"--flag", nullptr, "sets it", Flag(flag)}, {"-f", nullptr, nullptr, Flag(flag)},
            {"--longer-name", "VALUE", "takes one", Flag(flag)}});
        // Descriptions line up two spaces after the longest option shown. "--longer-name VALUE"
        // has 19 characters, so with its indent of 2 they start after 23.
        QCOMPARE(help,
            std::string("  --flag               sets it\n"
                        "  --longer-name VALUE  takes one\n"));
        QCOMPARE(UsageErrorLine("prog", "unknown option -x"),
            std::string("prog: unknown option -x (prog --help shows the options)\n"));
    }

    // Every entry by its code as listed and by its label in any case and
    // spacing; nothing else.
    void findsRangesByCodeOrLabel()
    {
        // Each line is a code, a tab and a label. The empty piece after the last newline is
        // skipped, so the lines can be counted against the table.
        QStringList list = QString::fromStdString(OutputRangeList()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(list.size(), kOutputRangeCount);
        for (int i = 0; i < kOutputRangeCount; ++i) {
            QString code = list[i].section('\t', 0, 0), label = list[i].section('\t', 1);
            QCOMPARE(code, QString::number(kOutputRanges[i].code));
            QCOMPARE(label, QString::fromLatin1(kOutputRanges[i].label));
            QString squeezed = QString(label).toLower().remove(' ');
            // Puts a space after every digit, even inside a number: "4-+20ma" becomes "4 -+2 0
            // ma", which must still be found.
            QString spaced = QString(squeezed).replace(QRegularExpression("(\\d)"), "\\1 ");
            // The lookup returns the entry's place in the table, not its code.
            for (const QString &name : {code, label, squeezed, spaced, label.toUpper(), " " + label + " "})
                QCOMPARE(FindOutputRange(name.toStdString()), i);
        }
        // A code must be written just as listed, so "01", "+1" and "1.0" are refused though they
        // equal 1. A label must be whole: "5V" lacks the low end and "-5 - +5" the unit.
        for (const char *wrong : {"", " ", "01", "+1", "1.0", "-1", "15", "-5 - +6V", "5V", "±5V", "-5 - +5"})
            QCOMPARE(FindOutputRange(wrong), -1);
    }
};

// These tests need no application object, so none is made.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
