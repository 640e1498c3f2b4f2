/*
 * Runs the process through one application object: constructing a CWinApp records it in
 * theApplication, and AfxWinMain fetches it, creates the QApplication, sets up fonts, locale and
 * translator, then calls InitInstance, the event loop and ExitInstance in that order. The object
 * must exist before AfxWinMain runs, or that returns 1.
 */
#include "winapp.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "fonts.h"
#include "wnd.h"

namespace {
CWinApp *theApplication = nullptr;
}

CWinApp::CWinApp(const char *pszAppName)
{
    if (pszAppName) {
        m_appName = pszAppName;
        // Taken from m_appName, not from the argument; code that assigns m_appName must take the
        // pointer again, as AfxWinMain does.
        m_pszAppName = m_appName;
    }
    theApplication = this;
}

CWinApp::~CWinApp()
{
    // An object that a later one has replaced leaves the pointer alone.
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

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource));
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
    MapWindowsFonts();
    // The platform speaks Japanese: its prompts and the file chooser too.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    static QTranslator *translator = nullptr;
    if (!translator) {
        // Made once and owned by qApp, so a QApplication must exist by now.
        translator = new QTranslator(qApp);
        if (translator->load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
    }
}

int AfxWinMain(int argc, char **argv)
{
    CWinApp *app = AfxGetApp();
    if (!app)
        return 1;
    QApplication windowSystem(argc, argv);
    AfxInitPlatform();
    if (!app->m_pszAppName) {
        app->m_appName = QCoreApplication::applicationName().toStdString();
        app->m_pszAppName = app->m_appName;
    }
    // ExitInstance runs even when InitInstance returns FALSE and the loop is skipped.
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
