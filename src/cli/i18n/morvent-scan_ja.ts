<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>MorventScan</name>
    <message>
        <source>%1: &quot;%2&quot; is not a whole number</source>
        <translation>%1: 「%2」は整数ではありません</translation>
    </message>
    <message>
        <source>%1 must be from %2 to %3, not %4</source>
        <translation>%1 は %2～%3 で指定してください（%4 は範囲外です）</translation>
    </message>
    <message>
        <source>--pattern: &quot;%1&quot; has no run of # for the digits</source>
        <translation>--pattern: 「%1」に桁を表す # がありません</translation>
    </message>
    <message>
        <source>--pattern must have from 1 to 8 #, not %1</source>
        <translation>--pattern の # は 1～8 個にしてください（%1 個あります）</translation>
    </message>
    <message>
        <source>Lists the missing files of a numbered series in a folder: for every number from START to END the name FRONT + the number with FIGURE digits + REAR is asked for. Exit status: 0 nothing missing, 1 something missing, 2 usage error, 3 the folder could not be queried, 4 the answer could not be written.</source>
        <translation>フォルダ内の連番ファイルの欠番を一覧にします。開始から終了までの各番号について、前 + 桁数の番号 + 後 の名前のファイルがあるかを調べます。終了ステータス: 0 欠番なし、1 欠番あり、2 使い方の誤り、3 フォルダを調べられない、4 結果を書き出せない。</translation>
    </message>
    <message>
        <source>cannot write the answer: %1</source>
        <translation>結果を書き出せません: %1</translation>
    </message>
    <message>
        <source>Text before the number.</source>
        <translation>番号の前の文字列。</translation>
    </message>
    <message>
        <source>TEXT</source>
        <translation>文字列</translation>
    </message>
    <message>
        <source>First number (0 to 99999999).</source>
        <translation>最初の番号（0～99999999）。</translation>
    </message>
    <message>
        <source>Last number (0 to 99999999).</source>
        <translation>最後の番号（0～99999999）。</translation>
    </message>
    <message>
        <source>Digits of the number, with leading zeros (1 to 8).</source>
        <translation>番号の桁数。足りない桁は 0 で埋めます（1～8）。</translation>
    </message>
    <message>
        <source>Text after the number.</source>
        <translation>番号の後の文字列。</translation>
    </message>
    <message>
        <source>FRONT, FIGURE and REAR in one: a run of # stands for the digits (scan_####.jpg).</source>
        <translation>前・桁数・後をまとめて指定します。連続した # が番号の桁を表します（scan_####.jpg）。</translation>
    </message>
    <message>
        <source>Take every value not given here from the INPUT section of this settings file (Morvent.ini).</source>
        <translation>ここで指定しない値を、この設定ファイル（Morvent.ini）の INPUT セクションから読みます。</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>names (one missing name a line), ranges (one run of missing numbers a line), frames (5,100-104,777), json or count.</source>
        <translation>names（欠番の名前を 1 行に 1 つ）、ranges（連続した欠番を 1 行に 1 つ）、frames（5,100-104,777）、json、count のいずれか。</translation>
    </message>
    <message>
        <source>FORMAT</source>
        <translation>形式</translation>
    </message>
    <message>
        <source>End names with NUL instead of a line end, for xargs -0.</source>
        <translation>名前の区切りを改行ではなく NUL にします（xargs -0 用）。</translation>
    </message>
    <message>
        <source>A file smaller than this counts as missing.</source>
        <translation>これより小さいファイルは欠番として数えます。</translation>
    </message>
    <message>
        <source>BYTES</source>
        <translation>バイト数</translation>
    </message>
    <message>
        <source>stat (one query a name), snapshot (read the folder once) or auto.</source>
        <translation>stat（名前ごとに問い合わせ）、snapshot（フォルダを一度だけ読む）、auto のいずれか。</translation>
    </message>
    <message>
        <source>HOW</source>
        <translation>方法</translation>
    </message>
    <message>
        <source>FOLDER</source>
        <translation>フォルダ</translation>
    </message>
    <message>
        <source>The folder (default: the settings file&apos;s, else the current folder).</source>
        <translation>調べるフォルダ（省略時は設定ファイルのフォルダ、なければカレントフォルダ）。</translation>
    </message>
    <message>
        <source>[FOLDER]</source>
        <translation>[フォルダ]</translation>
    </message>
    <message>
        <source>one FOLDER only, not %1</source>
        <translation>フォルダは 1 つだけ指定してください（%1 個あります）</translation>
    </message>
    <message>
        <source>--settings: cannot read &quot;%1&quot;</source>
        <translation>--settings: 「%1」を読めません</translation>
    </message>
    <message>
        <source>%1 in %2</source>
        <translation>%2 の %1</translation>
    </message>
    <message>
        <source>--pattern and --%1 cannot be given together</source>
        <translation>--pattern と --%1 は同時に指定できません</translation>
    </message>
    <message>
        <source>FOLDER is empty</source>
        <translation>フォルダが空です</translation>
    </message>
    <message>
        <source>--format must be names, ranges, frames, json or count, not &quot;%1&quot;</source>
        <translation>--format は names, ranges, frames, json, count のいずれかです（「%1」は使えません）</translation>
    </message>
    <message>
        <source>--strategy must be stat, snapshot or auto, not &quot;%1&quot;</source>
        <translation>--strategy は stat, snapshot, auto のいずれかです（「%1」は使えません）</translation>
    </message>
    <message>
        <source>--min-size: &quot;%1&quot; is not a number of bytes</source>
        <translation>--min-size: 「%1」はバイト数ではありません</translation>
    </message>
    <message>
        <source>tested %1 / %2, missing %3, %4 a second, %5:%6 left</source>
        <translation>検査中 %1 / %2  欠番 %3  毎秒 %4  残り %5:%6</translation>
    </message>
    <message>
        <source>%1: the system&apos;s character set cannot hold &quot;%2&quot;</source>
        <translation>%1: 「%2」はシステムの文字コードで表せません</translation>
    </message>
    <message>
        <source>Try &quot;morvent-scan --help&quot; for more.</source>
        <translation>詳しくは「morvent-scan --help」を見てください。</translation>
    </message>
</context>
</TS>
