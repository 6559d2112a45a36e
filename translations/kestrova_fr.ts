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
        <comment>%1 is where bugs are reported</comment>
        <translation>Assistance&#xa0;: %1</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>About Kestrova</source>
        <translation>À propos de Kestrova</translation>
    </message>
</context>
<context>
    <name>kestrova::FormatDialog</name>
    <message>
        <location filename="../ui/format_dialog.cpp" line="+36"/>
        <source>Output Format</source>
        <translation>Format de sortie</translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+11"/>
        <location line="+7"/>
        <source>Same as source</source>
        <translation>Comme la source</translation>
    </message>
    <message>
        <location line="-6"/>
        <source>16-bit</source>
        <translation>16 bits</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>24-bit</source>
        <translation>24 bits</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>32-bit</source>
        <translation>32 bits</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>32-bit float</source>
        <translation>32 bits flottant</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Mono</source>
        <translation>Mono</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Stereo</source>
        <translation>Stéréo</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Automatic (triangular when reducing to 16 bits)</source>
        <translation>Automatique (triangulaire en réduisant à 16 bits)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>None</source>
        <translation>Aucun</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Carry &amp;tags over (title, artist, album...)</source>
        <translation>Reprendre les &amp;étiquettes (titre, artiste, album…)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Go on as an RF64 file</source>
        <translation>Continuer en fichier RF64</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Stop at 4 GB</source>
        <translation>S’arrêter à 4 Go</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Sample &amp;rate (Hz):</source>
        <translation>&amp;Fréquence d’échantillonnage (Hz)&#xa0;:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Sample &amp;format:</source>
        <translation>F&amp;ormat d’échantillon&#xa0;:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Channels:</source>
        <translation>&amp;Canaux&#xa0;:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Dither:</source>
        <translation>&amp;Dither&#xa0;:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Past 4 GB:</source>
        <translation>&amp;Au-delà de 4 Go&#xa0;:</translation>
    </message>
</context>
<context>
    <name>kestrova::MainWindow</name>
    <message>
        <location filename="../ui/default_output.h" line="+13"/>
        <source>Can not get My Music directory!</source>
        <translation>Impossible de trouver le dossier Musique&#xa0;!</translation>
    </message>
    <message>
        <location filename="../ui/main_window.cpp" line="+163"/>
        <source>Output File</source>
        <translation>Fichier de sortie</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Media file, playing position and duration</source>
        <translation>Fichier multimédia, position de lecture et durée</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Start Time</source>
        <translation>Début</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>End Time</source>
        <translation>Fin</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Playing position</source>
        <translation>Position de lecture</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Conversion progress</source>
        <translation>Progression de la conversion</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Show &amp;in folder</source>
        <translation>Affic&amp;her dans le dossier</translation>
    </message>
    <message>
        <location line="+166"/>
        <source>A conversion is running. Stop it and quit?</source>
        <translation>Une conversion est en cours. L’arrêter et quitter&#xa0;?</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Stop and quit</source>
        <translation>Arrêter et quitter</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Keep converting</source>
        <translation>Continuer la conversion</translation>
    </message>
    <message>
        <location line="+55"/>
        <location filename="../ui/main_window_conversion.cpp" line="+57"/>
        <location line="+4"/>
        <location line="+79"/>
        <location line="+72"/>
        <location filename="../ui/main_window_media.cpp" line="+81"/>
        <location line="+5"/>
        <location filename="../ui/main_window_queue.cpp" line="+371"/>
        <location filename="../ui/main_window_setup.cpp" line="+46"/>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../ui/main_window_conversion.cpp" line="-142"/>
        <location line="+70"/>
        <location filename="../ui/main_window_media.cpp" line="+55"/>
        <location filename="../ui/main_window_queue.cpp" line="+14"/>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <location filename="../ui/main_window_conversion.cpp" line="-113"/>
        <source>Select Output</source>
        <translation>Choisir le fichier de sortie</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wav file (*.wav)</source>
        <translation>Fichier WAV (*.wav)</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Please open a Media file first!</source>
        <translation>Veuillez d’abord ouvrir un fichier multimédia&#xa0;!</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The Start Time is bigger than the End Time!</source>
        <translation>Le début est après la fin&#xa0;!</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>%1 exists. Do you want to replace it?</source>
        <translation>%1 existe déjà. Voulez-vous le remplacer&#xa0;?</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>can not begin thread!</source>
        <translation>Impossible de démarrer le thread&#xa0;!</translation>
    </message>
    <message>
        <location line="+27"/>
        <location filename="../ui/main_window_queue.cpp" line="+21"/>
        <location filename="../ui/window_layouts.cpp" line="+309"/>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+61"/>
        <location filename="../ui/main_window_queue.cpp" line="-88"/>
        <location line="+164"/>
        <location filename="../ui/window_layouts.cpp" line="-80"/>
        <source>Convert</source>
        <translation>Convertir</translation>
    </message>
    <message>
        <location line="-50"/>
        <source>%1 was kept as it was: the conversion did not reach its end.
The sound converted is in %2</source>
        <translation>%1 a été conservé tel quel&#xa0;: la conversion n’est pas allée jusqu’au bout.
Le son converti se trouve dans %2</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Removed %1, left by a conversion that did not end.</source>
        <translation>%1 a été supprimé&#xa0;; ce fichier restait d’une conversion inachevée.</translation>
    </message>
    <message>
        <location line="+25"/>
        <location filename="../ui/main_window_queue.cpp" line="-141"/>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Written: %1</source>
        <translation>Écrit&#xa0;: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1. %2</source>
        <extracomment>The end line: what was written, then a note on its sound (clipping, RF64).</extracomment>
        <translation>%1. %2</translation>
    </message>
    <message>
        <location line="+49"/>
        <source>The folder of %1 could not be shown.</source>
        <translation>Le dossier de %1 n’a pas pu être affiché.</translation>
    </message>
    <message>
        <location filename="../ui/main_window_media.cpp" line="-114"/>
        <source>Cannot open the file and get the total time. You need to install appropriate decoders.
Or the file is corrupt.</source>
        <translation>Impossible d’ouvrir le fichier et d’obtenir sa durée totale. Installez les décodeurs appropriés.
Ou le fichier est endommagé.</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Select an Media file</source>
        <translation>Choisir un fichier multimédia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Media Files</source>
        <translation>Fichiers multimédias</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Windows Media Audio Files (*.wma)</source>
        <translation>Fichiers Windows Media Audio (*.wma)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Any Files (*)</source>
        <translation>Tous les fichiers (*)</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Can not open the media file!</source>
        <translation>Impossible d’ouvrir le fichier multimédia&#xa0;!</translation>
    </message>
    <message>
        <location line="+49"/>
        <source>The sound of %1 can not be converted: %2.</source>
        <translation>Le son de %1 ne peut pas être converti&#xa0;: %2.</translation>
    </message>
    <message>
        <location line="+30"/>
        <location filename="../ui/main_window_setup.cpp" line="-13"/>
        <source>Kestrova</source>
        <translation>Kestrova</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 - no sound device</source>
        <extracomment>The window&apos;s title while the sound is played without a device; %1 is &quot;Kestrova&quot;.</extracomment>
        <translation>%1 – aucun périphérique audio</translation>
    </message>
    <message>
        <location filename="../ui/window_layouts.cpp" line="+3"/>
        <source>&amp;Open Media File</source>
        <translation>&amp;Ouvrir un fichier multimédia</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>S&amp;tart Time</source>
        <translation>&amp;Début</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;End Time</source>
        <translation>&amp;Fin</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;Play</source>
        <translation>&amp;Lecture</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pa&amp;use</source>
        <translation>&amp;Pause</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;Stop</source>
        <translation>&amp;Arrêter</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Output &amp;File</source>
        <translation>Fichier de sor&amp;tie</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>For&amp;mat...</source>
        <translation>For&amp;mat…</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;Browse</source>
        <translation>Pa&amp;rcourir</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;Help</source>
        <translation>A&amp;ide</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Homepa&amp;ge</source>
        <translation>Pa&amp;ge d’accueil</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;About</source>
        <translation>À propo&amp;s</translation>
    </message>
    <message>
        <location filename="../ui/window_rules.cpp" line="+148"/>
        <source>it is a folder</source>
        <translation>c’est un dossier</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>it is not a media file that can be read</source>
        <translation>ce n’est pas un fichier multimédia lisible</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>one file is opened at a time</source>
        <translation>un seul fichier est ouvert à la fois</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Nothing of the drop was opened.</source>
        <translation>Aucun des fichiers déposés n’a été ouvert.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Opened: %1</source>
        <translation>Ouvert&#xa0;: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Not opened:</source>
        <translation>Non ouverts&#xa0;:</translation>
    </message>
    <message numerus="yes">
        <location line="+76"/>
        <source>%n bytes</source>
        <comment>file size</comment>
        <translation>
            <numerusform>%n octet</numerusform>
            <numerusform>%n octets</numerusform>
        </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 KB</source>
        <translation>%1&#xa0;Ko</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>%1 MB</source>
        <translation>%1&#xa0;Mo</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 GB</source>
        <translation>%1&#xa0;Go</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Stopped: %1 keeps %2 of sound (%3)</source>
        <translation>Arrêté&#xa0;: %1 contient %2 de son (%3)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Written: %1, %2 of sound, %3</source>
        <translation>Écrit&#xa0;: %1, %2 de son, %3</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>%1 has reached the largest size a WAV file can hold (4 GB). The sound up to that point has been saved; the rest was not converted.</source>
        <translation>%1 a atteint la taille maximale d’un fichier WAV (4&#xa0;Go). Le son jusqu’à ce point a été enregistré&#xa0;; le reste n’a pas été converti.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Can not open %1</source>
        <extracomment>%1 is the output file, which could not be made.</extracomment>
        <translation>Impossible d’ouvrir %1</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Can not write %1</source>
        <extracomment>%1 is the output file.</extracomment>
        <translation>Impossible d’écrire %1</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Can not convert %1</source>
        <extracomment>%1 is the media file whose sound is converted.</extracomment>
        <translation>Impossible de convertir %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Can not read %1</source>
        <extracomment>%1 is the media file whose sound is converted.</extracomment>
        <translation>Impossible de lire %1</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>; the sound converted before it has been saved</source>
        <extracomment>Said after the reason why a conversion failed, on the same line.</extracomment>
        <translation>&#xa0;; le son converti jusque-là a été enregistré</translation>
    </message>
    <message>
        <location filename="../ui/format_choice.cpp" line="+57"/>
        <source>%1 Hz</source>
        <extracomment>A sample rate; %1 is the number of samples per second.</extracomment>
        <translation>%1&#xa0;Hz</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>32-bit float</source>
        <extracomment>32-bit floating-point samples.</extracomment>
        <translation>32 bits flottant</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1-bit</source>
        <translation>%1 bits</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>mono</source>
        <translation>mono</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>stereo</source>
        <translation>stéréo</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 channels</source>
        <translation>%1 canaux</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Output: %1</source>
        <extracomment>The line under the marks that tells the format of the file Convert writes.</extracomment>
        <translation>Sortie&#xa0;: %1</translation>
    </message>
    <message>
        <location line="+69"/>
        <source>Type a rate from %1 to %2 Hz.</source>
        <extracomment>%1 and %2 are the lowest and the highest sample rate.</extracomment>
        <translation>Saisissez une fréquence de %1 à %2 Hz.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>same as source</source>
        <translation>comme la source</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>the source&apos;s rate</source>
        <translation>fréquence de la source</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>the source&apos;s sample format</source>
        <translation>format d’échantillon de la source</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>the source&apos;s channels</source>
        <translation>canaux de la source</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>%1 sample clipped, peak %2 dB; choose 32-bit float to keep them</source>
        <extracomment>%1 is the number of samples (1), %2 the peak in decibels above full scale.</extracomment>
        <translation>%1 échantillon écrêté, crête %2&#xa0;dB&#xa0;; choisissez 32 bits flottant pour le conserver</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>%1 samples clipped, peak %2 dB; choose 32-bit float to keep them</source>
        <extracomment>%1 is the number of samples, %2 the peak in decibels above full scale.</extracomment>
        <translation>%1 échantillons écrêtés, crête %2&#xa0;dB&#xa0;; choisissez 32 bits flottant pour les conserver</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>the file is RF64 (over 4 GB), which some older programs cannot read</source>
        <translation>le fichier est au format RF64 (plus de 4 Go), que certains programmes anciens ne savent pas lire</translation>
    </message>
    <message>
        <location filename="../ui/main_window_queue.cpp" line="-273"/>
        <location line="+26"/>
        <location line="+206"/>
        <source>Queue</source>
        <translation>File d’attente</translation>
    </message>
    <message>
        <location line="-2"/>
        <source>Files in the queue when the program last ended: %1. Put them back in the queue?</source>
        <translation>Fichiers dans la file d’attente à la dernière fermeture du programme : %1. Les remettre dans la file ?</translation>
    </message>
    <message>
        <location line="+43"/>
        <source>No file of the queue is waiting to be converted.</source>
        <translation>Aucun fichier de la file n’attend d’être converti.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>%1 and %2 would both be written to %3</source>
        <translation>%1 et %2 seraient tous deux écrits dans %3</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Nothing was converted: two files of the queue would write one output.</source>
        <translation>Rien n’a été converti : deux fichiers de la file écriraient la même sortie.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>%1 of the outputs exist already. Replace them all, or skip the files whose output exists?</source>
        <translation>%1 des fichiers de sortie existent déjà. Les remplacer tous, ou passer les fichiers dont la sortie existe ?</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Replace all</source>
        <translation>Tout remplacer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Skip existing</source>
        <translation>Passer les existants</translation>
    </message>
    <message>
        <location line="+49"/>
        <source>its output exists</source>
        <translation>sa sortie existe</translation>
    </message>
    <message>
        <location line="+45"/>
        <source>Queue: %1 converted, %2 stopped, %3 skipped, %4 failed</source>
        <translation>File d’attente : %1 convertis, %2 arrêtés, %3 passés, %4 en échec</translation>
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
    <name>kestrova::QueueModel</name>
    <message>
        <location filename="../ui/queue_model.cpp" line="+30"/>
        <source>whole</source>
        <translation>entier</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>waiting</source>
        <translation>en attente</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>converting %1%</source>
        <extracomment>%1 is the share done, in percent</extracomment>
        <translation>conversion %1 %</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>done, %1</source>
        <extracomment>%1 is the output&apos;s size (&quot;4.1 MB&quot;)</extracomment>
        <translation>terminé, %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>stopped, %1</source>
        <translation>arrêté, %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>failed: %1</source>
        <translation>échec : %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>skipped: %1</source>
        <translation>passé : %1</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Length</source>
        <translation>Durée</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Marks</source>
        <translation>Repères</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Output</source>
        <translation>Sortie</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>State</source>
        <translation>État</translation>
    </message>
</context>
<context>
    <name>kestrova::WaveformOverview</name>
    <message>
        <location filename="../ui/waveform_overview.cpp" line="+80"/>
        <source>Sound overview</source>
        <translation>Aperçu du son</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The sound of the open file with the playing position and the marked range. I or [ sets the start, O or ] the end, the arrows step a frame, Shift with an arrow a second, P plays the marked range, Space plays and pauses, Home and End go to the start and the end. Plus and minus zoom, Z zooms to the marked range, 0 shows the whole file. Ctrl+Z undoes a change of the marks, Ctrl+Shift+Z redoes it.</source>
        <extracomment>Read by screen readers; the keys (I, [, O, ], P, Space, Z, 0) are the same in every language.</extracomment>
        <translation>Le son du fichier ouvert avec la position de lecture et la plage marquée. I ou [ place le début, O ou ] la fin, les flèches avancent d’une trame, Maj avec une flèche d’une seconde, P lit la plage marquée, Espace lance et met en pause la lecture, Début et Fin vont au début et à la fin. Plus et moins zooment, Z zoome sur la plage marquée, 0 affiche tout le fichier. Ctrl+Z annule une modification des marques, Ctrl+Maj+Z la rétablit.</translation>
    </message>
    <message>
        <location line="+742"/>
        <source>End time</source>
        <translation>Fin</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Start time</source>
        <translation>Début</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Seconds (90, 90.5, 1500ms) or [HH:]MM:SS[.fff]; Enter sets the mark, Esc leaves it</source>
        <translation>Secondes (90, 90.5, 1500ms) ou [HH:]MM:SS[.fff]&#xa0;; Entrée place la marque, Échap annule</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>“%1” is not a time: use seconds (90, 90.5, 1500ms) or [HH:]MM:SS[.fff].</source>
        <translation>«&#xa0;%1&#xa0;» n’est pas une durée&#xa0;: saisissez des secondes (90, 90.5, 1500ms) ou [HH:]MM:SS[.fff].</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1 is after the end of the file (%2).</source>
        <translation>%1 est après la fin du fichier (%2).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The start must be before the end (%1).</source>
        <translation>Le début doit précéder la fin (%1).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The end must be after the start (%1).</source>
        <translation>La fin doit suivre le début (%1).</translation>
    </message>
    <message>
        <location line="+205"/>
        <source>Play Marked Range</source>
        <translation>Lire la plage marquée</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Set Start Here (%1)</source>
        <translation>Placer le début ici (%1)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Set End Here (%1)</source>
        <translation>Placer la fin ici (%1)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Set Start Time…</source>
        <translation>Définir le début…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Set End Time…</source>
        <translation>Définir la fin…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Undo Mark Change</source>
        <translation>Annuler la modification des marques</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Redo Mark Change</source>
        <translation>Rétablir la modification des marques</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Zoom In</source>
        <translation>Zoom avant</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zoom Out</source>
        <translation>Zoom arrière</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zoom to Marked Range</source>
        <translation>Zoomer sur la plage marquée</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Show Whole File</source>
        <translation>Afficher tout le fichier</translation>
    </message>
    <message>
        <location filename="../ui/waveform_overview.h" line="+108"/>
        <source>Open a media file or drop one here</source>
        <translation>Ouvrez un fichier multimédia ou déposez-en un ici</translation>
    </message>
</context>
<context>
    <name>kestrova::WebActions</name>
    <message>
        <location filename="../web/web_actions.cpp" line="+50"/>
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
        <location line="+65"/>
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
