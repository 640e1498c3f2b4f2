// SPDX-License-Identifier: GPL-3.0-or-later
// The reasons: codes that scripts can rely on, and why a file cannot be
// opened, told for each kind of path as the system has it.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include "outcome.h"

// Checks the text codes of the reasons, the words an Outcome gives, and what WhyCannotOpen answers
// for real paths. The path test is driven by data: whyCannotOpen_data lists names with the reason
// expected, and whyCannotOpen creates the files on its first row and then looks up one name per
// row. This declaration lets a Reason travel in a QVariant, as the data column and QFETCH require.
Q_DECLARE_METATYPE(Reason)

class TestOutcome : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Each code snake_case, once, and read back to its reason.
    void codesAreStable()
    {
        QCOMPARE(QString(ReasonCode(Reason::None)), QString("none"));
        QCOMPARE(QString(ReasonCode(Reason::NoSuchFile)), QString("no_such_file"));
        QSet<QString> seen;
        // Relies on the reasons being numbered from 0 to kReasonCount - 1 without a gap.
        for (int i = 0; i < kReasonCount; ++i) {
            QString code = ReasonCode(Reason(i));
            QVERIFY2(QRegularExpression("^[a-z]+(_[a-z]+)*$").match(code).hasMatch(), qPrintable(code));
            QVERIFY2(!seen.contains(code), qPrintable(code));
            seen << code;
            Reason back = Reason::None;
            QVERIFY(ParseReasonCode(code.toStdString(), back));
            QCOMPARE(back, Reason(i));
        }
        Reason back = Reason::None;
        // Reading a code back is case-sensitive.
        QVERIFY(!ParseReasonCode("No_Such_File", back));
    }

    void wordsAreTheDetailOrTheReasons()
    {
        // Without a detail the reason supplies the words; with one, the detail stands alone.
        QCOMPARE(OutcomeWords(Reason::IsAFolder), std::string("is a folder"));
        QCOMPARE(OutcomeWords({Reason::BadFormat, "line 2: a decimal comma"}), std::string("line 2: a decimal comma"));
        QVERIFY(bool(Outcome()));
        QVERIFY(!bool(Outcome(Reason::ReadFailed)));
    }

    void whyCannotOpen_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Reason>("reason");
        QTest::newRow("a file") << "wave.csv" << Reason::None;
        QTest::newRow("missing") << "missing.csv" << Reason::NoSuchFile;
        QTest::newRow("a missing folder") << "gone/wave.csv" << Reason::NoSuchFile;
        // The system reports a different error here (ENOTDIR, not ENOENT), yet the same reason is
        // expected.
        QTest::newRow("a file as a folder") << "wave.csv/x" << Reason::NoSuchFile;
        QTest::newRow("a folder") << "folder" << Reason::IsAFolder;
        QTest::newRow("a FIFO") << "fifo" << Reason::NotRegular;
        QTest::newRow("a device") << "/dev/null" << Reason::NotRegular;
        // Root reads any file: the case holds for everyone else.
        QTest::newRow("not to be read") << "locked.csv" << (::geteuid() == 0 ? Reason::None : Reason::PermissionDenied);
        QTest::newRow("an empty name") << "" << Reason::NoSuchFile;
    }

    void whyCannotOpen()
    {
        QFETCH(QString, path);
        QFETCH(Reason, reason);
        QDir dir(m_dir.path());
        // m_dir outlives the single row, so the folder's presence shows that the set-up is done.
        // Repeating it would fail, as mkfifo refuses a path that exists.
        if (!dir.exists("folder")) {
            dir.mkdir("folder");
            for (const char *name : {"wave.csv", "locked.csv"}) {
                QFile file(dir.filePath(name));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("1\n");
            }
            // Permissions are dropped only after the write, which needs them.
            QFile::setPermissions(dir.filePath("locked.csv"), {});
            QCOMPARE(mkfifo(dir.filePath("fifo").toLocal8Bit().constData(), 0600), 0);
        }
        // An empty name must stay empty: joined to the directory it would name the directory
        // itself.
        QString full = path.startsWith('/') || path.isEmpty() ? path : dir.filePath(path);
        Outcome outcome = WhyCannotOpen(full.toLocal8Bit().constData());
        QCOMPARE(outcome.reason, reason);
        QCOMPARE(outcome.detail, std::string());
    }
};

QTEST_APPLESS_MAIN(TestOutcome)
#include "test_outcome.moc"
