<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>kestrova::AboutBox</name>
    <message>
        <location filename="../ui/about_box.cpp" line="+28"/>
        <source>Kestrova Version %1</source>
        <comment>%1 is the program&apos;s version number</comment>
        <translation>Kestrova version %1</translation>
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
        <translation>Web&#xa0;: %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Support: %1</source>
        <comment>%1 is the maker&apos;s support page</comment>
        <translation>Assistance&#xa0;: %1</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>About Kestrova</source>
        <translation>À propos de Kestrova</translation>
    </message>
</context>
<context>
    <name>kestrova::PreviewMenu</name>
    <message>
        <location filename="../preview/preview_menu.cpp" line="+23"/>
        <source>Full screen</source>
        <comment>preview menu: shows the video on the whole screen</comment>
        <translation>Plein écran</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Normal size</source>
        <comment>preview menu: the video at its own size</comment>
        <translation>Taille normale</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Play</source>
        <comment>preview menu command</comment>
        <translation>Lecture</translation>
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
        <translation>Arrêter</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Close</source>
        <comment>preview menu: closes the preview window</comment>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>kestrova::PreviewPlayer</name>
    <message>
        <location filename="../preview/preview_geometry.cpp" line="+27"/>
        <source>(Paused)</source>
        <comment>the end of the preview window&apos;s title while paused</comment>
        <translation>(En pause)</translation>
    </message>
    <message>
        <location filename="../preview/preview_player.cpp" line="+24"/>
        <source>no sound device</source>
        <translation>aucun périphérique audio</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Cannot play the file.  The file is either corrupt or
the player does not support the format you are trying to play.
If you want more decoders, please visit our website.</source>
        <translation>Impossible de lire le fichier. Soit le fichier est endommagé,
soit le lecteur ne prend pas en charge son format.
Pour obtenir d’autres décodeurs, rendez-vous sur notre site web.</translation>
    </message>
    <message>
        <location line="+52"/>
        <source>The player could not be started: %1.</source>
        <extracomment>%1 is libmpv&apos;s own reason, in English</extracomment>
        <translation>Le lecteur n’a pas pu être démarré&#xa0;: %1.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Message</source>
        <extracomment>the caption of a box telling why the preview could not start</extracomment>
        <translation>Message</translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+28"/>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <location filename="../preview/preview_player_window.cpp" line="+49"/>
        <source>error</source>
        <extracomment>the text and caption of a box shown when the context menu could not be made</extracomment>
        <translation>Erreur</translation>
    </message>
</context>
<context>
    <name>kestrova::PreviewWindow</name>
    <message>
        <location filename="../preview/preview_window.cpp" line="+35"/>
        <source>Video Window</source>
        <extracomment>the preview window&apos;s title until a file&apos;s name replaces it</extracomment>
        <translation>Fenêtre vidéo</translation>
    </message>
</context>
<context>
    <name>kestrova::WebActions</name>
    <message>
        <location filename="../web/web_actions.cpp" line="+44"/>
        <source>Do you want to check the lastest version on our website?</source>
        <comment>the update reminder, asked at most every 180 days when the program ends</comment>
        <translation>Voulez-vous rechercher une version plus récente sur notre site web&#xa0;?</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Update the program</source>
        <comment>the update reminder&apos;s caption</comment>
        <translation>Mettre à jour le programme</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>unknown errors</source>
        <comment>the caption of the box saying that no browser started</comment>
        <translation>Erreur inconnue</translation>
    </message>
    <message>
        <location line="+57"/>
        <source>No web browser could be started to show the help.
The help is the file
%1
Open it in a web browser.</source>
        <comment>%1 is the help&apos;s first page, a file on this computer</comment>
        <translation>Aucun navigateur web n’a pu être lancé pour afficher l’aide.
L’aide est le fichier
%1
Ouvrez-le dans un navigateur web.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Help</source>
        <comment>the caption of the box saying that the help could not be shown</comment>
        <translation>Aide</translation>
    </message>
    <message>
        <location line="+47"/>
        <source>The Program does not launch your web browser to access %1 ,
Please launch your web browser and input the URL manually.</source>
        <comment>%1 is the program&apos;s web site, e.g. https://kestrova.example.org</comment>
        <translation>Le programme n’a pas pu lancer votre navigateur web pour accéder à %1.
Veuillez lancer votre navigateur web et saisir l’adresse vous-même.</translation>
    </message>
</context>
</TS>
