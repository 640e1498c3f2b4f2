// SPDX-License-Identifier: GPL-3.0-or-later
// The analog inputs and the simulated board's analog model: an input reads
// what its output holds, exactly the code's ideal value without a model and
// with the planted errors with one, as the capture's value column does; each
// expected value is worked out here from the model's definition.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "board.h"
#include "qandex_sim.h"
#include "sim/analog_model.h"
#include "sim/sim_board.h"
#include "stderr_capture.h"

namespace {

// Checks the simulated board's analog inputs against a model recomputed here. Most of the tests go
// through the Qan functions: they open a board that initTestCase has described in the environment,
// output codes, advance the manual clock and read back. Others use SimBoard or ParseAnalogEntry
// directly. The boards' models in the environment and the arguments given to Expected have to
// agree, so a change to one needs the same change in the other.
constexpr double kLsb = 20.0 / 65536;  // of the +-10 V range the board starts in

// The model's definition: ideal x (1 + gain) + offset, then a bow of inl LSB
// at mid-scale and the step above a wide code, in LSB.
double Expected(int code, double offset, double gain, double inl, int wideCode, double widening)
{
    // Code 32768 is exactly 0 V, and the top code lies one LSB below +10 V.
    double ideal = -10.0 + code * kLsb;
    // Divided by 65535, not 65536, so that x is 0 at the lowest code and 1 at the top one. The bow
    // 4x(1 - x) is then zero at both ends and 1 at the middle.
    double x = code / 65535.0;
    // The step applies to codes above the wide one, not to the wide code itself. Passing 65535 as
    // wideCode therefore means no step, as no code is higher.
    return ideal * (1 + gain) + offset + inl * 4 * x * (1 - x) * kLsb + (code > wideCode ? widening * kLsb : 0.0);
}

// Returns 0 when the board cannot be opened, which callers can test with QVERIFY.
uint16_t Open(const char *name)
{
    uint16_t id = 0;
    if (QanInit(name, &id) != QAN_SUCCESS)
        return 0;
    return id;
}

// Outputs one sample of that code on channel 0 and lets it fall due.
void OutputCode(uint16_t id, int code)
{
    // The cast to float loses nothing: the value is (5 x code - 163840) / 16384, and that
    // numerator fits a float's 24 bits.
    float value = static_cast<float>(-10.0 + code * kLsb);
    QCOMPARE(QanSetAoSamplingDataEx(id, 1, &value), QAN_SUCCESS);
    QCOMPARE(QanEnableAo(id, 0), QAN_SUCCESS);
    QCOMPARE(QanStartAo(id), QAN_SUCCESS);
    // 1000 is the time of one sample here; theCapturesValuesAreTheModels advances by the same
    // amount for each of its samples.
    QanSimAdvanceClock(1000);
}

}  // namespace

// Qt Test runs initTestCase once before the tests and cleanupTestCase once after them. A slot
// whose name ends in _data supplies the rows for the slot of the same name without it.
class TestAnalogInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("QANDEX_BOARDS", "QAN000,QAN001:2,QAN002,QAN003");
        // QAN000 has no entry and so serves as the ideal board. The dnl value 32768/0.8
        // corresponds to the wideCode 32768 and widening 0.8 given to Expected.
        qputenv("QANDEX_ANALOG", "QAN001:offset=0.01:gain=0.001,QAN002:inl=2:dnl=32768/0.8,QAN003:noise=1:seed=5");
        qunsetenv("QANDEX_CAPTURE");
        // With the manual clock, time moves when a test advances it, so the readings do not depend
        // on how fast the machine runs.
        QanSimUseManualClock(1);
    }
    void cleanupTestCase() { QanSimReset(); }

    void inputsReadTheOutputThroughTheModel_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<int>("code");
        QTest::addColumn<double>("expected");
        // Covers both ends of the scale and the codes around the wide one: 32768 must not have the
        // step yet, and 32769 is the first that does.
        for (int code : {0, 1, 12345, 32767, 32768, 32769, 65535}) {
            QByteArray c = QByteArray::number(code);
            QTest::newRow("ideal " + c) << "QAN000" << code << Expected(code, 0, 0, 0, 65535, 0);
            QTest::newRow("offset and gain " + c) << "QAN001" << code << Expected(code, 0.01, 0.001, 0, 65535, 0);
            QTest::newRow("bow and wide code " + c) << "QAN002" << code << Expected(code, 0, 0, 2, 32768, 0.8);
        }
    }
    void inputsReadTheOutputThroughTheModel()
    {
        QFETCH(QString, board);
        QFETCH(int, code);
        QFETCH(double, expected);
        uint16_t id = Open(qPrintable(board));
        QVERIFY(id);
        OutputCode(id, code);
        double value = 0;
        QCOMPARE(QanReadAi(id, 0, 0, &value), QAN_SUCCESS);
        if (board == "QAN000")
            QCOMPARE(value, expected);  // exactly the ideal value
        else
            QVERIFY2(std::fabs(value - expected) < 1e-12, qPrintable(QString::number(value - expected)));
        // Input 1 of the board of two channels reads output 1, still at its zero.
        int16_t inputs = 0;
        QCOMPARE(QanGetAiChannelCount(id, &inputs), QAN_SUCCESS);
        QCOMPARE(int(inputs), board == "QAN001" ? 2 : 1);
        if (inputs == 2) {
            // Zero volts is code 32768, so the gain has nothing to act on and the reading expected
            // is the offset alone, 0.01 V.
            QCOMPARE(QanReadAi(id, 1, 0, &value), QAN_SUCCESS);
            QVERIFY(std::fabs(value - Expected(32768, 0.01, 0.001, 0, 65535, 0)) < 1e-12);
        }
        // The next row opens its board afresh, so each reading starts without the output of the
        // row before.
        QCOMPARE(QanExit(id), QAN_SUCCESS);
    }

    // Reads one held code many times and checks the mean and the spread of the error, in LSB. The
    // board's seed is fixed in initTestCase, so the bounds do not have to allow for an unlucky
    // run.
    void noiseIsGaussianOfTheRmsGiven()
    {
        uint16_t id = Open("QAN003");
        OutputCode(id, 40000);
        const int n = 20000;
        double sum = 0, sum2 = 0;
        for (int i = 0; i < n; ++i) {
            double v = 0;
            QCOMPARE(QanReadAi(id, 0, 0, &v), QAN_SUCCESS);
            // Taking away the noiseless value and dividing by the LSB leaves the noise alone,
            // whose RMS should be 1.
            double e = (v - Expected(40000, 0, 0, 0, 65535, 0)) / kLsb;
            sum += e;
            sum2 += e * e;
        }
        // The mean of the squares less the square of the mean is the variance, so a small offset
        // of the mean does not inflate the RMS.
        double mean = sum / n, rms = std::sqrt(sum2 / n - mean * mean);
        // The mean of 20000 readings with an RMS of 1 has a standard error of 1 / sqrt(20000),
        // about 0.007. Four times that, about 0.028, is allowed.
        QVERIFY2(std::fabs(mean) < 4.0 / std::sqrt(n), qPrintable(QString::number(mean)));
        // The standard error of the RMS is about 1 / sqrt(40000), or 0.005, so 0.03 is six of
        // them.
        QVERIFY2(std::fabs(rms - 1.0) < 0.03, qPrintable(QString::number(rms)));
        QCOMPARE(QanExit(id), QAN_SUCCESS);
    }

    // Makes two boards one after the other with the same model and compares their first five
    // readings.
    void theSameSeedGivesTheSameNoise()
    {
        AnalogModel model;
        model.noiseLsb = 1;
        model.seed = 42;
        std::vector<double> first, second;
        for (std::vector<double> *run : {&first, &second}) {
            // Declared before the board, so it is destroyed after it.
            std::mutex lock;
            SimBoard board(lock, "QAN000", 1);
            board.SetRange(*FindRange(0));
            board.SetAnalogModel(model);
            for (int i = 0; i < 5; ++i) {
                double v = 0;
                QCOMPARE(board.ReadInput(0, *FindRange(0), v), QAN_SUCCESS);
                run->push_back(v);
            }
        }
        QCOMPARE(first, second);
        // Without this, a noise that is constant or missing would pass the comparison above.
        QVERIFY(first[0] != first[1]);
    }

    // Walks through the arguments the input functions refuse, each with its own error code. The
    // order matters at the end: the last two calls use the id after QanExit on purpose.
    void refusals()
    {
        uint16_t id = Open("QAN000");
        double value = 0;
        int16_t count = 0;
        QCOMPARE(QanReadAi(id, 1, 0, &value), QAN_ERR_CHANNEL_NUMBER);
        char text[256];
        // The Japanese text says that the input channel number is out of range and that this board
        // has analog input 0 alone.
        QanGetErrorString(QAN_ERR_CHANNEL_NUMBER, text);
        QCOMPARE(QString::fromUtf8(text),
            QString::fromUtf8("入力チャネル番号が範囲外です。このボードのアナログ入力は0だけです"));
        QCOMPARE(QanReadAi(id, -1, 0, &value), QAN_ERR_CHANNEL_NUMBER);
        QCOMPARE(QanReadAi(id, 0, 13000, &value), QAN_ERR_RANGE);
        QCOMPARE(QanReadAi(id, 0, 0, nullptr), QAN_ERR_NULL_POINTER);
        QCOMPARE(QanGetAiChannelCount(id, nullptr), QAN_ERR_NULL_POINTER);
        QCOMPARE(QanExit(id), QAN_SUCCESS);
        QCOMPARE(QanReadAi(id, 0, 0, &value), QAN_ERR_DEVICE_ID);
        QCOMPARE(QanGetAiChannelCount(id, &count), QAN_ERR_DEVICE_ID);
    }

    void theCapturesValuesAreTheModels()
    {
        QTemporaryDir dir;
        QString path = dir.filePath("capture.csv");
        // Set before the board is opened and unset again below, as the other tests are meant to
        // run without a capture.
        qputenv("QANDEX_CAPTURE", path.toUtf8());
        uint16_t id = Open("QAN002");
        // The same kind of choice as for the inputs: both ends, and the wide code 32768 with its
        // neighbour above.
        const std::vector<int> codes = {0, 100, 32768, 32769, 50000, 65535};
        std::vector<float> samples;
        samples.reserve(codes.size());
        for (int code : codes)
            samples.push_back(static_cast<float>(-10.0 + code * kLsb));
        QCOMPARE(QanSetAoSamplingDataEx(id, int32_t(samples.size()), samples.data()), QAN_SUCCESS);
        QCOMPARE(QanEnableAo(id, 0), QAN_SUCCESS);
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        // Six samples at 1000 each, so the last one falls due as well.
        QanSimAdvanceClock(1000 * samples.size());
        // The file is read after this wait has succeeded; reading sooner could find lines still
        // missing.
        QVERIFY(QanSimWaitForCaptures(10000));
        qunsetenv("QANDEX_CAPTURE");
        QCOMPARE(QanExit(id), QAN_SUCCESS);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        // One line for each sample and no heading line.
        QCOMPARE(lines.size(), qsizetype(codes.size()));
        for (size_t i = 0; i < codes.size(); ++i) {
            QList<QByteArray> fields = lines[qsizetype(i)].split(',');
            // The code is checked before the value, so a wrong code shows up as such and not as an
            // error of the model.
            QCOMPARE(fields[3].toInt(), codes[i]);
            QVERIFY(std::fabs(fields[0].toDouble() - Expected(codes[i], 0, 0, 2, 32768, 0.8)) < 1e-12);
        }
    }

    // Each row gives an entry and the reason expected for its refusal. An empty reason marks the
    // entry that is not handed to ParseAnalogEntry on its own, because its fault shows only once
    // the list is split.
    void malformedEntriesAreRefusedByName_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("why");
        QTest::newRow("no keys") << "QAN000"
                                 << "it has no key=value";
        QTest::newRow("no name") << ":offset=1"
                                 << "it names no board";
        QTest::newRow("no equals") << "QAN000:offset"
                                   << "\"offset\" is not key=value";
        QTest::newRow("unknown key") << "QAN000:bias=1"
                                     << "\"bias\" is no key (offset, gain, inl, dnl, noise, seed)";
        QTest::newRow("not a number") << "QAN000:gain=1e"
                                      << "gain=1e is no number";
        QTest::newRow("decimal comma") << "QAN000:offset=0,5"
                                       << "";  // the comma separates entries: "5" is one
        QTest::newRow("infinite") << "QAN000:inl=inf"
                                  << "inl=inf is no number";
        QTest::newRow("negative noise") << "QAN000:noise=-1"
                                        << "noise=-1 is below 0";
        QTest::newRow("seed") << "QAN000:seed=-3"
                              << "seed=-3 is no whole number";
        QTest::newRow("dnl without slash") << "QAN000:dnl=32768"
                                           << "dnl=32768 is not CODE/WIDENING, a code from 0 to 65534 and LSB";
        // The step affects codes above the one named. Nothing lies above 65535, so 65534 is the
        // highest accepted.
        QTest::newRow("dnl top code") << "QAN000:dnl=65535/1"
                                      << "dnl=65535/1 is not CODE/WIDENING, a code from 0 to 65534 and LSB";
        QTest::newRow("empty value") << "QAN000:noise="
                                     << "noise= is no number";
    }
    void malformedEntriesAreRefusedByName()
    {
        QFETCH(QString, entry);
        QFETCH(QString, why);
        std::string name, reason;
        AnalogModel model;
        // First the parser alone, where the exact reason is compared.
        if (!why.isEmpty()) {
            QVERIFY(!ParseAnalogEntry(entry.toStdString(), name, model, reason));
            QCOMPARE(QString::fromStdString(reason), why);
        }
        // A library made with it says so once, naming the entry, and takes the good ones.
        QByteArray saved = qgetenv("QANDEX_ANALOG");
        qputenv("QANDEX_ANALOG", (entry + ",QAN001:offset=0.5").toUtf8());
        QString said;
        {
            // The capture starts before the library is made, since the message is printed while it
            // is constructed. Leaving the scope ends both before the environment is restored.
            Stderr err;
            Library lib;
            said = err.Text();
        }
        qputenv("QANDEX_ANALOG", saved);
        QStringList lines = said.split('\n', Qt::SkipEmptyParts);
        // Exactly one line also shows that the good QAN001 entry added at the end drew no
        // complaint.
        QCOMPARE(lines.size(), 1);
        // "QAN000:offset=0,5" is split into "QAN000:offset=0", which is valid, and "5", so the
        // message names "5" and not the whole text of the row.
        QString named = why.isEmpty() ? "\"5\"" : "\"" + entry + "\"";
        QVERIFY2(lines[0].startsWith("qandex: QANDEX_ANALOG: " + named + " is no analog model"), qPrintable(said));
    }

    // Gives every key at once, with negative values and an exponent among them. dnl may be
    // repeated, and wideCodes keeps its entries in the order given: 100 first, then 200.
    void parsedEntriesHoldTheirValues()
    {
        std::string name, why;
        AnalogModel m;
        QVERIFY(ParseAnalogEntry(
            "QAN007:offset=-0.002:gain=1e-3:inl=1.5:dnl=100/-1:dnl=200/0.5:noise=0.25:seed=9", name, m, why));
        QCOMPARE(name, std::string("QAN007"));
        QCOMPARE(m.offset, -0.002);
        QCOMPARE(m.gain, 0.001);
        QCOMPARE(m.inlLsb, 1.5);
        QCOMPARE(m.wideCodes.size(), size_t(2));
        QCOMPARE(int(m.wideCodes[1].code), 200);
        QCOMPARE(m.wideCodes[0].lsb, -1.0);
        QCOMPARE(m.noiseLsb, 0.25);
        QCOMPARE(m.seed, uint64_t(9));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so moc's output has to be included after it.
QTEST_GUILESS_MAIN(TestAnalogInput)
#include "test_analog_input.moc"
