// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the operator console headless, as an operator's first run goes,
// with the simulated board: PNG files in the folder given. Run it in a
// folder that holds sine.csv: the file chooser opens there.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "qandex_sim.h"
#include "tandrel_dlg.h"

namespace {

CTandrelDlg *console;
QDir out;
bool allSaved = true;

void Save(QWidget *w, const char *name)
{
    allSaved &= w->grab().save(out.filePath(name));
}

void Click(int id)
{
    QTest::mouseClick(console->GetDlgItemWidget(id), Qt::LeftButton);
}

// Answers the file chooser once it is up: a picture of it, then the file.
void ChooseWhenUp(const QString &name)
{
    QTimer::singleShot(200, [name] {
        auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!chooser || chooser == console->Widget()) {
            ChooseWhenUp(name);
            return;
        }
        QTimer::singleShot(300, [chooser, name] {
            Save(chooser, "first-run-3-choose.png");
            auto *edit = chooser->findChild<QLineEdit *>("fileNameEdit");
            edit->setText(name);
            QTest::keyClick(edit, Qt::Key_Return);
        });
    });
}

// The walk, one step after another once the console is up.
void Walk()
{
    QWidget *w = console->Widget();
    Save(w, "console.png");

    Click(IDC_INITIALIZE);
    Save(w, "first-run-1-initialised.png");

    auto *range = static_cast<QComboBox *>(console->GetDlgItemWidget(IDC_OUTPUT_RANGE));
    range->setFocus();
    QTest::keyClick(range, Qt::Key_Down);  // -5 - +5V
    Save(w, "first-run-2-range.png");

    ChooseWhenUp("sine.csv");
    Click(IDC_LOAD_WAVEFORM);
    Save(w, "first-run-4-loaded.png");

    QTest::mouseClick(console->GetDlgItemWidget(IDC_REPEAT_OUTPUT), Qt::LeftButton, {}, QPoint(8, 8));
    Click(IDC_START_OUTPUT);
    QanSimAdvanceClock(550000);  // a pass of 100 samples at 1000 us takes 0.1 s: five passes
    QTest::qWait(100);
    Save(w, "first-run-5-running.png");

    Click(IDC_STOP_OUTPUT);
    Save(w, "first-run-6-stopped.png");
    Click(IDC_EXIT);
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AfxInitPlatform();
    out.setPath(argc > 1 ? argv[1] : "docs");
    out.mkpath(".");

    // The board runs on the hand-driven clock, so that each run shows the same output.
    QanSimUseManualClock(1);
    CTandrelDlg dlg;
    console = &dlg;
    QTimer::singleShot(200, Walk);
    dlg.DoModal();
    delete[] dlg.m_pSamples;
    return allSaved ? 0 : 1;
}
