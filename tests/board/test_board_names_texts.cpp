// SPDX-License-Identifier: GPL-3.0-or-later
// What the library works out without a board: which device names name a real
// board and what an entry of QANDEX_BOARDS says, each checked against a
// pattern written for the test alone, and the cut of a long error text to
// whole UTF-8 characters.
#include <QRegularExpression>
#include <QTest>

#include <random>
#include <string>

#include "board.h"
#include "board_name.h"
#include "qandex.h"

namespace {

// The reference: /dev/comedi<N> or comedi<N>, N from 0 to 47 without leading zeros.
int ReferenceMinor(const std::string &name)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern("(/dev/)?comedi(0|[1-9][0-9]?)"));
    QRegularExpressionMatch m = form.match(QString::fromStdString(name));
    if (!m.hasMatch())
        return -1;
    int n = m.captured(2).toInt();
    return n < 48 ? n : -1;
}

// The reference: NAME, or NAME:N with NAME holding no colon and N from 1 to
// 64 without leading zeros; N is 1 when it is not given.
bool ReferenceEntry(const std::string &entry, std::string &name, int &channels)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern("([^:]+)(:([1-9][0-9]?))?"));
    QRegularExpressionMatch m = form.match(QString::fromStdString(entry));
    if (!m.hasMatch())
        return false;
    name = m.captured(1).toStdString();
    channels = m.hasCaptured(3) ? m.captured(3).toInt() : 1;
    return channels <= 64;
}

}  // namespace

class TestBoardNamesTexts : public QObject {
    Q_OBJECT
private slots:
    void realBoardNames_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"comedi0", "/dev/comedi0", "comedi47", "/dev/comedi10", "comedi48", "comedi00",
                 "comedi", "/dev/comedi", "comedi0 ", " comedi0", "//dev/comedi0", "/dev//comedi0",
                 "/dev/comedi0_subd1", "comedi-1", "comedi+1", "Comedi0", "/tmp/comedi0", "QAN000", ""})
            QTest::newRow(name) << name;
    }
    void realBoardNames()
    {
        QFETCH(QString, name);
        std::string s = name.toStdString();
        QCOMPARE(ComediMinor(s.c_str()), ReferenceMinor(s));
    }

    void realBoardNamesAgainstTheReference()
    {
        // Strings of the characters that matter, most of them near the real forms.
        const std::string pieces[] = {"/dev/", "comedi", "0", "1", "4", "7", "8", "9", "/", "d", "_", " "};
        std::mt19937 random(12);
        for (int i = 0; i < 200000; ++i) {
            std::string name;
            int n = int(random() % 5);
            for (int k = 0; k < n; ++k)
                name += pieces[random() % std::size(pieces)];
            QCOMPARE(ComediMinor(name.c_str()), ReferenceMinor(name));
        }
    }

    void boardEntries_data()
    {
        QTest::addColumn<QString>("entry");
        for (const char *entry : {"QAN000", "QAN001:8", "A:1", "A:64", "A:65", "A:0", "A:08", "A:", ":3", ":", "A:8:8",
                 "A:x", "A:-1", "A:+1", "A: 8", "A:8 ", " A", "A::8", "A:100"})
            QTest::newRow(entry) << entry;
    }
    void boardEntries()
    {
        QFETCH(QString, entry);
        std::string e = entry.toStdString(), name, expectedName;
        int channels = -1, expectedChannels = -1;
        bool taken = ParseBoardEntry(e, name, channels);
        QCOMPARE(taken, ReferenceEntry(e, expectedName, expectedChannels));
        if (taken) {
            QCOMPARE(name, expectedName);
            QCOMPARE(channels, expectedChannels);
        }
    }

    void boardEntriesAgainstTheReference()
    {
        const std::string pieces[] = {"QAN", "0", "1", "4", "6", "8", "9", ":", ":", "x", " ", "-"};
        std::mt19937 random(7);
        for (int i = 0; i < 200000; ++i) {
            std::string entry, name, expectedName;
            int n = int(random() % 6);
            for (int k = 0; k < n; ++k)
                entry += pieces[random() % std::size(pieces)];
            int channels = -1, expectedChannels = -1;
            bool taken = ParseBoardEntry(entry, name, channels);
            QVERIFY2(taken == ReferenceEntry(entry, expectedName, expectedChannels), entry.c_str());
            if (taken) {
                QCOMPARE(name, expectedName);
                QCOMPARE(channels, expectedChannels);
            }
        }
    }

    void longTextsAreCutToWholeCharacters()
    {
        for (size_t ascii = 0; ascii < 8; ++ascii) {
            std::string text(ascii, 'x');  // every position of the cut within a character
            for (int k = 0; k < 100; ++k)
                text += "レ";  // three bytes each
            std::string cut = FitErrorText(text);
            QVERIFY(cut.size() <= kErrorTextMax);
            QVERIFY(cut.size() > kErrorTextMax - 3);
            QCOMPARE(text.compare(0, cut.size(), cut), 0);
            QCOMPARE(QString::fromUtf8(cut.c_str()).toUtf8().toStdString(), cut);  // no broken character
        }
        QCOMPARE(FitErrorText("short"), std::string("short"));
        std::string exact(kErrorTextMax, 'a');
        QCOMPARE(FitErrorText(exact), exact);
    }

    void aBoardsTextIsTheLatestOneForItsStatus()
    {
        char text[256];
        SetErrorText(QAN_ERR_BOARD_DRIVER, "first");
        SetErrorText(QAN_ERR_BOARD_DRIVER, std::string(400, 'z'));
        QCOMPARE(QanGetErrorString(QAN_ERR_BOARD_DRIVER, text), QAN_SUCCESS);
        QCOMPARE(std::string(text), std::string(kErrorTextMax, 'z'));
        QCOMPARE(QanGetErrorString(QAN_ERR_BUSY, text), QAN_SUCCESS);
        QVERIFY(std::string(text) != std::string(kErrorTextMax, 'z'));
    }
};

QTEST_GUILESS_MAIN(TestBoardNamesTexts)
#include "test_board_names_texts.moc"
