<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>kestrova::AboutBox</name>
    <message>
        <location filename="../ui/about_box.cpp" line="+28"/>
        <source>Kestrova Version %1</source>
        <comment>%1 is the program&apos;s version number</comment>
        <translation>Kestrova Version %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Web: %1</source>
        <comment>%1 is the maker&apos;s web site</comment>
        <translation>Web: %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Support: %1</source>
        <comment>%1 is the maker&apos;s support page</comment>
        <translation>Support: %1</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>About Kestrova</source>
        <translation>Über Kestrova</translation>
    </message>
</context>
<context>
    <name>kestrova::PreviewMenu</name>
    <message>
        <location filename="../preview/preview_menu.cpp" line="+23"/>
        <source>Full screen</source>
        <comment>preview menu: shows the video on the whole screen</comment>
        <translation>Vollbild</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Normal size</source>
        <comment>preview menu: the video at its own size</comment>
        <translation>Originalgröße</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Play</source>
        <comment>preview menu command</comment>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>pause</source>
        <comment>preview menu command (lower case in English)</comment>
        <translation>Pause</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Stop</source>
        <comment>preview menu command</comment>
        <translation>Stopp</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Close</source>
        <comment>preview menu: closes the preview window</comment>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>kestrova::PreviewPlayer</name>
    <message>
        <location filename="../preview/preview_geometry.cpp" line="+27"/>
        <source>(Paused)</source>
        <comment>the end of the preview window&apos;s title while paused</comment>
        <translation>(Angehalten)</translation>
    </message>
    <message>
        <location filename="../preview/preview_player.cpp" line="+24"/>
        <source>no sound device</source>
        <translation>kein Audiogerät</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Cannot play the file.  The file is either corrupt or
the player does not support the format you are trying to play.
If you want more decoders, please visit our website.</source>
        <translation>Die Datei kann nicht abgespielt werden. Entweder ist sie beschädigt
oder der Player unterstützt ihr Format nicht.
Weitere Decoder finden Sie auf unserer Website.</translation>
    </message>
    <message>
        <location line="+52"/>
        <source>The player could not be started: %1.</source>
        <extracomment>%1 is libmpv&apos;s own reason, in English</extracomment>
        <translation>Der Player konnte nicht gestartet werden: %1.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Message</source>
        <extracomment>the caption of a box telling why the preview could not start</extracomment>
        <translation>Meldung</translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+28"/>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <location filename="../preview/preview_player_window.cpp" line="+49"/>
        <source>error</source>
        <extracomment>the text and caption of a box shown when the context menu could not be made</extracomment>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>kestrova::PreviewWindow</name>
    <message>
        <location filename="../preview/preview_window.cpp" line="+35"/>
        <source>Video Window</source>
        <extracomment>the preview window&apos;s title until a file&apos;s name replaces it</extracomment>
        <translation>Videofenster</translation>
    </message>
</context>
<context>
    <name>kestrova::WebActions</name>
    <message>
        <location filename="../web/web_actions.cpp" line="+44"/>
        <source>Do you want to check the lastest version on our website?</source>
        <comment>the update reminder, asked at most every 180 days when the program ends</comment>
        <translation>Möchten Sie auf unserer Website nach einer neueren Version suchen?</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Update the program</source>
        <comment>the update reminder&apos;s caption</comment>
        <translation>Programm aktualisieren</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>unknown errors</source>
        <comment>the caption of the box saying that no browser started</comment>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <location line="+57"/>
        <source>No web browser could be started to show the help.
The help is the file
%1
Open it in a web browser.</source>
        <comment>%1 is the help&apos;s first page, a file on this computer</comment>
        <translation>Es konnte kein Webbrowser gestartet werden, um die Hilfe anzuzeigen.
Die Hilfe ist die Datei
%1
Öffnen Sie sie in einem Webbrowser.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Help</source>
        <comment>the caption of the box saying that the help could not be shown</comment>
        <translation>Hilfe</translation>
    </message>
    <message>
        <location line="+47"/>
        <source>The Program does not launch your web browser to access %1 ,
Please launch your web browser and input the URL manually.</source>
        <comment>%1 is the program&apos;s web site, e.g. https://kestrova.example.org</comment>
        <translation>Der Webbrowser konnte nicht gestartet werden, um %1 aufzurufen.
Bitte starten Sie Ihren Webbrowser und geben Sie die Adresse von Hand ein.</translation>
    </message>
</context>
</TS>
