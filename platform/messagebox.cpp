/*
 * Shows a modal Qt message box over the active window and supplies the platform's number prompt as
 * a fixed Japanese text, independent of any language setting.
 */
#include "messagebox.h"

#include <QApplication>
#include <QMessageBox>

int AfxMessageBox(const char *text, UINT type)
{
    QMessageBox box(type == MB_ICONEXCLAMATION ? QMessageBox::Warning : QMessageBox::NoIcon,
                    QCoreApplication::applicationName(), QString::fromUtf8(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
    return IDOK;
}

const char *AfxPlatformText(PlatformText which)
{
    switch (which) {
    case PlatformText::EnterNumber:
        return "数値を入力してください。";
    }
    // Other values give an empty string, not null.
    return "";
}
