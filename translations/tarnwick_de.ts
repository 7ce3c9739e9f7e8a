<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>AdministratorConsent</name>
    <message>
        <source>the administrator could not be asked (%1)</source>
        <translation>der Administrator konnte nicht gefragt werden (%1)</translation>
    </message>
    <message>
        <source>the administrator did not agree</source>
        <translation>der Administrator hat nicht zugestimmt</translation>
    </message>
    <message>
        <source>no authentication agent is running to ask the administrator: install and start one, such as policykit-1-gnome, lxpolkit, polkit-kde-agent-1 or mate-polkit</source>
        <translation>kein Authentifizierungsagent läuft, der den Administrator fragen könnte: Bitte einen installieren und starten, etwa policykit-1-gnome, lxpolkit, polkit-kde-agent-1 oder mate-polkit</translation>
    </message>
    <message>
        <source>the administrator&apos;s prompt was dismissed</source>
        <translation>die Administrator-Abfrage wurde geschlossen</translation>
    </message>
</context>
<context>
    <name>AppServices</name>
    <message>
        <source>Not for this run: it edits another hosts file (--hosts-file), while the background check edits /etc/hosts.</source>
        <translation>Nicht für diesen Lauf: Er bearbeitet eine andere Hosts-Datei (--hosts-file), die Hintergrundprüfung aber /etc/hosts.</translation>
    </message>
    <message>
        <source>Not for this run: it reads its own configuration (--config), while the background check reads the usual one.</source>
        <translation>Nicht für diesen Lauf: Er liest eine eigene Konfiguration (--config), die Hintergrundprüfung aber die übliche.</translation>
    </message>
    <message>
        <source>Only an installed Tarnwick checks in the background; this one runs from %1.</source>
        <translation>Nur ein installiertes Tarnwick prüft im Hintergrund; dieses läuft aus %1.</translation>
    </message>
    <message>
        <source>Not for this run: it edits another hosts file (--hosts-file), while the browsers&apos; policies are the whole computer&apos;s.</source>
        <translation>Nicht für diesen Lauf: Er bearbeitet eine andere Hosts-Datei (--hosts-file), die Richtlinien der Browser aber gelten für den ganzen Computer.</translation>
    </message>
</context>
<context>
    <name>AppWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;New Window</source>
        <translation>&amp;Neues Fenster</translation>
    </message>
    <message>
        <source>Check in the &amp;Background</source>
        <translation>Im &amp;Hintergrund prüfen</translation>
    </message>
    <message>
        <source>&amp;Keep Browsers From Bypassing Blocks</source>
        <translation>Browser am &amp;Umgehen der Sperren hindern</translation>
    </message>
    <message>
        <source>&amp;Close Window</source>
        <translation>Fenster &amp;schließen</translation>
    </message>
    <message>
        <source>Tarnwick keeps running in the panel; its icon opens a window again.</source>
        <translation>Tarnwick läuft in der Leiste weiter; sein Symbol öffnet wieder ein Fenster.</translation>
    </message>
    <message>
        <source>Closing the last window quits Tarnwick.</source>
        <translation>Das Schließen des letzten Fensters beendet Tarnwick.</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Quits Tarnwick and takes its icon out of the panel.</source>
        <translation>Beendet Tarnwick und nimmt sein Symbol aus der Leiste.</translation>
    </message>
</context>
<context>
    <name>AuthenticationViewModel</name>
    <message>
        <source>Google sign-in needs a desktop OAuth client: add googleClientId and googleClientSecret to ~/.config/tarnwick/tarnwick.json (see the README, Google set-up).</source>
        <translation>Für die Anmeldung mit Google fehlt ein OAuth-Client für Desktop-Apps: Tragen Sie googleClientId und googleClientSecret in ~/.config/tarnwick/tarnwick.json ein (siehe README, „Google set-up“).</translation>
    </message>
    <message>
        <source>Signed in as: </source>
        <translation>Angemeldet als: </translation>
    </message>
    <message>
        <source>No user email available</source>
        <translation>Keine E-Mail-Adresse verfügbar</translation>
    </message>
    <message>
        <source>No keyring is available: the session will not be remembered after Tarnwick quits.</source>
        <translation>Kein Schlüsselbund verfügbar: Die Anmeldung bleibt nach dem Beenden von Tarnwick nicht erhalten.</translation>
    </message>
    <message>
        <source>The keyring failed: the session will not be remembered after Tarnwick quits.</source>
        <translation>Der Schlüsselbund hat versagt: Die Anmeldung bleibt nach dem Beenden von Tarnwick nicht erhalten.</translation>
    </message>
    <message>
        <source>The keyring&apos;s prompt was cancelled: the session will not be remembered after Tarnwick quits.</source>
        <translation>Die Abfrage des Schlüsselbunds wurde abgebrochen: Die Anmeldung bleibt nach dem Beenden von Tarnwick nicht erhalten.</translation>
    </message>
    <message>
        <source>The keyring did not answer: the session will not be remembered after Tarnwick quits.</source>
        <translation>Der Schlüsselbund hat nicht geantwortet: Die Anmeldung bleibt nach dem Beenden von Tarnwick nicht erhalten.</translation>
    </message>
    <message>
        <source>No cloud configuration found: see the README, Using a real Firebase project (looked in %1).</source>
        <translation>Keine Cloud-Konfiguration gefunden: siehe README, „Using a real Firebase project“ (gesucht in %1).</translation>
    </message>
    <message>
        <source>The cloud configuration cannot be used: %1</source>
        <translation>Die Cloud-Konfiguration ist nicht verwendbar: %1</translation>
    </message>
</context>
<context>
    <name>BackgroundCheck</name>
    <message>
        <source>There is no autostart folder for this user.</source>
        <translation>Für diesen Benutzer gibt es keinen Autostart-Ordner.</translation>
    </message>
    <message>
        <source>The autostart entry is missing from this build.</source>
        <translation>Diesem Build fehlt der Autostart-Eintrag.</translation>
    </message>
    <message>
        <source>The autostart entry could not be written: %1</source>
        <translation>Der Autostart-Eintrag konnte nicht geschrieben werden: %1</translation>
    </message>
</context>
<context>
    <name>BlockList</name>
    <message>
        <source>The website list could not be saved (%1). It is kept and saved again with the next change.</source>
        <translation>Die Liste der Websites konnte nicht gespeichert werden (%1). Sie bleibt erhalten und wird mit der nächsten Änderung erneut gespeichert.</translation>
    </message>
    <message>
        <source>Not blocked: the entry is empty</source>
        <translation>Nicht gesperrt: Der Eintrag ist leer</translation>
    </message>
    <message>
        <source>Not blocked: %1</source>
        <translation>Nicht gesperrt: %1</translation>
    </message>
</context>
<context>
    <name>CheckCommand</name>
    <message>
        <source>A tick kept on this computer is not saved yet: %1</source>
        <translation>Ein auf diesem Computer gemerktes Häkchen ist noch nicht gespeichert: %1</translation>
    </message>
    <message>
        <source>The keyring is locked or did not answer within %1 seconds: unlock it, for example by logging in to the desktop, then run the check again.</source>
        <translation>Der Schlüsselbund ist gesperrt oder hat nicht innerhalb von %1 Sekunden geantwortet: Entsperren Sie ihn, zum Beispiel durch die Anmeldung am Desktop, und führen Sie die Prüfung dann erneut aus.</translation>
    </message>
    <message>
        <source>The remembered session could not be read from the keyring: </source>
        <translation>Die gespeicherte Sitzung konnte nicht aus dem Schlüsselbund gelesen werden: </translation>
    </message>
    <message>
        <source>Not signed in: open Tarnwick and sign in</source>
        <translation>Nicht angemeldet: Öffnen Sie Tarnwick und melden Sie sich an</translation>
    </message>
    <message>
        <source>Today&apos;s goals could not be read: </source>
        <translation>Die heutigen Ziele konnten nicht gelesen werden: </translation>
    </message>
    <message>
        <source>The hosts file could not be changed: </source>
        <translation>Die Hosts-Datei konnte nicht geändert werden: </translation>
    </message>
</context>
<context>
    <name>DailyCycle</name>
    <message>
        <source>Up to date (%1).</source>
        <translation>Auf dem neuesten Stand (%1).</translation>
    </message>
    <message>
        <source>Unblocking was cancelled: the sites stay blocked.</source>
        <translation>Die Freigabe wurde abgebrochen: Die Websites bleiben gesperrt.</translation>
    </message>
    <message>
        <source>Blocking was cancelled: the sites are not blocked yet. Sync to block them.</source>
        <translation>Das Sperren wurde abgebrochen: Die Websites sind noch nicht gesperrt. Gleichen Sie ab, um sie zu sperren.</translation>
    </message>
    <message>
        <source>The state of the list could not be saved (%1); it is kept and saved with the next change.</source>
        <translation>Der Zustand der Liste konnte nicht gespeichert werden (%1); er bleibt erhalten und wird mit der nächsten Änderung gespeichert.</translation>
    </message>
    <message>
        <source>The day could not be saved (%1); it is kept and saved with the next change.</source>
        <translation>Der Tag konnte nicht gespeichert werden (%1); er bleibt erhalten und wird mit der nächsten Änderung gespeichert.</translation>
    </message>
    <message>
        <source>Left out 1 entry that is not a website name: %1</source>
        <translation>1 Eintrag ausgelassen, der kein Website-Name ist: %1</translation>
    </message>
    <message>
        <source>Left out %1 entries that are not website names: %2</source>
        <translation>%1 Einträge ausgelassen, die keine Website-Namen sind: %2</translation>
    </message>
</context>
<context>
    <name>DailyGoals</name>
    <message>
        <source>recorded elsewhere: complete</source>
        <translation>anderswo erfasst: erledigt</translation>
    </message>
    <message>
        <source>recorded elsewhere: not complete</source>
        <translation>anderswo erfasst: nicht erledigt</translation>
    </message>
    <message>
        <source>A change could not be saved and was dropped: %1 “%2” (%3).</source>
        <translation>Eine Änderung konnte nicht gespeichert werden und wurde verworfen: %1 „%2“ (%3).</translation>
    </message>
    <message>
        <source>tick</source>
        <translation>Häkchen bei</translation>
    </message>
    <message>
        <source>untick</source>
        <translation>Häkchen entfernt bei</translation>
    </message>
    <message>
        <source>The goals are not loaded yet.</source>
        <translation>Die Ziele sind noch nicht geladen.</translation>
    </message>
    <message>
        <source>A goal needs a title.</source>
        <translation>Ein Ziel braucht einen Titel.</translation>
    </message>
    <message>
        <source>There is no such goal.</source>
        <translation>Dieses Ziel gibt es nicht.</translation>
    </message>
    <message>
        <source>The goals could not be read: %1</source>
        <translation>Die Ziele konnten nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>No user is signed in.</source>
        <translation>Niemand ist angemeldet.</translation>
    </message>
    <message>
        <source>The change could not be saved: %1</source>
        <translation>Die Änderung konnte nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>The goals kept changing elsewhere; try again.</source>
        <translation>Die Ziele wurden anderswo immer wieder geändert; bitte noch einmal versuchen.</translation>
    </message>
    <message>
        <source>the day ended before it could be saved</source>
        <translation>der Tag endete, bevor sie gespeichert werden konnte</translation>
    </message>
    <message>
        <source>the goal was removed or renamed elsewhere</source>
        <translation>das Ziel wurde anderswo entfernt oder umbenannt</translation>
    </message>
    <message>
        <source>the server refused it: %1</source>
        <translation>der Server hat sie abgelehnt: %1</translation>
    </message>
    <message>
        <source>this program cannot ask for it</source>
        <translation>dieses Programm kann sie nicht einholen</translation>
    </message>
    <message>
        <source>&quot;%1&quot; was not removed: an open goal goes before today&apos;s goals are done only with the administrator&apos;s consent, and %2.</source>
        <translation>„%1“ wurde nicht entfernt: Ein offenes Ziel lässt sich, solange die heutigen Ziele nicht erledigt sind, nur mit Zustimmung des Administrators entfernen, und %2.</translation>
    </message>
    <message>
        <source>The goals changed meanwhile; nothing was removed.</source>
        <translation>Die Ziele haben sich inzwischen geändert; es wurde nichts entfernt.</translation>
    </message>
</context>
<context>
    <name>FirebaseAuthError</name>
    <message>
        <source>The supplied auth credential is malformed or has expired.</source>
        <translation>Die angegebenen Anmeldedaten sind fehlerhaft oder abgelaufen.</translation>
    </message>
    <message>
        <source>The user&apos;s credential is no longer valid. The user must sign in again.</source>
        <translation>Die Anmeldedaten sind nicht mehr gültig. Bitte melden Sie sich erneut an.</translation>
    </message>
    <message>
        <source>The given sign-in provider is disabled for this Firebase project. Enable it in the Firebase console, under the sign-in method tab of the Auth section.</source>
        <translation>Diese Anmeldeart ist für dieses Firebase-Projekt deaktiviert. Aktivieren Sie sie in der Firebase-Konsole unter „Authentication“, Reiter „Sign-in method“.</translation>
    </message>
    <message>
        <source>An invalid API Key was supplied in the request.</source>
        <translation>Die Anfrage enthielt einen ungültigen API-Schlüssel.</translation>
    </message>
    <message>
        <source>There is no user record corresponding to this identifier. The user may have been deleted.</source>
        <translation>Zu dieser Kennung gibt es kein Benutzerkonto. Es wurde möglicherweise gelöscht.</translation>
    </message>
    <message>
        <source>The password is invalid or the user does not have a password.</source>
        <translation>Das Passwort ist falsch, oder das Konto hat kein Passwort.</translation>
    </message>
    <message>
        <source>The email address is already in use by another account.</source>
        <translation>Die E-Mail-Adresse wird bereits von einem anderen Konto verwendet.</translation>
    </message>
    <message>
        <source>The password must be 6 characters long or more.</source>
        <translation>Das Passwort muss mindestens 6 Zeichen lang sein.</translation>
    </message>
    <message>
        <source>The email address is badly formatted.</source>
        <translation>Die E-Mail-Adresse ist ungültig.</translation>
    </message>
    <message>
        <source>An email address must be provided.</source>
        <translation>Bitte geben Sie eine E-Mail-Adresse ein.</translation>
    </message>
    <message>
        <source>A non-empty password must be provided</source>
        <translation>Bitte geben Sie ein Passwort ein.</translation>
    </message>
    <message>
        <source>The user account has been disabled by an administrator.</source>
        <translation>Das Benutzerkonto wurde von einem Administrator deaktiviert.</translation>
    </message>
    <message>
        <source>We have blocked all requests from this device due to unusual activity. Try again later.</source>
        <translation>Wegen ungewöhnlicher Aktivität werden alle Anfragen von diesem Gerät abgewiesen. Versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>This credential is already associated with a different user account.</source>
        <translation>Diese Anmeldedaten gehören bereits zu einem anderen Benutzerkonto.</translation>
    </message>
    <message>
        <source>An internal error has occurred, print and inspect the error details for more information.</source>
        <translation>Ein interner Fehler ist aufgetreten; Einzelheiten stehen in der Fehlerausgabe.</translation>
    </message>
    <message>
        <source>Network error (such as timeout, interrupted connection or unreachable host) has occurred.</source>
        <translation>Netzwerkfehler (etwa eine Zeitüberschreitung, eine unterbrochene Verbindung oder ein nicht erreichbarer Server).</translation>
    </message>
</context>
<context>
    <name>GoalHistory</name>
    <message>
        <source>%1, today: goals complete</source>
        <translation>%1, heute: Ziele erreicht</translation>
    </message>
    <message>
        <source>%1, today: goals not complete</source>
        <translation>%1, heute: Ziele nicht erreicht</translation>
    </message>
    <message>
        <source>%1: goals complete</source>
        <translation>%1: Ziele erreicht</translation>
    </message>
    <message>
        <source>%1: goals not complete</source>
        <translation>%1: Ziele nicht erreicht</translation>
    </message>
    <message>
        <source>The history could not be read: %1</source>
        <translation>Der Verlauf konnte nicht gelesen werden: %1</translation>
    </message>
</context>
<context>
    <name>GoalRecord</name>
    <message>
        <source>A goal needs a title.</source>
        <translation>Ein Ziel braucht einen Titel.</translation>
    </message>
    <message>
        <source>There is already a goal called &quot;%1&quot;.</source>
        <translation>Es gibt bereits ein Ziel namens „%1“.</translation>
    </message>
    <message>
        <source>A goal&apos;s title has at most %1 characters.</source>
        <translation>Der Titel eines Ziels hat höchstens %1 Zeichen.</translation>
    </message>
    <message>
        <source>A day holds at most %1 goals.</source>
        <translation>Ein Tag hat höchstens %1 Ziele.</translation>
    </message>
    <message>
        <source>A day holds at most %1 goals: remove some first.</source>
        <translation>Ein Tag hat höchstens %1 Ziele: Entfernen Sie zuerst einige.</translation>
    </message>
    <message>
        <source>The day&apos;s record holds goals that are not a list.</source>
        <translation>Der Eintrag des Tages enthält Ziele, die keine Liste sind.</translation>
    </message>
    <message>
        <source>The day&apos;s record holds %1 goals, more than %2.</source>
        <translation>Der Eintrag des Tages enthält %1 Ziele, mehr als %2.</translation>
    </message>
    <message>
        <source>The day&apos;s record holds a goal whose title is longer than %1 characters.</source>
        <translation>Der Eintrag des Tages enthält ein Ziel, dessen Titel länger als %1 Zeichen ist.</translation>
    </message>
    <message>
        <source>Not ticked: this computer&apos;s day (%1) is not the server&apos;s (%2). Set this computer&apos;s clock and time zone right, then tick again.</source>
        <translation>Nicht abgehakt: Der Tag dieses Computers (%1) ist nicht der des Servers (%2). Stellen Sie Uhr und Zeitzone dieses Computers richtig ein und haken Sie dann erneut ab.</translation>
    </message>
    <message>
        <source>There is no goal called &quot;%1&quot; any more.</source>
        <translation>Es gibt kein Ziel namens „%1“ mehr.</translation>
    </message>
</context>
<context>
    <name>GoalsCommand</name>
    <message>
        <source>--check and goals cannot be used together.</source>
        <translation>--check und goals können nicht zusammen verwendet werden.</translation>
    </message>
    <message>
        <source>Add one with: tarnwick goals add TEXT</source>
        <translation>Eines hinzufügen mit: tarnwick goals add TEXT</translation>
    </message>
    <message>
        <source>No goals for today. </source>
        <translation>Keine Ziele für heute. </translation>
    </message>
    <message>
        <source>Not saved yet: there is no connection. The tick is kept on this computer and sent by the next run of Tarnwick; until then it does not count.</source>
        <translation>Noch nicht gespeichert: Es gibt keine Verbindung. Das Häkchen wird auf diesem Computer gemerkt und beim nächsten Lauf von Tarnwick gesendet; bis dahin zählt es nicht.</translation>
    </message>
    <message>
        <source>There is no goal %1: today has no goals.</source>
        <translation>Es gibt kein Ziel %1: Heute gibt es keine Ziele.</translation>
    </message>
    <message>
        <source>There is no goal %1: today has 1 goal.</source>
        <translation>Es gibt kein Ziel %1: Heute gibt es 1 Ziel.</translation>
    </message>
    <message>
        <source>There is no goal %1: today has %2 goals.</source>
        <translation>Es gibt kein Ziel %1: Heute gibt es %2 Ziele.</translation>
    </message>
    <message>
        <source>List them with: tarnwick goals</source>
        <translation>Auflisten mit: tarnwick goals</translation>
    </message>
    <message>
        <source>Missing the goal&apos;s text after &apos;add&apos;.</source>
        <translation>Nach „add“ fehlt der Text des Ziels.</translation>
    </message>
    <message>
        <source>Unknown goals command &apos;%1&apos;.</source>
        <translation>Unbekannter goals-Befehl „%1“.</translation>
    </message>
    <message>
        <source>Missing the goal&apos;s number after &apos;%1&apos;.</source>
        <translation>Nach „%1“ fehlt die Nummer des Ziels.</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Unerwartetes Argument „%1“.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a goal&apos;s number: goals are numbered from 1.</source>
        <translation>„%1“ ist keine Nummer eines Ziels: Ziele sind ab 1 nummeriert.</translation>
    </message>
    <message>
        <source>Usage: tarnwick [options] goals [add TEXT | done N | undo N | remove N]</source>
        <translation>Aufruf: tarnwick [Optionen] goals [add TEXT | done N | undo N | remove N]</translation>
    </message>
</context>
<context>
    <name>GoalsSection</name>
    <message>
        <source>Today&apos;s Goals</source>
        <translation>Heutige Ziele</translation>
    </message>
    <message numerus="yes">
        <source>· %1 of %n done</source>
        <translation>
            <numerusform>· %1 von %n erledigt</numerusform>
            <numerusform>· %1 von %n erledigt</numerusform>
        </translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove %1</source>
        <translation>%1 entfernen</translation>
    </message>
    <message>
        <source>Add a goal</source>
        <translation>Neues Ziel</translation>
    </message>
    <message>
        <source>Add Goal</source>
        <translation>Ziel hinzufügen</translation>
    </message>
    <message>
        <source>Saving…</source>
        <translation>Wird gespeichert…</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <translation>Ausblenden</translation>
    </message>
    <message>
        <source>Dismiss the note about the dropped change</source>
        <translation>Hinweis zur verworfenen Änderung ausblenden</translation>
    </message>
    <message>
        <source>Not saved yet: there is no connection. Tarnwick sends the tick when the connection returns; until then it does not count.</source>
        <translation>Noch nicht gespeichert: Es besteht keine Verbindung. Tarnwick sendet das Häkchen, sobald die Verbindung zurück ist; bis dahin zählt es nicht.</translation>
    </message>
    <message>
        <source>Remove (needs administrator)</source>
        <translation>Entfernen (braucht Administrator)</translation>
    </message>
    <message numerus="yes">
        <source>Removing an open goal before today&apos;s goals are done needs the administrator&apos;s consent, unless it was added in the last %n minutes.</source>
        <translation>
            <numerusform>Ein offenes Ziel zu entfernen, solange die heutigen Ziele nicht erledigt sind, braucht die Zustimmung des Administrators, außer es wurde in der letzten Minute hinzugefügt.</numerusform>
            <numerusform>Ein offenes Ziel zu entfernen, solange die heutigen Ziele nicht erledigt sind, braucht die Zustimmung des Administrators, außer es wurde in den letzten %n Minuten hinzugefügt.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>GoogleSignInButton</name>
    <message>
        <source>Sign in with Google</source>
        <translation>Mit Google anmelden</translation>
    </message>
</context>
<context>
    <name>HistoryView</name>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>1 day</source>
        <translation>1 Tag</translation>
    </message>
    <message>
        <source>%1 days</source>
        <translation>%1 Tage</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>The last %1 weeks</source>
        <translation>Die letzten %1 Wochen</translation>
    </message>
    <message>
        <source>Current streak</source>
        <translation>Aktuelle Serie</translation>
    </message>
    <message>
        <source>Best streak</source>
        <translation>Beste Serie</translation>
    </message>
    <message>
        <source>Goals complete</source>
        <translation>Ziele erreicht</translation>
    </message>
    <message>
        <source>Not complete or no record</source>
        <translation>Nicht erreicht oder kein Eintrag</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Heute</translation>
    </message>
</context>
<context>
    <name>HostsRunResult</name>
    <message>
        <source>Not blocked, because this computer needs it: %1. Only an administrator can block it (tarnwick-hosts-helper admin-block): remove it from the list, or ask an administrator.</source>
        <translation>Nicht gesperrt, weil dieser Computer sie braucht: %1. Nur ein Administrator kann sie sperren (tarnwick-hosts-helper admin-block): entfernen Sie sie aus der Liste, oder fragen Sie einen Administrator.</translation>
    </message>
    <message>
        <source>Not blocked, because this computer needs them: %1. Only an administrator can block these (tarnwick-hosts-helper admin-block): remove them from the list, or ask an administrator.</source>
        <translation>Nicht gesperrt, weil dieser Computer sie braucht: %1. Nur ein Administrator kann sie sperren (tarnwick-hosts-helper admin-block): entfernen Sie sie aus der Liste, oder fragen Sie einen Administrator.</translation>
    </message>
</context>
<context>
    <name>MainScreen</name>
    <message>
        <source>Blocked Websites</source>
        <translation>Gesperrte Websites</translation>
    </message>
    <message>
        <source>Websites can be removed from the list once today&apos;s goals are complete.</source>
        <translation>Websites können aus der Liste entfernt werden, sobald die heutigen Ziele erreicht sind.</translation>
    </message>
    <message>
        <source>Syncing…</source>
        <translation>Wird abgeglichen …</translation>
    </message>
    <message>
        <source>No Hosts File: Websites Not Blocked</source>
        <translation>Keine Hosts-Datei: Websites nicht gesperrt</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>Sign Out</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Goals Complete!</source>
        <translation>Ziele erreicht!</translation>
    </message>
    <message>
        <source>Goals Not Yet Complete.</source>
        <translation>Ziele noch nicht erreicht.</translation>
    </message>
    <message>
        <source>Websites Unblocked.</source>
        <translation>Websites freigegeben.</translation>
    </message>
    <message>
        <source>Websites Failed To Unblock. Sync To Try Again</source>
        <translation>Freigabe fehlgeschlagen. Erneut abgleichen</translation>
    </message>
    <message>
        <source>Websites Blocked</source>
        <translation>Websites gesperrt</translation>
    </message>
    <message>
        <source>Failed To Block Websites. Sync To Try Again</source>
        <translation>Sperren fehlgeschlagen. Erneut abgleichen</translation>
    </message>
    <message>
        <source>Unblocking Websites…</source>
        <translation>Websites werden freigegeben …</translation>
    </message>
    <message>
        <source>Blocking Websites…</source>
        <translation>Websites werden gesperrt …</translation>
    </message>
    <message>
        <source>Sync</source>
        <translation>Abgleichen</translation>
    </message>
    <message>
        <source>No websites blocked</source>
        <translation>Keine Websites gesperrt</translation>
    </message>
    <message>
        <source>Enter a website to block</source>
        <translation>Website zum Sperren eingeben</translation>
    </message>
    <message>
        <source>Add Website</source>
        <translation>Website hinzufügen</translation>
    </message>
    <message>
        <source>Browsers with secure DNS can skip the hosts file and reach blocked sites.</source>
        <translation>Browser mit sicherem DNS können die hosts-Datei umgehen und gesperrte Websites erreichen.</translation>
    </message>
    <message>
        <source>Turn On</source>
        <translation>Einschalten</translation>
    </message>
    <message>
        <source>The websites on this computer (%1) were kept for another account. Keep them for this account too?</source>
        <translation>Die Websites auf diesem Computer (%1) gehörten zu einem anderen Konto. Auch für dieses Konto behalten?</translation>
    </message>
    <message>
        <source>Keep for This Account</source>
        <translation>Für dieses Konto behalten</translation>
    </message>
    <message>
        <source>Don&apos;t Keep</source>
        <translation>Nicht behalten</translation>
    </message>
    <message>
        <source>1 site is not blocked yet: it will be blocked tomorrow, or when today&apos;s goals are no longer complete.</source>
        <translation>1 Website ist noch nicht gesperrt: Sie wird morgen gesperrt oder wenn die heutigen Ziele nicht mehr erreicht sind.</translation>
    </message>
    <message>
        <source>%1 sites are not blocked yet: they will be blocked tomorrow, or when today&apos;s goals are no longer complete.</source>
        <translation>%1 Websites sind noch nicht gesperrt: Sie werden morgen gesperrt oder wenn die heutigen Ziele nicht mehr erreicht sind.</translation>
    </message>
    <message>
        <source>1 site is not blocked yet: it will be blocked with the next block of the list (Sync tries again).</source>
        <translation>1 Website ist noch nicht gesperrt: Sie wird mit der nächsten Sperrung der Liste gesperrt (Abgleichen versucht es erneut).</translation>
    </message>
    <message>
        <source>%1 sites are not blocked yet: they will be blocked with the next block of the list (Sync tries again).</source>
        <translation>%1 Websites sind noch nicht gesperrt: Sie werden mit der nächsten Sperrung der Liste gesperrt (Abgleichen versucht es erneut).</translation>
    </message>
    <message>
        <source>%1 was removed from your list on every computer</source>
        <translation>%1 wurde auf allen Computern aus Ihrer Liste entfernt</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
</context>
<context>
    <name>MainScreenModel</name>
    <message>
        <source>%1 is already in your list.</source>
        <translation>%1 steht bereits in Ihrer Liste.</translation>
    </message>
    <message>
        <source>Today&apos;s goals are not complete any more: %1 stays blocked.</source>
        <translation>Die heutigen Ziele sind nicht mehr erreicht: %1 bleibt gesperrt.</translation>
    </message>
</context>
<context>
    <name>NoticeDecision</name>
    <message>
        <source>Today&apos;s goals are done: unblock 1 site?</source>
        <translation>Die heutigen Ziele sind erreicht: 1 Website entsperren?</translation>
    </message>
    <message>
        <source>Today&apos;s goals are done: unblock %1 sites?</source>
        <translation>Die heutigen Ziele sind erreicht: %1 Websites entsperren?</translation>
    </message>
    <message>
        <source>Unblocking asks for an administrator&apos;s consent.</source>
        <translation>Zum Entsperren wird die Zustimmung eines Administrators erfragt.</translation>
    </message>
    <message>
        <source>Unblock</source>
        <translation>Entsperren</translation>
    </message>
    <message>
        <source>1 site blocked again</source>
        <translation>1 Website wieder gesperrt</translation>
    </message>
    <message>
        <source>%1 sites blocked again</source>
        <translation>%1 Websites wieder gesperrt</translation>
    </message>
    <message>
        <source>A new day has begun: the sites stay blocked until today&apos;s goals are done.</source>
        <translation>Ein neuer Tag hat begonnen: Die Websites bleiben gesperrt, bis die heutigen Ziele erreicht sind.</translation>
    </message>
    <message>
        <source>Today&apos;s goals are no longer all done: a goal was unticked or added on another computer.</source>
        <translation>Die heutigen Ziele sind nicht mehr alle erreicht: Auf einem anderen Computer wurde ein Häkchen entfernt oder ein Ziel hinzugefügt.</translation>
    </message>
    <message>
        <source>A change could not be saved</source>
        <translation>Eine Änderung konnte nicht gespeichert werden</translation>
    </message>
</context>
<context>
    <name>PrivilegedProcess</name>
    <message>
        <source>The administrator&apos;s prompt was closed: nothing changed.</source>
        <translation>Die Administrator-Abfrage wurde geschlossen: Es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>No authentication agent is running, so the administrator&apos;s password could not be asked for and nothing changed. Install one (on Debian: policykit-1-gnome, or lxpolkit for LXDE), log in again and try again.</source>
        <translation>Es läuft kein Authentifizierungsagent, daher konnte nicht nach dem Administratorpasswort gefragt werden, und es wurde nichts geändert. Installieren Sie einen (unter Debian: policykit-1-gnome, oder lxpolkit für LXDE), melden Sie sich neu an und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The administrator&apos;s password was not accepted, so nothing changed: try again.</source>
        <translation>Das Administratorpasswort wurde nicht angenommen, daher wurde nichts geändert: Versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The administrator&apos;s permission could not be obtained, so nothing changed: try again.</source>
        <translation>Die Erlaubnis des Administrators konnte nicht eingeholt werden, daher wurde nichts geändert: Versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Cannot find the hosts file %1, so no website is blocked on this computer. Restore the file, then sync.</source>
        <translation>Die Hosts-Datei %1 wurde nicht gefunden, daher ist auf diesem Computer keine Website gesperrt. Stellen Sie die Datei wieder her und gleichen Sie dann ab.</translation>
    </message>
    <message>
        <source>%1 was not run as an administrator: %2. Only root may be able to change it and the folders above it; install Tarnwick, or build it in a folder that only root can write</source>
        <translation>%1 wurde nicht als Administrator ausgeführt: %2. Nur root darf das Programm und die Ordner darüber ändern können; Tarnwick installieren oder in einem Ordner bauen, in den nur root schreiben kann</translation>
    </message>
    <message>
        <source>could not start %1: %2</source>
        <translation>%1 konnte nicht gestartet werden: %2</translation>
    </message>
    <message>
        <source>%1 was ended by a signal%2</source>
        <translation>%1 wurde durch ein Signal beendet%2</translation>
    </message>
    <message>
        <source>the administrator&apos;s prompt was dismissed, so nothing changed: try again (%1 exited with code 126)%2</source>
        <translation>Die Administrator-Abfrage wurde geschlossen, daher wurde nichts geändert: Bitte erneut versuchen (%1 endete mit Code 126)%2</translation>
    </message>
    <message>
        <source>authentication failed or no authentication agent is running: check the password, or install and start an agent such as policykit-1-gnome, lxpolkit, polkit-kde-agent-1 or mate-polkit (%1 exited with code 127)%2</source>
        <translation>Die Authentifizierung ist fehlgeschlagen oder es läuft kein Authentifizierungsagent: Passwort prüfen oder einen Agenten installieren und starten, etwa policykit-1-gnome, lxpolkit, polkit-kde-agent-1 oder mate-polkit (%1 endete mit Code 127)%2</translation>
    </message>
    <message>
        <source>the command line failed with exit status %1%2</source>
        <translation>Der Befehl ist mit Status %1 fehlgeschlagen%2</translation>
    </message>
    <message>
        <source>Tarnwick and its hosts helper do not match; nothing was changed. Reinstall Tarnwick to bring them back in step.</source>
        <translation>Tarnwick und sein Hosts-Hilfsprogramm passen nicht zusammen; es wurde nichts geändert. Installieren Sie Tarnwick neu, damit beide wieder zusammenpassen.</translation>
    </message>
    <message>
        <source>A website name was refused by the hosts helper, or the list is too long; nothing was changed.</source>
        <translation>Das Hosts-Hilfsprogramm hat einen Website-Namen abgelehnt, oder die Liste ist zu lang; es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>The hosts file could not be changed. Nothing was changed; try again, and if it keeps failing, check that %1 is a writable file.</source>
        <translation>Die Hosts-Datei konnte nicht geändert werden. Es wurde nichts geändert; versuchen Sie es erneut, und wenn es weiter fehlschlägt, prüfen Sie, ob %1 eine beschreibbare Datei ist.</translation>
    </message>
    <message>
        <source>The hosts helper failed (exit status %1), so nothing was changed: try again.</source>
        <translation>Das Hosts-Hilfsprogramm ist fehlgeschlagen (Status %1), daher wurde nichts geändert: Bitte erneut versuchen.</translation>
    </message>
</context>
<context>
    <name>QShortcut</name>
    <message>
        <source>Ctrl</source>
        <translation>Strg</translation>
    </message>
    <message>
        <source>Shift</source>
        <translation>Umschalt</translation>
    </message>
    <message>
        <source>Alt</source>
        <translation>Alt</translation>
    </message>
    <message>
        <source>Meta</source>
        <translation>Meta</translation>
    </message>
</context>
<context>
    <name>ResolverModuleStatus</name>
    <message>
        <source>This run edits %1 in place of /etc/hosts, so the sites are not blocked for this computer&apos;s browsers and programs: only a run on /etc/hosts blocks them.</source>
        <translation>Dieser Lauf bearbeitet %1 statt /etc/hosts, daher sind die Websites für die Browser und Programme dieses Computers nicht gesperrt: Nur ein Lauf auf /etc/hosts sperrt sie.</translation>
    </message>
    <message>
        <source>the resolver module libnss_tarnwick.so.2 is not installed</source>
        <translation>das Auflösungsmodul libnss_tarnwick.so.2 ist nicht installiert</translation>
    </message>
    <message>
        <source>this Tarnwick runs from a build tree, and only the package installs the resolver module</source>
        <translation>dieses Tarnwick läuft aus einem Build-Verzeichnis, und nur das Paket installiert das Auflösungsmodul</translation>
    </message>
    <message>
        <source>the hosts: line of /etc/nsswitch.conf does not name tarnwick</source>
        <translation>die hosts:-Zeile von /etc/nsswitch.conf nennt tarnwick nicht</translation>
    </message>
    <message>
        <source>the hosts: line of /etc/nsswitch.conf names neither dns nor resolve, so tarnwick could not be added before them</source>
        <translation>die hosts:-Zeile von /etc/nsswitch.conf nennt weder dns noch resolve, daher konnte tarnwick nicht davor eingefügt werden</translation>
    </message>
    <message>
        <source>tarnwick comes after dns or resolve on the hosts: line of /etc/nsswitch.conf, too late to answer</source>
        <translation>tarnwick steht in der hosts:-Zeile von /etc/nsswitch.conf nach dns oder resolve, zu spät, um zu antworten</translation>
    </message>
    <message>
        <source>the resolver module&apos;s list %1 is missing</source>
        <translation>die Liste %1 des Auflösungsmoduls fehlt</translation>
    </message>
    <message>
        <source>the resolver module&apos;s list %1 is not a file that only root may write</source>
        <translation>die Liste %1 des Auflösungsmoduls ist keine Datei, die nur root schreiben darf</translation>
    </message>
    <message>
        <source>this run edits %1, and the resolver module follows /etc/hosts only</source>
        <translation>dieser Lauf bearbeitet %1, und das Auflösungsmodul folgt nur /etc/hosts</translation>
    </message>
    <message>
        <source>Every name under a blocked site (such as m.site.com) is blocked too.</source>
        <translation>Jeder Name unter einer gesperrten Website (etwa m.site.com) ist ebenfalls gesperrt.</translation>
    </message>
    <message>
        <source>Only the blocked sites&apos; own names and their www. forms are blocked: %1.</source>
        <translation>Nur die Namen der gesperrten Websites selbst und ihre www.-Formen sind gesperrt: %1.</translation>
    </message>
</context>
<context>
    <name>SignInScreen</name>
    <message>
        <source>Login</source>
        <translation>Anmeldung</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Sign In with Email</source>
        <translation>Mit E-Mail anmelden</translation>
    </message>
    <message>
        <source>Sign Up</source>
        <translation>Registrieren</translation>
    </message>
    <message>
        <source>Logged in successfully</source>
        <translation>Erfolgreich angemeldet</translation>
    </message>
    <message>
        <source>Login Error</source>
        <translation>Anmeldefehler</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>SiteListSync</name>
    <message>
        <source>The site list could not be synced: %1</source>
        <translation>Die Website-Liste konnte nicht abgeglichen werden: %1</translation>
    </message>
    <message>
        <source>the list kept changing on the server; try again later</source>
        <translation>die Liste wurde auf dem Server immer wieder geändert; bitte später noch einmal versuchen</translation>
    </message>
</context>
<context>
    <name>SiteName</name>
    <message>
        <source>&quot;%1&quot; cannot be blocked: a website name has no spaces or line breaks.</source>
        <translation>„%1“ kann nicht gesperrt werden: Ein Website-Name enthält keine Leerzeichen oder Zeilenumbrüche.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a website name.</source>
        <translation>„%1“ ist kein Website-Name.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be blocked: %2.</source>
        <translation>„%1“ kann nicht gesperrt werden: %2.</translation>
    </message>
    <message>
        <source>a website name has no spaces or line breaks</source>
        <translation>ein Website-Name enthält keine Leerzeichen oder Zeilenumbrüche</translation>
    </message>
    <message>
        <source>not a website name</source>
        <translation>kein Website-Name</translation>
    </message>
    <message>
        <source>a zero-width joiner or non-joiner stands where browsers do not accept one</source>
        <translation>ein Verbinder oder Nichtverbinder der Breite null steht, wo Browser keinen annehmen</translation>
    </message>
</context>
<context>
    <name>SiteRow</name>
    <message>
        <source>Not blocked yet: blocked with the list when it is blocked again (tomorrow, or when today&apos;s goals are no longer complete)</source>
        <translation type="vanished">Noch nicht gesperrt: wird mit der Liste gesperrt, sobald sie wieder gesperrt wird (morgen oder wenn die heutigen Ziele nicht mehr erreicht sind)</translation>
    </message>
    <message>
        <source>not blocked yet</source>
        <translation>noch nicht gesperrt</translation>
    </message>
    <message>
        <source>Unblock</source>
        <translation>Freigeben</translation>
    </message>
    <message>
        <source>Removed on another computer: stays blocked here until today&apos;s goals are complete</source>
        <translation>Auf einem anderen Computer entfernt: bleibt hier gesperrt, bis die heutigen Ziele erreicht sind</translation>
    </message>
</context>
<context>
    <name>SitesCommand</name>
    <message>
        <source>--check and sites cannot be used together.</source>
        <translation>--check und sites können nicht zusammen verwendet werden.</translation>
    </message>
    <message>
        <source>No websites blocked. Add one with: tarnwick sites add NAME</source>
        <translation>Keine Websites gesperrt. Eine hinzufügen mit: tarnwick sites add NAME</translation>
    </message>
    <message>
        <source>not blocked yet</source>
        <translation>noch nicht gesperrt</translation>
    </message>
    <message>
        <source>%1 was removed from your list on every computer. To add it back: tarnwick sites add %2</source>
        <translation>%1 wurde auf jedem Computer aus Ihrer Liste entfernt. Zum erneuten Hinzufügen: tarnwick sites add %2</translation>
    </message>
    <message>
        <source>%1 stays blocked until today&apos;s goals are complete.</source>
        <translation>%1 bleibt gesperrt, bis die heutigen Ziele erreicht sind.</translation>
    </message>
    <message>
        <source>%1 is not in the list.</source>
        <translation>%1 ist nicht in der Liste.</translation>
    </message>
    <message>
        <source>The hosts file could not be changed: </source>
        <translation>Die Hosts-Datei konnte nicht geändert werden: </translation>
    </message>
    <message>
        <source>%1 was added again on another computer meanwhile; it stays blocked</source>
        <translation>%1 wurde inzwischen auf einem anderen Computer erneut hinzugefügt; die Website bleibt gesperrt</translation>
    </message>
    <message>
        <source>Unknown sites command &apos;%1&apos;.</source>
        <translation>Unbekannter sites-Befehl „%1“.</translation>
    </message>
    <message>
        <source>Missing the site after &apos;%1&apos;.</source>
        <translation>Nach „%1“ fehlt die Website.</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Unerwartetes Argument „%1“.</translation>
    </message>
    <message>
        <source>Usage: tarnwick [options] sites [add NAME | remove NAME]</source>
        <translation>Aufruf: tarnwick [Optionen] sites [add NAME | remove NAME]</translation>
    </message>
</context>
<context>
    <name>StatusCommand</name>
    <message>
        <source>--check and status cannot be used together.</source>
        <translation>--check und status können nicht zusammen verwendet werden.</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Unerwartetes Argument „%1“.</translation>
    </message>
    <message>
        <source>--json goes with status.</source>
        <translation>--json gehört zu status.</translation>
    </message>
    <message>
        <source>Usage: tarnwick [options] status [--json]</source>
        <translation>Aufruf: tarnwick [Optionen] status [--json]</translation>
    </message>
</context>
<context>
    <name>StatusIcon</name>
    <message>
        <source>&amp;Open Tarnwick</source>
        <translation>Tarnwick &amp;öffnen</translation>
    </message>
    <message>
        <source>&amp;Sync</source>
        <translation>&amp;Synchronisieren</translation>
    </message>
    <message>
        <source>&amp;Quit Tarnwick</source>
        <translation>Tarnwick &amp;beenden</translation>
    </message>
</context>
<context>
    <name>StatusIconModel</name>
    <message>
        <source>no sites listed</source>
        <translation>keine Websites eingetragen</translation>
    </message>
    <message>
        <source>1 site unblocked</source>
        <translation>1 Website freigegeben</translation>
    </message>
    <message>
        <source>%1 sites unblocked</source>
        <translation>%1 Websites freigegeben</translation>
    </message>
    <message>
        <source>1 site blocked</source>
        <translation>1 Website gesperrt</translation>
    </message>
    <message>
        <source>%1 sites blocked</source>
        <translation>%1 Websites gesperrt</translation>
    </message>
    <message>
        <source>Reading today&apos;s goals…</source>
        <translation>Die heutigen Ziele werden gelesen …</translation>
    </message>
    <message>
        <source>Today&apos;s goals not read</source>
        <translation>Die heutigen Ziele sind nicht gelesen</translation>
    </message>
    <message>
        <source>No goals for today</source>
        <translation>Keine Ziele für heute</translation>
    </message>
    <message>
        <source>Today&apos;s goal is done</source>
        <translation>Das heutige Ziel ist erreicht</translation>
    </message>
    <message>
        <source>All %1 goals done</source>
        <translation>Alle %1 Ziele erreicht</translation>
    </message>
    <message>
        <source>0 of 1 goal done</source>
        <translation>0 von 1 Ziel erreicht</translation>
    </message>
    <message>
        <source>%1 of %2 goals done</source>
        <translation>%1 von %2 Zielen erreicht</translation>
    </message>
    <message>
        <source>a tick waits for a connection</source>
        <translation>ein Haken wartet auf eine Verbindung</translation>
    </message>
    <message>
        <source>Not signed in</source>
        <translation>Nicht angemeldet</translation>
    </message>
</context>
</TS>
