// SPDX-License-Identifier: GPL-3.0-or-later
// The file chooser as the operator first sees it: in the current folder,
// with the size, type and date of each file in the dialog's own language
// and in full.
#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTreeView>

#include "files.h"

// Opens the file chooser through CFileDialog and inspects it from a callback while DoModal is
// still waiting. Each of the two chooser tests fills a temporary folder, makes it the current one
// and hands the callback to WhenModal before calling DoModal, since DoModal does not return until
// the chooser closes. The callback copies what it sees into locals of the test, and these are
// judged once the chooser is gone.
class TestFileDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AfxInitPlatform(); }

    void opensInTheCurrentFolderWithEveryDetailInFull()
    {
        QTemporaryDir dir;
        // 950 bytes stay below one kilobyte, so the size column shows the count itself and can be
        // checked by its first digits.
        WriteFile(dir, "sine-100-samples.csv", std::string(950, '\n'));
        // The current folder belongs to the whole process, so the old one is kept to be put back
        // after the dialog.
        QString before = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QString folder, size, date;
        QStringList cut;
        WhenModal<QFileDialog>([&](QFileDialog *chooser) {
            // A failed check returns from this lambda only. The guard still sends Escape on that
            // path, without which DoModal would go on waiting; Escape is also why IDCANCEL is
            // expected below.
            auto close = qScopeGuard([chooser] { QTest::keyClick(chooser, Qt::Key_Escape); });
            folder = chooser->directory().absolutePath();
            auto *view = chooser->findChild<QTreeView *>("treeView");
            QVERIFY(view && view->isVisible());
            // The model lists the folder in the background, so the row is waited for before its
            // index is taken.
            QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 1);
            QModelIndex file = view->model()->index(0, 0, view->rootIndex());
            // A column needs the wider of its cell and its heading; either one alone could leave
            // the other cut off.
            auto needs = [&](int column) {
                return std::max(view->sizeHintForIndex(file.siblingAtColumn(column)).width(),
                    view->header()->sectionSizeHint(column));
            };
            // Column widths may settle after the row appears, so the date column is polled before
            // anything is measured.
            QTRY_VERIFY(view->columnWidth(3) >= needs(3));
            size = file.siblingAtColumn(1).data().toString();
            date = file.siblingAtColumn(3).data().toString();
            QHeaderView *header = view->header();
            for (int column = 0; column < 4; ++column) {
                // A wide enough column can still run past the right edge: one starting at 300 and
                // needing 120 fits a viewport of 420 but not one of 419.
                bool inView = header->sectionViewportPosition(column) + needs(column) <= view->viewport()->width();
                if (view->columnWidth(column) < needs(column) || !inView)
                    cut << header->model()->headerData(column, Qt::Horizontal).toString();
            }
        });
        CFileDialog dialog(TRUE, "csv", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "CSVファイル (*.csv)|*.csv|");
        QCOMPARE(dialog.DoModal(), INT_PTR(IDCANCEL));
        QDir::setCurrent(before);

        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link.
        QCOMPARE(QFileInfo(folder).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
        QVERIFY2(cut.isEmpty(), qPrintable("cut short: " + cut.join(", ")));
        QRegularExpression latin("[A-Za-z]");
        QVERIFY2(size.startsWith("950") && !size.contains(latin), qPrintable(size));
        QVERIFY2(QRegularExpression("^\\d{4}/\\d{2}/\\d{2} \\d{1,2}:\\d{2}$").match(date).hasMatch(), qPrintable(date));
    }

    // Under the console's language, every word the chooser shows is that
    // language's: its labels, buttons, tips, lists and each file's details.
    // The names of files and their endings are the files' own.
    void speaksNoEnglish()
    {
        QTemporaryDir dir;
        WriteFile(dir, "sine.csv", "1\n");
        // The folder gives the type column a second kind of entry to name, and makes two rows to
        // wait for.
        QVERIFY(QDir(dir.path()).mkdir("waveforms"));
        QString before = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QStringList texts;
        WhenModal<QFileDialog>([&](QFileDialog *chooser) {
            auto close = qScopeGuard([chooser] { QTest::keyClick(chooser, Qt::Key_Escape); });
            auto *view = chooser->findChild<QTreeView *>("treeView");
            QVERIFY(view);
            QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 2);
            for (QWidget *widget : chooser->findChildren<QWidget *>()) {
                // Hidden widgets may hold texts that the operator does not see.
                if (!widget->isVisible())
                    continue;
                texts << widget->toolTip() << widget->whatsThis() << widget->accessibleName();
                if (auto *label = qobject_cast<QLabel *>(widget))
                    texts << label->text();
                // A widget may match none of these casts; its tip and accessible name have been
                // taken already.
                if (auto *button = qobject_cast<QAbstractButton *>(widget))
                    texts << button->text();
                if (auto *box = qobject_cast<QComboBox *>(widget))
                    for (int i = 0; i < box->count(); ++i)
                        texts << box->itemText(i);
            }
            QAbstractItemModel *model = view->model();
            for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
                texts << model->headerData(column, Qt::Horizontal).toString();
                for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
                    texts << model->index(row, column, view->rootIndex()).data().toString();
            }
        });
        CFileDialog dialog(TRUE, "csv", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "CSVファイル (*.csv)|*.csv|");
        QCOMPARE(dialog.DoModal(), INT_PTR(IDCANCEL));
        QDir::setCurrent(before);

        QStringList english;
        // Two letters or more make a word, so a lone access key such as the O in "(&O)" passes.
        QRegularExpression word("[A-Za-z]{2,}");
        for (QString text : texts) {
            // The order matters: with "csv" removed first, "sine.csv" would no longer match and
            // "sine" would be reported as English.
            for (const QString &own : {dir.path(), QStringLiteral("sine.csv"), QStringLiteral("waveforms"),
                     QStringLiteral("*.csv"), QStringLiteral("CSV"), QStringLiteral("csv")})
                text.remove(own);
            for (auto match = word.globalMatch(text); match.hasNext();)
                english << match.next().captured();
        }
        english.removeDuplicates();
        QVERIFY2(english.isEmpty(), qPrintable(english.join(", ")));
    }
};

QTEST_MAIN(TestFileDialog)
#include "test_file_dialog.moc"
