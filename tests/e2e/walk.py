"""The end-to-end walk: a new user's first start, an administrator's publication, the check
that finds it, the update applied while the programs run, the exit from the tray menu, a
second start, a large update stopped halfway that leaves the program's folder as it was, and
the report the client leaves in the share, read back by the admin console's Fleet view and by
`--fleet`; a signed publication that this computer trusts: applied as signed, refused tampered with;
and a second client that takes the same signed publication from a web server (nginx serving
the folder the admin console exported into). Read and driven through the accessibility bus.
Started by run.sh.

Two programs take part: "Tool", whose executable is Tool.exe and whose whole folder is
published, and "mytool", a program without extension as most are on Linux, whose executable
alone is published."""
import argparse
import filecmp
import hashlib
import os
import shutil
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_server import WebServer  # noqa: E402
from atspi_driver import (WalkFailure, application, click, click_at, describe_windows, dump, find,  # noqa: E402
                          find_all, key, list_items, message_box, press, set_text, showing, text_value, texts_of,
                          top_windows, type_into_focus, wait_for, window)

PROGRAM = "Tool"
BARE = "mytool"  # registered from an executable without extension
PASSWORD = "Quicksilver"


class Walk:
    def __init__(self, args):
        self.args = args
        self.app_folder = os.path.join(args.work, "app")
        self.program_folder = os.path.join(args.work, "programs", PROGRAM)
        self.bare_folder = os.path.join(args.work, "programs", BARE)
        self.process = None
        self.app = None
        self.started = time.monotonic()
        self.step = "setting up"

    # --- what the walk needs around it -------------------------------------------------
    def prepare_folders(self):
        os.makedirs(self.app_folder)
        shutil.copy2(self.args.updater, os.path.join(self.app_folder, "Updater"))
        # The installed program: a real executable (a copy of sleep) and its version file.
        os.makedirs(self.program_folder)
        shutil.copy2("/bin/sleep", os.path.join(self.program_folder, PROGRAM + ".exe"))
        with open(os.path.join(self.program_folder, "version.info"), "wb") as f:
            f.write(b"1\r\n")
        # Its next version in the share, in the subfolder named after the program: an
        # executable that differs from the installed one (still a working sleep: the loader
        # ignores bytes after the image), its version file and one more file.
        published = os.path.join(self.args.share, PROGRAM)
        os.makedirs(published)
        with open("/bin/sleep", "rb") as f:
            executable = f.read() + b"\0Tool version 2\0"
        with open(os.path.join(published, PROGRAM + ".exe"), "wb") as f:
            f.write(executable)
        os.chmod(os.path.join(published, PROGRAM + ".exe"), 0o644)
        with open(os.path.join(published, "version.info"), "wb") as f:
            f.write(b"2\r\n")
        with open(os.path.join(published, "readme.txt"), "wb") as f:
            f.write(b"Tool 2: what is new.\r\n")
        # The program without extension: installed as "mytool", published as "mytool" beside
        # a file that an executable-only update leaves where it is.
        os.makedirs(self.bare_folder)
        shutil.copy2("/bin/sleep", os.path.join(self.bare_folder, BARE))
        with open(os.path.join(self.bare_folder, "version.info"), "wb") as f:
            f.write(b"1\r\n")
        published = os.path.join(self.args.share, BARE)
        os.makedirs(published)
        with open(os.path.join(published, BARE), "wb") as f:
            f.write(executable.replace(b"Tool version 2", b"mytool version 2"))
        with open(os.path.join(published, "notes.txt"), "wb") as f:
            f.write(b"not copied\r\n")
        # The administrator opens the share for the clients' reports.
        os.makedirs(os.path.join(self.args.share, "reports"))

    def start_updater(self):
        log = open(os.path.join(self.args.work, "updater.log"), "ab")
        self.process = subprocess.Popen([os.path.join(self.app_folder, "Updater")], cwd=self.args.work,
                                        stdout=log, stderr=subprocess.STDOUT)
        self.app = wait_for("the Updater on the accessibility bus", lambda: application("Updater"))

    def screenshot(self, name, window_caption=None):
        target = os.path.join(self.args.screenshots, name + ".png")
        window_id = "root"
        if window_caption:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{window_caption}$"],
                                   capture_output=True, text=True).stdout.split()
            if found:
                window_id = found[0]
        subprocess.run(["import", "-window", window_id, target], check=True)

    def enter_path_in_file_dialog(self, path):
        """Qt's own file dialog: the full path goes into its name field as a whole, never typed,
        so that the field's completer, which lists each folder as it is typed, has no keystrokes
        to interleave with on a busy machine; the dialog's accept button then chooses it."""
        dialog = wait_for("the file dialog", lambda: file_dialog(self.app))
        # The dialog copies a file picked in its list into the field only while the field has
        # no focus: once it has, what is put there stays.
        field = wait_for("the file dialog's name field to have the focus",
                         lambda: find(dialog, "text", focused=True))
        set_text(field, path)
        wait_for(f'"{path}" in the file dialog\'s name field', lambda: text_value(field) == path)
        click(wait_for("the file dialog's accept button", lambda: accept_button(dialog)))
        wait_for("the file dialog to close", lambda: file_dialog(self.app) is None)

    def answer(self, expected, button):
        self.step = f'answering "{expected}"'
        box, text = message_box(self.app)
        if expected not in text:
            raise WalkFailure(f'Expected the message "{expected}", the box says "{text}"')
        press(box, button)

    # --- the walk ---------------------------------------------------------------------
    def first_start(self):
        self.step = "first start in an empty folder"
        self.start_updater()
        self.answer("There is no update path specified. Do you wish to specify one?", "Yes")

        self.step = "choosing the update folder"
        location = window(self.app, "Set Update Location")
        press(location, "Select")
        self.enter_path_in_file_dialog(self.args.update_folder)
        wait_for("the chosen folder in the edit", lambda: self.args.update_folder in text_value(find(location, "text")))
        press(location, "Close")

        self.answer("There is no available programs listed. Do you wish to add some?", "Yes")
        self.step = "registering a program"
        programs = window(self.app, "Programs")
        press(programs, "New")
        entry = window(self.app, "New program")
        press(entry, "Select")
        self.enter_path_in_file_dialog(os.path.join(self.program_folder, PROGRAM + ".exe"))
        wait_for("the program name filled in", lambda: any(PROGRAM == text_value(t) for t in find_all(entry, "text")))
        press(entry, "Add")
        self.step = "registering a program without extension"
        wait_for('the "New program" dialog closed', lambda: not find(self.app, "dialog", "New program"))
        press(programs, "New")
        entry = window(self.app, "New program")
        press(entry, "Select")
        self.enter_path_in_file_dialog(os.path.join(self.bare_folder, BARE))
        wait_for(f'the name "{BARE}" filled in', lambda: any(BARE == text_value(t) for t in find_all(entry, "text")))
        press(entry, "Add")
        # The entry dialog is gone from the screen and the grid under it drawn again.
        wait_for("the entry dialog to close", lambda: not subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^New program$"], capture_output=True, text=True).stdout.split())
        time.sleep(0.3)
        self.screenshot("programs-dialog", "Programs")
        press(programs, "Save & Close")
        # Nothing is published yet: the first check finds no "update.conf" and says nothing.
        time.sleep(1)
        box = find(self.app, "alert", "Updater", showing=True)
        if box is not None:
            raise WalkFailure(f'Unexpected message after registering: "{" ".join(texts_of(box))}"')
        main = window(self.app, "Program Updater")
        return main

    def find_update(self):
        self.step = "checking for updates"
        main = self.main_window()
        self.menu(main, "Check For Updates")
        for name in (PROGRAM, BARE):
            expected = f" - {name} | {self.published[name]}"
            wait_for(f'the entry "…{expected}" in the found updates',
                     lambda: any(item.endswith(expected) for item in list_items(find(main, "list"))))
        self.step = "clicking the balloon"
        balloon = wait_for('the balloon "Update Available"',
                           lambda: find(self.app, "label", "Update Available", showing=True))
        message = " ".join(label.name for label in find_all(balloon.parent, "label"))
        if "There is 2 updates available. Click here to update!" not in message:
            raise WalkFailure(f'The balloon says "{message}"')
        self.screenshot("balloon")
        click(balloon)
        main = window(self.app, "Program Updater")
        self.screenshot("main-window", "Program Updater")
        return main

    def apply_update(self, main):
        """The road of two updates, with both programs running while the user asks for them."""
        self.step = "starting the installed programs"
        executable = os.path.join(self.program_folder, PROGRAM + ".exe")
        bare = os.path.join(self.bare_folder, BARE)
        running = {PROGRAM: subprocess.Popen([executable, "600"]), BARE: subprocess.Popen([bare, "600"])}
        try:
            for name in (PROGRAM, BARE):
                self.step = f'checking the found entry of "{name}"'
                ending = f" - {name} | {self.published[name]}"
                item = wait_for(f'the entry "…{ending}"', lambda: next(
                    (i for i in find_all(find(main, "list"), "list item") if i.name.endswith(ending)), None))
                tick(item)
                wait_for(f'a check mark on "{item.name}"', lambda: item.getState().contains(pyatspi.STATE_CHECKED))

            self.step = 'pressing "Update Selected"'
            click(find(main, "push button", "Update Selected"))
            for name in (PROGRAM, BARE):
                self.step = f'answering the running-instance message of "{name}"'
                box, text = message_box(self.app)
                if f"The update software found a running instance of the program: {name}" not in text or \
                        "Please close the program before you Click OK!" not in text:
                    raise WalkFailure(f'Expected the running-instance message of {name}, the box says "{text}"')
                # The user leaves the program open: OK ends it.
                click(find(box, "push button", "OK"))
                wait_for(f'the running "{name}" to be ended', lambda: running[name].poll() is not None)

            self.step = "reading the finished message"
            box, text = wait_for("the finished message", lambda: finished_message(self.app))
            click(find(box, "push button", "OK"))
        finally:
            for program in running.values():
                if program.poll() is None:
                    program.kill()
                program.wait()

        self.step = "checking the updated program"
        wait_for("the found updates list to be empty", lambda: not list_items(find(main, "list")))
        published = os.path.join(self.args.share, PROGRAM)
        for name in (PROGRAM + ".exe", "version.info", "readme.txt"):
            if not filecmp.cmp(os.path.join(published, name), os.path.join(self.program_folder, name), shallow=False):
                raise WalkFailure(f'"{name}" in the program folder is not the published one')
        if not os.access(executable, os.X_OK):
            raise WalkFailure(f'The updated "{PROGRAM}.exe" lost its execute permission')
        # Executable-only: "mytool" itself, and nothing else of its subfolder.
        if not filecmp.cmp(os.path.join(self.args.share, BARE, BARE), bare, shallow=False):
            raise WalkFailure(f'"{BARE}" in its program folder is not the published one')
        if os.path.exists(os.path.join(self.bare_folder, "notes.txt")):
            raise WalkFailure(f'An executable-only update of "{BARE}" copied "notes.txt" too')
        if not os.access(bare, os.X_OK):
            raise WalkFailure(f'The updated "{BARE}" lost its execute permission')
        self.check_registered_versions(self.published)

    def check_registered_versions(self, versions):
        registered = open(os.path.join(self.app_folder, "programs.conf"), "rb").read()
        records = [registered[i:i + 528] for i in range(0, len(registered), 528)]
        names = [bytes(r[5:5 + r[4]]).decode() for r in records]
        if len(registered) != 528 * 2 or names != [PROGRAM, BARE]:
            raise WalkFailure(f'"programs.conf" does not hold the two registered programs: {names}')
        for name, record in zip(names, records):
            text = str(versions[name]).encode()
            if record[516] != len(text) or record[517:517 + len(text)] != text:
                raise WalkFailure(f'"programs.conf" registers {name} at {record[516:528]!r}, not {versions[name]}')

    def exit_from_tray(self):
        self.step = 'choosing "Exit Application" in the tray menu'
        self.tray_icon_click("3")
        # Qt leaves a popup menu without a parent off the accessibility tree, so the menu is
        # found as a window on screen and driven with the keyboard: Up from no current item
        # goes to the last one, "Exit Application".
        wait_for("the tray menu on screen", lambda: self.popup_window())
        key("Up")
        key("Return")
        wait_for("the program to end", lambda: self.process.poll() is not None)
        if self.process.returncode != 0:
            raise WalkFailure(f"The program ended with status {self.process.returncode}")

    def second_start(self):
        self.step = "starting again"
        self.start_updater()
        main = wait_for("the main window", lambda: find(self.app, "frame", "Program Updater"))
        # Nothing new is published: no balloon, no message, and after a second the tray.
        wait_for("the main window to go to the tray", lambda: not showing(main), timeout=10)
        if find(self.app, "label", "Update Available", showing=True):
            raise WalkFailure('The balloon "Update Available" is shown, with nothing new published')
        self.step = "bringing the window back from the tray"
        main = self.main_window()
        if list_items(find(main, "list")):
            raise WalkFailure(f"The second start lists updates: {list_items(find(main, 'list'))}")
        self.check_registered_versions(self.published)

    def stop_large_update(self):
        """A newer version with a large file: the user stops it while it is copied, and the
        program's folder, its registered version and the found entry stay as they were."""
        self.step = "publishing a version with a large file"
        published = os.path.join(self.args.share, PROGRAM)
        with open(os.path.join(published, "large.dat"), "wb") as f:
            f.truncate(512 * 1024 * 1024)
        update_list = os.path.join(self.args.share, "update.conf")
        records = bytearray(open(update_list, "rb").read())
        starts = [i for i in range(0, len(records), 528) if bytes(records[i + 5:i + 5 + records[i + 4]]) == PROGRAM.encode()]
        if not starts:
            raise WalkFailure(f'"update.conf" publishes no {PROGRAM}')
        record = starts[-1]
        update_id = int.from_bytes(records[record:record + 4], "little", signed=True)
        newer = str(self.published[PROGRAM] + 1).encode()
        records[record + 516] = len(newer)
        records[record + 517:record + 517 + len(newer)] = newer
        with open(update_list, "wb") as f:
            f.write(records)
        before = folder_contents(self.program_folder)

        self.step = "checking for the large update"
        main = window(self.app, "Program Updater")
        self.menu(main, "Check For Updates")
        entry = f"{update_id} - {PROGRAM} | {self.published[PROGRAM] + 1}"
        item = wait_for(f'the entry "{entry}"', lambda: find(find(main, "list"), "list item", entry))
        tick(item)
        wait_for(f'a check mark on "{entry}"', lambda: item.getState().contains(pyatspi.STATE_CHECKED))

        self.step = 'pressing "Update Selected", then "Stop"'
        click(find(main, "push button", "Update Selected"))
        stop = wait_for('the "Stop" button', lambda: find(main, "push button", "Stop", showing=True))
        self.screenshot("stopping", "Program Updater")
        click(stop)
        self.step = "reading the message of the stopped run"
        box, text = message_box(self.app)
        if "The update process was stopped." not in text or "Stopped and rolled back" not in text:
            raise WalkFailure(f'Expected the message of a stopped run, the box says "{text}"')
        click(find(box, "push button", "OK"))

        self.step = "checking the program's folder is as before"
        # The worker discards what it staged once its current read returns.
        wait_for("the program folder as before the update", lambda: folder_contents(self.program_folder) == before)
        self.check_registered_versions(self.published)
        if entry not in list_items(find(main, "list")):
            raise WalkFailure(f'The stopped entry "{entry}" left the found updates list')
        os.remove(os.path.join(published, "large.dat"))

    def sign_publication(self):
        """The administrator creates a signing key in the admin console and hands its public
        key to this computer as "trusted-keys" beside "updater.conf"; the list in the share,
        not signed yet, is refused until the next export writes "update.sig" beside it."""
        console = self.open_admin_console()
        self.step = "creating a signing key"
        press(console, "Signing Key")
        dialog = window(self.app, "Signing Key")
        press(dialog, "Create Key Pair")
        public_key = wait_for("the public key shown", lambda: text_value(find(dialog, "text", "Public key")).strip())
        key_file = os.path.join(os.environ["XDG_CONFIG_HOME"], "Updater", "signing-key.pem")
        if not os.path.exists(key_file) or os.stat(key_file).st_mode & 0o777 != 0o600:
            raise WalkFailure(f'The private key is not in "{key_file}" readable by its owner alone')
        leaked = [name for _, _, names in os.walk(self.args.share) for name in names if name.endswith(".pem")]
        if leaked:
            raise WalkFailure(f"A key file landed in the update folder: {leaked}")

        self.step = 'saving the public key as "trusted-keys" beside "updater.conf"'
        press(dialog, "Save Public Key...")
        window(self.app, "Save Public Key")
        trusted = os.path.join(self.app_folder, "trusted-keys")
        self.enter_path_in_file_dialog(trusted)
        wait_for(f'"{trusted}" written', lambda: os.path.exists(trusted))
        if public_key not in open(trusted).read():
            raise WalkFailure(f'"trusted-keys" does not hold the key shown, {public_key}')
        press(dialog, "Close")
        wait_for('the "Signing Key" dialog closed', lambda: not find(self.app, "dialog", "Signing Key"))
        self.command_line_check(4, set(), "The update list is not signed by a publisher this computer trusts")

        # The signed release changes the readme: an update moves only the files that differ
        # from those installed, so a file to tamper with has to be one the client must fetch.
        self.step = "changing the readme of the release to sign"
        self.replace_in_share(os.path.join(self.args.share, PROGRAM, "readme.txt"),
                              b"Tool: what is new in the signed release.\r\n")
        self.step = "exporting the signed list"
        self.export_update_list(console)
        wait_for('"update.sig" in the share', lambda: os.path.exists(os.path.join(self.args.share, "update.sig")))
        self.close_admin_console(console)
        self.command_line_check(1, {f"{PROGRAM} | {self.published[PROGRAM] + 1}"})

    def apply_signed_update(self):
        """With the window gone, --update-all applies the signed update only as it was signed:
        one byte changed in a published file fails it, named, with nothing applied."""
        def history_tells_the_refusal():
            self.check_registered_versions(self.published)
            history = subprocess.run([os.path.join(self.app_folder, "Updater"), "--history", "1"],
                                     capture_output=True, text=True, timeout=30)
            if "\tnot updated\t" not in history.stdout or '"readme.txt"' not in history.stdout:
                raise WalkFailure(f"The history does not tell the refused update: {history.stdout!r}")

        self.refused_tampered_then_applied(
            "the share", self.replace_in_share, '"readme.txt" of "Tool" differs from the file the publisher signed',
            after_refusal=history_tells_the_refusal)
        self.check_registered_versions({**self.published, PROGRAM: self.published[PROGRAM] + 1})

    def web_client(self, registered):
        """A second computer whose update location is a web server serving the exported folder:
        it holds the publisher's key and the programs as they were registered before the
        signed update. --check finds the update with one request; a published file changed
        after the export is refused, named, with nothing applied; as published, the update is
        downloaded and applied."""
        self.step = "starting nginx on the exported folder"
        server = WebServer(self.args.share, os.path.join(self.args.work, "nginx"))
        try:
            web_app = os.path.join(self.args.work, "web-app")
            os.makedirs(web_app)
            shutil.copy2(os.path.join(self.app_folder, "Updater"), os.path.join(web_app, "Updater"))
            shutil.copy2(os.path.join(self.app_folder, "trusted-keys"), os.path.join(web_app, "trusted-keys"))
            with open(os.path.join(web_app, "programs.conf"), "wb") as f:
                f.write(registered)
            with open(os.path.join(web_app, "updater.conf"), "wb") as f:
                f.write(server.location.encode() + b"\r\n")
            self.command_line_check(1, {f"{PROGRAM} | {self.published[PROGRAM] + 1}"}, app_folder=web_app)

            def write(path, contents):  # nginx serves the folder itself: no mount to wait for
                with open(path, "wb") as f:
                    f.write(contents)

            self.refused_tampered_then_applied("the web server", write, "/Tool/readme.txt", app_folder=web_app)
            requests = server.requests()
            for wanted in (f"GET /{PROGRAM}/{PROGRAM}.exe 200", f"GET /{PROGRAM}/readme.txt 200", "GET /update.sig 200"):
                if wanted not in requests:
                    raise WalkFailure(f'The web server was not asked "{wanted}": {requests!r}')
        finally:
            server.stop()

    def refused_tampered_then_applied(self, source, write, refusal, app_folder=None, after_refusal=None):
        """--update-all refuses the signed update while one byte of a published file differs
        from what was signed (exit code 4, the program's line saying `refusal`, its folder as it
        was), and applies it once the file is as signed: the program's files are then the
        published ones. `write(path, contents)` changes a file where `source` serves it."""
        self.step = f"tampering with a signed file on {source}"
        readme = os.path.join(self.args.share, PROGRAM, "readme.txt")
        signed = open(readme, "rb").read()
        write(readme, signed.replace(b"new", b"nEw"))  # the same size: only its digest tells
        before = folder_contents(self.program_folder)
        result = self.update_all(app_folder)
        if result.returncode != 4 or f"{PROGRAM}\tnot updated\t" not in result.stdout or refusal not in result.stdout:
            raise WalkFailure(f"--update-all from {source} of a tampered file exited {result.returncode} and printed "
                              f"{result.stdout!r} {result.stderr!r}")
        if folder_contents(self.program_folder) != before:
            raise WalkFailure(f'An update refused from {source} changed the folder of "{PROGRAM}"')
        if after_refusal:
            after_refusal()

        self.step = f"applying the signed update from {source}"
        write(readme, signed)
        result = self.update_all(app_folder)
        newer = self.published[PROGRAM] + 1
        if result.returncode != 0 or f"{PROGRAM}\tupdated\t{self.published[PROGRAM]} -> {newer}" not in result.stdout:
            raise WalkFailure(f"--update-all of the signed update from {source} exited {result.returncode} and "
                              f"printed {result.stdout!r} {result.stderr!r}")
        for name in (PROGRAM + ".exe", "version.info", "readme.txt"):
            if not filecmp.cmp(os.path.join(self.args.share, PROGRAM, name), os.path.join(self.program_folder, name),
                               shallow=False):
                raise WalkFailure(f'"{name}" in the program folder is not the one {source} published')

    def replace_in_share(self, path, contents):
        """Writes a file of the share, and waits until the mount shows it changed: the mount
        keeps a file's times for a moment, and a copy that meets them changing midway fails."""
        mounted = os.path.join(self.args.update_folder, os.path.relpath(path, self.args.share))
        before = os.stat(mounted).st_mtime_ns
        time.sleep(0.01)  # a new time even where the server keeps coarse ones
        with open(path, "wb") as f:
            f.write(contents)
        wait_for(f'the mount to show "{mounted}" changed', lambda: os.stat(mounted).st_mtime_ns != before)

    def update_all(self, app_folder=None):
        self.step = "updater --update-all"
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        return subprocess.run([os.path.join(app_folder or self.app_folder, "Updater"), "--update-all"],
                              capture_output=True,
                              text=True, timeout=60, env=env)

    @property
    def step(self):
        return self._step

    @step.setter
    def step(self, what):
        self._step = what
        if os.environ.get("E2E_VERBOSE"):
            self.say(what)

    def say(self, what):
        print(f"walk: {time.monotonic() - self.started:5.1f} s  {what}", flush=True)

    def run(self):
        self.prepare_folders()
        self.first_start()
        self.say("first start done")
        self.publish()
        self.say("published")
        self.command_line_check(1, {f"{name} | {self.published[name]}" for name in (PROGRAM, BARE)})
        main = self.find_update()
        self.say("found the update")
        self.apply_update(main)
        self.say("applied the update")
        self.command_line_check(0, set())
        history = subprocess.run([os.path.join(self.app_folder, "Updater"), "--history"], capture_output=True,
                                 text=True, timeout=30)
        if history.returncode != 0 or not all(f"\t{name}\t" in history.stdout and "\tupdated\t" in history.stdout
                                              for name in (PROGRAM, BARE)):
            raise WalkFailure(f"--history after the update said: {history.stdout!r} {history.stderr!r}")
        self.fleet()
        self.say("the client's report read back by the Fleet view and --fleet")
        self.exit_from_tray()
        self.say("exited from the tray menu")
        self.second_start()
        self.say("the second start finds nothing new")
        self.stop_large_update()
        self.say("stopped a large update")
        self.sign_publication()
        self.say("signed the publication")
        self.exit_from_tray()
        registered_before = open(os.path.join(self.app_folder, "programs.conf"), "rb").read()
        self.apply_signed_update()
        self.say("applied the signed update, refused it tampered with")
        self.web_client(registered_before)
        self.say("a client of a web server applied the signed update, refused it tampered with")

    def fleet(self):
        """After the update run the client reports both programs at their new versions; the
        admin console's Fleet view and --fleet read it back from the share."""
        self.step = "reading the client's report in the share"
        reports = os.path.join(self.args.share, "reports")

        def reported_versions():
            names = [n for n in os.listdir(reports) if n.endswith(".status")]
            if len(names) != 1:
                return None
            versions, program = {}, None
            with open(os.path.join(reports, names[0]), encoding="utf-8") as f:
                for line in f.read().splitlines():
                    key, _, value = line.partition("=")
                    if key == "program":
                        program = value
                    elif key == "installed" and program:
                        versions[program] = int(value)
            return versions == self.published and versions

        wait_for("one report naming both programs at their published versions", reported_versions)

        self.step = "updater --fleet"
        fleet = subprocess.run([os.path.join(self.app_folder, "Updater"), "--fleet", self.args.update_folder],
                               capture_output=True, text=True, timeout=60)
        rows = {tuple(line.split("\t")[2:5]) for line in fleet.stdout.splitlines()}
        expected = {(name, str(version), str(version)) for name, version in self.published.items()}
        if fleet.returncode != 0 or rows != expected:
            raise WalkFailure(f"--fleet exited {fleet.returncode} and said: {fleet.stdout!r} {fleet.stderr!r}")

        self.step = "the Fleet view of the admin console"
        console = self.open_admin_console()
        press(console, "Fleet")
        view = window(self.app, "Fleet")
        grid = wait_for("the Fleet grid", lambda: find(view, "table"))
        for name in self.published:
            wait_for(f'"{name}" in the Fleet grid', lambda: find(grid, "table cell", name))
        wait_for("the summary under the grid", lambda: any(
            "machines" in label.name and "Reading" not in label.name for label in find_all(view, "label")))
        self.screenshot("fleet-view", "Fleet")
        press(view, "Close")
        wait_for("the Fleet view closed", lambda: not find(self.app, "dialog", "Fleet"))
        self.close_admin_console(console)

    def command_line_check(self, exit_code, entries, says="", app_folder=None):
        """--check beside the running window, as a script would run it: its exit code, the
        entries it prints (the window's "ID - NAME | VERSION", compared without the id) and
        what it says on standard error."""
        self.step = f"updater --check, expecting exit code {exit_code}"
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        result = subprocess.run([os.path.join(app_folder or self.app_folder, "Updater"), "--check"],
                                capture_output=True, text=True, timeout=60, env=env)
        printed = {line.split(" - ", 1)[-1] for line in result.stdout.splitlines()}
        if result.returncode != exit_code or printed != entries or says not in result.stderr:
            raise WalkFailure(f"--check exited {result.returncode} and printed {result.stdout!r} {result.stderr!r}")

    def menu(self, window_node, *path):
        """Opens the menu bar's menus along the path with the mouse, the last item chosen."""
        for caption in path:
            item = wait_for(f'the menu item "{caption}" on screen',
                            lambda: find(window_node, "menu item", caption, showing=True))
            click(item)

    def tray_icon_click(self, button="1"):
        """The tray icon is the program's small window embedded in the tray host."""
        windows = self.visible_windows()
        icon = next(((x, y, w, h) for _, x, y, w, h in windows if w <= 48 and h <= 48 and x >= 0 and y >= 0), None)
        if icon is None:
            raise WalkFailure(f"No tray icon of the Updater in the tray (its windows on screen: {windows})")
        x, y, width, height = icon
        click_at(x + width // 2, y + height // 2, button)

    def visible_windows(self):
        """(x, y, width, height) of every window of the program on screen."""
        found = []
        for window_id in subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                                        capture_output=True, text=True).stdout.split():
            info = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True).stdout
            values = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
            if "IsViewable" in values.get("Map State", ""):
                found.append((window_id, int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                              int(values["Width"]), int(values["Height"])))
        return found

    def popup_window(self):
        main = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Program Updater$"],
                              capture_output=True, text=True).stdout.split()
        return next((w for w in self.visible_windows() if w[0] not in main and (w[3] > 48 or w[4] > 48)), None)

    def main_window(self):
        """The main window on screen, brought up from the tray when it is hidden there."""
        # Hidden in the tray the window gives up its native window, and with it its place on
        # the accessibility bus.
        main = find(self.app, "frame", "Program Updater")
        if main is None or not showing(main):
            self.tray_icon_click()
        return window(self.app, "Program Updater")

    def open_admin_console(self):
        self.step = "logging in to the admin console"
        self.menu(self.main_window(), "Options", "Admin Console")
        login = window(self.app, "Admin Console Login")
        field = wait_for("the password field", lambda: find(login, "password text") or find(login, "text"))
        click(field)
        type_into_focus(PASSWORD)
        press(login, "OK")
        self.answer("If your name isn't Torvin. Please don't use this feature! In this case please Select Close Button!",
                    "OK")
        return window(self.app, "Admin Console")

    def export_update_list(self, console):
        click(find(console, "push button", "Export Update Version File"))
        self.answer("Do you wish to create the update versio file?", "Yes")

    def close_admin_console(self, console):
        press(console, "Close")
        wait_for("the admin console closed", lambda: not find(self.app, "dialog", "Admin Console"))

    def publish(self):
        console = self.open_admin_console()

        self.published = {}
        # Tool's whole folder is published (its entry ticked), mytool's executable alone.
        for name, whole_folder in ((PROGRAM, True), (BARE, False)):
            self.step = f'publishing a higher version of "{name}" in the admin console'
            click(wait_for("the program list", lambda: find(console, "combo box")))
            click(wait_for(f'"{name}" offered', lambda: find(self.app, "list item", name, showing=True)))
            press(console, "Add")
            updates = wait_for("the update list", lambda: find_all(console, "list")[-1])
            entry = wait_for(f'"{name}" in the update list', lambda: find(updates, "list item", name))
            click(entry)
            if whole_folder:
                tick(entry)
                wait_for(f'a check mark on "{name}"', lambda: entry.getState().contains(pyatspi.STATE_CHECKED))
            shown = wait_for("the entry's version", lambda: version_label(console).name not in ("", "0") and
                             int(version_label(console).name))
            click(spin_up(console))
            self.published[name] = shown + 1
            wait_for(f'the version "{shown + 1}"', lambda: version_label(console).name == str(shown + 1))
            press(console, "Update")
        self.screenshot("admin-console", "Admin Console")
        self.export_update_list(console)
        wait_for('"update.conf" in the share', lambda: os.path.exists(os.path.join(self.args.share, "update.conf")))
        self.close_admin_console(console)


def folder_contents(folder):
    """Each file's name and the digest of its contents."""
    contents = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            contents[name] = hashlib.sha256(f.read()).hexdigest()
    return contents


def file_dialog(app):
    """Qt's own file dialog on screen: the window with the folder navigation buttons."""
    for _, _, node in top_windows(app):
        if find(node, "push button", "Parent Directory") is not None:
            return node
    return None


def accept_button(dialog):
    """The file dialog's button that takes the name field's path, once it may."""
    for button in find_all(dialog, "push button"):
        if button.name in ("Open", "Choose", "Save", "Select") and button.getState().contains(pyatspi.STATE_ENABLED):
            return button
    return None


def version_label(console):
    """The label right after "Version:"."""
    labels = find_all(console, "label")
    captions = [label.name for label in labels]
    return labels[captions.index("Version:") + 1]


def spin_up(console):
    named = find(console, "push button", "Up")
    if named:
        return named
    return [b for b in find_all(console, "push button") if not b.name][0]


def tick(item):
    """A click on the check box at the left end of a list entry."""
    extents = item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    click_at(extents.x + extents.height // 2 + 1, extents.y + extents.height // 2)


def finished_message(app):
    box, text = message_box(app)
    if "The update software found a running instance" in text:
        # The ended program is still on its way out: the user answers once more.
        click(find(box, "push button", "OK"))
        return None
    if "Update Process Finished Succesfully" not in text:
        raise WalkFailure(f'Expected "Update Process Finished Succesfully", the box says "{text}"')
    return box, text


def main():
    parser = argparse.ArgumentParser()
    for name in ("--updater", "--work", "--share", "--update-folder", "--screenshots"):
        parser.add_argument(name, required=True)
    walk = Walk(parser.parse_args())
    started = time.monotonic()
    try:
        walk.run()
    except Exception as error:
        print(f"FAILED while {walk.step}: {error}", file=sys.stderr)
        if walk.app is not None:
            print(f"Open windows: {describe_windows(walk.app)}", file=sys.stderr)
            dump(walk.app, sys.stderr)
        try:
            walk.screenshot("failure")
            print(f"Screen at failure: {os.path.join(walk.args.screenshots, 'failure.png')}", file=sys.stderr)
        except Exception:
            pass
        log = os.path.join(walk.args.work, "updater.log")
        if os.path.exists(log):
            print("Updater's output:\n" + open(log, errors="replace").read(), file=sys.stderr)
        return 1
    finally:
        if walk.process is not None and walk.process.poll() is None:
            walk.process.kill()
            walk.process.wait()
    print(f"walk: passed in {time.monotonic() - started:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
