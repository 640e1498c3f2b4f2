// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's command line, run as a script runs it: the figures of
// several files in text and in JSON against a computation of the test's
// own (the JSON read by Python's parser and by Qt's), the lines that are
// not plain numbers and --strict, the list of ranges and a range named by
// its label, and messages that name the path as given.
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    QString out, err;
    int status;
};

// The real program, in folder so that relative paths stay as given.
Run RunViewer(const QStringList &arguments, const QString &folder = QString(), const QString &program = TANDREL_VIEW,
    const QStringList &before = {})
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, before + arguments);
    p.waitForFinished(60000);
    return {QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()),
        p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1};
}

void WriteBytes(const QString &path, const std::string &bytes)
{
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << bytes;
}

// The values one a line, as a tool writing a waveform would, and the text written.
std::string Text(const std::vector<double> &values)
{
    std::string text;
    for (double v : values)
        text += QByteArray::number(v, 'g', 9).toStdString() + "\n";
    return text;
}

// The figures, computed here from the text of each line, read as a float.
struct Expected {
    int samples = 0;
    float min = INFINITY, max = -INFINITY;
    double mean = 0, durationS = 0;
    long outside = 0;
};
Expected Compute(const std::vector<double> &values, double clockUs, double low, double high)
{
    Expected e;
    double sum = 0;
    for (double v : values) {
        float f = std::strtof(QByteArray::number(v, 'g', 9).constData(), nullptr);
        e.min = std::min(e.min, f);
        e.max = std::max(e.max, f);
        sum += f;
        e.outside += f < low || f > high;
        ++e.samples;
    }
    e.mean = sum / e.samples;
    e.durationS = e.samples * clockUs / 1e6;
    return e;
}

std::vector<double> RandomValues(int n, double spread)
{
    std::vector<double> v(n);
    for (double &x : v)
        x = (QRandomGenerator::global()->generateDouble() * 2 - 1) * spread;
    return v;
}

bool CloseMean(double got, double want)
{
    return std::abs(got - want) <= 1e-7 * std::max(1.0, std::abs(want));
}

// A range's limits and unit as its label says them: "-5 - +5V", "4 - +20mA".
struct Limits {
    double low, high;
    QString unit;
};
// The "key: value" lines of one --stats block.
QMap<QString, QString> Keys(const QString &block)
{
    QMap<QString, QString> printed;
    for (const QString &line : block.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        printed[line.section(QStringLiteral(": "), 0, 0)] = line.section(QStringLiteral(": "), 1);
    return printed;
}

Limits FromLabel(const QString &label)
{
    QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(-?[0-9.]+) - \\+([0-9.]+)(V|mA)$")).match(label);
    if (!m.hasMatch())
        return {NAN, NAN, {}};
    return {m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3)};
}

// Checks text as JSON with Python's parser, which takes no NaN or infinity here.
QString PythonRejects(const QString &json)
{
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return QStringLiteral("no python3");
    QProcess p;
    p.start(python,
        {"-c",
            "import json, sys\n"
            "def refuse(name): raise ValueError('not JSON: ' + name)\n"
            "json.loads(sys.stdin.read(), parse_constant=refuse)\n"});
    p.write(json.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
}

}  // namespace

class TestViewCommand : public QObject {
    Q_OBJECT

private slots:
    // Three files, one block each in the order given, each headed by its
    // path, with the figures at the range and clock asked for.
    void statsOfSeveralFiles()
    {
        QTemporaryDir dir;
        std::vector<std::vector<double>> waves = {RandomValues(1000, 7), RandomValues(1, 3), RandomValues(70001, 4.9)};
        QStringList paths = {dir.filePath("a.csv"), "b.csv", dir.filePath("c d.csv")};
        for (int i = 0; i < int(waves.size()); ++i)
            WriteBytes(QDir(dir.path()).absoluteFilePath(paths[i]), Text(waves[i]));

        Run run = RunViewer(QStringList{"--stats", "--range", "1", "--clock", "12.5"} + paths, dir.path());
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QString());
        QStringList blocks = run.out.split(QStringLiteral("\n\n"));
        QCOMPARE(blocks.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QMap<QString, QString> printed;
            QStringList lines = blocks[i].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QCOMPARE(lines.first(), QStringLiteral("file: ") + paths[i]);
            for (const QString &line : lines)
                printed[line.section(QStringLiteral(": "), 0, 0)] = line.section(QStringLiteral(": "), 1);
            Expected e = Compute(waves[i], 12.5, -5, 5);
            QCOMPARE(printed["samples"].toInt(), e.samples);
            QCOMPARE(printed["min"].toFloat(), e.min);
            QCOMPARE(printed["max"].toFloat(), e.max);
            QVERIFY(CloseMean(printed["mean"].toDouble(), e.mean));
            QCOMPARE(printed["duration_s"].toDouble(), e.durationS);
            QCOMPARE(printed["outside"].toLong(), e.outside);
        }
    }

    // The same figures as one JSON document that a strict parser takes, with
    // the range's label and limits and the unit; an empty file's figures are
    // null, a file that cannot be read is an entry with its reason, and the
    // run fails.
    void jsonOfSeveralFiles_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("code");
        QTest::newRow("by code") << "101" << 101;
        QTest::newRow("by label") << "-2.5 - +2.5V" << 2;
        QTest::newRow("by label, spaced and cased otherwise") << "0-+4.095v" << 52;
    }

    void jsonOfSeveralFiles()
    {
        QFETCH(QString, range);
        QFETCH(int, code);
        QTemporaryDir dir;
        std::vector<double> wave = RandomValues(5000, 24);
        QString quoted = dir.filePath(QStringLiteral("wave \"q\" \\ ü\t\x01.csv"));
        WriteBytes(quoted, Text(wave));
        WriteBytes(dir.filePath("empty.csv"), "");

        Run run =
            RunViewer({"--json", "--clock", "3", "--range", range, quoted, "empty.csv", "missing.csv"}, dir.path());
        QCOMPARE(run.status, 66);
        QCOMPARE(run.err, QStringLiteral("tandrel-view: missing.csv: no such file\n"));
        QString rejected = PythonRejects(run.out);
        if (rejected == QStringLiteral("no python3"))
            qWarning("python3 is not here: the JSON is read by Qt's parser alone");
        else
            QVERIFY2(rejected.isEmpty(), qPrintable(rejected + run.out));
        QVERIFY2(!run.out.contains(QStringLiteral("nan"), Qt::CaseInsensitive), qPrintable(run.out));

        QJsonParseError error;
        QJsonObject doc = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc["clock_us"].toDouble(), 3.0);
        QJsonObject r = doc["range"].toObject();
        QCOMPARE(r["code"].toInt(), code);
        Limits limits = FromLabel(r["label"].toString());
        QCOMPARE(r["low"].toDouble(), limits.low);
        QCOMPARE(r["high"].toDouble(), limits.high);
        QCOMPARE(r["unit"].toString(), limits.unit);

        QJsonArray files = doc["files"].toArray();
        QCOMPARE(files.size(), 3);
        QJsonObject f = files[0].toObject();
        Expected e = Compute(wave, 3, limits.low, limits.high);
        QCOMPARE(f["path"].toString(), quoted);
        QCOMPARE(f["unit"].toString(), limits.unit);
        QCOMPARE(f["samples"].toInt(), e.samples);
        QCOMPARE(float(f["min"].toDouble()), e.min);
        QCOMPARE(float(f["max"].toDouble()), e.max);
        QVERIFY(CloseMean(f["mean"].toDouble(), e.mean));
        QCOMPARE(f["duration_s"].toDouble(), e.durationS);
        QCOMPARE(f["outside"].toInt(), int(e.outside));
        QVERIFY(e.outside > 0 || limits.high >= 24);

        QJsonObject empty = files[1].toObject();
        QCOMPARE(empty["path"].toString(), QStringLiteral("empty.csv"));
        QCOMPARE(empty["samples"].toInt(-1), 0);
        for (const char *key : {"min", "max", "mean"})
            QVERIFY2(empty[key].isNull(), key);
        QCOMPARE(empty["duration_s"].toDouble(-1), 0.0);
        QCOMPARE(files[2].toObject(), QJsonObject({{"path", "missing.csv"}, {"error", "no such file"}}));
    }

    // What a file held beside plain numbers, in --stats, --json and on
    // standard error, and --strict refusing it.
    void linesThatAreNotNumbers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("notNumbers");
        QTest::addColumn<int>("firstNotNumber");
        QTest::addColumn<int>("trailing");
        QTest::addColumn<int>("firstTrailing");
        QTest::addColumn<int>("nulBytes");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QString>("said");  // on standard error
        QTest::newRow("plain numbers") << QByteArray("1\n-2.5\n3e-3\n") << 3 << 0 << 0 << 0 << 0 << 0 << false << "";
        QTest::newRow("numbers with units")
            << QByteArray("2.5 V\n5dB\r\n-1 mA\n") << 3 << 0 << 0 << 0 << 0 << 0 << false << "";
        QTest::newRow("a header") << QByteArray("value\n1\n2\n") << 3 << 1 << 1 << 0 << 0 << 0 << false
                                  << "1 line is not a number, read as 0 (line 1)";
        QTest::newRow("blank lines") << QByteArray("1\n\n2\n\n\n") << 5 << 3 << 2 << 0 << 0 << 0 << false
                                     << "3 lines are not numbers, read as 0 (first at line 2)";
        QTest::newRow("decimal commas")
            << QByteArray("1\n2,5\n3\n4;5\n") << 4 << 0 << 0 << 2 << 2 << 0 << false
            << "2 lines have text after their number, read as that number (first at line 2)";
        QTest::newRow("NUL bytes") << QByteArray("1\n\0\n2\0\n", 7) << 3 << 1 << 2 << 1 << 3 << 2 << true
                                   << "is not text: it holds 2 NUL bytes";
        QTest::newRow("control bytes") << QByteArray("\x01\x02\x03\n") << 1 << 1 << 1 << 0 << 0 << 0 << true
                                       << "is not text: it holds control bytes";
        QTest::newRow("empty") << QByteArray() << 0 << 0 << 0 << 0 << 0 << 0 << false << "";
    }

    void linesThatAreNotNumbers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, samples);
        QFETCH(int, notNumbers);
        QFETCH(int, firstNotNumber);
        QFETCH(int, trailing);
        QFETCH(int, firstTrailing);
        QFETCH(int, nulBytes);
        QFETCH(bool, binary);
        QFETCH(QString, said);
        QTemporaryDir dir;
        WriteBytes(dir.filePath("wave.csv"), bytes.toStdString());
        bool faulty = notNumbers || trailing || nulBytes || binary;

        Run stats = RunViewer({"--stats", "wave.csv"}, dir.path());
        QCOMPARE(stats.status, 0);
        QMap<QString, QString> printed = Keys(stats.out);
        QCOMPARE(printed["samples"].toInt(), samples);
        QCOMPARE(printed["not_numbers"], QString::number(notNumbers));
        QCOMPARE(printed["first_not_number_line"], QString::number(firstNotNumber));
        QCOMPARE(printed["trailing_text"], QString::number(trailing));
        QCOMPARE(printed["first_trailing_text_line"], QString::number(firstTrailing));
        QCOMPARE(printed["nul_bytes"], QString::number(nulBytes));
        QCOMPARE(printed["binary"], QString::fromLatin1(binary ? "yes" : "no"));
        QVERIFY2(!stats.out.contains(QStringLiteral("nan")), qPrintable(stats.out));
        if (!said.isEmpty())
            QVERIFY2(stats.err.contains(QStringLiteral("tandrel-view: wave.csv: ") + said), qPrintable(stats.err));
        QCOMPARE(stats.err.isEmpty(), !faulty);

        Run json = RunViewer({"--json", "--strict", "wave.csv"}, dir.path());
        QCOMPARE(json.status, faulty ? 65 : 0);
        QJsonObject f = QJsonDocument::fromJson(json.out.toUtf8()).object()["files"].toArray()[0].toObject();
        QCOMPARE(f["samples"].toInt(-1), samples);
        QCOMPARE(f["not_numbers"].toInt(-1), notNumbers);
        QCOMPARE(f["first_not_number_line"].toInt(-1), firstNotNumber);
        QCOMPARE(f["trailing_text"].toInt(-1), trailing);
        QCOMPARE(f["first_trailing_text_line"].toInt(-1), firstTrailing);
        QCOMPARE(f["nul_bytes"].toInt(-1), nulBytes);
        QCOMPARE(f["binary"], QJsonValue(binary));

        QCOMPARE(RunViewer({"--stats", "--strict", "wave.csv"}, dir.path()).status, faulty ? 65 : 0);
        Run exported = RunViewer({"--export", "out.png", "--strict", "wave.csv"}, dir.path());
        QCOMPARE(exported.status, faulty ? 65 : 0);
        QCOMPARE(QFile::exists(dir.filePath("out.png")), !faulty);
    }

    // Files that are no waveform at all, and say so: a program, and a
    // picture the viewer drew. The console's text ends at the first 0x1A
    // byte, the 7th of a PNG file, so that for the console a PNG file is the
    // one line "\x89PNG": a line that is not a number.
    void filesThatAreNotText()
    {
        QTemporaryDir dir;
        Run program = RunViewer({"--stats", "--strict", TANDREL_VIEW});
        QCOMPARE(program.status, 65);
        QMap<QString, QString> printed = Keys(program.out);
        QCOMPARE(printed["binary"], QStringLiteral("yes"));
        QVERIFY(printed["nul_bytes"].toInt() > 0);
        QVERIFY(printed["not_numbers"].toInt() > 0);
        QVERIFY2(program.err.startsWith(QStringLiteral("tandrel-view: %1: is not text: it holds %2 NUL bytes\n")
                                            .arg(TANDREL_VIEW, printed["nul_bytes"])),
            qPrintable(program.err));

        WriteBytes(dir.filePath("wave.csv"), "1\n2\n");
        QCOMPARE(RunViewer({"--export", "plot.png", "wave.csv"}, dir.path()).status, 0);
        Run picture = RunViewer({"--stats", "--strict", "plot.png"}, dir.path());
        QCOMPARE(picture.status, 65);
        printed = Keys(picture.out);
        QCOMPARE(printed["samples"], QStringLiteral("1"));
        QCOMPARE(printed["not_numbers"], QStringLiteral("1"));
        QCOMPARE(picture.err, QStringLiteral("tandrel-view: plot.png: 1 line is not a number, read as 0 (line 1)\n"));
    }

    // An empty file is no samples, and has no minimum, maximum or mean.
    void emptyFileHasNoNan()
    {
        QTemporaryDir dir;
        WriteBytes(dir.filePath("empty.csv"), "");
        Run run = RunViewer({"--stats", "empty.csv"}, dir.path());
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains(QStringLiteral("\nsamples: 0\n")), qPrintable(run.out));
        QVERIFY2(!run.out.contains(QStringLiteral("nan"), Qt::CaseInsensitive), qPrintable(run.out));
    }

    // All 31 ranges, each a code and a label that --range takes back, whose
    // limits are those the label says.
    void listedRangesAreTakenBack()
    {
        Run list = RunViewer({"--list-ranges"});
        QCOMPARE(list.status, 0);
        QStringList lines = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 31);
        QCOMPARE(lines.first(), QStringLiteral("0\t-10 - +10V"));
        QVERIFY(lines.contains(QStringLiteral("101\t4 - +20mA")));
        QCOMPARE(lines.last(), QStringLiteral("150\t1 - +5V"));
        QSet<QString> codes;
        for (const QString &line : lines) {
            QString code = line.section(QLatin1Char('\t'), 0, 0), label = line.section(QLatin1Char('\t'), 1);
            codes.insert(code);
            for (const QString &named : {code, label}) {
                Run run = RunViewer({"--json", "--range", named, "/dev/null"});
                QJsonObject r = QJsonDocument::fromJson(run.out.toUtf8()).object()["range"].toObject();
                QCOMPARE(QString::number(r["code"].toInt()), code);
                QCOMPARE(r["label"].toString(), label);
                Limits limits = FromLabel(label);
                QCOMPARE(r["low"].toDouble(), limits.low);
                QCOMPARE(r["high"].toDouble(), limits.high);
                QCOMPARE(r["unit"].toString(), limits.unit);
            }
        }
        QCOMPARE(codes.size(), 31);
    }

    void rangeNotKnown_data()
    {
        QTest::addColumn<QString>("range");
        for (const char *wrong : {"15", "-1", "1.0", "01", "", "-5 - +6V", "±5V", "5V"})
            QTest::newRow(wrong) << wrong;
    }

    void rangeNotKnown()
    {
        QFETCH(QString, range);
        Run run = RunViewer({"--stats", "--range", range, "/dev/null"});
        QCOMPARE(run.status, 64);
        QVERIFY2(run.err.contains(QStringLiteral("--list-ranges")), qPrintable(run.err));
        QCOMPARE(run.out, QString());
    }

    // The statuses of sysexits.h, as tandrel-run exits with them.
    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::newRow("done") << QStringList{"--stats", "wave.csv"} << 0;
        QTest::newRow("an option not known") << QStringList{"--stats", "--colour", "wave.csv"} << 64;
        QTest::newRow("two forms") << QStringList{"--stats", "--list-ranges"} << 64;
        QTest::newRow("no such file") << QStringList{"--stats", "wave.csv", "missing.csv"} << 66;
        QTest::newRow("no such file to export") << QStringList{"--export", "out.png", "missing.csv"} << 66;
        QTest::newRow("no such waveform to follow")
            << QStringList{"--follow", "capture.csv", "--waveform", "missing.csv"} << 66;
        QTest::newRow("a folder") << QStringList{"--json", "."} << 66;
        QTest::newRow("bad data") << QStringList{"--stats", "--format", "csv", "comma.csv"} << 65;
        QTest::newRow("not all numbers, strict") << QStringList{"--stats", "--strict", "comma.csv"} << 65;
        QTest::newRow("no such file above strict")
            << QStringList{"--stats", "--strict", "comma.csv", "missing.csv"} << 66;
        QTest::newRow("an export not written") << QStringList{"--export", "gone/out.png", "wave.csv"} << 73;
    }

    void exitStatus()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QTemporaryDir dir;
        WriteBytes(dir.filePath("wave.csv"), "1\n2\n");
        WriteBytes(dir.filePath("comma.csv"), "1,5\n2,5\n");
        Run run = RunViewer(arguments, dir.path());
        QCOMPARE(run.status, status);
        QCOMPARE(run.err.isEmpty(), status == 0);
    }

    // With no runtime folder given, Qt warns at every start; the program gives
    // it one of the user's own, which nobody else may enter, and a clean run
    // prints nothing on standard error. A name already taken by a link, or by
    // a folder that others may enter, is left alone.
    void runtimeFolderOfItsOwn_data()
    {
        QTest::addColumn<QString>("before");  // what stands at the folder's name first
        QTest::newRow("nothing") << "";
        QTest::newRow("a link") << "link";
        QTest::newRow("a folder anyone may enter") << "open";
    }

    void runtimeFolderOfItsOwn()
    {
        QFETCH(QString, before);
        QTemporaryDir dir, elsewhere;
        WriteBytes(dir.filePath("wave.csv"), "1\n2\n");
        QString folder = dir.filePath(QStringLiteral("tandrel-runtime-%1").arg(::getuid()));
        if (before == "link")
            QVERIFY(QFile::link(elsewhere.path(), folder));
        if (before == "open") {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(TANDREL_VIEW, {"--export", "out.png", "wave.csv"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        QFileInfo made(folder);
        if (before.isEmpty()) {
            QVERIFY(made.isDir() && !made.isSymLink());
            QCOMPARE(made.ownerId(), ::getuid());
            QCOMPARE(int(made.permissions() & 0x7777), 0x7700);
        } else {
            // One of mkdtemp's beside it, of the same kind.
            QStringList others = QDir(dir.path()).entryList({"tandrel-runtime-??????"}, QDir::Dirs);
            QCOMPARE(others.size(), 1);
            QFileInfo other(dir.filePath(others[0]));
            QCOMPARE(other.ownerId(), ::getuid());
            QCOMPARE(int(other.permissions() & 0x7777), 0x7700);
        }
    }

    // The message names the path as it was given and why it cannot be read,
    // for every way of reading a file.
    // A file that opens but that the loader refuses: the path as given, then
    // the loader's reason, which names the file no second time.
    void refusedFileIsNamed()
    {
        QTemporaryDir dir;
        WriteBytes(dir.filePath("wave.csv"), "1\n2\n");
        WriteBytes(dir.filePath("sound.wav"), "no sound at all\n");
        for (const QStringList &arguments : {QStringList{"--stats", "wave.csv", "./sound.wav"},
                 QStringList{"--json", "./sound.wav"}, QStringList{"--export", "out.png", "wave.csv", "./sound.wav"}}) {
            Run run = RunViewer(arguments, dir.path());
            QCOMPARE(run.status, 65);
            QString said = run.err.trimmed().section(QLatin1Char('\n'), -1);  // after any warning of Qt's
            QVERIFY2(said.startsWith(QStringLiteral("tandrel-view: ./sound.wav: ")), qPrintable(run.err));
            QVERIFY2(said.count(QStringLiteral("sound.wav")) == 1, qPrintable(said));
        }
        QVERIFY(!QFile::exists(dir.filePath("out.png")));
    }

    void unreadablePathIsNamed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing.csv"
                                 << "no such file";
        QTest::newRow("missing folder") << "gone/wave.csv"
                                        << "no such file";
        QTest::newRow("a file as a folder") << "wave.csv/x"
                                            << "no such file";
        QTest::newRow("a folder") << "folder"
                                  << "is a folder";
        QTest::newRow("a folder, slashed") << "./folder/"
                                           << "is a folder";
        QTest::newRow("a device") << "/dev/zero"
                                  << "is not a regular file";
        QTest::newRow("not to be read") << "locked.csv"
                                        << "permission denied";
    }

    void unreadablePathIsNamed()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        WriteBytes(dir.filePath("wave.csv"), "1\n2\n");
        WriteBytes(dir.filePath("locked.csv"), "1\n2\n");
        QFile::setPermissions(dir.filePath("locked.csv"), {});
        // Root reads any file: the program then runs without the capabilities that let it, still as
        // root, so that it reaches its build folder wherever that is.
        QString program = QStringLiteral(TANDREL_VIEW);
        QStringList before;
        if (::geteuid() == 0) {
            program = QStringLiteral("setpriv");
            before = QStringList{"--bounding-set=-dac_override,-dac_read_search", TANDREL_VIEW};
        }
        for (const QStringList &arguments : {QStringList{"--stats", "wave.csv", path},
                 QStringList{"--json", path, "wave.csv"}, QStringList{"--export", "out.png", "wave.csv", path}}) {
            Run run = RunViewer(arguments, dir.path(), program, before);
            QCOMPARE(run.status, 66);
            QCOMPARE(run.err, QStringLiteral("tandrel-view: %1: %2\n").arg(path, reason));
        }
        QVERIFY(!QFile::exists(dir.filePath("out.png")));
    }
};

QTEST_GUILESS_MAIN(TestViewCommand)
#include "test_view_command.moc"
