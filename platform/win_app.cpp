// SPDX-License-Identifier: GPL-3.0-or-later
#include "win_app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

#include "fonts.h"
#include "language_resource.h"
#include "version_resource.h"

namespace {

CWinApp *theApplication = nullptr;

// Programs of this platform store nothing, but Qt's own dialogs keep their
// state in a settings file under the user's configuration folder (the file
// chooser writes QtProject.conf as it closes). Settings are put in a folder
// that cannot exist, inside /dev/null: they are neither read nor written,
// and no folder is made for them.
void KeepNoSettings()
{
    const QString nowhere = QStringLiteral("/dev/null");
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, nowhere);
}

// The application's name and version, from the program's version resource.
void NameTheApplication()
{
    if (const VersionResource *version = FindVersionResource()) {
        QCoreApplication::setApplicationName(QString::fromUtf8(version->productName));
        QCoreApplication::setApplicationVersion(QString::fromUtf8(version->productVersionText));
    }
}

// Qt's dialogs, sizes and dates in the program's language, with Qt's own
// translation of its texts where there is one.
void SpeakTheProgramsLanguage()
{
    MapTemplateFonts();
    const LanguageResource *language = FindLanguageResource();
    if (!language || !language->locale)
        return;
    QLocale locale(QString::fromUtf8(language->locale));
    QLocale::setDefault(locale);
    static QTranslator *translator = nullptr;
    if (!translator) {
        translator = new QTranslator(qApp);
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
    }
}

}  // namespace

CWinApp::CWinApp(const char *pszAppName)
{
    if (pszAppName) {
        m_appName = pszAppName;
        m_pszAppName = m_appName;
    }
    theApplication = this;
}

CWinApp::~CWinApp()
{
    if (theApplication == this)
        theApplication = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

void CWinApp::SetRegistryKey(const char *key)
{
    m_registryKey = key;
    m_pszRegistryKey = m_registryKey;
}

void CWinApp::OnHelp()
{
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp *AfxGetApp()
{
    return theApplication;
}

CWnd *AfxGetMainWnd()
{
    return theApplication ? theApplication->m_pMainWnd : nullptr;
}

void AfxInitPlatform()
{
    KeepNoSettings();
    NameTheApplication();
    SpeakTheProgramsLanguage();
}

int AfxWinMain(int argc, char **argv)
{
    CWinApp *app = AfxGetApp();
    if (!app)
        return 1;
    // The program reads no options, and neither does Qt: the window system
    // sees the program's name alone, so that only the environment configures
    // it (QT_QPA_PLATFORM and the like).
    static int qtArgc = argc > 0 ? 1 : 0;
    static char *qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication windowSystem(qtArgc, qtArgv);
    if (!app->m_pszAppName) {
        app->m_appName = QCoreApplication::applicationName().toStdString();  // the executable's name
        app->m_pszAppName = app->m_appName;
    }
    AfxInitPlatform();
    if (app->InitInstance())
        windowSystem.exec();
    return app->ExitInstance();
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *)
{
    return TRUE;
}

void AfxEnableControlContainer()
{
}
