// SPDX-License-Identifier: GPL-3.0-or-later
// The console's language: Japanese, for its own texts, the platform's prompt
// and the file chooser (its word for a folder), and the fonts its dialog template is laid out for.
#include "language_resource.h"

namespace {

const char *const kTemplateFonts[] = {
    "MS UI Gothic", "MS Shell Dlg", "MS Shell Dlg 2", "MS Gothic", "ＭＳ Ｐゴシック", nullptr};
// IPAPGothic follows the metrics of the proportional Windows gothic faces, so
// templates laid out for them fit; the others only give Japanese glyphs.
const char *const kFontStandIns[] = {"IPAPGothic", "Noto Sans CJK JP", "VL Gothic", nullptr};

const LanguageResource kTandrelLanguage = {
    "ja_JP", "数値を入力してください。", kTemplateFonts, kFontStandIns,
    "フォルダ",  // as Qt's own dialog writes it, in its "新しいフォルダ"
};

const bool registered = (RegisterLanguageResource(&kTandrelLanguage), true);

}  // namespace
