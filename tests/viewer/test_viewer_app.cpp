// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer as a desktop program, in its real window offscreen: reading
// files again by F5 and when they change on disk, the recent files, what it
// keeps for its next start (in a config folder of the test's own), the same
// file opened twice, Help > About, and what it says of lines that are not
// plain numbers.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>

#include "label_text.h"
#include "plot_view.h"
#include "version.h"
#include "viewer_window.h"

namespace {

QTemporaryDir *g_config;  // XDG_CONFIG_HOME for the whole run, set before anything reads it

QString SettingsFile()
{
    return g_config->filePath(QStringLiteral("tandrel-view.conf"));
}

void WriteBytes(const QString &path, const std::string &bytes)
{
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << bytes;
}

// n lines of the value v.
std::string Lines(int n, double v = 1)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += std::to_string(v + i) + "\n";
    return text;
}

// The window's action of this text, without its shortcut marks.
QAction *Action(const QWidget &window, const QString &text)
{
    for (QAction *a : window.findChildren<QAction *>())
        if (a->text().remove(QLatin1Char('&')) == text)
            return a;
    return nullptr;
}

QMenu *RecentMenu(const QWidget &window)
{
    QAction *a = Action(window, QStringLiteral("Open recent"));
    return a ? a->menu() : nullptr;
}

// The recent files as the menu lists them.
QStringList RecentEntries(const QWidget &window)
{
    QStringList entries;
    for (QAction *a : RecentMenu(window)->actions())
        if (!a->isSeparator() && a->isEnabled() &&
            a->text().remove(QLatin1Char('&')) != QStringLiteral("Clear the list"))
            entries << a->text();
    return entries;
}

QComboBox *RangeBox(const QWidget &window)
{
    for (QComboBox *box : window.findChildren<QComboBox *>())
        if (box->count() == 31)
            return box;
    return nullptr;
}

// Calls answer with the next modal window of type T once it is up.
template <class T>
void WhenModal(std::function<void(T *)> answer)
{
    auto *timer = new QTimer;
    auto *waited = new int(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!w && ++*waited < 3000)
            return;
        timer->stop();
        timer->deleteLater();
        delete waited;
        if (w)
            answer(w);
        else
            QTest::qFail("no modal window came", __FILE__, __LINE__);
    });
    timer->start(10);
}

}  // namespace

class TestViewerApp : public QObject {
    Q_OBJECT

private slots:
    // Each test starts with an empty config folder (the file chooser of
    // one test keeps its own settings there).
    void init()
    {
        for (const QString &name : QDir(g_config->path()).entryList(QDir::NoDotAndDotDot | QDir::Files | QDir::Hidden))
            QFile::remove(g_config->filePath(name));
    }

    // F5 reads every file again and keeps the zoom.
    void reloadKeepsTheView()
    {
        QTemporaryDir dir;
        QString a = dir.filePath("a.csv"), b = dir.filePath("b.csv");
        WriteBytes(a, Lines(1000));
        WriteBytes(b, Lines(10));
        ViewerWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.OpenFiles({b, a}));
        window.Plot()->xAxis->setRange(100, 200);
        WriteBytes(a, Lines(2000, -3));
        WriteBytes(b, Lines(20));
        QTest::keyClick(&window, Qt::Key_F5);
        QCOMPARE(LabelText(window, "samples"), QStringLiteral("2000"));
        QCOMPARE(LabelText(window, "min"), QStringLiteral("-3 V"));
        QCOMPARE(window.Plot()->xAxis->range(), QCPRange(100, 200));
        QCOMPARE(window.FileCount(), 2);

        // A file gone since stays as it was last read, and the message says why.
        QFile::remove(a);
        QTest::keyClick(&window, Qt::Key_F5);
        QCOMPARE(LabelText(window, "samples"), QStringLiteral("2000"));
        QVERIFY2(window.Message().contains(QStringLiteral("a.csv")) &&
                window.Message().contains(QStringLiteral("no such file")),
            qPrintable(window.Message()));
    }

    // Each way a file changes on disk, twice in a row: the window reads it
    // again by itself, and still watches it afterwards.
    void readsAgainWhenChangedOnDisk_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("written in place") << "in place";
        QTest::newRow("replaced by rename") << "rename";
        QTest::newRow("removed, then written anew") << "remove";
    }

    void readsAgainWhenChangedOnDisk()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        QString path = dir.filePath("wave.csv");
        WriteBytes(path, Lines(5));
        ViewerWindow window;
        window.show();
        QVERIFY(window.OpenFiles({path}));
        QCOMPARE(LabelText(window, "samples"), QStringLiteral("5"));
        for (int lines : {7, 3}) {
            if (how == QStringLiteral("rename")) {
                WriteBytes(dir.filePath("wave.csv.new"), Lines(lines));
                QVERIFY(std::rename(qPrintable(dir.filePath("wave.csv.new")), qPrintable(path)) == 0);
            } else {
                if (how == QStringLiteral("remove")) {
                    QVERIFY(QFile::remove(path));
                    QTRY_COMPARE(window.Message(),
                        QStringLiteral("wave.csv was removed from disk; it is shown as it was last read."));
                    QCOMPARE(window.FileCount(), 1);
                }
                WriteBytes(path, Lines(lines));
            }
            QTRY_COMPARE(LabelText(window, "samples"), QString::number(lines));
            QCOMPARE(window.Message(), QStringLiteral("wave.csv changed on disk and was read again."));
        }
        QCOMPARE(window.FileCount(), 1);
    }

    // The same file by any of its names is one entry, read again when opened again.
    void sameFileOnce_data()
    {
        QTest::addColumn<QString>("second");
        QTest::newRow("the same path") << "wave.csv";
        QTest::newRow("through ..") << "folder/../wave.csv";
        QTest::newRow("relative") << "./wave.csv";
        QTest::newRow("a link") << "link.csv";
    }

    void sameFileOnce()
    {
        QFETCH(QString, second);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        WriteBytes(dir.filePath("wave.csv"), Lines(4));
        WriteBytes(dir.filePath("other.csv"), Lines(9));
        QVERIFY(QFile::link(dir.filePath("wave.csv"), dir.filePath("link.csv")));
        QString cwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        ViewerWindow window;
        window.show();
        QVERIFY(window.OpenFiles({dir.filePath("wave.csv"), dir.filePath("other.csv")}));
        WriteBytes(dir.filePath("wave.csv"), Lines(6));
        bool opened = window.OpenFiles({second, second});
        QDir::setCurrent(cwd);
        QVERIFY(opened);
        QCOMPARE(window.FileCount(), 2);
        QCOMPARE(LabelText(window, "name"), QStringLiteral("wave.csv"));
        QCOMPARE(LabelText(window, "samples"), QStringLiteral("6"));
        QCOMPARE(window.Plot()->graphCount() >= 2, true);
    }

    // File > Open recent lists the latest files first, each once, at most
    // ten, and opens the one chosen.
    void recentFiles()
    {
        QTemporaryDir dir;
        ViewerWindow window;
        window.show();
        QCOMPARE(RecentEntries(window), QStringList());
        QStringList paths;
        for (int i = 0; i < 12; ++i) {
            paths << dir.filePath(QStringLiteral("w%1.csv").arg(i));
            WriteBytes(paths.back(), Lines(i + 1));
            QVERIFY(window.OpenFiles({paths.back()}));
        }
        QVERIFY(window.OpenFiles({paths[5]}));
        QStringList entries = RecentEntries(window);
        QCOMPARE(entries.size(), 10);
        QVERIFY2(entries[0].contains(QStringLiteral("w5.csv")), qPrintable(entries[0]));
        QVERIFY2(entries[1].contains(QStringLiteral("w11.csv")), qPrintable(entries[1]));
        QVERIFY2(entries[9].contains(QStringLiteral("w2.csv")), qPrintable(entries[9]));
        QCOMPARE(window.RecentFiles()[0], paths[5]);

        QAction *third = nullptr;  // w10.csv
        for (QAction *a : RecentMenu(window)->actions())
            if (a->text().contains(QStringLiteral("w10.csv")))
                third = a;
        QVERIFY(third);
        third->trigger();
        QCOMPARE(LabelText(window, "name"), QStringLiteral("w10.csv"));
        QCOMPARE(window.FileCount(), 12);
        QVERIFY(RecentEntries(window)[0].contains(QStringLiteral("w10.csv")));

        Action(window, QStringLiteral("Clear the list"))->trigger();
        QCOMPARE(RecentEntries(window), QStringList());
    }

    // The folder, the range and clock chosen and the recent files are there
    // at the next start, from a file named for the program in the user's
    // config folder. A range or clock given by the program (the command
    // line) is not kept, and a window that keeps no settings writes none.
    void keptForTheNextStart()
    {
        QTemporaryDir dir;
        QString wave = dir.filePath("wave.csv");
        WriteBytes(wave, Lines(3));
        {
            ViewerWindow window;
            window.show();
            QVERIFY(window.OpenFiles({wave}));
            RangeBox(window)->setCurrentIndex(4);
            QVERIFY(!QFile::exists(SettingsFile()));
        }
        {
            ViewerWindow window;
            window.KeepSettings();
            window.show();
            QCOMPARE(RangeBox(window)->currentIndex(), 0);
            QVERIFY(window.OpenFiles({wave}));
            RangeBox(window)->setCurrentIndex(17);  // 0 - +4.095V
            window.findChild<QDoubleSpinBox *>()->setValue(12.5);
        }
        QVERIFY(QFile::exists(SettingsFile()));
        {
            ViewerWindow window;
            window.KeepSettings();
            window.show();
            QCOMPARE(RangeBox(window)->currentText(), QStringLiteral("0 - +4.095V"));
            QCOMPARE(window.findChild<QDoubleSpinBox *>()->value(), 12.5);
            QCOMPARE(window.Folder(), dir.path());
            QCOMPARE(window.RecentFiles(), QStringList{wave});
            QVERIFY(RecentEntries(window).value(0).contains(QStringLiteral("wave.csv")));
            window.SetRangeIndex(1);
            window.SetClockUs(99);

            // File > Open starts in the folder kept.
            QString shown;
            WhenModal<QFileDialog>([&shown](QFileDialog *chooser) {
                shown = chooser->directory().absolutePath();
                chooser->reject();
            });
            Action(window, QStringLiteral("Open…"))->trigger();
            QCOMPARE(shown, dir.path());
        }
        ViewerWindow window;
        window.KeepSettings();
        QCOMPARE(RangeBox(window)->currentText(), QStringLiteral("0 - +4.095V"));
        QCOMPARE(window.findChild<QDoubleSpinBox *>()->value(), 12.5);
    }

    // The program for scripts stores nothing.
    void scriptsStoreNothing()
    {
        QTemporaryDir dir;
        QString wave = dir.filePath("wave.csv");
        WriteBytes(wave, Lines(3));
        for (const QStringList &arguments : {QStringList{"--stats", "--range", "1", wave},
                 QStringList{"--export", dir.filePath("out.png"), "--range", "1", wave}}) {
            QProcess p;
            p.start(QStringLiteral(TANDREL_VIEW), arguments);
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
        }
        QCOMPARE(
            QDir(g_config->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
    }

    // The side panel says it of the current file, the status bar of the
    // file just opened.
    void notesOnLinesThatAreNotNumbers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("notes");
        QTest::newRow("plain") << QByteArray("1\n2\n") << "";
        QTest::newRow("a header and blank lines")
            << QByteArray("value\n1\n\n2\n") << "2 lines are not numbers, read as 0 (first at line 1).";
        QTest::newRow("a decimal comma") << QByteArray("1\n2,5\n")
                                         << "1 line has text after its number, read as that number (line 2).";
        QTest::newRow("NUL bytes") << QByteArray("1\n2\0\0\n", 6)
                                   << "wave.csv is not text: it holds 2 NUL bytes.\n"
                                      "1 line has text after its number, read as that number (line 2).";
        QTest::newRow("empty") << QByteArray() << "wave.csv is empty: 0 samples.";
    }

    void notesOnLinesThatAreNotNumbers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, notes);
        QTemporaryDir dir;
        WriteBytes(dir.filePath("wave.csv"), bytes.toStdString());
        WriteBytes(dir.filePath("plain.csv"), "1\n");
        ViewerWindow window;
        window.show();
        QVERIFY(window.OpenFiles({dir.filePath("plain.csv"), dir.filePath("wave.csv")}));
        QCOMPARE(LabelText(window, "notes"), notes);
        QCOMPARE(window.statusBar()->currentMessage(),
            QStringLiteral("Opened wave.csv. %1")
                .arg(QString(notes).replace(QLatin1Char('\n'), QLatin1Char(' ')))
                .trimmed());
        for (const char *figure : {"samples", "min", "max", "mean", "duration", "outside"})
            QVERIFY2(!LabelText(window, figure).contains(QStringLiteral("nan"), Qt::CaseInsensitive), figure);
        if (bytes.isEmpty())
            QCOMPARE(LabelText(window, "samples"), QStringLiteral("0"));

        // The panel follows the current file.
        QTest::keyClick(window.findChild<QListWidget *>(), Qt::Key_Up);
        QCOMPARE(LabelText(window, "name"), QStringLiteral("plain.csv"));
        QCOMPARE(LabelText(window, "notes"), QString());
    }

    void aboutGivesTheVersion()
    {
        ViewerWindow window;
        window.show();
        QString text;
        WhenModal<QMessageBox>([&text](QMessageBox *box) {
            text = box->text();
            box->accept();
        });
        Action(window, QStringLiteral("About tandrel-view"))->trigger();
        QVERIFY2(text.contains(QStringLiteral(TANDREL_VERSION_TEXT)), qPrintable(text));
        QVERIFY(
            QString::fromLatin1(TANDREL_VERSION_TEXT).contains(QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]+"))));
    }
};

int main(int argc, char **argv)
{
    // Before the application, and so before anything reads the settings' folder.
    QTemporaryDir config;
    g_config = &config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    TestViewerApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_viewer_app.moc"
