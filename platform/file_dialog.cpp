// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_dialog.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStringList>
#include <QTreeView>

#include "message_box.h"
#include "win_app.h"
#include "win_user.h"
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

// The columns of Qt's file model.
enum { kNameColumn, kSizeColumn, kTypeColumn, kDateColumn };

// Sizes, dates and the type of a folder in the application's language: Qt's
// file model writes sizes and dates in the system's locale, which need not be
// the one the dialog speaks, and its word for a folder has no translation in
// some of Qt's languages (Japanese among them), so the program's language
// resource gives it.
class LocalisedDetails : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        QModelIndex source = mapToSource(index);
        if (role != Qt::DisplayRole || !files || !source.isValid())
            return QIdentityProxyModel::data(index, role);
        if (index.column() == kSizeColumn && !files->isDir(source))
            return QLocale().formattedDataSize(files->size(source));
        if (index.column() == kDateColumn)
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        if (index.column() == kTypeColumn && files->isDir(source))
            return QString::fromUtf8(AfxPlatformText(PlatformText::FolderType));
        return QIdentityProxyModel::data(index, role);
    }
};

// Gives the size, type and date columns the width their texts need and the
// name column the room left, or more if its names need it, so that nothing
// is cut short; again whenever a folder has been listed or the view resized.
class DetailColumnFitter : public QObject {
public:
    DetailColumnFitter(QTreeView *view, QFileSystemModel *files) : QObject(view), m_view(view)
    {
        connect(files, &QFileSystemModel::directoryLoaded, this, &DetailColumnFitter::Fit);
        view->viewport()->installEventFilter(this);
    }

    void Fit()
    {
        int details = 0;
        for (int column : {kSizeColumn, kTypeColumn, kDateColumn}) {
            m_view->resizeColumnToContents(column);
            details += m_view->columnWidth(column);
        }
        m_view->resizeColumnToContents(kNameColumn);
        int room = m_view->viewport()->width() - details;
        if (m_view->columnWidth(kNameColumn) < room)
            m_view->setColumnWidth(kNameColumn, room);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            Fit();
        return false;
    }

private:
    QTreeView *m_view;
};

void FitDetailColumns(QFileDialog &dialog)
{
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *files = dialog.findChild<QFileSystemModel *>();
    if (view && files)
        new DetailColumnFitter(view, files);
}

}  // namespace

CFileDialog::CFileDialog(
    BOOL, const char *defaultExt, const char *fileName, DWORD flags, const char *filter, CWnd *parent, DWORD)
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
    dialog.setProxyModel(new LocalisedDetails(&dialog));
    FitDetailColumns(dialog);
    dialog.setDirectory(QDir::currentPath());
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
