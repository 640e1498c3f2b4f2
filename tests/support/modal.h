// SPDX-License-Identifier: GPL-3.0-or-later
// Driving modal dialogs from a test: run one with a body that acts on it
// once it is up, and answer the nested modal windows it opens.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform.h"

// Runs dlg modally, calls body once it shows, and ends the dialog with -2
// afterwards if body left it open. Returns DoModal's result.
inline INT_PTR RunModal(CDialog &dlg, const std::function<void()> &body)
{
    QTimer::singleShot(0, [&dlg, body] {
        if (QTest::qWaitForWindowActive(dlg.Widget()))
            body();
        else
            QTest::qFail("the dialog did not become active", __FILE__, __LINE__);
        if (dlg.Widget() && dlg.Widget()->isVisible())
            dlg.EndDialog(-2);
    });
    return dlg.DoModal();
}

// How long a test waits for a modal window it expects: long enough for a
// loaded machine, short of the test function's own time limit.
constexpr int kModalWaitMs = 30000;

// Calls answer(w) once a modal window of type T other than `below` is
// active, polling every 10 ms. If none comes within kModalWaitMs, fails the
// running test, naming the kind of window it waited for.
template <class T>
void WhenModal(std::function<void(T *)> answer, QWidget *below = nullptr)
{
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
        bool came = w && w != below;
        if (!came && clock->elapsed() <= kModalWaitMs)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (came) {
            answer(w);
            return;
        }
        QByteArray what = QString("waited %1 s for a modal %2 to answer, and none became active")
                              .arg(kModalWaitMs / 1000)
                              .arg(T::staticMetaObject.className())
                              .toUtf8();
        QTest::qFail(what.constData(), __FILE__, __LINE__);
    });
    timer->start(10);
}

// Closes the next message box as an operator would and keeps its text in *text.
inline void AnswerMessageBox(QString *text)
{
    WhenModal<QMessageBox>([text](QMessageBox *box) {
        if (text)
            *text = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
}
