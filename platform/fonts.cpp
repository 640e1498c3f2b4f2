#include "fonts.h"

#include <QFont>
#include <QStringList>

void MapWindowsFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // IPAPGothic follows the metrics of the proportional Windows gothic faces, so
    // templates laid out for them fit; the others only give Japanese glyphs.
    const QStringList japanese = {"IPAPGothic", "Noto Sans CJK JP", "VL Gothic"};
    for (const char *face : {"MS UI Gothic", "MS Shell Dlg", "MS Shell Dlg 2", "MS Gothic", "ＭＳ Ｐゴシック"})
        QFont::insertSubstitutions(QString::fromUtf8(face), japanese);
}
