// SPDX-License-Identifier: GPL-3.0-or-later
// Text files read line by line: the line ends, 0x1A, long lines, pieces,
// rewinding, and failures that come back as results.
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "stdio_file.h"
#include "text_reader.h"

namespace {

// Reads small files through CStdioFile and CTextReader and compares lines, positions and failure
// results. Write puts exact bytes in a file; Lines, LinesInPieces and CountedLines then read it in
// three ways that must agree for each case in the table. A CTextReader is started on the handle of
// an open CStdioFile, so the file object has to stay open while the reader is in use. Write uses
// one fixed name, so a second call in the same folder replaces the first file.
std::string Write(const QTemporaryDir &dir, const std::string &bytes)
{
    std::string path = dir.filePath("f.txt").toStdString();
    // Binary mode keeps CR LF and 0x1A as given. The unnamed stream closes at the end of this
    // statement, so the bytes are written out before the path is used.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::vector<std::string> Lines(const std::string &path)
{
    CStdioFile file;
    std::vector<std::string> lines;
    // A failed open gives a line that no case expects, so it cannot pass for an empty file.
    if (!file.Open(path.c_str(), 0))
        return {"(not opened)"};
    CString line;
    while (file.ReadString(line))
        lines.push_back(line.Bytes());
    return lines;
}

// The same file read in pieces by a reader of its own, joined back into lines.
std::vector<std::string> LinesInPieces(const std::string &path)
{
    CStdioFile file;
    file.Open(path.c_str(), 0);
    CTextReader text;
    text.Start(file.Handle(), 0);
    std::vector<std::string> lines;
    std::string current;
    const char *piece;
    bool lineEnd;
    ptrdiff_t n;
    // Zero is a valid length, for an empty line or for the end of a line already handed over; only
    // a negative result ends the text.
    while ((n = text.ReadLinePiece(&piece, &lineEnd)) >= 0) {
        // The piece is copied by its length before the next call, which keeps NUL bytes and does
        // not rely on the pointer staying valid.
        current.append(piece, n);
        if (lineEnd) {
            lines.push_back(current);
            current.clear();
        }
    }
    // The last line must be ended too, even without a line feed. Text left here means its end was
    // not reported, and the marker makes the comparison fail.
    if (!current.empty())
        return {"(unended line)"};
    return lines;
}

// The line count, and where the count left the file: at the end of its text.
int64_t CountedLines(const std::string &path, int64_t *end)
{
    CStdioFile file;
    file.Open(path.c_str(), 0);
    CTextReader text;
    text.Start(file.Handle(), 0);
    // Counting moves the reader, so the position is taken only afterwards.
    int64_t lines = text.CountLines();
    *end = text.Position();
    return lines;
}

using Lines_ = std::vector<std::string>;

}  // namespace

class TestStdioFile : public QObject {
    Q_OBJECT
private slots:
    void readsLinesAsTextMode()
    {
        QTemporaryDir dir;
        const size_t big = 1 << 16;  // the reader's block: lines that straddle it
        struct Case {
            const char *what;
            std::string bytes;
            Lines_ lines;
        };
        // With big at 65536, big - 1 letters put the CR at offset 65535, the last of its block,
        // and the LF first in the next; big - 2 letters fit both into the block. Literals are
        // split after \x1A where a digit follows, because a hex escape would swallow that digit.
        const std::vector<Case> cases = {
            {"empty", "", {}},
            {"LF", "1\n2\n3\n", {"1", "2", "3"}},
            {"CR LF", "1\r\n2\r\n3\r\n", {"1", "2", "3"}},
            {"no last LF", "1\n2\n3", {"1", "2", "3"}},
            {"one more LF", "1\n2\n3\n\n", {"1", "2", "3", ""}},
            {"lone LF", "\n", {""}},
            {"lone CRs stay", "1\r2\r3\r", {"1\r2\r3\r"}},
            {"CR CR LF", "a\r\r\nb", {"a\r", "b"}},
            {"CR at the end", "a\r", {"a\r"}},
            {"0x1A ends it",
                "1\n2\x1A"
                "3\n4\n",
                {"1", "2"}},
            {"0x1A first",
                "\x1A"
                "1\n",
                {}},
            {"CR then 0x1A", "1\r\x1A\n", {"1\r"}},
            {"NUL bytes", std::string("a\0b\n\0", 5), {std::string("a\0b", 3), std::string(1, '\0')}},
            {"CR LF over the block end", std::string(big - 1, 'x') + "\r\ny", {std::string(big - 1, 'x'), "y"}},
            {"CR LF at the block end", std::string(big - 2, 'x') + "\r\ny", {std::string(big - 2, 'x'), "y"}},
            {"CR CR LF over the block end", std::string(big - 2, 'x') + "\r\r\ny",
                {std::string(big - 2, 'x') + "\r", "y"}},
            {"lone CR at the block end", std::string(big - 1, 'x') + "\ry", {std::string(big - 1, 'x') + "\ry"}},
            {"a line of 3 blocks", std::string(3 * big + 5, 'z') + "\n1", {std::string(3 * big + 5, 'z'), "1"}},
        };
        for (const Case &c : cases) {
            std::string path = Write(dir, c.bytes);
            QVERIFY2(Lines(path) == c.lines, c.what);
            QVERIFY2(LinesInPieces(path) == c.lines, c.what);
            int64_t end;
            // An unended last line counts as well: "1\n2\n3" has three lines, and a lone line feed
            // makes one.
            QVERIFY2(CountedLines(path, &end) == int64_t(c.lines.size()), c.what);
            // The count stops on the 0x1A without passing it: "1\n2", 0x1A, "3\n4\n" ends at 3.
            // Without one, the end is the file's size.
            QVERIFY2(
                end == int64_t(c.bytes.find('\x1a') == c.bytes.npos ? c.bytes.size() : c.bytes.find('\x1a')), c.what);
        }
    }

    void piecesEndTheirLine()
    {
        QTemporaryDir dir;
        CStdioFile file;
        QVERIFY(file.Open(Write(dir, "ab\r\n\ncd").c_str(), 0));
        CTextReader text;
        QVERIFY(text.Start(file.Handle(), 0));
        const char *piece;
        bool end;
        // The length leaves out the CR LF, though the reader has passed both.
        QCOMPARE(text.ReadLinePiece(&piece, &end), ptrdiff_t(2));
        QCOMPARE(std::string(piece, 2), std::string("ab"));
        QVERIFY(end);
        QCOMPARE(text.ReadLinePiece(&piece, &end), ptrdiff_t(0));
        QVERIFY(end);
        // No line feed follows "cd", so it comes back unended, and an empty piece closes the line
        // on the next call.
        QCOMPARE(text.ReadLinePiece(&piece, &end), ptrdiff_t(2));
        QVERIFY(!end);
        QCOMPARE(text.ReadLinePiece(&piece, &end), ptrdiff_t(0));
        QVERIFY(end);  // the end of the file ends it
        QCOMPARE(text.ReadLinePiece(&piece, &end), ptrdiff_t(-1));
    }

    void readersShareAFile()
    {
        // Each reader takes its own range, whatever the others and the file's
        // own position do; the end of a range ends its text.
        QTemporaryDir dir;
        CStdioFile file;
        QVERIFY(file.Open(Write(dir,
                              "ab\r\ncd\nef\r\n\x1A"
                              "gh\n")
                              .c_str(),
            0));
        CTextReader middle, rest, small(2);
        // The range runs from 4 up to but not including 7, which is "cd" and its line feed; "ef"
        // starts at 7.
        QVERIFY(middle.Start(file.Handle(), 4, 7));
        QVERIFY(rest.Start(file.Handle(), 7));
        QVERIFY(small.Start(file.Handle(), 0));
        CString first;
        // This read moves the file's own position after the readers have started and before they
        // read, which must not disturb them.
        QVERIFY(file.ReadString(first));
        std::string line;
        QVERIFY(middle.ReadLine(line));
        QCOMPARE(line, std::string("cd"));
        // More lines follow in the file, but the range is used up.
        QVERIFY(!middle.ReadLine(line));
        QCOMPARE(middle.Position(), int64_t(7));
        QCOMPARE(rest.CountLines(), int64_t(1));  // the 0x1A ends the text
        // From 7, "ef" with CR LF takes four bytes, so the 0x1A stands at 11.
        QCOMPARE(rest.Position(), int64_t(11));
        QVERIFY(small.ReadLine(line));  // a buffer of two bytes still joins CR LF
        QCOMPARE(line, std::string("ab"));
        QCOMPARE(first, "ab");
    }

    void rewindsToTheStart()
    {
        QTemporaryDir dir;
        CStdioFile file;
        QVERIFY(file.Open(Write(dir, "1\r\n2\r").c_str(), 0));
        CString line;
        // Reading to the end first means that Seek has to undo the end of file as well as the
        // position.
        while (file.ReadString(line)) {
        }
        QCOMPARE(file.Seek(0, CFile::begin), int64_t(0));
        QVERIFY(file.ReadString(line));
        QCOMPARE(line, "1");
        QVERIFY(file.ReadString(line));
        // A CR with no LF after it is part of the line.
        QCOMPARE(line, "2\r");
        QVERIFY(!file.ReadString(line));
        QVERIFY(!file.ReadFailed());
        // The position counts bytes in the file, the CRs and the LF included: five in all.
        QCOMPARE(file.GetPosition(), int64_t(5));
    }

    void tellsWhatFileItIs()
    {
        QTemporaryDir dir;
        std::string path = Write(dir, "1\n2\n");
        CFileStatus named, open;
        QVERIFY(CFile::GetStatus(path.c_str(), named));
        QVERIFY(named.m_regular);
        QCOMPARE(named.m_size, int64_t(4));
        CStdioFile file;
        // A file object that has not been opened has no status to give.
        QVERIFY(!file.GetStatus(open));
        QVERIFY(file.Open(path.c_str(), 0));
        QVERIFY(file.GetStatus(open));
        // Status by name and status by open handle must describe the same file.
        QCOMPARE(open.m_inode, named.m_inode);
        QCOMPARE(open.m_mtime, named.m_mtime);
        // A folder has a status too, so success alone does not mean a regular file; m_regular
        // tells them apart.
        QVERIFY(CFile::GetStatus(dir.path().toUtf8(), named));
        QVERIFY(!named.m_regular);
        QVERIFY(!CFile::GetStatus(dir.filePath("missing").toUtf8(), named));
    }

    void failsQuietly()
    {
        QTemporaryDir dir;
        CStdioFile file;
        QVERIFY(!file.Open(dir.filePath("missing.csv").toUtf8(), 0));
        QVERIFY(!file.Open(nullptr, 0));
        std::string locked = Write(dir, "1\n");
        chmod(locked.c_str(), 0);
        if (geteuid() != 0)  // root reads it all the same
            QVERIFY(!file.Open(locked.c_str(), 0));

        // A folder opens, but reading it fails.
        QVERIFY(file.Open(dir.path().toUtf8(), 0));
        CString line;
        QVERIFY(!file.ReadString(line));
        // ReadString returns false both at the end and on an error; ReadFailed tells which it was.
        QVERIFY(file.ReadFailed());

        // A FIFO with no writer opens at once, reads as empty and cannot be rewound.
        std::string fifo = dir.filePath("fifo").toStdString();
        QCOMPARE(mkfifo(fifo.c_str(), 0600), 0);
        QVERIFY(file.Open(fifo.c_str(), 0));
        QVERIFY(!file.ReadString(line));
        // The failure left by the folder must not survive opening another file with the same
        // object.
        QVERIFY(!file.ReadFailed());
        QCOMPARE(file.Seek(0, CFile::begin), int64_t(-1));
    }
};

// Nothing here opens a window, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestStdioFile)
#include "test_stdio_file.moc"
