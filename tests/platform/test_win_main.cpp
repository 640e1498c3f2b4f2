// SPDX-License-Identifier: GPL-3.0-or-later
// The process entry: the window system is configured by the environment
// alone, never by the command line, and the application is named and
// versioned from the program's version resource.
#include <QApplication>
#include <QProcess>
#include <QTest>
#include <cstdio>
#include <string>

#include "platform.h"

namespace {

// Run by AfxWinMain in a child process: prints what the window system made of
// its start, and ends.
class Probe : public CWinApp {
public:
    BOOL InitInstance() override
    {
        QStringList seen = {QGuiApplication::platformName(),
            QApplication::layoutDirection() == Qt::RightToLeft ? "right to left" : "left to right",
            QString::number(QCoreApplication::arguments().size()), QCoreApplication::applicationName(),
            QCoreApplication::applicationVersion(), QString::fromUtf8(m_pszAppName)};
        std::printf("%s\n", seen.join('|').toUtf8().constData());
        return FALSE;
    }
};

}  // namespace

class TestWinMain : public QObject {
    Q_OBJECT
private slots:
    void takesNoOptionsFromTheCommandLine()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        // Options Qt would take: an unknown platform would end the child at once.
        child.start(QCoreApplication::applicationFilePath(),
            {"-child-winmain", "-platform", "nonexistent", "-style", "nonexistent", "-reverse", "-qwindowtitle",
                "other", "--version"});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(),
            QString("offscreen|left to right|1|Tandrel|%1|test_win_main").arg(TANDREL_BUILD_VERSION));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "-child-winmain") {
        Probe probe;
        return AfxWinMain(argc, argv);
    }
    QApplication app(argc, argv);
    TestWinMain test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_win_main.moc"
