// Renders the operator console headless and saves it as PNG files in the
// folder given as the first argument.
#include <QApplication>
#include <QDir>
#include <QTimer>

#include "TandrelDlg.h"

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AfxInitPlatform();
    QDir out(argc > 1 ? argv[1] : "docs");
    out.mkpath(".");

    CTandrelDlg dlg;
    bool saved = false;
    QTimer::singleShot(100, [&] {
        saved = dlg.Widget()->grab().save(out.filePath("console.png"));
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    return saved ? 0 : 1;
}
