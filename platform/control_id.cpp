// SPDX-License-Identifier: GPL-3.0-or-later
#include "control_id.h"

#include <QString>
#include <QWidget>

namespace {
// SetControlId and FindControl both build the name here, so they agree on its form: id 7 gives
// "control7".
QString ObjectName(int id)
{
    return QStringLiteral("control%1").arg(id);
}
}  // namespace

void SetControlId(QWidget *control, int id)
{
    control->setObjectName(ObjectName(id));
}

QWidget *FindControl(const QWidget *dialog, int id)
{
    return dialog ? dialog->findChild<QWidget *>(ObjectName(id), Qt::FindDirectChildrenOnly) : nullptr;
}
