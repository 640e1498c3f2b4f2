// SPDX-License-Identifier: GPL-3.0-or-later
#include "gdi.h"

#include <QFile>
#include <QIcon>
#include <QPainter>
#include <map>

// What an icon handle points to; a null handle means no icon.
struct HICON__ {
    QIcon icon;
};

BOOL CDC::DrawIcon(int x, int y, HICON hIcon)
{
    if (!m_pPainter || !hIcon)
        return FALSE;
    int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    // The pixmap can be smaller than the size asked for, and is then drawn unscaled at x, y.
    m_pPainter->drawPixmap(x, y, hIcon->icon.pixmap(QSize(cx, cy), 1.0));
    return TRUE;
}

HINSTANCE AfxGetResourceHandle()
{
    return nullptr;  // one module holds all resources
}

HICON LoadIcon(HINSTANCE, LPCSTR name)
{
    // Shared icons: loaded once, kept for the life of the process.
    static auto &loaded = *new std::map<uintptr_t, HICON__ *>;
    // The name is a number carried in a pointer and is never read as a string; id 128 leads to
    // ":/icons/128.ico".
    uintptr_t id = reinterpret_cast<uintptr_t>(name);
    if (auto it = loaded.find(id); it != loaded.end())
        return it->second;
    QString path = QStringLiteral(":/icons/%1.ico").arg(id);
    // A missing icon is not remembered, so the next call looks for it again.
    if (!QFile::exists(path))
        return nullptr;
    HICON__ *icon = new HICON__{QIcon(path)};
    loaded.emplace(id, icon);
    return icon;
}

int GetSystemMetrics(int index)
{
    // Metrics other than the icon size are reported as 0.
    return index == SM_CXICON || index == SM_CYICON ? 32 : 0;
}

QIcon IconOf(HICON hIcon)
{
    return hIcon ? hIcon->icon : QIcon();
}
