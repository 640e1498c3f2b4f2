// SPDX-License-Identifier: GPL-3.0-or-later
// Several simulated boards capturing into one file or FIFO at once, from
// processes of their own or from one: the file's size limit holds for all of
// them together, no line is torn, and each line names its board while others
// write too.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "qandex.h"
#include "qandex_sim.h"

namespace {

const QStringList kBoards = {"QAN001", "QAN002", "QAN003", "QAN004"};

// Board QANk outputs k volts throughout, so that a line's value tells its
// board where the line does not name it.
int VoltsOf(const std::string &board)
{
    return std::atoi(board.c_str() + 3);
}

// A capture read line by line, the test's own reading of its format: each
// board's samples numbered from 0 on, each written or counted in a gap.
struct SharedCensus {
    std::map<std::string, uint64_t> next;  // each board's next index
    uint64_t named = 0, unnamed = 0;       // lines that name their board, and that do not
    QString fault;                         // the first line torn, out of order or of no known form

    void Fault(const std::string &line, const char *why)
    {
        if (fault.isEmpty())
            fault = QString("%1: \"%2\"").arg(why, QString::fromStdString(line.substr(0, 200)));
    }

    // The board of a gap line that does not name it: one whose next index it carries.
    std::string GapOf(uint64_t index)
    {
        for (const QString &b : kBoards)
            if (next[b.toStdString()] == index)
                return b.toStdString();
        return {};
    }

    void Take(const std::string &line)
    {
        unsigned long long lost, from, index, channel;
        double value, dueUs;
        unsigned code;
        int used = -1;
        char board[64] = {};
        std::string name;  // the board the line names
        if (std::sscanf(line.c_str(), "# gap: %llu samples lost from index %llu%n", &lost, &from, &used) == 2) {
            std::string rest = line.substr(size_t(used));
            if (rest.rfind(", board ", 0) == 0)
                name = rest.substr(8);
            else if (!rest.empty())
                return Fault(line, "more than a gap line");
            std::string who = name.empty() ? GapOf(from) : name;
            if (who.empty() || next[who] != from || lost == 0)
                return Fault(line, "a gap out of order");
            next[who] += lost;
        } else if (int fields = std::sscanf(line.c_str(), "%lf,%llu,%lf,%u%n,%llu,%63[^,]%n", &value, &index, &dueUs,
                       &code, &used, &channel, board, &used);
                   fields == 4 || fields == 6) {
            if (size_t(used) != line.size())
                return Fault(line, "more than a sample");
            if (fields == 6 && channel != 0)
                return Fault(line, "a channel that one-channel boards do not have");
            int volts = int(std::lround(value));
            name = fields == 6 ? board : "";
            std::string who = name.empty() ? "QAN00" + std::to_string(volts) : name;
            if (!kBoards.contains(QString::fromStdString(who)) || VoltsOf(who) != volts)
                return Fault(line, "a line of no board, or another's value");
            if (index != next[who] || dueUs != double(index))
                return Fault(line, "a sample out of order");
            ++next[who];
        } else {
            return Fault(line, "no line of a capture");
        }
        ++(name.empty() ? unnamed : named);
    }

    // Takes the whole lines of text, and leaves a last line cut short in it.
    void TakeLines(std::string &text)
    {
        size_t at = 0;
        for (size_t end; fault.isEmpty() && (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            Take(text.substr(at, end - at));
        text.erase(0, at);
    }
};

// Outputs `volts` at a 1 us clock on the boards named, together, for the
// given milliseconds to the capture that the environment names, and exits.
int OutputFor(int ms, const std::vector<std::string> &names)
{
    std::vector<uint16_t> ids;
    for (const std::string &name : names) {
        uint16_t id = 0;
        std::vector<float> level(1000, float(VoltsOf(name)));
        if (QanInit(name.c_str(), &id) != QAN_SUCCESS || QanSetAoRepeatTimes(id, 0) != QAN_SUCCESS ||
            QanSetAoSamplingClock(id, 1) != QAN_SUCCESS ||
            QanSetAoSamplingDataEx(id, int32_t(level.size()), level.data()) != QAN_SUCCESS ||
            QanEnableAo(id, 0) != QAN_SUCCESS)
            return 1;
        ids.push_back(id);
    }
    for (uint16_t id : ids)
        if (QanStartAo(id) != QAN_SUCCESS)
            return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    for (uint16_t id : ids)
        if (QanStopAo(id) != QAN_SUCCESS || QanExit(id) != QAN_SUCCESS)
            return 1;
    return 0;
}

// The boards, `perProcess` to a process, started together on the capture at path.
std::vector<std::unique_ptr<QProcess>> StartBoards(
    const QString &path, int processes, int perProcess, int ms, const QByteArray &limit)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QANDEX_BOARDS", kBoards.join(','));
    environment.insert("QANDEX_CAPTURE", path);
    if (!limit.isEmpty())
        environment.insert("QANDEX_CAPTURE_LIMIT", limit);
    std::vector<std::unique_ptr<QProcess>> children;
    for (int p = 0; p < processes; ++p) {
        QStringList arguments = {"-child-output", QString::number(ms)};
        arguments += kBoards.mid(qsizetype(p) * perProcess, perProcess);
        children.push_back(std::make_unique<QProcess>());
        children.back()->setProcessEnvironment(environment);
        children.back()->start(QCoreApplication::applicationFilePath(), arguments);
    }
    return children;
}

// The writers of a test: boards in processes of their own, in one, or both.
void Writers()
{
    QTest::addColumn<int>("processes");
    QTest::addColumn<int>("perProcess");  // boards in each
    QTest::newRow("one board") << 1 << 1;
    QTest::newRow("4 processes of one board") << 4 << 1;
    QTest::newRow("one process of 4 boards") << 1 << 4;
    QTest::newRow("2 processes of 2 boards") << 2 << 2;
}

}  // namespace

class TestSharedCapture : public QObject {
    Q_OBJECT

private slots:
    // Boards at a 1 us clock fill a file to its limit far sooner than they
    // stop (16 MiB in about 0.1 s for four): it holds no more than the limit,
    // and whole lines, each of its board's in its order.
    void aFilesLimitHoldsForAllItsWriters_data() { Writers(); }
    void aFilesLimitHoldsForAllItsWriters()
    {
        QFETCH(int, processes);
        QFETCH(int, perProcess);
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        constexpr qint64 kLimit = qint64(16) << 20;
        auto children = StartBoards(path, processes, perProcess, 1000, "16M");
        for (auto &child : children) {
            QVERIFY(child->waitForFinished(30000));
            QCOMPARE(child->exitCode(), 0);
            QCOMPARE(
                QString(child->readAllStandardError()).count("has reached its limit of 16777216 bytes"), perProcess);
        }
        std::ifstream in(path.toStdString(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Each writer stopped at a line that would not fit: the file is
        // within a line of the limit.
        QVERIFY2(qint64(text.size()) <= kLimit && qint64(text.size()) > kLimit - 128,
            qPrintable(QString::number(text.size())));
        QVERIFY(text.back() == '\n');
        SharedCensus census;
        census.TakeLines(text);
        QVERIFY2(census.fault.isEmpty(), qPrintable(census.fault));
        // A board that starts late on a busy machine may find the file full already.
        QVERIFY(int(census.next.size()) >= std::min(2, processes * perProcess));
        if (processes * perProcess == 1)
            QCOMPARE(census.named, uint64_t(0));
        else
            QVERIFY(census.named > census.unnamed);
    }

    // A FIFO read by the test as fast as it can: every line whole and of its
    // board, named while others write too, losses marked in their gap lines.
    void aFifoGetsWholeLinesOfEachBoard_data() { Writers(); }
    void aFifoGetsWholeLinesOfEachBoard()
    {
        QFETCH(int, processes);
        QFETCH(int, perProcess);
        QTemporaryDir dir;
        QString fifo = dir.filePath("capture");
        QVERIFY(mkfifo(fifo.toUtf8().constData(), 0600) == 0);
        // Open first, so that every writer finds a reader.
        int in = open(fifo.toUtf8().constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(in >= 0);
        auto children = StartBoards(fifo, processes, perProcess, 300, {});
        SharedCensus census;
        std::string text;
        std::vector<char> buffer(1 << 20);
        auto finished = [&children] {
            return std::all_of(children.begin(), children.end(), [](auto &c) {
                c->waitForFinished(0);
                return c->state() == QProcess::NotRunning;
            });
        };
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            ssize_t n = read(in, buffer.data(), buffer.size());
            if (n > 0) {
                text.append(buffer.data(), size_t(n));
                census.TakeLines(text);
                continue;
            }
            if (finished() || std::chrono::steady_clock::now() > giveUp)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (ssize_t n; (n = read(in, buffer.data(), buffer.size())) > 0;)
            text.append(buffer.data(), size_t(n));
        census.TakeLines(text);
        close(in);
        for (auto &child : children) {
            QVERIFY(child->state() == QProcess::NotRunning || child->waitForFinished(30000));
            QCOMPARE(child->exitCode(), 0);
        }
        QVERIFY2(census.fault.isEmpty(), qPrintable(census.fault));
        QVERIFY2(text.empty(), "a last line cut short");
        QCOMPARE(int(census.next.size()), processes * perProcess);
        for (auto &[board, next] : census.next)
            QVERIFY2(next > 100000, qPrintable(QString("%1: %2").arg(QString::fromStdString(board)).arg(next)));
        if (processes * perProcess == 1)
            QCOMPARE(census.named, uint64_t(0));
        else
            QVERIFY(census.named > census.unnamed);
    }
};

int main(int argc, char **argv)
{
    if (argc >= 3 && std::string(argv[1]) == "-child-output")
        return OutputFor(std::atoi(argv[2]), std::vector<std::string>(argv + 3, argv + argc));
    QCoreApplication app(argc, argv);
    TestSharedCapture test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_shared_capture.moc"
