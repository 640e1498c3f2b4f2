// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog template IDD_TANDREL_DIALOG: the operator console's layout.
#include "dialog_template.h"
#include "resource.h"

namespace {

// Holds the dialog's layout as constant tables and registers it during static initialisation, so
// including this file in the program is enough. The styles here are shared by the entries of
// kControls, which kTandrelDialog points to together with the window's own style, size and font.
constexpr DWORD kLabel = SS_LEFT;
constexpr DWORD kCentredLabel = SS_CENTER;
constexpr DWORD kLineEdit = WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;

// The numbers are left, top, width and height in dialog units. The group box thus ends at 46 + 84
// = 130, while the combo box reaches 85 + 125 = 210 because its height includes the dropped list.
// Entries with -1 have no id of their own.
const DialogControl kControls[] = {
    {ControlClass::Static, -1, kCentredLabel, u"デバイス名", 13, 24, 33, 9},
    {ControlClass::Edit, IDC_DEVICE_NAME, kLineEdit, u"", 48, 21, 34, 14},
    {ControlClass::Button, IDC_INITIALIZE, kButton, u"初期化処理", 14, 45, 68, 16},
    {ControlClass::Button, IDC_LOAD_WAVEFORM, kButton, u"波形データ読み込み", 14, 65, 68, 16},
    {ControlClass::Button, IDC_START_OUTPUT, kButton, u"出力開始", 14, 85, 68, 16},
    {ControlClass::Button, IDC_STOP_OUTPUT, kButton, u"出力停止", 14, 105, 68, 16},
    {ControlClass::Button, IDC_EXIT, kButton, u"終了", 14, 125, 68, 16},
    {ControlClass::Button, -1, BS_GROUPBOX, u"DAボード設定", 95, 46, 157, 84},
    {ControlClass::Static, -1, kLabel, u"クロック周期", 104, 65, 37, 11},
    {ControlClass::Static, -1, kLabel, u"出力レンジ", 104, 87, 36, 11},
    {ControlClass::Static, -1, kLabel, u"usec", 217, 65, 21, 11},
    {ControlClass::Edit, IDC_CLOCK_PERIOD, kLineEdit, u"", 144, 63, 50, 14},
    {ControlClass::ComboBox, IDC_OUTPUT_RANGE, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, u"", 144, 85, 87, 125},
    {ControlClass::Button, IDC_REPEAT_OUTPUT, BS_AUTOCHECKBOX | WS_TABSTOP, u"波形出力を繰り返す", 104, 110, 78, 10},
    {ControlClass::Static, -1, kLabel, u"出力波形数", 95, 135, 35, 8},
    {ControlClass::Static, IDC_REPEAT_COUNT, kLabel, u"0", 166, 135, 35, 8},
    {ControlClass::Static, -1, kLabel, u"回", 219, 135, 8, 8},
    {ControlClass::Edit, IDC_LOG, ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_BORDER | WS_VSCROLL | WS_TABSTOP,
        u"", 14, 154, 239, 57},
};

// The control count is worked out from the array, so a control added there needs no change here.
const DialogTemplate kTandrelDialog = {
    IDD_TANDREL_DIALOG,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT,
    WS_EX_APPWINDOW,
    0,
    0,
    265,
    226,
    u"波形データファイルの読み込みと出力",
    u"MS UI Gothic",
    9,
    kControls,
    static_cast<int>(sizeof kControls / sizeof kControls[0]),
};

// The comma expression makes the call for its effect and yields true.
const bool registered = (RegisterDialogTemplate(&kTandrelDialog), true);

}  // namespace
