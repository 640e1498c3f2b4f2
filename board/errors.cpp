// SPDX-License-Identifier: LGPL-2.1-or-later
// Error texts: what is wrong and what would be right, one table, and a text
// for any code not in it. Each fits the caller's 256-byte buffer.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "board.h"

namespace {

struct ErrorText {
    int32_t code;
    const char *text;
};

const ErrorText kErrors[] = {
    {QAN_SUCCESS, "正常終了しました"},
    {QAN_ERR_DEVICE_ID, "デバイスIDが正しくありません。先に初期化処理でボードを開いてください"},
    {QAN_ERR_NULL_POINTER, "引数のアドレスがNULLです。結果を受け取る変数やデータのアドレスを渡してください"},
    {QAN_ERR_CHANNELS, "チャネル数が範囲外です。このボードのチャネル数は1です"},
    {QAN_ERR_MEMORY_TYPE, "メモリ形式が正しくありません。0 (FIFO)、1 (リング) か 3 (ストリーム) を指定してください"},
    {QAN_ERR_EVENT_TIMES, "イベント発生サンプリング回数が範囲外です。1以上を指定してください"},
    {QAN_ERR_EVENT_MASK,
        "イベントの指定が正しくありません。通知先のウィンドウとAO_EVENT_MASKのビットを指定してください"},
    {QAN_ERR_RANGE, "レンジの指定が正しくありません。レンジコードは0～14、50～62、100、101、150です"},
    {QAN_ERR_REPEAT_TIMES, "繰り返し回数が範囲外です。0 (停止するまで繰り返す) 以上を指定してください"},
    {QAN_ERR_CLOCK, "サンプリングクロック周期が範囲外です。1～10,000,000 µsの範囲で指定してください"},
    {QAN_ERR_SAMPLE_COUNT, "サンプリングデータ数が範囲外です。1～67,108,864個のデータを設定してください"},
    {QAN_ERR_CHANNEL_NUMBER, "チャネル番号が範囲外です。このボードのチャネルは0だけです"},
    {QAN_ERR_BUSY, "出力中のため実行できません。先に出力を停止してください"},
    {QAN_ERR_NO_DATA, "サンプリングデータが設定されていません。先に波形データを読み込んでください"},
    {QAN_ERR_NO_CHANNEL, "出力が許可されたチャネルがありません。チャネル0の出力を許可してください"},
    {QAN_ERR_NO_MEMORY, "メモリが確保できません。データ数を減らすか、ほかのプログラムを終了してください"},
    {QAN_ERR_BOARD_RANGE, "ボードにないレンジです"},
    {QAN_ERR_BOARD_CLOCK, "ボードが保てないサンプリングクロック周期です"},
    {QAN_ERR_BOARD_NO_AO, "ボードにアナログ出力がありません"},
    {QAN_ERR_BOARD_NO_CLOCK, "ボードのアナログ出力はサンプリングクロックで動作できません"},
    {QAN_ERR_BOARD_LENGTH, "ボードが数えられるサンプル数を超えています"},
    {QAN_ERR_BOARD_DRIVER, "ボードのドライバでエラーが発生しました"},
    {QAN_ERR_QUEUE_FULL,
        "出力キューに空きが足りません。データは1つも追加されていません。QanGetAoQueueRoomで空きを確かめてから設定してください"},
    {QAN_ERR_NOT_ARMED, "出力の準備ができていません。先にQanArmAoで出力を準備してください"},
    {QAN_ERR_BOARD_NO_AI, "ボードにアナログ入力がありません"},
};

// The latest text each status was given on this thread: a board sets it as
// it returns the status, and the caller reads it right after, on the same
// thread, whatever calls other threads make meanwhile.
std::map<int32_t, std::string> &TheThreadTexts()
{
    thread_local std::map<int32_t, std::string> texts;
    return texts;
}

// The device-name text names the boards there are, as many as the buffer
// holds, and how a real board is named.
void WriteDeviceNameText(const Library &lib, char *buffer)
{
    const std::string head = "デバイス名が正しくありません。指定できるのは ";
    const std::string tail = " と、実ボードの comedi0 などです";
    const std::string more = "…";
    std::string names;
    std::vector<const std::string *> simulated;  // real boards are opened on demand and named below
    for (const auto &b : lib.boards)
        if (!b->onDemand)
            simulated.push_back(&b->name);
    for (size_t i = 0; i < simulated.size(); ++i) {
        std::string next = (i ? "、" : "") + *simulated[i];
        bool last = i + 1 == simulated.size();
        if (head.size() + names.size() + next.size() + (last ? 0 : more.size()) + tail.size() > 255) {
            names += more;
            break;
        }
        names += next;
    }
    std::snprintf(buffer, 256, "%s%s%s", head.c_str(), names.c_str(), tail.c_str());
}

}  // namespace

std::string FitErrorText(std::string text)
{
    if (text.size() <= kErrorTextMax)
        return text;
    size_t end = kErrorTextMax;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;  // text[end] starts the character that does not fit: cut before it
    text.resize(end);
    return text;
}

int32_t SetErrorText(int32_t code, const std::string &text)
{
    TheThreadTexts()[code] = FitErrorText(text);
    return code;
}

int32_t ForgetErrorText(int32_t code)
{
    TheThreadTexts().erase(code);
    return code;
}

int32_t RefuseChannels(int boardChannels)
{
    if (boardChannels == 1)
        return SetErrorText(QAN_ERR_CHANNELS, "チャネル数が範囲外です。このボードのチャネル数は1です");
    return SetErrorText(QAN_ERR_CHANNELS,
        "チャネル数が範囲外です。このボードのチャネル数は1～" + std::to_string(boardChannels) + "です");
}

int32_t RefuseChannelNumber(int channels, int boardChannels)
{
    if (channels > 1)
        return SetErrorText(QAN_ERR_CHANNEL_NUMBER,
            "チャネル番号が範囲外です。チャネル数" + std::to_string(channels) + "で出力するのはチャネル0～" +
                std::to_string(channels - 1) + "です");
    if (boardChannels == 1)
        return SetErrorText(QAN_ERR_CHANNEL_NUMBER, "チャネル番号が範囲外です。このボードのチャネルは0だけです");
    return SetErrorText(QAN_ERR_CHANNEL_NUMBER,
        "チャネル番号が範囲外です。このボードのチャネルは0～" + std::to_string(boardChannels - 1) + "です");
}

void WriteErrorText(const Library &lib, int32_t code, char *buffer)
{
    const std::map<int32_t, std::string> &texts = TheThreadTexts();
    if (auto it = texts.find(code); it != texts.end()) {
        std::snprintf(buffer, 256, "%s", it->second.c_str());
        return;
    }
    if (code == QAN_ERR_DEVICE_NAME) {
        WriteDeviceNameText(lib, buffer);
        return;
    }
    for (const ErrorText &e : kErrors) {
        if (e.code == code) {
            std::snprintf(buffer, 256, "%s", e.text);
            return;
        }
    }
    std::snprintf(buffer, 256, "不明なエラーです(%d)", static_cast<int>(code));
}
