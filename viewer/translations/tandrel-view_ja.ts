<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>CensusText</name>
    <message>
        <source>%1 is not text: it holds %2 NUL bytes</source>
        <translation>%1 はテキストではありません: NUL バイトが %2 個あります</translation>
    </message>
    <message>
        <source>is not text: it holds %1 NUL bytes</source>
        <translation>テキストではありません: NUL バイトが %1 個あります</translation>
    </message>
    <message>
        <source>%1 is not text: it holds control bytes</source>
        <translation>%1 はテキストではありません: 制御文字があります</translation>
    </message>
    <message>
        <source>is not text: it holds control bytes</source>
        <translation>テキストではありません: 制御文字があります</translation>
    </message>
    <message>
        <source>%1 holds %2 NUL bytes</source>
        <translation>%1 には NUL バイトが %2 個あります</translation>
    </message>
    <message>
        <source>holds %1 NUL bytes</source>
        <translation>NUL バイトが %1 個あります</translation>
    </message>
    <message>
        <source>1 line is not a number, read as 0 (line %1)</source>
        <translation>数値でない行が 1 行あり、0 として読みました (%1 行目)</translation>
    </message>
    <message>
        <source>%1 lines are not numbers, read as 0 (first at line %2)</source>
        <translation>数値でない行が %1 行あり、0 として読みました (最初は %2 行目)</translation>
    </message>
    <message>
        <source>1 line has text after its number, read as that number (line %1)</source>
        <translation>数値の後に文字がある行が 1 行あり、その数値として読みました (%1 行目)</translation>
    </message>
    <message>
        <source>%1 lines have text after their number, read as that number (first at line %2)</source>
        <translation>数値の後に文字がある行が %1 行あり、その数値として読みました (最初は %2 行目)</translation>
    </message>
</context>
<context>
    <name>FileProblem</name>
    <message>
        <source>no such file</source>
        <translation>ファイルがありません</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>アクセス権がありません</translation>
    </message>
    <message>
        <source>is a folder</source>
        <translation>フォルダです</translation>
    </message>
    <message>
        <source>is not a regular file</source>
        <translation>通常のファイルではありません</translation>
    </message>
    <message>
        <source>reading it failed part way</source>
        <translation>途中で読み込みに失敗しました</translation>
    </message>
    <message>
        <source>not enough memory for its samples</source>
        <translation>サンプルのためのメモリが足りません</translation>
    </message>
    <message>
        <source>not enough memory for its summary</source>
        <translation>要約のためのメモリが足りません</translation>
    </message>
    <message>
        <source>is not text (it holds NUL or control bytes): give its format</source>
        <translation>テキストではありません (NUL または制御バイトを含みます): 形式を指定してください</translation>
    </message>
</context>
<context>
    <name>FollowWindow</name>
    <message>
        <source>Tandrel live view: %1</source>
        <translation>Tandrel ライブ表示: %1</translation>
    </message>
    <message>
        <source>value (V or mA)</source>
        <translation>値 (V または mA)</translation>
    </message>
    <message>
        <source>auto</source>
        <translation>自動</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>not known</source>
        <translation>不明</translation>
    </message>
    <message>
        <source>roll</source>
        <translation>ロール</translation>
    </message>
    <message>
        <source>triggered</source>
        <translation>トリガ</translation>
    </message>
    <message>
        <source>rising edge</source>
        <translation>立ち上がりエッジ</translation>
    </message>
    <message>
        <source>falling edge</source>
        <translation>立ち下がりエッジ</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>capture:</source>
        <translation>キャプチャ:</translation>
    </message>
    <message>
        <source>file:</source>
        <translation>ファイル:</translation>
    </message>
    <message>
        <source>samples:</source>
        <translation>サンプル数:</translation>
    </message>
    <message>
        <source>repeat count:</source>
        <translation>出力波形数:</translation>
    </message>
    <message>
        <source>latest value:</source>
        <translation>最新の値:</translation>
    </message>
    <message>
        <source>not captured:</source>
        <translation>欠落:</translation>
    </message>
    <message>
        <source>shown:</source>
        <translation>表示時間:</translation>
    </message>
    <message>
        <source>samples a pass:</source>
        <translation>1回のサンプル数:</translation>
    </message>
    <message>
        <source>mode:</source>
        <translation>モード:</translation>
    </message>
    <message>
        <source>trigger:</source>
        <translation>トリガ:</translation>
    </message>
    <message>
        <source>trigger level:</source>
        <translation>トリガレベル:</translation>
    </message>
    <message>
        <source>trace:</source>
        <translation>波形表示:</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>再開</translation>
    </message>
    <message>
        <source>waiting for %1</source>
        <translation>%1 を待っています</translation>
    </message>
    <message>
        <source>%1 (started again: it was emptied or replaced)</source>
        <translation>%1 (空にされたか置き換えられたため、最初から読み直しました)</translation>
    </message>
    <message>
        <source>auto (%1 ms)</source>
        <translation>自動 (%1 ms)</translation>
    </message>
    <message>
        <source>time from the trigger (ms)</source>
        <translation>トリガからの時間 (ms)</translation>
    </message>
    <message>
        <source>time since the start of output (ms)</source>
        <translation>出力開始からの時間 (ms)</translation>
    </message>
    <message>
        <source>waiting for the capture</source>
        <translation>キャプチャを待っています</translation>
    </message>
    <message>
        <source>running</source>
        <translation>出力中</translation>
    </message>
    <message>
        <source>the capture was closed</source>
        <translation>キャプチャが閉じられました</translation>
    </message>
    <message>
        <source>no new samples for %1 s</source>
        <translation>%1 秒間新しいサンプルがありません</translation>
    </message>
    <message>
        <source>stopped (%1), with no samples, at %2</source>
        <translation>停止 (%1)、サンプルなし、%2</translation>
    </message>
    <message>
        <source>stopped (%1): the last sample, due %2 ms after the start of output, came at %3</source>
        <translation>停止 (%1): 最後のサンプルは出力開始から %2 ms、%3 に書き込まれました</translation>
    </message>
    <message>
        <source>paused: the capture is read on; Resume shows the latest</source>
        <translation>一時停止中: キャプチャの読み込みは続きます。再開で最新を表示します</translation>
    </message>
    <message>
        <source>rolling</source>
        <translation>ロール表示中</translation>
    </message>
    <message>
        <source>a rising edge</source>
        <translation>立ち上がりエッジ</translation>
    </message>
    <message>
        <source>a falling edge</source>
        <translation>立ち下がりエッジ</translation>
    </message>
    <message>
        <source>triggered by %1 through %2, %3 ms after the start of output</source>
        <translation>%2 を通る%1でトリガ (出力開始から %3 ms)</translation>
    </message>
    <message>
        <source>waiting for %1 through %2</source>
        <translation>%2 を通る%1を待っています</translation>
    </message>
    <message>
        <source>%1 in run %2</source>
        <translation>%1 (%2 回目の出力)</translation>
    </message>
    <message>
        <source>none yet</source>
        <translation>まだありません</translation>
    </message>
    <message>
        <source>%1 samples (the capture could not keep up)</source>
        <translation>%1 サンプル (キャプチャが追いつきませんでした)</translation>
    </message>
    <message>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>not known: give the samples a pass</source>
        <translation>不明: 1回のサンプル数を指定してください</translation>
    </message>
    <message>
        <source>channel %1</source>
        <translation>チャネル %1</translation>
    </message>
    <message>
        <source>trigger source:</source>
        <translation>トリガソース:</translation>
    </message>
    <message>
        <source>%1 of channel %2</source>
        <translation>チャネル %2 の%1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>… (%1 channels)</source>
        <translation>… (%1 チャネル)</translation>
    </message>
</context>
<context>
    <name>MeasurePanel</name>
    <message>
        <source>cursor A:</source>
        <translation>カーソル A:</translation>
    </message>
    <message>
        <source>cursor B:</source>
        <translation>カーソル B:</translation>
    </message>
    <message>
        <source>Δt (B − A):</source>
        <translation>Δt (B − A):</translation>
    </message>
    <message>
        <source>1/Δt:</source>
        <translation>1/Δt:</translation>
    </message>
    <message>
        <source>ΔV (B − A):</source>
        <translation>ΔV (B − A):</translation>
    </message>
    <message>
        <source>peak to peak:</source>
        <translation>ピーク間:</translation>
    </message>
    <message>
        <source>RMS:</source>
        <translation>実効値:</translation>
    </message>
    <message>
        <source>mean:</source>
        <translation>平均:</translation>
    </message>
    <message>
        <source>frequency:</source>
        <translation>周波数:</translation>
    </message>
    <message>
        <source>period:</source>
        <translation>周期:</translation>
    </message>
    <message>
        <source>&lt;b&gt;In view&lt;/b&gt;</source>
        <translation>&lt;b&gt;表示範囲&lt;/b&gt;</translation>
    </message>
    <message>
        <source>%1 s, %2   (index %3)</source>
        <translation>%1 s、%2   (番号 %3)</translation>
    </message>
    <message>
        <source>SNR:</source>
        <translation>SNR:</translation>
    </message>
    <message>
        <source>SINAD:</source>
        <translation>SINAD:</translation>
    </message>
    <message>
        <source>THD:</source>
        <translation>THD:</translation>
    </message>
    <message>
        <source>SFDR:</source>
        <translation>SFDR:</translation>
    </message>
    <message>
        <source>ENOB:</source>
        <translation>ENOB:</translation>
    </message>
    <message>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Hann</source>
        <translation>ハン</translation>
    </message>
    <message>
        <source>Blackman-Harris</source>
        <translation>ブラックマン・ハリス</translation>
    </message>
    <message>
        <source>&lt;b&gt;Spectrum in view&lt;/b&gt;</source>
        <translation>&lt;b&gt;表示範囲のスペクトル&lt;/b&gt;</translation>
    </message>
    <message>
        <source>window:</source>
        <translation>窓関数:</translation>
    </message>
    <message>
        <source>bits</source>
        <translation>ビット</translation>
    </message>
</context>
<context>
    <name>PlotView</name>
    <message>
        <source>16-bit output</source>
        <translation>16 ビット出力</translation>
    </message>
    <message>
        <source>outside the range</source>
        <translation>レンジ外</translation>
    </message>
    <message>
        <source>time (%1)</source>
        <translation>時間 (%1)</translation>
    </message>
    <message>
        <source>sample index</source>
        <translation>サンプル番号</translation>
    </message>
    <message>
        <source>value (%1)</source>
        <translation>値 (%1)</translation>
    </message>
    <message>
        <source>Cannot export to %1: the name must end in .png or .svg.</source>
        <translation>%1 に書き出せません: 名前は .png か .svg で終わる必要があります。</translation>
    </message>
    <message>
        <source>Cannot write %1.</source>
        <translation>%1 に書き込めません。</translation>
    </message>
    <message>
        <source>index %1   time %2 s</source>
        <translation>番号 %1   時間 %2 s</translation>
    </message>
    <message>
        <source>   value %1 %2   16-bit %3 %2   in %4</source>
        <translation>   値 %1 %2   16 ビット %3 %2   (%4)</translation>
    </message>
</context>
<context>
    <name>SpectrumView</name>
    <message>
        <source>frequency (Hz)</source>
        <translation>周波数 (Hz)</translation>
    </message>
    <message>
        <source>dBFS</source>
        <translation>dBFS</translation>
    </message>
</context>
<context>
    <name>ViewerWindow</name>
    <message>
        <source>Open &amp;recent</source>
        <translation>最近使ったファイル(&amp;R)</translation>
    </message>
    <message>
        <source>Re&amp;load</source>
        <translation>再読み込み(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;About tandrel-view</source>
        <translation>tandrel-view について(&amp;A)</translation>
    </message>
    <message>
        <source>Cannot read %1 again: %2; it is shown as it was.</source>
        <translation>%1 を読み直せません: %2。前の内容のまま表示しています。</translation>
    </message>
    <message>
        <source>Read %1 again.</source>
        <translation>%1 を読み直しました。</translation>
    </message>
    <message numerus="yes">
        <source>Read %n files again.</source>
        <translation>
            <numerusform>%n 個のファイルを読み直しました。</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 changed on disk and was read again.</source>
        <translation>%1 がディスク上で変更されたため、読み直しました。</translation>
    </message>
    <message>
        <source>&amp;%1 %2   (%3)</source>
        <translation>&amp;%1 %2   (%3)</translation>
    </message>
    <message>
        <source>No files opened yet</source>
        <translation>まだファイルを開いていません</translation>
    </message>
    <message>
        <source>&amp;Clear the list</source>
        <translation>一覧を消去(&amp;C)</translation>
    </message>
    <message>
        <source>About tandrel-view</source>
        <translation>tandrel-view について</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Tandrel waveform viewer&lt;/b&gt; %1&lt;/p&gt;&lt;p&gt;Plots waveform files as the Tandrel console reads them, and follows what the simulated board outputs.&lt;/p&gt;&lt;p&gt;Free software under the GNU General Public License, version 3 or later.&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Tandrel 波形ビューア&lt;/b&gt; %1&lt;/p&gt;&lt;p&gt;波形ファイルを Tandrel のコンソールが読むとおりに表示し、シミュレーションボードの出力を追います。&lt;/p&gt;&lt;p&gt;GNU General Public License バージョン 3 以降のもとでのフリーソフトウェアです。&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Tandrel waveform viewer</source>
        <translation>Tandrel 波形ビューア</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Open…</source>
        <translation>開く(&amp;O)…</translation>
    </message>
    <message>
        <source>&amp;Export view…</source>
        <translation>表示を書き出す(&amp;E)…</translation>
    </message>
    <message>
        <source>&amp;Close file</source>
        <translation>ファイルを閉じる(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>終了(&amp;Q)</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>表示(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Reset zoom</source>
        <translation>ズームを戻す(&amp;R)</translation>
    </message>
    <message>
        <source>%1 was removed from disk; it is shown as it was last read.</source>
        <translation>%1 はディスクから削除されました。最後に読んだ内容のまま表示しています。</translation>
    </message>
    <message>
        <source>name</source>
        <translation>名前</translation>
    </message>
    <message>
        <source>samples</source>
        <translation>サンプル数</translation>
    </message>
    <message>
        <source>min</source>
        <translation>最小</translation>
    </message>
    <message>
        <source>max</source>
        <translation>最大</translation>
    </message>
    <message>
        <source>mean</source>
        <translation>平均</translation>
    </message>
    <message>
        <source>duration</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>outside</source>
        <translation>レンジ外</translation>
    </message>
    <message>
        <source>output range:</source>
        <translation>出力レンジ:</translation>
    </message>
    <message>
        <source>clock period:</source>
        <translation>クロック周期:</translation>
    </message>
    <message>
        <source>sample index</source>
        <translation>サンプル番号</translation>
    </message>
    <message>
        <source>time</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>x axis:</source>
        <translation>横軸:</translation>
    </message>
    <message>
        <source>16-bit output in the range</source>
        <translation>レンジ内の 16 ビット出力</translation>
    </message>
    <message>
        <source>Open a waveform file: File &gt; Open, or drop it here.</source>
        <translation>波形ファイルを開いてください: ファイル &gt; 開く、またはここにドロップします。</translation>
    </message>
    <message>
        <source>Opened %1.</source>
        <translation>%1 を開きました。</translation>
    </message>
    <message>
        <source>Saved %1.</source>
        <translation>%1 を保存しました。</translation>
    </message>
    <message>
        <source>CSV columns (*.csv *.txt)</source>
        <translation>CSV の列 (*.csv *.txt)</translation>
    </message>
    <message>
        <source>Open waveform files</source>
        <translation>波形ファイルを開く</translation>
    </message>
    <message>
        <source>Waveform files (*.csv *.txt *.wav *.npy *.f32 *.i16)</source>
        <translation>波形ファイル (*.csv *.txt *.wav *.npy *.f32 *.i16)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>すべてのファイル (*)</translation>
    </message>
    <message>
        <source>Export the view</source>
        <translation>表示を書き出す</translation>
    </message>
    <message>
        <source>%1 is empty: 0 samples</source>
        <translation>%1 は空です: 0 サンプル</translation>
    </message>
    <message>
        <source>infinite</source>
        <translation>無限大</translation>
    </message>
    <message>
        <source>%1 (%2 of +inf, %3 of -inf), marked at the plot&apos;s edge</source>
        <translation>%1 (+inf が %2、-inf が %3)、グラフの端に表示</translation>
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation>PNG 画像 (*.png)</translation>
    </message>
    <message>
        <source>SVG drawing (*.svg)</source>
        <translation>SVG 図 (*.svg)</translation>
    </message>
    <message>
        <source>range %1, clock period %2 µs</source>
        <translation>レンジ %1、クロック周期 %2 µs</translation>
    </message>
    <message>
        <source>Spectrum</source>
        <translation>スペクトル</translation>
    </message>
    <message>
        <source>&amp;Spectrum</source>
        <translation>スペクトル(&amp;S)</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n samples were not captured, a break in the trace</source>
        <translation>
            <numerusform>%1: %n サンプルがキャプチャされず、トレースが途切れています</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Waveform</name>
    <message>
        <source>Cannot load %1: %2.</source>
        <translation>%1 を読み込めません: %2。</translation>
    </message>
    <message>
        <source>Cannot read %1: reading it failed part way.</source>
        <translation>%1 を読めません: 途中で読み込みに失敗しました。</translation>
    </message>
    <message>
        <source>Cannot open %1: %2.</source>
        <translation>%1 を開けません: %2。</translation>
    </message>
    <message>
        <source>channel %1</source>
        <translation>チャネル %1</translation>
    </message>
    <message>
        <source>column %1</source>
        <translation>列 %1</translation>
    </message>
</context>
</TS>
