// SPDX-License-Identifier: GPL-3.0-or-later
#include "ddx.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

#include "message_box.h"
#include "widget_text.h"
#include "wnd.h"

namespace {

// Reads the text as a decimal number with blanks around it; false if it is not one.
bool ParseDecimalText(const char *text, double *value)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const char *p = text;
    while (blank(*p))
        ++p;
    const char *start = p;
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    for (; digit(*p); ++p)
        ++digits;
    if (*p == '.')
        for (++p; digit(*p); ++p)
            ++digits;
    // Digits on both sides of the point count together, so "5." and ".5" pass while ".", "-" and
    // empty text do not.
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E') {
        const char *q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        // An exponent without digits refuses the whole text: "1e" is not read as 1.
        if (!digit(*q))
            return false;
        while (digit(*q))
            ++q;
        p = q;
    }
    // The end is marked before the trailing blanks are skipped, so " 2.5 " hands just "2.5" to the
    // conversion.
    const char *end = p;
    while (blank(*p))
        ++p;
    if (*p != '\0')
        return false;
    // The grammar above admits only decimal text, so the C locale's strtod reads exactly it.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    std::string number(start, end);
    *value = strtod_l(number.c_str(), nullptr, c_locale);
    return true;
}

}  // namespace

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    // One DoDataExchange serves both directions, and dx carries the direction and any refusal
    // through its bindings. Bindings that ran before a refused one have already stored their
    // values, so FALSE can leave some fields updated.
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return dx.m_bFailed ? FALSE : TRUE;
}

QWidget *CDataExchange::PrepareCtrl(int id) const
{
    return m_pDlgWnd->GetDlgItemWidget(id);
}

void DDX_Text(CDataExchange *pDX, int nIDC, CString &value)
{
    if (pDX->m_bFailed)
        return;
    QWidget *control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = WidgetText(control);
    else
        SetWidgetText(control, value);
}

void DDX_Text(CDataExchange *pDX, int nIDC, float &value)
{
    if (pDX->m_bFailed)
        return;
    QWidget *control = pDX->PrepareCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        // to_chars writes no terminator, so one byte is held back for it. Six digits hide the
        // float's rounding: 0.1f widens to about 0.100000001 and shows as 0.1.
        char text[64];
        auto result =
            std::to_chars(text, text + sizeof text - 1, static_cast<double>(value), std::chars_format::general, 6);
        *result.ptr = '\0';
        SetWidgetText(control, text);
        return;
    }
    // Parsed into a local, so refused text leaves the field as it was.
    double number = 0;
    if (!ParseDecimalText(WidgetText(control), &number)) {
        AfxMessageBox(AfxPlatformText(PlatformText::EnterNumber), MB_ICONEXCLAMATION);
        if (control)
            control->setFocus(Qt::OtherFocusReason);
        if (auto *edit = qobject_cast<QLineEdit *>(control))
            edit->selectAll();
        else if (auto *multi = qobject_cast<QPlainTextEdit *>(control))
            multi->selectAll();
        // Later bindings now return at once, so the user gets one prompt and the focus stays on
        // this control.
        pDX->Fail();
        return;
    }
    value = static_cast<float>(number);
}

void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl)
{
    if (pDX->m_bFailed)
        return;
    // Exchanges run repeatedly in both directions; once attached, the object keeps its widget.
    if (!rControl.Widget())
        rControl.Attach(pDX->PrepareCtrl(nIDC));
}
