<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Qt's own texts as this program writes them, over those of Debian's Japanese Qt catalogues
     (qtbase_ja, Qt 6.4): フォルダ where those say ディレクトリ, 「」 around a value, です・ます in the
     command line's help. Installed after them, so these win. -->
<TS version="2.1" language="ja_JP">
<context>
    <name>QFileDialog</name>
    <message>
        <source>Parent Directory</source>
        <translation>親フォルダ</translation>
    </message>
    <message>
        <source>Go to the parent directory</source>
        <translation>親フォルダへ移動</translation>
    </message>
    <message>
        <source>Find Directory</source>
        <translation>フォルダの選択</translation>
    </message>
    <message>
        <source>Directories</source>
        <translation>フォルダ</translation>
    </message>
    <message>
        <source>Directory:</source>
        <translation>フォルダ:</translation>
    </message>
    <message>
        <source>Could not delete directory.</source>
        <translation>フォルダを削除できませんでした。</translation>
    </message>
    <message>
        <source>%1
Directory not found.
Please verify the correct directory name was given.</source>
        <translation>%1
フォルダが見つかりません。
フォルダ名が正しいか確かめてください。</translation>
    </message>
    <message>
        <source>%1
File not found.
Please verify the correct file name was given.</source>
        <translation>%1
ファイルが見つかりません。
ファイル名が正しいか確かめてください。</translation>
    </message>
    <message>
        <source>'%1' is write protected.
Do you want to delete it anyway?</source>
        <translation>「%1」は書き込みが禁止されています。
それでも削除しますか？</translation>
    </message>
    <message>
        <source>Are you sure you want to delete '%1'?</source>
        <translation>「%1」を削除しますか？</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>「%1」はすでにあります。
置き換えますか？</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>すべてのファイル (*)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>すべてのファイル (*)</translation>
    </message>
    <message>
        <source>File Folder</source>
        <translation>フォルダ</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Unknown option '%1'.</source>
        <translation>「%1」は不明なオプションです</translation>
    </message>
    <message>
        <source>Unknown options: %1.</source>
        <translation>「%1」は不明なオプションです</translation>
    </message>
    <message>
        <source>Missing value after '%1'.</source>
        <translation>「%1」の後に値がありません</translation>
    </message>
    <message>
        <source>Unexpected value after '%1'.</source>
        <translation>「%1」は値を取りません</translation>
    </message>
    <message>
        <source>Displays version information.</source>
        <translation>バージョン情報を表示します。</translation>
    </message>
    <message>
        <source>Displays this help.</source>
        <translation>このヘルプを表示します。</translation>
    </message>
    <message>
        <source>Displays help on commandline options.</source>
        <translation>コマンドラインオプションのヘルプを表示します。</translation>
    </message>
    <message>
        <source>Displays help including Qt specific options.</source>
        <translation>Qt 固有のオプションを含むヘルプを表示します。</translation>
    </message>
</context>
</TS>
