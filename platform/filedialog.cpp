#include "filedialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

#include "winapp.h"
#include "winuser.h"
#include "wnd.h"

namespace {

// "desc|pattern|desc|pattern|" to Qt's "desc (pattern)" entries. A
// description that already names its pattern keeps its text as it is.
QStringList FilterList(const CString &filter)
{
    QStringList parts = QString::fromUtf8(filter.GetString()).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i], pattern = parts[i + 1];
        if (pattern.isEmpty())
            continue;
        QString patterns = pattern.replace(';', ' ');
        filters << (description.contains("(" + patterns + ")") ? description : description + " (" + patterns + ")");
    }
    return filters;
}

}  // namespace

CFileDialog::CFileDialog(BOOL, const char *defaultExt, const char *fileName, DWORD flags, const char *filter,
                         CWnd *parent, DWORD)
    : m_defaultExt(defaultExt), m_fileName(fileName), m_filter(filter), m_flags(flags), m_parent(parent)
{
}

INT_PTR CFileDialog::DoModal()
{
    CWnd *owner = m_parent ? m_parent : AfxGetMainWnd();
    QWidget *ownerWidget = owner ? owner->Widget() : QApplication::activeWindow();
    // Qt's own dialog, so that it runs in this process's event loop (posted
    // messages are handled while it is open) and speaks the application's language.
    QFileDialog dialog(ownerWidget);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((m_flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!m_defaultExt.IsEmpty())
        dialog.setDefaultSuffix(QString::fromUtf8(m_defaultExt.GetString()));
    if (QStringList filters = FilterList(m_filter); !filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!m_fileName.IsEmpty())
        dialog.selectFile(QString::fromUtf8(m_fileName.GetString()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return IDCANCEL;
    m_path = CString(QFile::encodeName(dialog.selectedFiles().first()).toStdString());
    return IDOK;
}
