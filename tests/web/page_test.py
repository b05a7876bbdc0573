#!/usr/bin/env python3
"""The page in headless Chromium, driven over its debugging pipe (--remote-debugging-pipe).

  page_test.py picture WEB_DIR NATIVE_GAME   the page's last picture is the native game's
  page_test.py key WEB_DIR                   a key pressed on the page leaves the title, starts sound
  page_test.py network WEB_DIR               the page says network play is not there, and stops
  page_test.py sound WEB_DIR NATIVE_GAME     the page sounds only after a click or key, without gaps,
                                             the native game's samples; silent out of focus
  page_test.py figures WEB_DIR NATIVE_GAME   start-up time, frame rate and frame time, page weight

WEB_DIR is the WebAssembly build's folder (dustup.html, dustup.js, dustup.wasm, dustup.data); it
is served from 127.0.0.1 for the run. Exits 0 when the check holds, 1 with the reason when not.
"""
import base64
import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import wave
import zlib

SEED = 5
FIXED_DT = "0.0166667"


class Browser:
    """Chromium with one page, spoken to in the DevTools protocol over fds 3 and 4."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="dustup_chromium_")
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                 "--mute-audio", "--autoplay-policy=user-gesture-required",
                 "--user-data-dir=" + self.profile, "--remote-debugging-pipe"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium's sandbox refuses to start as root

        def pipes():  # the child's fds 3 and 4, whatever numbers the pipes have here
            read, write = os.dup(to_child_r), os.dup(from_child_w)
            os.dup2(read, 3)
            os.dup2(write, 4)

        self.process = subprocess.Popen([shutil.which("chromium")] + flags + ["about:blank"], pass_fds=(3, 4),
                                        preexec_fn=pipes, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.console = []  # what the page printed and threw
        self.next_id = 0
        self.session = None
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")

    def call(self, method, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session and not method.startswith("Target."):
            message["sessionId"] = self.session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.receive()
            if reply.get("method") == "Runtime.consoleAPICalled":
                self.console.append(" ".join(str(a.get("value", a.get("description", ""))) for a in reply["params"]["args"]))
            elif reply.get("method") == "Runtime.exceptionThrown":
                self.console.append(json.dumps(reply["params"]["exceptionDetails"])[:2000])
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(method + ": " + json.dumps(reply["error"]))
                return reply.get("result", {})

    def receive(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_child, 1 << 16)
            if not chunk:
                raise RuntimeError("Chromium closed its debugging pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(expression + ": " + json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.05)
        console = "\n".join(self.console[-40:])
        if "doRewind" in console:
            # The game failed to resume after a frame's wait: a function on the way to the wait
            # was not rewritten to suspend.
            console += ("\n(resuming after a wait failed: is every function on the way from main to the "
                        "wait in suspending_functions of cmake/Browser.cmake?)")
        raise RuntimeError("waited %d s for %s; the page's console:\n%s" % (seconds, expression, console))

    def key(self, code, key, seconds):
        """Holds a physical key for a while, as a player does."""
        event = {"code": code, "key": key, "windowsVirtualKeyCode": ord(key.upper()) if len(key) == 1 else 0}
        self.call("Input.dispatchKeyEvent", type="keyDown", **event)
        time.sleep(seconds)
        self.call("Input.dispatchKeyEvent", type="keyUp", **event)

    def click(self, selector):
        """A left click in the middle of an element of the page."""
        x, y = self.evaluate("(function(){var r=document.querySelector(%s).getBoundingClientRect();"
                             "return [r.left+r.width/2, r.top+r.height/2];})()" % json.dumps(selector))
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def file(self, name):
        """A file of the page's program, read back from its in-memory file system."""
        text = self.evaluate("(function(){var b=Module.FS.readFile(%s),s='';"
                             "for(var i=0;i<b.length;i+=8192)s+=String.fromCharCode.apply(null,b.subarray(i,i+8192));"
                             "return btoa(s);})()" % json.dumps(name))
        return base64.b64decode(text)

    def close(self):
        try:
            self.call("Browser.close")
        except RuntimeError:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_child)
        os.close(self.from_child)
        shutil.rmtree(self.profile, ignore_errors=True)


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".data": "application/octet-stream"}

    def log_message(self, *args):
        pass


def serve(folder):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def page(server, **options):
    query = "&".join("%s=%s" % (name.replace("_", "-"), value) for name, value in options.items())
    return "http://127.0.0.1:%d/dustup.html?%s" % (server.server_address[1], query)


def png_pixels(png):
    """The 8-bit RGB picture of a PNG file as (width, height, rows of R, G, B bytes), each chunk's
    CRC checked, every scan-line filter undone; the two builds' encoders compress differently."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, header, data = 8, None, b""
    while at < len(png):
        length = int.from_bytes(png[at:at + 4], "big")
        kind, body = png[at + 4:at + 8], png[at + 8:at + 8 + length]
        if zlib.crc32(kind + body) != int.from_bytes(png[at + 8 + length:at + 12 + length], "big"):
            raise ValueError("the CRC of chunk %r is wrong" % kind)
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            data += body
        elif kind == b"IEND":
            break
        at += 12 + length
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    if header[8:13] != bytes([8, 2, 0, 0, 0]):
        raise ValueError("not 8-bit RGB without interlacing: %r" % header[8:13])
    raw, stride, rows, previous = zlib.decompress(data), width * 3, [], bytes(width * 3)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 3] if x >= 3 else 0
            up, corner = previous[x], previous[x - 3] if x >= 3 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - corner), 2, corner))
                line[x] = (line[x] + near[2]) & 255
            elif kind != 0:
                raise ValueError("scan line %d has filter %d" % (y, kind))
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def native_run(game, frames, folder):
    subprocess.run([game, "--headless", "--classic", "--seed", str(SEED), "--fixed-dt", FIXED_DT, "--frames", str(frames),
                    "--screenshot", "last.png", "--log", "run.log"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(folder, "last.png"), "rb") as f:
        return f.read()


def play(browser, server, frames, seconds, **options):
    browser.call("Page.navigate", url=page(server, classic=1, seed=SEED, fixed_dt=FIXED_DT, frames=frames,
                                           screenshot="last.png", log="run.log", **options))
    browser.wait_for("window.dustupEnded", seconds)


def check_picture(web_dir, game):
    frames = 150
    with tempfile.TemporaryDirectory(prefix="dustup_native_") as folder:
        native = native_run(game, frames, folder)
    server, browser = serve(web_dir), Browser()
    try:
        play(browser, server, frames, 120)
        picture = browser.file("last.png")
    finally:
        browser.close()
        server.shutdown()
    ours, theirs = png_pixels(picture), png_pixels(native)
    if ours[:2] != theirs[:2]:
        return "the page's last picture is %d x %d, the native game's %d x %d" % (ours[:2] + theirs[:2])
    for y, (mine, native_row) in enumerate(zip(ours[2], theirs[2])):
        if mine != native_row:
            x = next(i for i in range(len(mine)) if mine[i] != native_row[i]) // 3
            return "the page's last picture differs from the native game's first at (%d, %d)" % (x, y)
    print("frame %d: the page's picture is the native game's, %d x %d pixels (PNG: page %d bytes, native %d)" %
          (frames, ours[0], ours[1], len(picture), len(native)))
    return None


def title_run(browser, server, key):
    """The page's log after 420 frames on the title, with Space held for a moment or without."""
    browser.call("Page.navigate", url=page(server, classic=1, seed=SEED, frames=420, log="run.log"))
    browser.wait_for("window.dustupStarted", 60)
    time.sleep(2)  # past the title's fade-in
    if key:
        browser.key("Space", " ", 0.3)
    browser.wait_for("window.dustupEnded", 120)
    return browser.file("run.log").decode("latin-1")


def check_key(web_dir):
    # The page carries the songs as X96 modules, not as their A96 renderings.
    battle = "Music switched to res\\battle1.x96"
    server, browser = serve(web_dir), Browser()
    try:
        untouched = title_run(browser, server, False)
        pressed = title_run(browser, server, True)
    finally:
        browser.close()
        server.shutdown()
    if battle in untouched:
        return "the title went to a battle with no key pressed:\n" + untouched[-2000:]
    if battle not in pressed:
        return "after Space the log does not show the battle's music:\n" + pressed[-2000:]
    # Browsers let a page sound only after the player has done something on it.
    sound = "Sound: Web Audio"
    if sound in untouched or sound not in pressed:
        return "Web Audio should start with the first key, and only then:\n" + pressed[-2000:]
    print("Space on the title started a battle and the sound; without it the title stayed, silent")
    return None


def check_network(web_dir):
    """?host and ?join: the page shows the game's refusal, and the game does not start."""
    wanted = "Error: Network play is not in the browser build"
    server, browser = serve(web_dir), Browser()
    try:
        for option in ("host=1", "join=127.0.0.1"):
            browser.call("Page.navigate", url="http://127.0.0.1:%d/dustup.html?%s" % (server.server_address[1], option))
            # Until the page has loaded, the document may still be the one before it.
            shown = browser.wait_for("(function(){var s=document.getElementById('status');"
                                     "return location.search === %s && s && s.textContent.indexOf(%s) === 0 && "
                                     "s.textContent;})()" % (json.dumps("?" + option), json.dumps(wanted)), 60)
            if browser.evaluate("Module.picture !== undefined"):
                return "?%s: the game drew a picture after refusing" % option
            print("?%s: %s" % (option, shown))
    finally:
        browser.close()
        server.shutdown()
    return None


# Every pull of the page's output stage, kept by the backend's tap: the samples (interleaved
# 16-bit stereo, those of the muted stage before sound was allowed too) and for each pull the
# frame it came in, its sample frames, the audio clock (null while muted) and the page's clock;
# and the frames in which keys and mouse buttons went down and up. Put in place before each page
# loads, which hands it to the game.
TAP = """(function(){
  var t = window.heard = {samples: new Int16Array(44100 * 2 * 30), used: 0, pulls: [], events: []};
  window.dustupAudioTap = function(samples, frame, clock) {
    if (t.used + samples.length <= t.samples.length) { t.samples.set(samples, t.used); t.used += samples.length; }
    t.pulls.push([frame, samples.length / 2, clock, performance.now()]);
  };
  ['keydown', 'keyup', 'mousedown', 'mouseup'].forEach(function(kind) {
    addEventListener(kind, function(e) { t.events.push([Module._dustupFrameCount(), kind, e.code || '']); }, true);
  });
})()"""
RATE = 44100


def heard(browser):
    """The samples of every pull so far (bytes, 16-bit little-endian stereo), the pulls, the events."""
    text = browser.evaluate("(function(){var t=window.heard,b=new Uint8Array(t.samples.buffer,0,t.used*2),s='';"
                            "for(var i=0;i<b.length;i+=8192)s+=String.fromCharCode.apply(null,b.subarray(i,i+8192));"
                            "return [btoa(s), t.pulls, t.events];})()")
    return base64.b64decode(text[0]), text[1], text[2]


def split(samples, pulls):
    """The samples of the muted pulls and those Web Audio played, each run together."""
    muted, played, at = b"", b"", 0
    for pull in pulls:
        piece = samples[at:at + pull[1] * 4]
        at += pull[1] * 4
        if pull[2] is None:
            muted += piece
        else:
            played += piece
    if at != len(samples):
        raise RuntimeError("the tap kept %d sample frames of the %d pulled" % (len(samples) // 4, at // 4))
    return muted, played


def channel_levels(samples):
    """The largest magnitude in the left and in the right channel."""
    values = memoryview(samples).cast("h")
    return max(map(abs, values[0::2]), default=0), max(map(abs, values[1::2]), default=0)


def first_difference(ours, theirs):
    frame = next(i for i in range(0, min(len(ours), len(theirs)), 4) if ours[i:i + 4] != theirs[i:i + 4]) // 4
    a, b = memoryview(ours).cast("h"), memoryview(theirs).cast("h")
    return "sample frame %d of %d: page (%d, %d), native (%d, %d)" % (
        frame, len(ours) // 4, a[2 * frame], a[2 * frame + 1], b[2 * frame], b[2 * frame + 1])


def behind_clock(pulls):
    """How far Web Audio's pulls fell behind its clock at each pull, in sample frames: the
    clock's advance since the first pull, less the frames handed over before it."""
    played = [p for p in pulls if p[2] is not None]
    behind, frames = [], 0
    for pull in played:
        behind.append((pull[2] - played[0][2]) * RATE - frames)
        frames += pull[1]
    return behind


def native_sound(game, pulls, events, last_frame, resources):
    """The native game's sound device taking what the page's took, frame by frame, with the
    page's keys at the page's frames: its samples. The game runs from a folder of its own with
    the resources the page has (the page may leave out files the game can do without, such as
    a song's rendering when it has the song), so that it plays what the page played."""
    with tempfile.TemporaryDirectory(prefix="dustup_native_") as folder:
        os.mkdir(os.path.join(folder, "res"))
        for name in resources:
            os.symlink(os.path.join(os.path.dirname(game), "res", name), os.path.join(folder, "res", name))
        # Names the working directory lacks are looked for beside the executable, then in the
        # data folders: both are this folder.
        game = shutil.copy(game, folder)
        with open(os.path.join(folder, "pulls.txt"), "w") as f:
            f.writelines("%d %d\n" % (p[0], p[1]) for p in pulls)
        with open(os.path.join(folder, "input.txt"), "w") as f:
            f.writelines("%d %s %s\n" % (e[0], "down" if e[1] == "keydown" else "up", e[2]) for e in events)
        subprocess.run([game, "--headless", "--classic", "--no-config", "--seed", str(SEED), "--fixed-dt", FIXED_DT,
                        "--frames", str(last_frame), "--input", "input.txt", "--sound-pulls", "pulls.txt",
                        "--sound-out", "sound.wav", "--log", "run.log"], cwd=folder, check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, XDG_DATA_DIRS=folder))
        with wave.open(os.path.join(folder, "sound.wav")) as w:
            if (w.getframerate(), w.getnchannels(), w.getsampwidth()) != (RATE, 2, 2):
                raise RuntimeError("the native game's sound is not 44,100 Hz 16-bit stereo")
            return w.readframes(w.getnframes())


# The two ways a page goes out of the player's sight, with the frames a run lasts: the window
# loses the focus; the tab is hidden, where the frames no longer wait for the display.
LEAVING = {
    "when the window lost the focus": (300, "window.dispatchEvent(new Event('blur')), true"),
    "with the tab hidden": (900, "Object.defineProperty(document, 'hidden', {get: function(){return true;}}), "
                           "Object.defineProperty(document, 'visibilityState', {get: function(){return 'hidden';}}), "
                           "document.dispatchEvent(new Event('visibilitychange')), true"),
}


def check_sound(web_dir, game):
    """The classic title with Space, then a battle; and the port's title with a click, which
    pauses out of focus or out of sight as the window does."""
    server, browser = serve(web_dir), Browser()
    try:
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=TAP)
        browser.call("Page.navigate", url=page(server, classic=1, no_config=1, seed=SEED, fixed_dt=FIXED_DT, frames=100000))
        browser.wait_for("window.dustupStarted", 60)
        time.sleep(2)
        if browser.evaluate("Module.audio !== undefined || window.heard.pulls.some(function(p){return p[2] !== null;})"):
            return "the page made sound before a key or a click"
        browser.key("Space", " ", 0.3)
        browser.wait_for("Module.audio && Module.audio.context.state === 'running' && window.heard.pulls.length > 0", 10)
        time.sleep(4)
        rate = browser.evaluate("Module.audio.context.sampleRate")
        samples, pulls, events = heard(browser)
        resources = browser.evaluate("Module.FS.readdir('/res').filter(function(n){return n[0] !== '.';})")

        away = {}
        for how, (frames, leave) in LEAVING.items():
            browser.call("Page.navigate", url=page(server, no_config=1, seed=SEED, frames=frames, log="run.log"))
            browser.wait_for("window.dustupStarted", 60)
            time.sleep(1)
            if browser.evaluate("Module.audio !== undefined"):
                return "the title made sound before a click"
            browser.click("#canvas")
            browser.wait_for("Module.audio && Module.audio.context.state === 'running' && "
                             "window.heard.pulls.filter(function(p){return p[2] !== null;}).length > 40", 10)
            browser.evaluate(leave)
            time.sleep(0.3)
            before, before_pulls, _ = heard(browser)
            time.sleep(1)
            after, _, _ = heard(browser)
            browser.wait_for("window.dustupEnded", 60)
            away[how] = (split(before, before_pulls)[1], after[len(before):], browser.file("run.log").decode("latin-1"))
    finally:
        browser.close()
        server.shutdown()

    muted, played = split(samples, pulls)
    if rate != RATE:
        return "Web Audio plays at %s Hz, not %d" % (rate, RATE)
    left, right = channel_levels(played)
    if min(left, right) < 1000:
        return "after Space the page's sound is near silent: peaks left %d, right %d" % (left, right)
    # The node holds two blocks; further behind, the browser has played silence in between.
    behind = behind_clock(pulls)
    late = [i for i, frames in enumerate(behind) if frames > 2 * 1024]
    if late:
        return "the sound has gaps: %d of %d blocks came more than two blocks behind the audio clock, the first " \
               "block %d (%d frames behind)" % (len(late), len(behind), late[0], behind[late[0]])
    # Before the key nothing was heard, but the muted stage kept the music going with the clock.
    if len(muted) / 4 < 1.5 * RATE:
        return "before Space the page's stage took only %d sample frames in 2 s" % (len(muted) // 4)
    keys = [e for e in events if e[1] in ("keydown", "keyup") and e[2] == "Space"]
    native = native_sound(game, pulls, keys, pulls[-1][0] + 1, resources)
    if samples != native:
        return "the page's sound is not the native game's, first at %s" % first_difference(samples, native)

    for how, (clicked, quiet, log) in away.items():
        left, right = channel_levels(clicked)
        if min(left, right) < 1000:
            return "after the click the page's sound is near silent: peaks left %d, right %d" % (left, right)
        # Out of focus the game pauses, and so does the sound, as in the window.
        if len(quiet) < 4 * RATE // 2 or max(channel_levels(quiet)) != 0:
            return "%s, the page went on sounding (%d sample frames after, peaks %s)" % (
                how, len(quiet) // 4, channel_levels(quiet))
        if "Output underflow" in log:
            return "the output stage ran dry:\n" + log[-2000:]
    print("the page was silent until Space; then %.2f s of sound in %d blocks, at most %d sample frames behind the "
          "audio clock; every sample of the %.2f s the stage made, muted before the key and heard after, is the "
          "native game's for the same pulls and key; a click starts the sound too, and it stops when the window loses the "
          "focus or the tab is hidden" %
          (len(played) / 4 / RATE, len(behind), max(behind), len(samples) / 4 / RATE))
    return None


def main_timer(log, frames):
    """The mean frame (the "main" timer's total over the frames) and the slowest, in ms."""
    match = re.search(r" main\s+[0-9.]+ms \(([0-9.]+)ms\) \[total:([0-9.]+)s\]", log)
    return (float(match.group(2)) * 1000 / frames, float(match.group(1))) if match else (float("nan"), float("nan"))


# Ten minutes of play: the log gives the frame loop's total time in hundredths of a second.
DEMO_FRAMES = 36000
DEMO = ["--headless", "--classic", "--seed", "8", "--fixed-dt", FIXED_DT, "--frames", str(DEMO_FRAMES), "--log", "run.log"]
RUNS = 3  # each frame time is the best of this many runs: the machine may be busy with others


def command_frame(command, env=None):
    """The game's mean frame time (ms) and slowest frame over the demonstration run of a command
    line, the best of RUNS runs."""
    best = None
    for _ in range(RUNS):
        with tempfile.TemporaryDirectory(prefix="dustup_native_") as folder:
            subprocess.run(command + DEMO, cwd=folder, check=True, stdout=subprocess.DEVNULL, env=env)
            with open(os.path.join(folder, "run.log"), encoding="latin-1") as f:
                timed = main_timer(f.read(), DEMO_FRAMES)
        best = timed if best is None or timed[0] < best[0] else best
    return best


def page_frame(browser, server, **options):
    """The same in the page (its headless backend, no waits for the display)."""
    best = None
    for _ in range(RUNS):
        browser.call("Page.navigate", url=page(server, headless=1, classic=1, seed=8, fixed_dt=FIXED_DT,
                                               frames=DEMO_FRAMES, log="run.log", **options))
        browser.wait_for("window.dustupStarted && Module.FS.analyzePath('run.log').exists && "
                         "/ main +[0-9.]+ms/.test(new TextDecoder().decode(Module.FS.readFile('run.log')))", 300)
        timed = main_timer(browser.file("run.log").decode("latin-1"), DEMO_FRAMES)
        best = timed if best is None or timed[0] < best[0] else best
    return best


def figures(web_dir, game):
    """Page weight; start-up to the title's first picture and the frame rate paced to the display
    (the title, 600 frames); the game's own frame time on the title's demonstration battles
    (seed 8, 36000 frames, headless) in the page, in the headless program under node and in the
    native game. The page plays the songs' X96 modules, the native game their A96 renderings; the
    native game playing the module too gives the figure for the same work."""
    module = os.path.join(os.path.dirname(game), "res", "dance1.x96")
    native = command_frame([game])
    native_module = command_frame([game, "--music", module])
    node_env = dict(os.environ, XDG_DATA_DIRS=os.path.join(web_dir, "data"))
    node = command_frame([shutil.which("node"), "--no-experimental-fetch", os.path.join(web_dir, "dustup-headless.js")], node_env)
    weight = {name: os.path.getsize(os.path.join(web_dir, name)) for name in ("dustup.html", "dustup.js", "dustup.wasm", "dustup.data")}
    server, browser = serve(web_dir), Browser()
    try:
        start = time.monotonic()
        browser.call("Page.navigate", url=page(server, classic=1, seed=SEED, frames=600))
        browser.wait_for("window.dustupStarted", 60)
        started = time.monotonic() - start
        browser.wait_for("Module.picture !== undefined", 60)
        titled = time.monotonic() - start
        browser.wait_for("window.dustupEnded", 300)
        paced = time.monotonic() - start - titled
        web = page_frame(browser, server)
    finally:
        browser.close()
        server.shutdown()
    print("page weight: " + ", ".join("%s %d" % item for item in weight.items()) +
          "; wasm + data %.2f MB" % ((weight["dustup.wasm"] + weight["dustup.data"]) / 1e6))
    print("start-up: runtime ready %.2f s, the title's first picture %.2f s after navigating" % (started, titled))
    print("paced to the display: 600 frames in %.2f s, %.1f frames per second" % (paced, 600 / paced))
    print("game frame, seed 8, %d frames, best of %d (mean, slowest; unpaced frames per second):" % (DEMO_FRAMES, RUNS))
    for name, timed in (("page in headless Chromium", web), ("native", native), ("native, X96 module", native_module),
                        ("headless under node, A96", node)):
        print("  %-26s %.4f ms, %.1f ms; %.0f fps" % (name, timed[0], timed[1], 1000 / timed[0]))
    print("  page / native %.2f; page / native with the module %.2f; node / native %.2f"
          % (web[0] / native[0], web[0] / native_module[0], node[0] / native[0]))
    return None


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("picture", "key", "network", "sound", "figures"):
        print(__doc__)
        return 2
    web_dir = os.path.abspath(sys.argv[2])
    if sys.argv[1] == "picture":
        problem = check_picture(web_dir, os.path.abspath(sys.argv[3]))
    elif sys.argv[1] == "key":
        problem = check_key(web_dir)
    elif sys.argv[1] == "network":
        problem = check_network(web_dir)
    elif sys.argv[1] == "sound":
        problem = check_sound(web_dir, os.path.abspath(sys.argv[3]))
    else:
        problem = figures(web_dir, os.path.abspath(sys.argv[3]))
    if problem:
        print(problem)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
