// SPDX-License-Identifier: GPL-3.0-or-later
// tandrel-run in the test's own process, so that the test can reach the
// simulated board's controls and the capture: a fault in what the board
// produced must be caught by --verify, with its index; the summary is read
// with Qt's JSON parser.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "qandex_sim.h"
#include "runner.h"

namespace {

// What one run gives a test: the status RunTandrel returned and the summary it printed. The
// summary is an empty object when the output was not a JSON object. A key that is absent reads as
// 0 or an empty string through toInt and toString.
struct Outcome {
    int status;
    QJsonObject summary;
};

// Runs tandrel-run with its standard output in a file, and reads the JSON back.
Outcome RunWithJson(std::vector<std::string> args, const RunHooks &hooks, const QString &dir)
{
    QString out = dir + "/stdout.json";
    // Text already buffered in stdout, such as Qt Test's own lines, must go out before the
    // descriptor is swapped. Otherwise it would land in the file ahead of the JSON and the parse
    // would fail.
    std::fflush(stdout);
    // Keeps the real standard output open under another number, so that it can be put back after
    // the run.
    int saved = dup(STDOUT_FILENO);
    // Every run in the same directory reuses this file. O_TRUNC keeps the tail of a longer earlier
    // summary from following a shorter new one.
    int fd = open(out.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    args.push_back("--json");
    int status = RunTandrel(args, hooks);
    // Flushed while descriptor 1 still leads to the file. After the swap back, the buffered JSON
    // would go to the test's own output and the file would be short.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    QFile file(out);
    file.open(QIODevice::ReadOnly);
    return {status, QJsonDocument::fromJson(file.readAll()).object()};
}

// Hooks that apply `edit` to the board's capture where it holds sample k
// (counted flat over the channels), as the run's check receives it.
RunHooks AtSample(uint64_t k, const std::function<void(QanSimCaptureBlock &, std::vector<uint16_t> &, size_t)> &edit)
{
    RunHooks hooks;
    // The hook holds k and a copy of `edit`, since it is called long after AtSample has returned.
    hooks.editCapture = [k, edit](QanSimCaptureBlock &block, std::vector<uint16_t> &codes) {
        // The range is half open. A block with first 100 and count 50 holds samples 100 to 149, so
        // k = 137 is edited at place 37 and k = 150 belongs to the next block. The kind is checked
        // first, so that other kinds of block are passed over.
        if (block.kind == QAN_SIM_CAPTURE_SAMPLES && block.first <= k && k < block.first + block.count)
            edit(block, codes, static_cast<size_t>(k - block.first));
    };
    return hooks;
}

// Replaces sample k's code with a fixed one, whatever the board produced there. A test using it
// must pick a code far enough from the real one for the check to tell them apart.
RunHooks SetCode(uint64_t k, int code)
{
    return AtSample(k, [code](QanSimCaptureBlock &, std::vector<uint16_t> &codes, size_t at) {
        codes[at] = static_cast<uint16_t>(code);
    });
}

}  // namespace

class TestRunnerVerify : public QObject {
    Q_OBJECT

private:
    // Holds the input files, the captured summary and the programs' temporary files, and is
    // deleted with the test object.
    QTemporaryDir m_dir;
    std::string m_file;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("TMPDIR", m_dir.path().toLocal8Bit());
        // Set before any run opens a board. The names are the ones the tests pass to --device.
        qputenv("QANDEX_BOARDS", "QAN000,QAN002:2");
        std::string text;
        // 200 samples from -4.0 to 3.96 V, inside the -5 to +5 V of range 1, so none is clipped.
        // Neighbours are 0.04 V apart, about 262 codes of 10 V / 65536, so a sample that slips by
        // one place cannot pass for the right one. The tests' counts of 200 and 400 come from
        // here.
        for (int i = 0; i < 200; ++i)
            text += std::to_string(-4.0 + i * 0.04) + "\n";
        m_file = m_dir.filePath("ramp.csv").toStdString();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a run reads it.
        std::ofstream(m_file) << text;
    }
    // Qt Test calls this after every row of every test, failed ones included, so a row starts from
    // a reset simulator.
    void cleanup() { QanSimReset(); }

    void catchesAWrongCode_data()
    {
        QTest::addColumn<int>("pass");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("delta");
        QTest::newRow("first sample, one code off") << 0 << 0 << 1;
        QTest::newRow("in the middle") << 0 << 137 << -20;
        QTest::newRow("in the second pass") << 1 << 199 << 300;
    }
    void catchesAWrongCode()
    {
        QFETCH(int, pass);
        QFETCH(int, index);
        QFETCH(int, delta);
        int wanted = -1;
        // The capture counts on through the passes of --repeat. The last row gives 1 * 200 + 199 =
        // 399, the final sample of the two passes.
        int k = pass * 200 + index;
        // Captures by reference, which holds because the run ends before this function does. The
        // board's own code is kept in `wanted` before it is changed, so the expected value needs
        // no conversion worked out here.
        RunHooks hooks = AtSample(k, [&](QanSimCaptureBlock &, std::vector<uint16_t> &codes, size_t at) {
            wanted = codes[at];
            // The cast would wrap past either end of the 16 bits, but the rows stay clear of that:
            // their codes are about 6554, 42467 and 58720 before delta is added.
            codes[at] = static_cast<uint16_t>(wanted + delta);
        });
        Outcome o =
            RunWithJson({m_file, "--device", "QAN000", "--range", "1", "--clock", "50", "--repeat", "2", "--verify"},
                hooks, m_dir.path());
        QCOMPARE(o.status, 1);
        QCOMPARE(o.summary["result"].toString(), QString("verify_failed"));
        QJsonObject v = o.summary["verify"].toObject();
        QCOMPARE(v["compared"].toInt(), 400);
        QCOMPARE(v["mismatches"].toInt(), 1);
        QCOMPARE(v["max_error_lsb"].toInt(), std::abs(delta));
        QJsonObject first = v["first_mismatch"].toObject();
        QCOMPARE(first["index"].toInt(), k);
        QCOMPARE(first["wanted"].toInt(), wanted);
        QCOMPARE(first["seen"].toInt(), wanted + delta);
    }

    void catchesAWrongCodeOnOneOfSeveralChannels()
    {
        std::string two = m_dir.filePath("two.csv").toStdString();
        {
            // The inner scope closes the stream, so the whole file is on disk before the run opens
            // it.
            std::ofstream f(two);
            f << "left,right\n";
            for (int i = 0; i < 50; ++i)
                f << (i * 0.05) << ',' << (-i * 0.05) << '\n';
        }
        // Scan 31's sample of channel 1 is sample 2 * 31 + 1 of the capture.
        RunHooks hooks = SetCode(2 * 31 + 1, 7);
        Outcome o =
            RunWithJson({two, "--device", "QAN002", "--range", "1", "--clock", "50", "--channels", "0,1", "--verify"},
                hooks, m_dir.path());
        QCOMPARE(o.status, 1);
        QJsonObject v = o.summary["verify"].toObject();
        QJsonObject first = v["first_mismatch"].toObject();
        // The index is counted in scans within the channel: 31, not 63, the flat place in the
        // capture. Channel 1's sample there is -1.55 V, near code 22610, so 7 is plainly wrong.
        QCOMPARE(first["index"].toInt(), 31);
        QCOMPARE(first["channel"].toInt(), 1);
        QCOMPARE(first["seen"].toInt(), 7);
        QJsonArray channels = v["channels"].toArray();
        QCOMPARE(channels.size(), 2);
        QCOMPARE(channels[0].toObject()["mismatches"].toInt(), 0);
        QCOMPARE(channels[1].toObject()["mismatches"].toInt(), 1);
        QCOMPARE(channels[1].toObject()["compared"].toInt(), 50);
    }

    void aToleranceLetsSmallErrorsPass()
    {
        // Sample 5 is -3.8 V, near code 7864, so a code of 0 is thousands of codes off. The
        // tolerance of 70000 is above 65535, the largest difference two 16-bit codes can have.
        RunHooks hooks = SetCode(5, 0);
        Outcome o = RunWithJson(
            {m_file, "--device", "QAN000", "--range", "1", "--clock", "50", "--verify", "--tolerance", "70000"}, hooks,
            m_dir.path());
        QCOMPARE(o.status, 0);
        QVERIFY(o.summary["verify"].toObject()["first_mismatch"].isNull());
    }

    void catchesAMissingSample()
    {
        // One sample gone from the capture: the rest of its block moves up, one short.
        RunHooks hooks = AtSample(50, [](QanSimCaptureBlock &, std::vector<uint16_t> &codes, size_t at) {
            codes.erase(codes.begin() + static_cast<std::ptrdiff_t>(at));
        });
        Outcome o = RunWithJson(
            {m_file, "--device", "QAN000", "--range", "1", "--clock", "50", "--verify"}, hooks, m_dir.path());
        QCOMPARE(o.status, 1);
        QJsonObject v = o.summary["verify"].toObject();
        QCOMPARE(v["first_mismatch"].toObject()["index"].toInt(), 50);
        // How many samples are compared depends on where the blocks end, which the test does not
        // fix. The rule is that every sample is either compared or counted as not seen.
        QCOMPARE(v["compared"].toInt() + v["not_seen"].toInt(), 200);
        QCOMPARE(v["produced"].toInt(), 200);
        // Missing where a later block shows the skip, else after the last block.
        QString reason = v["not_seen_reasons"].toArray()[0].toObject()["reason"].toString();
        QVERIFY2(reason == "capture_missing" || reason == "capture_ended", qPrintable(reason));
    }

    void aGapFailsTheCheckWithItsReason()
    {
        // The block that holds sample 100 lost, as a capture that fell behind loses it.
        int64_t lost = 0;
        // The size of the block is up to the run, so the hook notes it. Were it 64 samples, the
        // summary should show 64 not seen and 136 compared.
        RunHooks hooks = AtSample(100, [&](QanSimCaptureBlock &block, std::vector<uint16_t> &codes, size_t) {
            block.kind = QAN_SIM_CAPTURE_LOST;
            lost = static_cast<int64_t>(codes.size());
        });
        Outcome o = RunWithJson(
            {m_file, "--device", "QAN000", "--range", "1", "--clock", "50", "--verify"}, hooks, m_dir.path());
        QCOMPARE(o.status, 1);
        QCOMPARE(o.summary["result"].toString(), QString("verify_failed"));
        QJsonObject v = o.summary["verify"].toObject();
        // Lost samples are not counted as wrong ones. The run fails because they were not seen.
        QCOMPARE(v["mismatches"].toInt(), 0);
        QCOMPARE(v["not_seen"].toInt(), lost);
        QCOMPARE(v["compared"].toInt(), 200 - lost);
        QJsonObject why = v["not_seen_reasons"].toArray()[0].toObject();
        QCOMPARE(why["reason"].toString(), QString("capture_gaps"));
        QVERIFY2(why["message"].toString().contains(" in 1 gap "), qPrintable(why["message"].toString()));
    }

    void catchesAnotherClock()
    {
        // Built directly, since AtSample acts on sample blocks alone and the period comes with the
        // block that begins the capture.
        RunHooks hooks;
        hooks.editCapture = [](QanSimCaptureBlock &block, std::vector<uint16_t> &) {
            if (block.kind == QAN_SIM_CAPTURE_BEGIN)
                block.periodUs += 0.001;
        };
        Outcome o = RunWithJson(
            {m_file, "--device", "QAN000", "--range", "1", "--clock", "50", "--verify"}, hooks, m_dir.path());
        QCOMPARE(o.status, 1);
        // A period of 50.001 in place of 50 microseconds counts against each of the 200 samples,
        // although the hook leaves the codes alone.
        QCOMPARE(o.summary["verify"].toObject()["timing_mismatches"].toInt(), 200);
        QCOMPARE(o.summary["result"].toString(), QString("verify_failed"));
    }

    void boardFaultsEndInOne_data()
    {
        QTest::addColumn<bool>("clock");
        QTest::newRow("conversion error") << false;
        QTest::newRow("clock error") << true;
    }
    void boardFaultsEndInOne()
    {
        QFETCH(bool, clock);
        RunHooks hooks;
        // The fault is raised from inside the run, once the board's output has started, and the
        // run must then end by itself with the fault in its summary.
        hooks.outputStarted = [&](uint16_t id) { clock ? QanSimRaiseClockError(id) : QanSimRaiseDaError(id); };
        Outcome o = RunWithJson({m_file, "--device", "QAN000", "--range", "1", "--clock", "50"}, hooks, m_dir.path());
        QCOMPARE(o.status, 1);
        QJsonObject events = o.summary["events"].toObject();
        // The event's counter and the error's reason go by the same name, while the result is
        // board_error for both faults.
        QCOMPARE(events[clock ? "clock_error" : "conversion_error"].toInt(), 1);
        QCOMPARE(o.summary["result"].toString(), QString("board_error"));
        QCOMPARE(
            o.summary["error"].toObject()["reason"].toString(), QString(clock ? "clock_error" : "conversion_error"));
    }

    void aBoardOfSeveralThatFails_data()
    {
        QTest::addColumn<bool>("armFails");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a clock error on one board") << false << 1 << "clock_error";
        QTest::newRow("a board that cannot be armed") << true << 69 << "board_busy";
    }
    void aBoardOfSeveralThatFails()
    {
        QFETCH(bool, armFails);
        QFETCH(int, exitStatus);
        QFETCH(QString, reason);
        RunHooks hooks;
        if (armFails) {
            QanSimFailNext("QanArmAo", QAN_ERR_BUSY);  // whichever board arms first
        } else {
            // The hook is told only an id, so it asks the library for QAN002's id and raises the
            // fault on that board alone.
            hooks.outputStarted = [](uint16_t id) {
                uint16_t second = 0;
                if (QanInit("QAN002", &second) == QAN_SUCCESS && id == second)
                    QanSimRaiseClockError(id);
            };
        }
        Outcome o = RunWithJson(
            {m_file, "--device", "QAN000", "--device", "QAN002", "--range", "1", "--clock", "50", "--verify"}, hooks,
            m_dir.path());
        QCOMPARE(o.status, exitStatus);
        QCOMPARE(o.summary["error"].toObject()["reason"].toString(), reason);
        QJsonArray boards = o.summary["boards"].toArray();
        QCOMPARE(boards.size(), 2);
        QStringList results;
        for (const auto &b : boards)
            results << b.toObject()["device"].toString() + " " + b.toObject()["result"].toString();
        if (armFails) {
            // The board armed was left unstarted: neither produced a sample.
            QCOMPARE(o.summary["result"].toString(), QString("error"));
            for (const auto &b : boards) {
                QCOMPARE(b.toObject()["scans"].toObject()["done"].toInt(), 0);
                QCOMPARE(b.toObject()["events"].toObject()["end"].toInt(), 0);
            }
            QStringList reasons;
            for (const auto &b : boards)
                reasons << b.toObject()["error"].toObject()["reason"].toString();
            // Either board may be the one that arms first and fails, so the reasons are sorted
            // before they are compared.
            reasons.sort();
            QCOMPARE(reasons, QStringList({"board_busy", "not_started"}));
        } else {
            QCOMPARE(o.summary["result"].toString(), QString("board_error"));
            // The fault ends in an error for its own board only. The other completes, and the
            // summary keeps the order of the --device arguments.
            QCOMPARE(results, QStringList({"QAN000 completed", "QAN002 board_error"}));
            QCOMPARE(boards[1].toObject()["events"].toObject()["clock_error"].toInt(), 1);
            // The simulated board goes on after a clock error, so both boards have all their
            // samples compared.
            for (const auto &b : boards)
                QCOMPARE(b.toObject()["verify"].toObject()["compared"].toInt(), 200);
            // Both boards must report the same start. toInteger keeps 64 bits, where a count of
            // nanoseconds outgrows an int after about 2.1 seconds.
            QCOMPARE(boards[0].toObject()["start_ns"].toInteger(), boards[1].toObject()["start_ns"].toInteger());
        }
    }

    // Two library statuses share exit status 69 and differ in their reason, so a caller needs the
    // summary to tell them apart.
    void libraryFailuresMapToStatuses_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("libraryStatus");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("reason");
        QTest::newRow("busy") << "QanStartAo" << 10013 << 69 << "board_busy";
        QTest::newRow("a range the board lacks") << "QanSetAoRangeAll" << 10017 << 69 << "board_range";
        QTest::newRow("out of memory") << "QanSetAoSamplingDataEx" << 10016 << 71 << "no_memory";
        QTest::newRow("a driver failure") << "QanStartAo" << 10022 << 74 << "driver_error";
    }
    void libraryFailuresMapToStatuses()
    {
        QFETCH(QString, function);
        QFETCH(int, libraryStatus);
        QFETCH(int, exitStatus);
        QFETCH(QString, reason);
        // Prepared before the run and used up by it: the second run below makes the same calls and
        // must succeed.
        QanSimFailNext(function.toLatin1().constData(), libraryStatus);
        Outcome o = RunWithJson({m_file, "--device", "QAN000", "--range", "1", "--clock", "50"}, {}, m_dir.path());
        QCOMPARE(o.status, exitStatus);
        QJsonObject error = o.summary["error"].toObject();
        QCOMPARE(error["function"].toString(), function);
        QCOMPARE(error["library_status"].toInt(), libraryStatus);
        QCOMPARE(error["status"].toInt(), exitStatus);
        QCOMPARE(error["reason"].toString(), reason);
        QVERIFY(!error["library_message"].toString().isEmpty());
        QCOMPARE(o.summary["result"].toString(), QString("error"));
        // Released on the way out: the next run finds the board free.
        QCOMPARE(
            RunWithJson({m_file, "--device", "QAN000", "--range", "1", "--clock", "50"}, {}, m_dir.path()).status, 0);
    }
};

// Runs the tests under a QCoreApplication, with no need of a display.
QTEST_GUILESS_MAIN(TestRunnerVerify)
#include "test_runner_verify.moc"
