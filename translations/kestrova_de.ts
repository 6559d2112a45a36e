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
        <comment>%1 is where bugs are reported</comment>
        <translation>Support: %1</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>About Kestrova</source>
        <translation>Über Kestrova</translation>
    </message>
</context>
<context>
    <name>kestrova::FormatDialog</name>
    <message>
        <location filename="../ui/format_dialog.cpp" line="+36"/>
        <source>Output Format</source>
        <translation>Ausgabeformat</translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+11"/>
        <location line="+7"/>
        <source>Same as source</source>
        <translation>Wie die Quelle</translation>
    </message>
    <message>
        <location line="-6"/>
        <source>16-bit</source>
        <translation>16 Bit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>24-bit</source>
        <translation>24 Bit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>32-bit</source>
        <translation>32 Bit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>32-bit float</source>
        <translation>32 Bit Gleitkomma</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Mono</source>
        <translation>Mono</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Stereo</source>
        <translation>Stereo</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Automatic (triangular when reducing to 16 bits)</source>
        <translation>Automatisch (dreieckig beim Verringern auf 16 Bit)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>None</source>
        <translation>Keines</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Carry &amp;tags over (title, artist, album...)</source>
        <translation>&amp;Tags übernehmen (Titel, Interpret, Album …)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Go on as an RF64 file</source>
        <translation>Als RF64-Datei fortsetzen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Stop at 4 GB</source>
        <translation>Bei 4 GB anhalten</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Sample &amp;rate (Hz):</source>
        <translation>Abtast&amp;rate (Hz):</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Sample &amp;format:</source>
        <translation>Sample&amp;format:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Channels:</source>
        <translation>&amp;Kanäle:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Dither:</source>
        <translation>&amp;Dither:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Past 4 GB:</source>
        <translation>Ü&amp;ber 4 GB:</translation>
    </message>
</context>
<context>
    <name>kestrova::MainWindow</name>
    <message>
        <location filename="../ui/default_output.h" line="+13"/>
        <source>Can not get My Music directory!</source>
        <translation>Der Musikordner konnte nicht ermittelt werden!</translation>
    </message>
    <message>
        <location filename="../ui/main_window.cpp" line="+163"/>
        <source>Output File</source>
        <translation>Ausgabedatei</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Media file, playing position and duration</source>
        <translation>Mediendatei, Wiedergabeposition und Dauer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Start Time</source>
        <translation>Startzeit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>End Time</source>
        <translation>Endzeit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Playing position</source>
        <translation>Wiedergabeposition</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Conversion progress</source>
        <translation>Fortschritt der Konvertierung</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Show &amp;in folder</source>
        <translation>Im &amp;Ordner anzeigen</translation>
    </message>
    <message>
        <location line="+166"/>
        <source>A conversion is running. Stop it and quit?</source>
        <translation>Eine Konvertierung läuft. Abbrechen und beenden?</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Stop and quit</source>
        <translation>Abbrechen und beenden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Keep converting</source>
        <translation>Weiter konvertieren</translation>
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
        <translation>Fehler</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../ui/main_window_conversion.cpp" line="-142"/>
        <location line="+70"/>
        <location filename="../ui/main_window_media.cpp" line="+55"/>
        <location filename="../ui/main_window_queue.cpp" line="+14"/>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <location filename="../ui/main_window_conversion.cpp" line="-113"/>
        <source>Select Output</source>
        <translation>Ausgabedatei wählen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wav file (*.wav)</source>
        <translation>WAV-Datei (*.wav)</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Please open a Media file first!</source>
        <translation>Bitte öffnen Sie zuerst eine Mediendatei!</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The Start Time is bigger than the End Time!</source>
        <translation>Die Startzeit liegt nach der Endzeit!</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>%1 exists. Do you want to replace it?</source>
        <translation>%1 ist bereits vorhanden. Möchten Sie die Datei ersetzen?</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>can not begin thread!</source>
        <translation>Der Thread konnte nicht gestartet werden!</translation>
    </message>
    <message>
        <location line="+27"/>
        <location filename="../ui/main_window_queue.cpp" line="+21"/>
        <location filename="../ui/window_layouts.cpp" line="+309"/>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+61"/>
        <location filename="../ui/main_window_queue.cpp" line="-88"/>
        <location line="+164"/>
        <location filename="../ui/window_layouts.cpp" line="-80"/>
        <source>Convert</source>
        <translation>Konvertieren</translation>
    </message>
    <message>
        <location line="-50"/>
        <source>%1 was kept as it was: the conversion did not reach its end.
The sound converted is in %2</source>
        <translation>%1 wurde unverändert behalten: Die Konvertierung wurde nicht zu Ende geführt.
Der konvertierte Ton befindet sich in %2</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Removed %1, left by a conversion that did not end.</source>
        <translation>%1 wurde entfernt; die Datei stammte von einer nicht beendeten Konvertierung.</translation>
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
        <translation>Geschrieben: %1</translation>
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
        <translation>Der Ordner von %1 konnte nicht angezeigt werden.</translation>
    </message>
    <message>
        <location filename="../ui/main_window_media.cpp" line="-114"/>
        <source>Cannot open the file and get the total time. You need to install appropriate decoders.
Or the file is corrupt.</source>
        <translation>Die Datei kann nicht geöffnet und ihre Gesamtdauer nicht ermittelt werden. Installieren Sie passende Decoder.
Oder die Datei ist beschädigt.</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Select an Media file</source>
        <translation>Mediendatei wählen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Media Files</source>
        <translation>Mediendateien</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Windows Media Audio Files (*.wma)</source>
        <translation>Windows-Media-Audio-Dateien (*.wma)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Any Files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Can not open the media file!</source>
        <translation>Die Mediendatei kann nicht geöffnet werden!</translation>
    </message>
    <message>
        <location line="+49"/>
        <source>The sound of %1 can not be converted: %2.</source>
        <translation>Der Ton von %1 kann nicht konvertiert werden: %2.</translation>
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
        <translation>%1 – kein Audiogerät</translation>
    </message>
    <message>
        <location filename="../ui/window_layouts.cpp" line="+3"/>
        <source>&amp;Open Media File</source>
        <translation>Mediendatei &amp;öffnen</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>S&amp;tart Time</source>
        <translation>S&amp;tartzeit</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;End Time</source>
        <translation>&amp;Endzeit</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;Play</source>
        <translation>&amp;Wiedergabe</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pa&amp;use</source>
        <translation>&amp;Pause</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;Stop</source>
        <translation>&amp;Stopp</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Output &amp;File</source>
        <translation>&amp;Ausgabedatei</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>For&amp;mat...</source>
        <translation>For&amp;mat…</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;Browse</source>
        <translation>&amp;Durchsuchen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Homepa&amp;ge</source>
        <translation>Sta&amp;rtseite</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <location filename="../ui/window_rules.cpp" line="+148"/>
        <source>it is a folder</source>
        <translation>es ist ein Ordner</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>it is not a media file that can be read</source>
        <translation>es ist keine lesbare Mediendatei</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>one file is opened at a time</source>
        <translation>es wird nur eine Datei auf einmal geöffnet</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Nothing of the drop was opened.</source>
        <translation>Von den abgelegten Dateien wurde keine geöffnet.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Opened: %1</source>
        <translation>Geöffnet: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Not opened:</source>
        <translation>Nicht geöffnet:</translation>
    </message>
    <message numerus="yes">
        <location line="+76"/>
        <source>%n bytes</source>
        <comment>file size</comment>
        <translation>
            <numerusform>%n Byte</numerusform>
            <numerusform>%n Byte</numerusform>
        </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 KB</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 GB</source>
        <translation>%1 GB</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Stopped: %1 keeps %2 of sound (%3)</source>
        <translation>Abgebrochen: %1 enthält %2 Ton (%3)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Written: %1, %2 of sound, %3</source>
        <translation>Geschrieben: %1, %2 Ton, %3</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>%1 has reached the largest size a WAV file can hold (4 GB). The sound up to that point has been saved; the rest was not converted.</source>
        <translation>%1 hat die größte Größe erreicht, die eine WAV-Datei haben kann (4 GB). Der Ton bis zu dieser Stelle wurde gespeichert, der Rest nicht konvertiert.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Can not open %1</source>
        <extracomment>%1 is the output file, which could not be made.</extracomment>
        <translation>%1 kann nicht geöffnet werden</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Can not write %1</source>
        <extracomment>%1 is the output file.</extracomment>
        <translation>%1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Can not convert %1</source>
        <extracomment>%1 is the media file whose sound is converted.</extracomment>
        <translation>%1 kann nicht konvertiert werden</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Can not read %1</source>
        <extracomment>%1 is the media file whose sound is converted.</extracomment>
        <translation>%1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>; the sound converted before it has been saved</source>
        <extracomment>Said after the reason why a conversion failed, on the same line.</extracomment>
        <translation>; der bis dahin konvertierte Ton wurde gespeichert</translation>
    </message>
    <message>
        <location filename="../ui/format_choice.cpp" line="+57"/>
        <source>%1 Hz</source>
        <extracomment>A sample rate; %1 is the number of samples per second.</extracomment>
        <translation>%1 Hz</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>32-bit float</source>
        <extracomment>32-bit floating-point samples.</extracomment>
        <translation>32 Bit Gleitkomma</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1-bit</source>
        <translation>%1 Bit</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>mono</source>
        <translation>mono</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>stereo</source>
        <translation>stereo</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 channels</source>
        <translation>%1 Kanäle</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Output: %1</source>
        <extracomment>The line under the marks that tells the format of the file Convert writes.</extracomment>
        <translation>Ausgabe: %1</translation>
    </message>
    <message>
        <location line="+69"/>
        <source>Type a rate from %1 to %2 Hz.</source>
        <extracomment>%1 and %2 are the lowest and the highest sample rate.</extracomment>
        <translation>Geben Sie eine Rate von %1 bis %2 Hz ein.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>same as source</source>
        <translation>wie die Quelle</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>the source&apos;s rate</source>
        <translation>Rate der Quelle</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>the source&apos;s sample format</source>
        <translation>Sampleformat der Quelle</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>the source&apos;s channels</source>
        <translation>Kanäle der Quelle</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>%1 sample clipped, peak %2 dB; choose 32-bit float to keep them</source>
        <extracomment>%1 is the number of samples (1), %2 the peak in decibels above full scale.</extracomment>
        <translation>%1 Sample übersteuert, Spitze %2 dB; wählen Sie 32 Bit Gleitkomma, um es zu erhalten</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>%1 samples clipped, peak %2 dB; choose 32-bit float to keep them</source>
        <extracomment>%1 is the number of samples, %2 the peak in decibels above full scale.</extracomment>
        <translation>%1 Samples übersteuert, Spitze %2 dB; wählen Sie 32 Bit Gleitkomma, um sie zu erhalten</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>the file is RF64 (over 4 GB), which some older programs cannot read</source>
        <translation>die Datei ist eine RF64-Datei (über 4 GB), die manche ältere Programme nicht lesen können</translation>
    </message>
    <message>
        <location filename="../ui/main_window_queue.cpp" line="-273"/>
        <location line="+26"/>
        <location line="+206"/>
        <source>Queue</source>
        <translation>Warteschlange</translation>
    </message>
    <message>
        <location line="-2"/>
        <source>Files in the queue when the program last ended: %1. Put them back in the queue?</source>
        <translation>Dateien in der Warteschlange, als das Programm zuletzt endete: %1. Wieder in die Warteschlange stellen?</translation>
    </message>
    <message>
        <location line="+43"/>
        <source>No file of the queue is waiting to be converted.</source>
        <translation>Keine Datei der Warteschlange wartet auf die Umwandlung.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>%1 and %2 would both be written to %3</source>
        <translation>%1 und %2 würden beide nach %3 geschrieben</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Nothing was converted: two files of the queue would write one output.</source>
        <translation>Nichts wurde umgewandelt: Zwei Dateien der Warteschlange würden dieselbe Ausgabe schreiben.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>%1 of the outputs exist already. Replace them all, or skip the files whose output exists?</source>
        <translation>%1 der Ausgabedateien gibt es schon. Alle ersetzen oder die Dateien überspringen, deren Ausgabe es gibt?</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Replace all</source>
        <translation>Alle ersetzen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Skip existing</source>
        <translation>Vorhandene überspringen</translation>
    </message>
    <message>
        <location line="+49"/>
        <source>its output exists</source>
        <translation>die Ausgabe gibt es schon</translation>
    </message>
    <message>
        <location line="+45"/>
        <source>Queue: %1 converted, %2 stopped, %3 skipped, %4 failed</source>
        <translation>Warteschlange: %1 umgewandelt, %2 angehalten, %3 übersprungen, %4 fehlgeschlagen</translation>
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
    <name>kestrova::QueueModel</name>
    <message>
        <location filename="../ui/queue_model.cpp" line="+30"/>
        <source>whole</source>
        <translation>ganz</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>waiting</source>
        <translation>wartet</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>converting %1%</source>
        <extracomment>%1 is the share done, in percent</extracomment>
        <translation>wird umgewandelt, %1 %</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>done, %1</source>
        <extracomment>%1 is the output&apos;s size (&quot;4.1 MB&quot;)</extracomment>
        <translation>fertig, %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>stopped, %1</source>
        <translation>angehalten, %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>failed: %1</source>
        <translation>fehlgeschlagen: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>skipped: %1</source>
        <translation>übersprungen: %1</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Length</source>
        <translation>Länge</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Marks</source>
        <translation>Marken</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Output</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>State</source>
        <translation>Stand</translation>
    </message>
</context>
<context>
    <name>kestrova::WaveformOverview</name>
    <message>
        <location filename="../ui/waveform_overview.cpp" line="+80"/>
        <source>Sound overview</source>
        <translation>Tonübersicht</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The sound of the open file with the playing position and the marked range. I or [ sets the start, O or ] the end, the arrows step a frame, Shift with an arrow a second, P plays the marked range, Space plays and pauses, Home and End go to the start and the end. Plus and minus zoom, Z zooms to the marked range, 0 shows the whole file. Ctrl+Z undoes a change of the marks, Ctrl+Shift+Z redoes it.</source>
        <extracomment>Read by screen readers; the keys (I, [, O, ], P, Space, Z, 0) are the same in every language.</extracomment>
        <translation>Der Ton der geöffneten Datei mit der Wiedergabeposition und dem markierten Bereich. I oder [ setzt den Anfang, O oder ] das Ende, die Pfeiltasten gehen einen Frame weiter, Umschalt mit einer Pfeiltaste eine Sekunde, P spielt den markierten Bereich ab, Leertaste startet und pausiert die Wiedergabe, Pos1 und Ende gehen zum Anfang und zum Ende. Plus und Minus zoomen, Z zoomt auf den markierten Bereich, 0 zeigt die ganze Datei. Strg+Z macht eine Änderung der Marken rückgängig, Strg+Umschalt+Z stellt sie wieder her.</translation>
    </message>
    <message>
        <location line="+742"/>
        <source>End time</source>
        <translation>Endzeit</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Start time</source>
        <translation>Startzeit</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Seconds (90, 90.5, 1500ms) or [HH:]MM:SS[.fff]; Enter sets the mark, Esc leaves it</source>
        <translation>Sekunden (90, 90.5, 1500ms) oder [HH:]MM:SS[.fff]; Eingabe setzt die Marke, Esc bricht ab</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>“%1” is not a time: use seconds (90, 90.5, 1500ms) or [HH:]MM:SS[.fff].</source>
        <translation>„%1“ ist keine Zeitangabe: Geben Sie Sekunden (90, 90.5, 1500ms) oder [HH:]MM:SS[.fff] ein.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1 is after the end of the file (%2).</source>
        <translation>%1 liegt nach dem Ende der Datei (%2).</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The start must be before the end (%1).</source>
        <translation>Der Anfang muss vor dem Ende liegen (%1).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The end must be after the start (%1).</source>
        <translation>Das Ende muss nach dem Anfang liegen (%1).</translation>
    </message>
    <message>
        <location line="+205"/>
        <source>Play Marked Range</source>
        <translation>Markierten Bereich wiedergeben</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Set Start Here (%1)</source>
        <translation>Anfang hier setzen (%1)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Set End Here (%1)</source>
        <translation>Ende hier setzen (%1)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Set Start Time…</source>
        <translation>Startzeit festlegen…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Set End Time…</source>
        <translation>Endzeit festlegen…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Undo Mark Change</source>
        <translation>Markenänderung rückgängig</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Redo Mark Change</source>
        <translation>Markenänderung wiederherstellen</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Zoom In</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zoom Out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zoom to Marked Range</source>
        <translation>Auf markierten Bereich zoomen</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Show Whole File</source>
        <translation>Ganze Datei anzeigen</translation>
    </message>
    <message>
        <location filename="../ui/waveform_overview.h" line="+108"/>
        <source>Open a media file or drop one here</source>
        <translation>Öffnen Sie eine Mediendatei oder legen Sie eine hier ab</translation>
    </message>
</context>
<context>
    <name>kestrova::WebActions</name>
    <message>
        <location filename="../web/web_actions.cpp" line="+50"/>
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
        <location line="+65"/>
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
