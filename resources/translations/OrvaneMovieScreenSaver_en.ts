<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ja_JP">
<context>
    <name>OrvaneMovieScreenSaver</name>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ヘルプ</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>ムービーファイルリスト（ドラッグアンドドロップ可）</source>
        <translation>Movie list (drop files here)</translation>
    </message>
    <message>
        <source>追加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>全削除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>シャッフル再生</source>
        <translation>Shuffle</translation>
    </message>
    <message>
        <source>前回の続き再生</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>無音再生</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>他のモニター：</source>
        <translation>Other monitors:</translation>
    </message>
    <message>
        <source>別のムービー</source>
        <translation>Own movies</translation>
    </message>
    <message>
        <source>同じムービー</source>
        <translation>Same movie</translation>
    </message>
    <message>
        <source>黒</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>速度[ピクセル/秒]：</source>
        <translation>Speed (px/s):</translation>
    </message>
    <message>
        <source>待ち時間[分]：</source>
        <translation>Start after (min):</translation>
    </message>
    <message>
        <source>デスクトップと一緒に起動</source>
        <translation>Start with the desktop</translation>
    </message>
    <message>
        <source>待ち時間には 1 から 999 までの整数を入力してください。</source>
        <translation>Enter a whole number of minutes from 1 to 999 to start after.</translation>
    </message>
    <message>
        <source>表示方法リスト</source>
        <translation>Display methods</translation>
    </message>
    <message>
        <source>全チェック</source>
        <translation>All</translation>
    </message>
    <message>
        <source>全チェックはずし</source>
        <translation>None</translation>
    </message>
    <message>
        <source>プレビュー</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>再スタート</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>バージョン情報 OrvaneMovieScreenSaver</source>
        <translation>About OrvaneMovieScreenSaver</translation>
    </message>
    <message>
        <source>バージョン情報 OrvaneMovieScreenSaver(&amp;A)...</source>
        <translation>&amp;About OrvaneMovieScreenSaver...</translation>
    </message>
    <message>
        <source>移動(&amp;M)</source>
        <translation>&amp;Move</translation>
    </message>
    <message>
        <source>閉じる(&amp;C)&#9;Alt+F4</source>
        <translation>&amp;Close&#9;Alt+F4</translation>
    </message>
    <message>
        <source>ファイル選択</source>
        <translation>Select Files</translation>
    </message>
    <message>
        <source>すべてのファイル (*.*)</source>
        <translation>All Files (*.*)</translation>
    </message>
    <message>
        <source>ヘルプファイルが見つかりませんでした。</source>
        <translation>The help file could not be found.</translation>
    </message>
    <message>
        <source>メモリ不足エラー</source>
        <translation>Out of memory.</translation>
    </message>
    <message>
        <source>システムがVMR9に対応していません</source>
        <translation>Movie playback is not available on this system</translation>
    </message>
    <message>
        <source>有効な再生方法がありません</source>
        <translation>No display method is enabled</translation>
    </message>
    <message>
        <source>ムービーファイルリストが空です</source>
        <translation>The movie list is empty</translation>
    </message>
    <message>
        <source>再生可能なムービーファイルがありません</source>
        <translation>No movie in the list can be played</translation>
    </message>
</context>
<context>
    <name>DisplayMethod</name>
    <message>
        <source>マルチ(9分割)</source>
        <translation>Grid (9 tiles)</translation>
    </message>
    <message>
        <source>マルチ(64分割)</source>
        <translation>Grid (64 tiles)</translation>
    </message>
</context>
</TS>
