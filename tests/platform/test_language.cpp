// SPDX-License-Identifier: GPL-3.0-or-later
// The platform speaks whatever language the program's resources give it: its
// locale, its prompt, its file chooser's word for a folder and the stand-ins
// for the template's fonts. Linked without the console, so that this test's
// own language is the only one.
#include <QApplication>
#include <QFont>
#include <QTest>

#include "platform.h"

namespace {

const char *const kFaces[] = {"Template Face", nullptr};
const char *const kStandIns[] = {"DejaVu Sans", "Liberation Sans", nullptr};
const LanguageResource kGerman = {"de_DE", "Bitte eine Zahl eingeben.", kFaces, kStandIns, "Ordner"};

}  // namespace

class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    void withoutALanguageThePromptIsThePlatformsOwn()
    {
        QVERIFY(!FindLanguageResource());
        QCOMPARE(AfxPlatformText(PlatformText::EnterNumber), "Enter a number.");
        QCOMPARE(AfxPlatformText(PlatformText::FolderType), "Folder");
    }

    void theProgramsLanguageIsApplied()
    {
        RegisterLanguageResource(&kGerman);
        AfxInitPlatform();
        QCOMPARE(QLocale().name(), QString("de_DE"));
        QCOMPARE(AfxPlatformText(PlatformText::EnterNumber), "Bitte eine Zahl eingeben.");
        QCOMPARE(AfxPlatformText(PlatformText::FolderType), "Ordner");
        // Qt keeps font family names in lower case.
        QCOMPARE(QFont::substitutes("Template Face"), (QStringList{"dejavu sans", "liberation sans"}));
    }
};

QTEST_MAIN(TestLanguage)
#include "test_language.moc"
