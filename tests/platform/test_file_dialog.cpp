// SPDX-License-Identifier: GPL-3.0-or-later
// The file chooser as the operator first sees it: in the current folder,
// with the size, type and date of each file in the dialog's own language
// and in full.
#include <QHeaderView>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTreeView>

#include "files.h"

class TestFileDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AfxInitPlatform(); }

    void opensInTheCurrentFolderWithEveryDetailInFull()
    {
        QTemporaryDir dir;
        WriteFile(dir, "sine-100-samples.csv", std::string(950, '\n'));
        QString before = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QString folder, size, date;
        QStringList cut;
        WhenModal<QFileDialog>([&](QFileDialog *chooser) {
            auto close = qScopeGuard([chooser] { QTest::keyClick(chooser, Qt::Key_Escape); });
            folder = chooser->directory().absolutePath();
            auto *view = chooser->findChild<QTreeView *>("treeView");
            QVERIFY(view && view->isVisible());
            QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 1);
            QModelIndex file = view->model()->index(0, 0, view->rootIndex());
            auto needs = [&](int column) {
                return std::max(view->sizeHintForIndex(file.siblingAtColumn(column)).width(),
                                view->header()->sectionSizeHint(column));
            };
            QTRY_VERIFY(view->columnWidth(3) >= needs(3));
            size = file.siblingAtColumn(1).data().toString();
            date = file.siblingAtColumn(3).data().toString();
            QHeaderView *header = view->header();
            for (int column = 0; column < 4; ++column) {
                bool inView = header->sectionViewportPosition(column) + needs(column) <= view->viewport()->width();
                if (view->columnWidth(column) < needs(column) || !inView)
                    cut << header->model()->headerData(column, Qt::Horizontal).toString();
            }
        });
        CFileDialog dialog(TRUE, "csv", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "CSVファイル (*.csv)|*.csv|");
        QCOMPARE(dialog.DoModal(), INT_PTR(IDCANCEL));
        QDir::setCurrent(before);

        QCOMPARE(QFileInfo(folder).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
        QVERIFY2(cut.isEmpty(), qPrintable("cut short: " + cut.join(", ")));
        QRegularExpression latin("[A-Za-z]");
        QVERIFY2(size.startsWith("950") && !size.contains(latin), qPrintable(size));
        QVERIFY2(QRegularExpression("^\\d{4}/\\d{2}/\\d{2} \\d{1,2}:\\d{2}$").match(date).hasMatch(), qPrintable(date));
    }
};

QTEST_MAIN(TestFileDialog)
#include "test_file_dialog.moc"
