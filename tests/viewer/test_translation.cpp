// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer speaks its user's language: started under a Japanese locale its
// menus and the live view's panel are Japanese, under C English. Each case
// starts this test again as a child with that locale, as a user's session
// would start the viewer, since Qt reads the system's locale once a process.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "follow_window.h"
#include "user_language.h"
#include "viewer_window.h"

namespace {

void PrintMenu(const QMenu *menu, const QString &indent)
{
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        std::printf("%s\n", qPrintable(indent + action->text()));
        if (action->menu())
            PrintMenu(action->menu(), indent + QLatin1Char(' '));
    }
}

// The child: the viewer's windows as the program makes them, their texts on standard output.
int ShowTexts(int argc, char **argv)
{
    QApplication app(argc, argv);
    SpeakTheUsersLanguage(app);
    ViewerWindow viewer;
    for (const QAction *menu : viewer.menuBar()->actions()) {
        std::printf("menu %s\n", qPrintable(menu->text()));
        PrintMenu(menu->menu(), QStringLiteral(" "));
    }
    FollowWindow follow(QStringLiteral("/nonexistent/capture.csv"));
    std::printf("title %s\n", qPrintable(follow.windowTitle().remove(QStringLiteral("capture.csv"))));
    for (const QLabel *label : follow.findChildren<QLabel *>())
        if (!label->text().contains(QLatin1Char('/')))  // not the capture's name
            std::printf("label %s\n", qPrintable(label->text()));
    for (const QPushButton *button : follow.findChildren<QPushButton *>())
        std::printf("button %s\n", qPrintable(button->text()));
    for (const QComboBox *box : follow.findChildren<QComboBox *>())
        for (int i = 0; i < box->count(); ++i)
            std::printf("item %s\n", qPrintable(box->itemText(i)));
    return 0;
}

}  // namespace

class TestTranslation : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    QStringList TextsUnder(const QString &lang)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "XDG_CONFIG_HOME"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), m_home.path());  // no recent files of the user's in the menu
        env.insert(QStringLiteral("LANG"), lang);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-child-texts")});
        if (!child.waitForFinished(30000) || child.exitCode() != 0)
            return {};
        return QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void speaksJapaneseUnderAJapaneseLocale()
    {
        QStringList texts = TextsUnder(QStringLiteral("ja_JP.UTF-8"));
        QVERIFY(texts.size() > 20);
        QVERIFY2(texts.contains(QStringLiteral("menu ファイル(&F)")), qPrintable(texts.join('\n')));
        QVERIFY(texts.contains(QStringLiteral("menu 表示(&V)")));
        QVERIFY(texts.contains(QStringLiteral("button 一時停止")));
        // No English word in any of them but the program's name and the units.
        QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
        const QStringList own = {"menu", "title", "label", "button", "item", "tandrel", "view", "Tandrel", "ms", "mA"};
        QStringList english;
        for (const QString &text : texts)
            for (auto match = word.globalMatch(text); match.hasNext();)
                if (QString w = match.next().captured(); !own.contains(w))
                    english << text;
        english.removeDuplicates();
        QVERIFY2(english.isEmpty(), qPrintable(english.join('\n')));
    }

    void speaksEnglishUnderC()
    {
        QStringList texts = TextsUnder(QStringLiteral("C"));
        QVERIFY2(texts.contains(QStringLiteral("menu &File")), qPrintable(texts.join('\n')));
        QVERIFY(texts.contains(QStringLiteral("menu &View")));
        QVERIFY(texts.contains(QStringLiteral("button Pause")));
        QRegularExpression japanese(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"));
        for (const QString &text : texts)
            QVERIFY2(!text.contains(japanese), qPrintable(text));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && !std::strcmp(argv[1], "-child-texts"))
        return ShowTexts(argc, argv);
    QApplication app(argc, argv);
    TestTranslation test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_translation.moc"
