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
        <translation>%1 は %2～%3 で指定してください（「%4」は範囲外です）</translation>
    </message>
    <message>
        <source>--pattern: &quot;%1&quot; has no padding token for the digits (####, @@@@, %04d, %d, $F4 or $F)</source>
        <translation>--pattern: 「%1」に桁を表すトークン（####、@@@@、%04d、%d、$F4、$F）がありません</translation>
    </message>
    <message>
        <source>--pattern must pad to from 1 to %1 digits, not %2</source>
        <translation>--pattern の桁数は 1～%1 で指定してください（%2 桁です）</translation>
    </message>
    <message>
        <source>Lists the missing files of a numbered series in a folder: for every number from START to END the name FRONT + the number with FIGURE digits + REAR is asked for. Exit status: 0 nothing missing, 1 something missing, 2 usage error, 3 the folder could not be queried, 4 the answer could not be written.</source>
        <translation>フォルダ内の連番ファイルの欠番を一覧にします。開始から終了までの各番号について、「前 + 桁数の番号 + 後」という名前のファイルがあるかを調べます。終了ステータスは、0 が欠番なし、1 が欠番あり、2 が使い方の誤り、3 がフォルダを調べられなかったとき、4 が結果を書き出せなかったときです。</translation>
    </message>
    <message>
        <source>cannot write the answer: %1</source>
        <translation>結果を書き出せません: %1</translation>
    </message>
    <message>
        <source>Text before the number.</source>
        <translation>番号の前の文字列です。</translation>
    </message>
    <message>
        <source>TEXT</source>
        <translation>文字列</translation>
    </message>
    <message>
        <source>First number (any 32-bit number). A --pattern without --start, --end and --frames tests from the first to the last file of the series found in the folder.</source>
        <translation>最初の番号です（32 ビットの整数）。--pattern で --start、--end、--frames のどれも指定しないときは、フォルダにある連番の最初のファイルから最後のファイルまでを調べます。</translation>
    </message>
    <message>
        <source>Last number (any 32-bit number).</source>
        <translation>最後の番号です（32 ビットの整数）。</translation>
    </message>
    <message>
        <source>Digits of the number, with leading zeros (1 to 10).</source>
        <translation>番号の桁数です。足りない桁は 0 で埋めます（1～10）。</translation>
    </message>
    <message>
        <source>Text after the number.</source>
        <translation>番号の後の文字列です。</translation>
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
        <source>names (one missing name a line), ranges (one run of missing numbers a line), frames (5,100-104,777), json or count; without a pattern, table (the default), json, frames, names or count.</source>
        <translation>names（欠番の名前を 1 行に 1 つ）、ranges（連続した欠番を 1 行に 1 つ）、frames（5,100-104,777）、json、count のいずれかです。パターンなしのときは table（既定）、json、frames、names、count のいずれかです。</translation>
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
        <translation>stat（名前ごとに問い合わせる）、snapshot（フォルダを一度だけ読む）、auto のいずれかです。</translation>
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
        <source>The folder (default: the settings file&apos;s, else the current folder). Without a pattern, every series of each FOLDER is found.</source>
        <translation>フォルダです（省略時は設定ファイルのフォルダ、なければ現在のフォルダ）。パターンを指定しないと、各フォルダの連番をすべて見つけます。</translation>
    </message>
    <message>
        <source>[FOLDER...]</source>
        <translation>[フォルダ...]</translation>
    </message>
    <message>
        <source>one FOLDER only, not %1</source>
        <translation>フォルダは 1 つだけ指定してください（%1 個あります）</translation>
    </message>
    <message>
        <source>--settings: cannot read &quot;%1&quot;: %2</source>
        <translation>--settings: 「%1」を読めません: %2</translation>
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
        <source>--format must be names, ranges, frames, json, count or table, not &quot;%1&quot;</source>
        <translation>--format は names、ranges、frames、json、count、table のいずれかで指定してください（「%1」は使えません）</translation>
    </message>
    <message>
        <source>--strategy must be stat, snapshot or auto, not &quot;%1&quot;</source>
        <translation>--strategy は stat、snapshot、auto のいずれかで指定してください（「%1」は使えません）</translation>
    </message>
    <message>
        <source>--min-size: &quot;%1&quot; is not a number of bytes</source>
        <translation>--min-size: 「%1」はバイト数ではありません</translation>
    </message>
    <message>
        <source>tested %1 / %2, missing %3, %4 a second, %5:%6 left</source>
        <translation>検査中 %1 / %2  欠番 %3  毎秒 %4 件  残り %5:%6</translation>
    </message>
    <message>
        <source>%1: the system&apos;s character set cannot hold &quot;%2&quot;</source>
        <translation>%1: 「%2」はシステムの文字コードで表せません</translation>
    </message>
    <message>
        <source>Try &quot;morvent-scan --help&quot; for more.</source>
        <translation>詳しくは「morvent-scan --help」を見てください。</translation>
    </message>
    <message>
        <source>--pattern: &quot;%1&quot; mixes two kinds of padding token</source>
        <translation>--pattern: 「%1」に 2 種類の桁トークンが混ざっています</translation>
    </message>
    <message>
        <source>The frames to test instead of START to END, as render managers write them: 1-100x2, 1,5,10-20, -10--1, 100-1; 1-100y2 (the frames x2 skips), 1-100:8 (every frame, staggered), 100-1x-3.</source>
        <translation>開始～終了の代わりに調べるフレームです。レンダーマネージャの書き方で指定します: 1-100x2（間隔つきの範囲）、1,5,10-20、-10--1、100-1、1-100y2（x2 で飛ばすフレーム）、1-100:8（全フレームを間隔を縮めながら）、100-1x-3。</translation>
    </message>
    <message>
        <source>--frames and --%1 cannot be given together</source>
        <translation>--frames と --%1 は同時に指定できません</translation>
    </message>
    <message>
        <source>--frames: &quot;%1&quot; is not a frame set: &quot;%2&quot; is not a frame, a range a-b or a range with a step a-bxN</source>
        <translation>--frames: 「%1」はフレームの指定ではありません: 「%2」はフレーム、範囲 a-b、間隔つきの範囲 a-bxN のどれでもありません</translation>
    </message>
    <message>
        <source>START %1 is above END %2: there is nothing to test</source>
        <translation>開始「%1」が終了「%2」より大きいため、調べる番号がありません</translation>
    </message>
    <message>
        <source>Without a pattern: find the series in every sub-folder too (hidden folders and links to folders are not entered).</source>
        <translation>パターンなしのとき、サブフォルダの連番も探します（隠しフォルダとフォルダへのリンクには入りません）。</translation>
    </message>
    <message>
        <source>Without a pattern: list the names that belong to no series too.</source>
        <translation>パターンなしのとき、どの連番にも属さない名前も一覧にします。</translation>
    </message>
    <message>
        <source>Folders read at once by --recursive (1 to 64; default 16).</source>
        <translation>--recursive で同時に読むフォルダの数です（1～64、既定は 16）。</translation>
    </message>
    <message>
        <source>--%1 finds series: it cannot be given with a pattern</source>
        <translation>--%1 は連番を探すためのもので、パターンと同時には指定できません</translation>
    </message>
    <message>
        <source>--threads must be from 1 to 64, not &quot;%1&quot;</source>
        <translation>--threads は 1～64 で指定してください（「%1」は使えません）</translation>
    </message>
    <message>
        <source>--format ranges needs a pattern</source>
        <translation>--format ranges にはパターンが必要です</translation>
    </message>
    <message>
        <source>--format table lists found series: it cannot be given with a pattern</source>
        <translation>--format table は見つけた連番の一覧で、パターンと同時には指定できません</translation>
    </message>
    <message>
        <source>FOLDER: the system&apos;s character set cannot hold &quot;%1&quot;</source>
        <translation>フォルダ: 「%1」はシステムの文字コードで表せません</translation>
    </message>
    <message>
        <source>folders read %1, series found %2</source>
        <translation>読んだフォルダ %1、見つけた連番 %2</translation>
    </message>
    <message>
        <source>%1 found</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>%1 missing</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>(mixed padding)</source>
        <translation>（桁数が混在）</translation>
    </message>
    <message>
        <source>SERIES</source>
        <translation>連番</translation>
    </message>
    <message>
        <source>RANGE</source>
        <translation>範囲</translation>
    </message>
    <message>
        <source>FOUND, MISSING AND THE FRAMES MISSING</source>
        <translation>   あり    欠番  欠けたフレーム</translation>
    </message>
    <message>
        <source>%1 series, %2 found, %3 missing</source>
        <translation>連番 %1 件、あり %2 件、欠番 %3 件</translation>
    </message>
    <message>
        <source>(no series)</source>
        <translation>（連番なし）</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>通常のファイルではありません</translation>
    </message>
    <message>
        <source>%1 in %2: the value is not valid in the system&apos;s character set</source>
        <translation>%2 の %1: 値がシステムの文字コードで読めません</translation>
    </message>
    <message>
        <source>Print each name with its folder, for tools that need a path.</source>
        <translation>名前をフォルダ付きで出力します（パスを必要とするツール用）。</translation>
    </message>
    <message>
        <source>morvent-scan: the folder was read once</source>
        <translation>morvent-scan: フォルダを一度だけ読みました</translation>
    </message>
    <message>
        <source>morvent-scan: one query a name, each asked alone: they were fast (%1 would keep slow ones in flight)</source>
        <translation>morvent-scan: 名前ごとに一件ずつ問い合わせました。問い合わせが速かったためです（遅い場合は %1 で並行して問い合わせます）</translation>
    </message>
    <message>
        <source>morvent-scan: one query a name: %1 asked alone, %2 kept in flight through %3 (at most %4 at once)</source>
        <translation>morvent-scan: 名前ごとに問い合わせ: %1 件は一件ずつ、%2 件は %3 で並行して（同時に最大 %4 件）</translation>
    </message>
    <message>
        <source>Say on standard error how the names were asked: the folder read once, or one query a name, and how many of those were kept in flight; with --watch, whether the folder is watched or polled.</source>
        <translation>名前の問い合わせ方を標準エラー出力に表示します（フォルダを一度だけ読んだか、名前ごとに問い合わせたか、そのうち何件を並行して問い合わせたか）。--watch では、フォルダを監視するか問い合わせで調べるかも表示します。</translation>
    </message>
    <message>
        <source>With --watch: stop waiting after DURATION (90s, 20m, 2h, 1h30m; default: no limit).</source>
        <translation>--watch で: 時間が過ぎたら待つのをやめます（90s、20m、2h、1h30m など。既定は制限なし）。</translation>
    </message>
    <message>
        <source>DURATION</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>With --watch: a frame counts once its size and time have not changed for SECONDS (for renderers that write in place over a network).</source>
        <translation>--watch で: サイズと更新時刻が指定の秒数変わらなかったフレームを数えます（ネットワーク越しにその場で書き込むレンダラー向け）。</translation>
    </message>
    <message>
        <source>SECONDS</source>
        <translation>秒数</translation>
    </message>
    <message>
        <source>With --watch: how often the folder&apos;s path is looked at, and on a network or FUSE share, which does not report other machines&apos; writes, the missing frames asked for: every SECONDS (default 3).</source>
        <translation>--watch で: フォルダのパスを確かめる間隔です。他のマシンの書き込みを通知しないネットワーク共有や FUSE では、欠番だけを問い合わせる間隔でもあります（秒数、既定は 3）。</translation>
    </message>
    <message>
        <source>With --watch: print the frames already there (with --check, the sound ones) first, as if they had just arrived, so that a pipe gets every frame of the series once.</source>
        <translation>--watch で: すでにあるフレーム（--check では正常なもの）を、届いたばかりのように先に出力します。パイプにはシリーズのどのフレームも一度ずつ渡ります。</translation>
    </message>
    <message>
        <source>With --watch: poll every --interval even where the folder could be watched.</source>
        <translation>--watch で: フォルダを監視できる場合でも --interval ごとに問い合わせます。</translation>
    </message>
    <message>
        <source>--%1 goes with --watch</source>
        <translation>--%1 は --watch と共に指定してください</translation>
    </message>
    <message>
        <source>--watch needs a pattern: it waits for the frames of one series</source>
        <translation>--watch にはパターンが必要です（1 つの連番のフレームを待ちます）</translation>
    </message>
    <message>
        <source>--watch cannot follow names with * or ?</source>
        <translation>--watch は * や ? を含む名前を追えません</translation>
    </message>
    <message>
        <source>--watch follows the names of one folder: REAR cannot hold &quot;/&quot;</source>
        <translation>--watch は 1 つのフォルダ内の名前を追います: 後に「/」は使えません</translation>
    </message>
    <message>
        <source>--timeout: &quot;%1&quot; is not a length of time (90s, 20m, 2h)</source>
        <translation>--timeout: 「%1」は時間の長さではありません（90s、20m、2h など）</translation>
    </message>
    <message>
        <source>--settle: &quot;%1&quot; is not a number of seconds</source>
        <translation>--settle: 「%1」は秒数ではありません</translation>
    </message>
    <message>
        <source>--interval: &quot;%1&quot; is not a number of seconds above 0</source>
        <translation>--interval: 「%1」は 0 より大きい秒数ではありません</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>%1 was removed: it is missing again</source>
        <translation>「%1」が削除されました。再び欠番です</translation>
    </message>
    <message>
        <source>the file system was unmounted</source>
        <translation>ファイルシステムがアンマウントされました</translation>
    </message>
    <message>
        <source>the folder was moved away while it was watched</source>
        <translation>監視中にフォルダが移動されました</translation>
    </message>
    <message>
        <source>polling %1 every %2, as --poll asks</source>
        <translation>「%1」を %2 ごとに問い合わせます（--poll の指定）</translation>
    </message>
    <message>
        <source>polling %1 every %2: %3 does not report the changes other machines make</source>
        <translation>「%1」を %2 ごとに問い合わせます: %3 は他のマシンによる変更を通知しません</translation>
    </message>
    <message>
        <source>watching %1: the file system reports each change (inotify)</source>
        <translation>「%1」を監視します: ファイルシステムが変更を通知します（inotify）</translation>
    </message>
    <message>
        <source>polling %1 every %2: the folder cannot be watched: %3</source>
        <translation>「%1」を %2 ごとに問い合わせます: フォルダを監視できません: %3</translation>
    </message>
    <message>
        <source>the wait was stopped: %1 of %2 frames are still missing: %3</source>
        <translation>待機を中止しました: %2 件中 %1 件が欠番のままです: %3</translation>
    </message>
    <message>
        <source>the wait timed out: %1 of %2 frames are still missing: %3</source>
        <translation>待機が時間切れになりました: %2 件中 %1 件が欠番のままです: %3</translation>
    </message>
    <message>
        <source>waiting: %1 of %2 missing …</source>
        <translation>待機中 欠番 %1 / %2 件 …</translation>
    </message>
    <message>
        <source>waiting: %1 of %2 missing … last %3</source>
        <translation>待機中 欠番 %1 / %2 件 … 最新 %3</translation>
    </message>
    <message>
        <source>morvent-scan: testing %1 to %2, the first and the last file of %3 (no --start, --end or --frames given)</source>
        <translation>morvent-scan: 「%3」の最初と最後のファイルの番号 %1～%2 を調べます（--start、--end、--frames の指定なし）</translation>
    </message>
    <message>
        <source>With -r and --format json: take the folders that have not changed since the walk that wrote FILE from it, and read only the others.</source>
        <translation>-r と --format json で: そのファイルを書いた走査のあとで変わっていないフォルダはそこから取り、ほかのフォルダだけを読みます。</translation>
    </message>
    <message>
        <source>With -r: walk only the shard of this plan (written by &quot;morvent-scan plan&quot;) that --shard or the job array&apos;s task number names.</source>
        <translation>-r で: この計画（「morvent-scan plan」で作ったもの）のうち、--shard かジョブ配列のタスク番号が指すシャードだけをたどります。</translation>
    </message>
    <message>
        <source>The shard of --plan to walk (from 0).</source>
        <translation>たどる --plan のシャードです（0 から）。</translation>
    </message>
    <message>
        <source>The variable that holds the shard&apos;s number, when --shard is not given (default: SLURM_ARRAY_TASK_ID, else JOB_COMPLETION_INDEX).</source>
        <translation>--shard がないときにシャードの番号を持つ環境変数です。既定は SLURM_ARRAY_TASK_ID で、なければ JOB_COMPLETION_INDEX です。</translation>
    </message>
    <message>
        <source>Write the answer to FILE, put in place only once it is complete.</source>
        <translation>結果を出力先のファイルに書きます。書き終えてから置くので、途中のものは残りません。</translation>
    </message>
    <message>
        <source>OUTPUT</source>
        <translation>出力先</translation>
    </message>
    <message>
        <source>VAR</source>
        <translation>変数</translation>
    </message>
    <message>
        <source>--%1 walks a tree: it needs -r and no pattern</source>
        <translation>--%1 はフォルダの木をたどります: -r が必要で、パターンは指定できません</translation>
    </message>
    <message>
        <source>--shard needs --plan</source>
        <translation>--shard には --plan が必要です</translation>
    </message>
    <message>
        <source>--plan needs the shard: give --shard, or run as a task of a job array (%1)</source>
        <translation>--plan にはシャードが必要です: --shard を指定するか、ジョブ配列のタスクとして実行してください（%1）</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not the number of a shard</source>
        <translation>%1: 「%2」はシャードの番号ではありません</translation>
    </message>
    <message>
        <source>--since and --plan write JSON lines: give --format json</source>
        <translation>--since と --plan は JSON の行を書きます: --format json を指定してください</translation>
    </message>
    <message>
        <source>--plan names the folders: give no FOLDER</source>
        <translation>--plan がフォルダを決めます: フォルダは指定しないでください</translation>
    </message>
    <message>
        <source>%1: cannot read &quot;%2&quot;: %3</source>
        <translation>%1: 「%2」を読めません: %3</translation>
    </message>
    <message>
        <source>--plan: &quot;%1&quot; has no shard %2</source>
        <translation>--plan: 「%1」にシャード %2 はありません</translation>
    </message>
    <message>
        <source>plan: give one ROOT, not %1</source>
        <translation>plan: ROOT は 1 つだけ指定してください（%1 個あります）</translation>
    </message>
    <message>
        <source>plan: --shards must be from 1 to 100000</source>
        <translation>plan: --shards は 1～100000 で指定してください</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot;, line %3 is no answer of morvent-scan</source>
        <translation>%1: 「%2」の %3 行目は morvent-scan の結果ではありません</translation>
    </message>
    <message>
        <source>not JSON: %1</source>
        <translation>JSON ではありません: %1</translation>
    </message>
    <message>
        <source>merge: give the shards&apos; answers to merge</source>
        <translation>merge: 合わせるシャードの結果を指定してください</translation>
    </message>
    <message>
        <source>merge: no shard has finished</source>
        <translation>merge: 終わったシャードがありません</translation>
    </message>
    <message>
        <source>merge: these shards have not finished: %1</source>
        <translation>merge: 終わっていないシャードがあります: %1</translation>
    </message>
    <message>
        <source>%1 of %2 folders taken from the earlier walk, the others read</source>
        <translation>%2 フォルダのうち %1 フォルダは前の走査から取り、ほかは読みました</translation>
    </message>
    <message>
        <source>Judge every present frame too: a frame that is empty, truncated, corrupt (EXR, PNG, JPEG, TIFF, DPX read by their structure), small, stale, unreadable, a mismatch (its resolution, channels, pixel type or compression not the series&apos;) or a duplicate (a copy of the frame before it) is bad. The bad frames are listed with their reason, and frames, names, ranges and count give the missing and the bad frames: the frames to render again (exit 1 when there is any). --check=full reads more, for what only a full read shows: every OpenEXR chunk&apos;s leader, every PNG checksum, every JPEG marker after the scan.</source>
        <translation>存在する各フレームも検査します。空、途切れ、破損（EXR、PNG、JPEG、TIFF、DPX は構造を読みます）、小さい、古い、読めない、不一致（解像度、チャンネル、ピクセル型、圧縮が連番のほかのフレームと違う）、重複（前のフレームのコピー）のフレームは不良です。不良フレームを理由とともに示し、frames、names、ranges、count は欠番と不良フレーム、つまりレンダリングし直すフレームを出します（どちらかがあれば終了ステータス 1）。--check=full はより多くを読み、全体を読んで初めてわかることを調べます: OpenEXR の全チャンクの先頭、PNG の全チェックサム、JPEG のスキャン後の全マーカー。</translation>
    </message>
    <message>
        <source>With --check: a frame under R times the median size of the frames around it is small, unless the series leads into it, as into a fade (0 &lt;= R &lt; 1, 0 for no size rule; default 0.25).</source>
        <translation>--check で: 前後のフレームのサイズの中央値の R 倍に満たないフレームを「小さい」とします。ただしフェードのように連番がそこへ続いていくものは除きます（0 &lt;= R &lt; 1、0 でサイズの規則なし。既定は 0.25）。</translation>
    </message>
    <message>
        <source>With --check: a frame modified before WHEN is stale. WHEN is a time (2026-12-20T14:00, local time, or @SECONDS since 1970) or a file whose modification time is taken (a render&apos;s job file).</source>
        <translation>--check で: 日時より前に更新されたフレームを「古い」とします。日時は時刻（2026-12-20T14:00 の形の現地時刻、または 1970 年からの秒数 @SECONDS）か、更新時刻を使うファイル（レンダリングのジョブファイルなど）です。</translation>
    </message>
    <message>
        <source>WHEN</source>
        <translation>日時</translation>
    </message>
    <message>
        <source>--check is quick or full, not &quot;%1&quot;</source>
        <translation>--check は quick か full です（「%1」は使えません）</translation>
    </message>
    <message>
        <source>--%1 goes with --check</source>
        <translation>--%1 は --check と共に指定してください</translation>
    </message>
    <message>
        <source>--small-ratio must be 0 (no size rule) or above, and below 1, not &quot;%1&quot;</source>
        <translation>--small-ratio は 0（サイズの規則なし）以上 1 未満の値で指定してください（「%1」は使えません）</translation>
    </message>
    <message>
        <source>--newer-than: &quot;%1&quot; is neither a time (2026-12-20T14:00, @SECONDS) nor a file (%2)</source>
        <translation>--newer-than: 「%1」は時刻（2026-12-20T14:00、@SECONDS）でもファイルでもありません（%2）</translation>
    </message>
    <message>
        <source>@ takes a whole number of seconds</source>
        <translation>@ の後には秒数を整数で書きます</translation>
    </message>
    <message>
        <source>--since cannot be given with --check: a frame written again in place leaves its folder unchanged</source>
        <translation>--since と --check は同時に指定できません: 同じ場所に書き直されたフレームではフォルダが変わりません</translation>
    </message>
    <message>
        <source>--check judges the frames of named files: the names cannot hold * or ?</source>
        <translation>--check は名前の決まったファイルのフレームを調べます: 名前に * や ? は使えません</translation>
    </message>
    <message>
        <source>%1 series, %2 found, %3 missing, %4 bad</source>
        <translation>連番 %1 件、あり %2 件、欠番 %3 件、不良 %4 件</translation>
    </message>
    <message>
        <source>%1 bad</source>
        <translation>不良 %1 件</translation>
    </message>
    <message>
        <source>%1 is bad (%2: %3): waiting for it to be written again</source>
        <translation>「%1」は不良です（%2: %3）。書き直されるのを待ちます</translation>
    </message>
    <message>
        <source>of them bad: %1</source>
        <translation>うち不良: %1</translation>
    </message>
    <message>
        <source>%1 is being written again: waiting for it to be closed</source>
        <translation>「%1」は書き直し中です。閉じられるのを待ちます</translation>
    </message>
    <message>
        <source>Keep the series open after the first check and wait until no frame is missing (exit 0). A frame counts once it is written and closed or moved into place; names prints each as it arrives, json one event a line. When --timeout runs out, or on SIGINT or SIGTERM, the frames still missing are reported (exit 1). Needs the frames to wait for: --start or --end, --frames or --settings.</source>
        <translation>最初の確認のあとも連番を見張り、欠番がなくなるまで待ちます（終了ステータス 0）。フレームは書き終えて閉じられたとき、または移動して置かれたときに数えます。names は届いたフレームを 1 つずつ、json はイベントを 1 行に 1 つ出力します。--timeout の時間が過ぎたとき、または SIGINT か SIGTERM を受けたときは、残った欠番を出力します（終了ステータス 1）。待つフレームは --start か --end、--frames、--settings のどれかで指定します。</translation>
    </message>
    <message>
        <source>%1: no file of %2 is there: give the frames to test with --start or --end, or --frames</source>
        <translation>%1: 「%2」のファイルが 1 つもありません。調べるフレームを --start か --end、または --frames で指定してください</translation>
    </message>
    <message>
        <source>Waiting for a render: this makes a proxy of each frame as soon as it is written, and ends with exit 0 when all 240 are there, or with exit 1 and the frames still missing (on stderr) when two hours have passed.</source>
        <translation>レンダリングを待つ例です。次のコマンドは、フレームが書き終わるたびにそのプロキシを作り、240 枚そろうと終了ステータス 0 で終わり、2 時間たってもそろわないときは残った欠番を標準エラー出力に示して終了ステータス 1 で終わります。</translation>
    </message>
    <message>
        <source>--watch needs the frames to wait for: --start or --end, --frames or --settings</source>
        <translation>--watch には待つフレームの指定が必要です: --start か --end、--frames、または --settings</translation>
    </message>
    <message>
        <source>names with * or ? need the frames to test: --start or --end, or --frames</source>
        <translation>* や ? を含む名前には調べるフレームの指定が必要です: --start か --end、または --frames</translation>
    </message>
    <message>
        <source>names in many folders (REAR holds &quot;/&quot;) need the frames to test: --start or --end, or --frames</source>
        <translation>複数のフォルダにわたる名前（後に「/」を含む）には調べるフレームの指定が必要です: --start か --end、または --frames</translation>
    </message>
    <message>
        <source>FOUND, MISSING, THE FRAMES MISSING AND THE BAD ONES</source>
        <translation>   あり    欠番  欠けたフレーム  不良</translation>
    </message>
    <message>
        <source>empty</source>
        <comment>a bad frame</comment>
        <translation>空</translation>
    </message>
    <message>
        <source>truncated</source>
        <comment>a bad frame</comment>
        <translation>途切れ</translation>
    </message>
    <message>
        <source>corrupt</source>
        <comment>a bad frame</comment>
        <translation>破損</translation>
    </message>
    <message>
        <source>small</source>
        <comment>a bad frame</comment>
        <translation>小さい</translation>
    </message>
    <message>
        <source>stale</source>
        <comment>a bad frame</comment>
        <translation>古い</translation>
    </message>
    <message>
        <source>unreadable</source>
        <comment>a bad frame</comment>
        <translation>読めない</translation>
    </message>
    <message>
        <source>mismatch</source>
        <comment>a bad frame</comment>
        <translation>不一致</translation>
    </message>
    <message>
        <source>duplicate</source>
        <comment>a bad frame</comment>
        <translation>重複</translation>
    </message>
    <message>
        <source>, </source>
        <comment>between the items of a list</comment>
        <translation>、</translation>
    </message>
    <message>
        <source>Unknown option &apos;%1&apos;.</source>
        <comment>an option as it was typed</comment>
        <translation>「%1」は不明なオプションです</translation>
    </message>
    <message>
        <source>Unknown options: %1.</source>
        <comment>an option as it was typed</comment>
        <translation>「%1」は不明なオプションです</translation>
    </message>
    <message>
        <source>The digits each # of --pattern stands for: 1 (the default: f_####.exr is 4 digits) or 4, as fileseq and Katana read it (f_#.exr is 4 digits). Default: $MORVENT_HASH_WIDTH, else 1.</source>
        <translation>--pattern の # 1 つが表す桁数: 1（既定。f_####.exr は 4 桁）または 4（fileseq・Katana の読み方。f_#.exr は 4 桁）。既定値は $MORVENT_HASH_WIDTH、なければ 1。</translation>
    </message>
    <message>
        <source>%1 must be 1 or 4, not &quot;%2&quot;</source>
        <translation>%1 は 1 か 4 で指定してください（「%2」は指定できません）</translation>
    </message>
    <message>
        <source>%1 has names of four digits there: a lone # is one digit here; --hash-width 4 reads it as four, as fileseq does</source>
        <translation>そこには %1 の 4 桁の名前があります: ここでは # 1 つは 1 桁です。--hash-width 4 を指定すると fileseq と同じく 4 桁として読みます</translation>
    </message>
    <message>
        <source>no series found; names with a number but in no series: %1 (--singles lists them)</source>
        <translation>連番は見つかりませんでした。番号を含むが連番に属さない名前: %1 件（--singles で一覧できます）</translation>
    </message>
    <message>
        <source>Without a pattern: group the names or paths of the file LIST (- for the standard input), one a line (with -0, NUL-separated), into series by the rule of a folder&apos;s, without reading the disk.</source>
        <translation>パターンなしのとき: ファイル LIST（- は標準入力）の名前またはパスを、1 行に 1 つ（-0 では NUL 区切り）読み、ディスクを読まずにフォルダと同じ決まりで連番にまとめます。</translation>
    </message>
    <message>
        <source>--from-list groups the names of a list: it takes no FOLDER and no -r</source>
        <translation>--from-list は一覧の名前をまとめます: フォルダと -r は指定できません</translation>
    </message>
    <message>
        <source>standard input</source>
        <translation>標準入力</translation>
    </message>
    <message>
        <source>morvent-scan: testing %1 to %2, from the first file of %3 (no --start given)</source>
        <translation>morvent-scan: 「%3」の最初のファイルの番号から %1～%2 を調べます（--start の指定なし）</translation>
    </message>
    <message>
        <source>morvent-scan: testing %1 to %2, up to the last file of %3 (no --end given)</source>
        <translation>morvent-scan: 「%3」の最後のファイルの番号まで %1～%2 を調べます（--end の指定なし）</translation>
    </message>
    <message>
        <source>%1: the files of %2 are numbered %3 to %4: none is left to test from START %5 to END %6</source>
        <translation>%1: 「%2」のファイルの番号は %3～%4 です。開始「%5」から終了「%6」までに調べるフレームはありません</translation>
    </message>
    <message>
        <source>plan %1: shards %2</source>
        <translation>プラン %1: シャード %2</translation>
    </message>
    <message>
        <source>merge: the shards are of different plans (%1): give the plan they are to be of with --plan</source>
        <translation>merge: シャードが別々のプランのものです（%1）。どのプランのものとするかを --plan で指定してください</translation>
    </message>
    <message>
        <source>merge: shards %1 are of another plan than &quot;%2&quot; (%3)</source>
        <translation>merge: シャード %1 は「%2」とは別のプランのものです（%3）</translation>
    </message>
    <message>
        <source>--since: &quot;%1&quot; is the walk of other options (%2) than this one&apos;s (%3): give the same options, or walk without --since</source>
        <translation>--since: 「%1」は別のオプション（%2）で調べた結果です。今回のオプションは（%3）です。同じオプションを指定するか、--since なしで調べてください</translation>
    </message>
    <message>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message numerus="yes">
        <source>merge: %n folder(s) of the plan have no record: %1</source>
        <translation>
            <numerusform>merge: プランの %n 個のフォルダに記録がありません: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>--pattern: &quot;%1&quot; names its tile more than one way: give &lt;UDIM&gt;, &lt;UVTILE&gt;, &lt;U&gt; and &lt;V&gt;, or &lt;u&gt; and &lt;v&gt;</source>
        <translation>--pattern: 「%1」はタイルを複数の書き方で表しています: &lt;UDIM&gt;、&lt;UVTILE&gt;、&lt;U&gt; と &lt;V&gt;、&lt;u&gt; と &lt;v&gt; のどれか 1 つにしてください</translation>
    </message>
    <message>
        <source>The tiles a texture&apos;s --pattern must have (its tile token: &lt;UDIM&gt;, %(UDIM)d, $UDIM, &lt;UVTILE&gt;, %(UVTILE)d, &lt;U&gt; and &lt;V&gt;, %(U)d and %(V)d, &lt;u&gt; and &lt;v&gt;): UDIM numbers and ranges (1001-1004,1011), or tiles as the names write them (u1_v1; u0_v0 for &lt;u&gt; and &lt;v&gt;). Default: the tiles of its other maps (tex_normal.1001.exr beside tex_diffuse.&lt;UDIM&gt;.exr), else those found: no tile is missing then.</source>
        <translation>テクスチャの --pattern（タイルのトークン: &lt;UDIM&gt;、%(UDIM)d、$UDIM、&lt;UVTILE&gt;、%(UVTILE)d、&lt;U&gt; と &lt;V&gt;、%(U)d と %(V)d、&lt;u&gt; と &lt;v&gt;）にあるべきタイル。UDIM 番号とその範囲（1001-1004,1011）、または名前に書かれるとおりのタイル（u1_v1。&lt;u&gt; と &lt;v&gt; では u0_v0）。既定: ほかのマップのタイル（tex_diffuse.&lt;UDIM&gt;.exr の横の tex_normal.1001.exr）、なければ見つかったタイル（このときは欠けたタイルはありません）。</translation>
    </message>
    <message>
        <source>FRONT, FIGURE and REAR in one, with a padding token for the digits: scan_####.jpg, scan_@@@@.jpg, scan_%04d.jpg, scan_$F4.jpg (scan_%d.jpg, scan_$F.jpg: no padding). A texture&apos;s tile token names its tiles: tex.&lt;UDIM&gt;.exr (also $UDIM, %(UDIM)d: tex.1001.exr), tex.&lt;UVTILE&gt;.exr (tex.u1_v1.exr), Mudbox&apos;s tex_u&lt;U&gt;_v&lt;V&gt;.exr (from 1), ZBrush&apos;s tex_u&lt;u&gt;_v&lt;v&gt;.exr (from 0), tex.&lt;UDIM&gt;.####.exr (with frames).</source>
        <translation>前、桁数、後をまとめて指定します。桁はトークンで表します: scan_####.jpg、scan_@@@@.jpg、scan_%04d.jpg、scan_$F4.jpg（scan_%d.jpg、scan_$F.jpg は 0 埋めなし）。テクスチャのタイルのトークンはタイルを表します: tex.&lt;UDIM&gt;.exr（$UDIM、%(UDIM)d も。tex.1001.exr）、tex.&lt;UVTILE&gt;.exr（tex.u1_v1.exr）、Mudbox の tex_u&lt;U&gt;_v&lt;V&gt;.exr（1 から）、ZBrush の tex_u&lt;u&gt;_v&lt;v&gt;.exr（0 から）、tex.&lt;UDIM&gt;.####.exr（フレームつき）。</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not a tile: a UDIM number from 1001, a range of them (1001-1010), or a tile as %3</source>
        <translation>%1: 「%2」はタイルではありません: 1001 からの UDIM 番号、その範囲（1001-1010）、または %3 の形のタイルで指定してください</translation>
    </message>
    <message>
        <source>--pattern: a tile&apos;s names cannot hold * or ?</source>
        <translation>--pattern: タイルの名前には * と ? を使えません</translation>
    </message>
    <message>
        <source>--pattern: the tiles of one texture lie in one folder: no &quot;/&quot; after the tile token</source>
        <translation>--pattern: 1 つのテクスチャのタイルは 1 つのフォルダにあります: タイルのトークンの後には「/」を書けません</translation>
    </message>
    <message>
        <source>--frames and --tiles cannot be given together: the names have no frame, --frames are their tiles</source>
        <translation>--frames と --tiles は同時に指定できません: 名前にフレームがないので、--frames がタイルです</translation>
    </message>
    <message>
        <source>--tiles needs a pattern with a tile token: &lt;UDIM&gt;, %(UDIM)d, $UDIM, &lt;UVTILE&gt;, &lt;U&gt; and &lt;V&gt;, &lt;u&gt; and &lt;v&gt;</source>
        <translation>--tiles にはタイルのトークンのあるパターンが必要です: &lt;UDIM&gt;、%(UDIM)d、$UDIM、&lt;UVTILE&gt;、&lt;U&gt; と &lt;V&gt;、&lt;u&gt; と &lt;v&gt;</translation>
    </message>
    <message>
        <source>--%1: the names have no frame, only a tile: give the tiles with --tiles</source>
        <translation>--%1: 名前にはフレームがなく、タイルだけです: タイルは --tiles で指定してください</translation>
    </message>
    <message>
        <source>--watch follows frames: it cannot wait for tiles</source>
        <translation>--watch はフレームを待ちます: タイルは待てません</translation>
    </message>
    <message>
        <source>--check judges frames: it cannot be given with a tile token</source>
        <translation>--check はフレームを判定します: タイルのトークンとは指定できません</translation>
    </message>
    <message>
        <source>%1: no tile of %2 is there: give the tiles to expect with --tiles</source>
        <translation>%1: %2 のタイルが 1 つもありません: 期待するタイルを --tiles で指定してください</translation>
    </message>
    <message>
        <source>morvent-scan: the tiles expected are those of the maps %1 beside %2 (--tiles gives them)</source>
        <translation>morvent-scan: 期待するタイルは、%2 の横にあるマップ %1 のタイルです（--tiles で指定できます）</translation>
    </message>
    <message>
        <source>tiles (u,v): %1</source>
        <translation>タイル (u,v): %1</translation>
    </message>
    <message>
        <source>The views of a --pattern with a view token, as Nuke and RV write them (%V: the view, left; %v: its first letter, l), each a series of its own: left,right. Default: the views found.</source>
        <translation>ビューのトークンのある --pattern のビュー（Nuke と RV の書き方。%V はビュー名 left、%v はその頭文字 l）。ビューごとに別の連番として調べます: left,right。既定: 見つかったビュー。</translation>
    </message>
    <message>
        <source>--pattern: a view token and a tile token cannot stand in one pattern</source>
        <translation>--pattern: ビューのトークンとタイルのトークンは 1 つのパターンに書けません</translation>
    </message>
    <message>
        <source>--views needs a pattern with a view token: %V or %v</source>
        <translation>--views にはビューのトークン（%V または %v）のあるパターンが必要です</translation>
    </message>
    <message>
        <source>--views: &quot;%1&quot; is not a view&apos;s name</source>
        <translation>--views: 「%1」はビューの名前ではありません</translation>
    </message>
    <message>
        <source>--watch follows one series: give the pattern of one view</source>
        <translation>--watch は 1 つの連番を待ちます: 1 つのビューのパターンを指定してください</translation>
    </message>
    <message>
        <source>%1: no file of %2 is there in any view: give the views with --views</source>
        <translation>%1: どのビューにも %2 のファイルがありません: ビューを --views で指定してください</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <comment>why a file cannot be read</comment>
        <translation>許可されていません</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <comment>why a file cannot be read</comment>
        <translation>開かれたファイルが多すぎます</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <comment>why a file cannot be read</comment>
        <translation>そのようなファイルやディレクトリはありません</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <comment>why a file cannot be read</comment>
        <translation>デバイスに空き容量がありません</translation>
    </message>
    <message>
        <source>file to open is a directory</source>
        <comment>why a file cannot be read</comment>
        <translation>ディレクトリを開こうとしました</translation>
    </message>
</context>
</TS>
