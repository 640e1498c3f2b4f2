// Error texts: one table, and a text for any code not in it.
#include <cstdio>

#include "board.h"

namespace {

struct ErrorText {
    int32_t code;
    const char *text;
};

const ErrorText kErrors[] = {
    {QAN_SUCCESS, "正常終了しました"},
    {QAN_ERR_DEVICE_NAME, "デバイス名が正しくありません"},
    {QAN_ERR_DEVICE_ID, "デバイスIDが正しくありません"},
    {QAN_ERR_NULL_POINTER, "引数のアドレスがNULLです"},
    {QAN_ERR_CHANNELS, "チャネル数が範囲外です"},
    {QAN_ERR_MEMORY_TYPE, "メモリ形式が正しくありません"},
    {QAN_ERR_EVENT_TIMES, "イベント発生サンプリング回数が範囲外です"},
    {QAN_ERR_EVENT_MASK, "イベントの指定が正しくありません"},
    {QAN_ERR_RANGE, "レンジの指定が正しくありません"},
    {QAN_ERR_REPEAT_TIMES, "繰り返し回数が範囲外です"},
    {QAN_ERR_CLOCK, "サンプリングクロック周期が範囲外です"},
    {QAN_ERR_SAMPLE_COUNT, "サンプリングデータ数が範囲外です"},
    {QAN_ERR_CHANNEL_NUMBER, "チャネル番号が範囲外です"},
    {QAN_ERR_BUSY, "動作中のため実行できません"},
    {QAN_ERR_NO_DATA, "サンプリングデータが設定されていません"},
    {QAN_ERR_NO_CHANNEL, "出力が許可されたチャネルがありません"},
    {QAN_ERR_NO_MEMORY, "メモリが確保できません"},
};

}  // namespace

void WriteErrorText(int32_t code, char *buffer)
{
    for (const ErrorText &e : kErrors) {
        if (e.code == code) {
            std::snprintf(buffer, 256, "%s", e.text);
            return;
        }
    }
    std::snprintf(buffer, 256, "不明なエラーです(%d)", static_cast<int>(code));
}
