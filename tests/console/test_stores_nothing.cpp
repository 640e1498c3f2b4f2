// SPDX-License-Identifier: GPL-3.0-or-later
// A run of the console that opens the file chooser, loads a file and ends
// leaves the user's home and configuration folders as they were: the
// program stores nothing. The whole program runs with both folders empty.
#include <QDirIterator>
#include <cstdio>

#include "console.h"
#include "files.h"

namespace {

QTemporaryDir *home, *config;

// Every file and folder below path, hidden ones too.
QStringList Contents(const QString &path)
{
    QStringList found;
    QDirIterator it(
        path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

}  // namespace

class TestStoresNothing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AfxInitPlatform(); }

    void choosingAndLoadingWritesNoFile()
    {
        QTemporaryDir waveforms;
        std::string path = WriteFile(waveforms, "wave.csv", "1\n2\n");
        Console dlg;
        RunModal(dlg, [&] {
            ChooseFile(QString::fromStdString(path));
            QTest::mouseClick(Button(dlg, IDC_LOAD_WAVEFORM), Qt::LeftButton);
            QCOMPARE(LogText(dlg), kLoaded);
            QTest::keyClick(dlg.Widget(), Qt::Key_Escape);
        });
        QCOMPARE(dlg.Samples(), (std::vector<float>{1, 2}));
        QCOMPARE(Contents(home->path()), QStringList());
        QCOMPARE(Contents(config->path()), QStringList());
    }
};

int main(int argc, char **argv)
{
    QTemporaryDir emptyHome, emptyConfig;
    home = &emptyHome;
    config = &emptyConfig;
    qputenv("HOME", home->path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config->path().toUtf8());
    int status;
    {
        QApplication app(argc, argv);
        TestStoresNothing test;
        status = QTest::qExec(&test, argc, argv);
    }
    // And nothing on the way out either.
    QStringList left = Contents(home->path()) + Contents(config->path());
    for (const QString &file : left)
        std::fprintf(stderr, "written after the run: %s\n", qPrintable(file));
    return status != 0 ? status : left.isEmpty() ? 0 : 1;
}

#include "test_stores_nothing.moc"
