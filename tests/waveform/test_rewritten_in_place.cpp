// SPDX-License-Identifier: GPL-3.0-or-later
// A file that another process rewrites in place while it loads, one version
// over the other with the same layout, each in one write: a load that
// reports success holds the file as it was at one moment, the new version up
// to where the writer had come and the old one after, and never pieces of
// the two taken at different times.
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "waveform_reader.h"

namespace {

constexpr int kLines = 4'000'000;  // 40 MB

// Version 0 reads 1.dddddd on every line, version 1 2.dddddd, with other
// digits, so that every line tells which version it came from.
std::string Version(int version)
{
    std::string text;
    text.reserve(size_t(kLines) * 10);
    char line[16];
    for (int i = 0; i < kLines; ++i) {
        int digits = version == 0 ? i % 1000000 : (i * 7 + 3) % 1000000;
        std::snprintf(line, sizeof line, "%d.%06d\n", 1 + version, digits);
        text += line;
    }
    return text;
}

float Expected(int version, int line)
{
    int digits = version == 0 ? line % 1000000 : (line * 7 + 3) % 1000000;
    return std::strtof(
        std::to_string(1 + version).append(".").append(std::to_string(1000000 + digits).substr(1)).c_str(), nullptr);
}

// In a child process: writes the two versions over the file in turn, each
// with one pwrite and a pause after it, until killed or for 60 s at most.
// Loads that begin while a write is under way see the file's time already
// set by it, and no later change.
int RewriteInPlace(const char *path, const char *pause)
{
    std::string versions[2] = {Version(1), Version(0)};
    int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return 1;
    std::printf("writing\n");
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; timer.elapsed() < 60000; ++i) {
        const std::string &text = versions[i % 2];
        if (::pwrite(fd, text.data(), text.size(), 0) != ssize_t(text.size()))
            return 1;
        ::usleep(useconds_t(std::atoi(pause)));
    }
    return 0;
}

}  // namespace

class TestRewrittenInPlace : public QObject {
    Q_OBJECT
private slots:
    void loadsOnlyWhatTheFileWasAtOneMoment()
    {
        QTemporaryDir dir;
        std::string path = dir.filePath("w.csv").toStdString();
        {
            std::string text = Version(0);
            std::FILE *f = std::fopen(path.c_str(), "wb");
            QVERIFY(f && std::fwrite(text.data(), 1, text.size(), f) == text.size());
            std::fclose(f);
        }
        std::vector<float> versions[2];
        for (int v = 0; v < 2; ++v)
            for (int i = 0; i < kLines; ++i)
                versions[v].push_back(Expected(v, i));

        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {"-child-writer", QString::fromStdString(path), "5000"});
        QVERIFY(writer.waitForReadyRead(30000));
        // Eight threads on pieces of the usual size, where a load that
        // overlaps a write showed pieces of both versions within 50 loads.
        WaveformReader::SetParallelism(8, 0);
        int loaded = 0, refused = 0;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 8000 && loaded + refused < 300) {
            std::unique_ptr<float[]> samples;
            int32_t count = 0;
            Reason outcome = ReadWaveformFile(path.c_str(), samples, count).reason;
            if (outcome != Reason::None) {
                QCOMPARE(outcome, Reason::ReadFailed);
                ++refused;
                continue;
            }
            ++loaded;
            QCOMPARE(count, kLines);
            // The versions line by line: one change at most, where the writer
            // was, with at most one line torn between the two.
            int changes = 0, torn = 0, last = -1;
            for (int i = 0; i < count; ++i) {
                int version = samples[i] == versions[0][i] ? 0 : samples[i] == versions[1][i] ? 1 : -1;
                if (version < 0) {
                    ++torn;
                    continue;
                }
                if (last >= 0 && version != last)
                    ++changes;
                last = version;
            }
            if (changes > 1 || torn > 1)
                QFAIL(qPrintable(QString("load %1 holds %2 changes of version and %3 torn lines")
                                     .arg(loaded + refused)
                                     .arg(changes)
                                     .arg(torn)));
        }
        WaveformReader::SetParallelism(0, 0);
        writer.kill();
        writer.waitForFinished();
        qInfo("%d loads, %d refused as changed while read", loaded + refused, refused);
    }
};

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "-child-writer")
        return RewriteInPlace(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    TestRewrittenInPlace test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_rewritten_in_place.moc"
