"""The program walk's rig: the demo's store, the store server and the shopper server on
loopback, two printer sinks, Xvfb at 1024x768 without a window manager and the real
posclient on it, and the clerk's hands (xdotool) and eyes (window titles, pictures)."""
import os
import shutil
import socket
import struct
import subprocess
import sys
import threading
import time
import zlib

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


class StepFailed(Exception):
    pass


def wait_for(what, test, limit=30.0, every=0.05):
    """Polls test() until it returns something true; StepFailed after limit seconds."""
    end = time.monotonic() + limit
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > end:
            raise StepFailed("timed out waiting for " + what)
        time.sleep(every)


def free_port_pair():
    """A port p with p and p + 1 both free on loopback (the store server takes both)."""
    while True:
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            p = s.getsockname()[1]
        if p > 65530:
            continue
        try:
            with socket.socket() as a, socket.socket() as b:
                a.bind(("127.0.0.1", p + 1))
                b.bind(("127.0.0.1", p + 2))
            return p
        except OSError:
            continue


class Sink:
    """A network printer: a loopback listener keeping every byte it is sent."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.port = self.sock.getsockname()[1]
        self.lock = threading.Lock()
        self.data = bytearray()
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                c, _ = self.sock.accept()
            except OSError:
                return
            with c:
                while True:
                    b = c.recv(65536)
                    if not b:
                        break
                    with self.lock:
                        self.data += b

    def bytes(self):
        with self.lock:
            return bytes(self.data)

    def close(self):
        self.sock.close()


def write_png(path, width, height, bgrx):
    """A PNG of a 32-bit little-endian true-colour image (blue, green, red, pad)."""
    rgb = bytearray(width * height * 3)
    rgb[0::3] = bgrx[2::4]
    rgb[1::3] = bgrx[1::4]
    rgb[2::3] = bgrx[0::4]
    stride = width * 3
    raw = b"".join(b"\0" + bytes(rgb[y * stride:(y + 1) * stride]) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


class Rig:
    def __init__(self, build, work, gallery, own_display=False, two_screens=False):
        self.build = os.path.abspath(build)
        self.work = work
        self.gallery = gallery
        self.own_display = own_display
        self.two_screens = two_screens   # Xorg's dummy driver with two monitors side by side
        self.procs = []
        self.client = None
        self.display = None
        self.last_picture = "(none yet)"
        self.stderr_path = os.path.join(work, "posclient.err")
        self.env = dict(os.environ)
        # Leaks in the system's D-Bus library are not the program's.
        self.env["LSAN_OPTIONS"] = "suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")

    # ------------------------------------------------------------------ start and stop
    def start_servers(self):
        self.demo = os.path.join(self.work, "demo")
        os.makedirs(os.path.join(self.demo, "peer"), exist_ok=True)
        self.receipt = Sink()
        self.kitchen = Sink()
        self.port = free_port_pair()
        self.shop_port = free_port_pair()
        self.env.update(POS_TERMINAL_DIR=os.path.join(self.demo, "terminal"),
                        POS_COMMON_DATA=os.path.join(self.demo, "common"),
                        FIREBIRD_LOCK=os.path.join(self.demo, "stock"),
                        FIREBIRD_TMP=os.path.join(self.demo, "stock"))
        for k in ("POS_DEMO_TABLES", "POS_DEMO_RECEIPT_OUTPUT"):
            self.env.pop(k, None)
        subprocess.run([os.path.join(SOURCE, "scripts", "demo-store"), self.build, self.demo, str(self.port),
                        str(self.shop_port), str(self.receipt.port), str(self.kitchen.port)],
                       env=self.env, check=True, stdout=subprocess.DEVNULL)
        self.peer_dir = os.path.join(self.demo, "peer")
        self._server("storepeer", self.port, self.peer_dir,
                     ["--print-dir", os.path.join(self.demo, "store", "Print")])
        self._server("fsserver", self.shop_port, os.path.join(self.demo, "shopper"), [])

    def _server(self, name, port, folder, extra):
        out = os.path.join(folder, "server.out")
        p = subprocess.Popen([os.path.join(self.build, "servers", name, name), "--port", str(port), "--dir", folder,
                              "--log", os.path.join(folder, "requests.log")] + extra,
                             stdout=open(out, "wb"), stderr=subprocess.STDOUT, env=self.env)
        self.procs.append(p)
        wait_for(name + " ready", lambda: p.poll() is not None or b"ready" in open(out, "rb").read(), 60)
        if p.poll() is not None:
            raise StepFailed(name + " did not start: " + open(out, errors="replace").read())

    def start_display(self):
        if self.own_display:
            self.display = os.environ["DISPLAY"]
        elif self.two_screens:
            r = subprocess.run([os.path.join(SOURCE, "scripts", "two-screens"), "start", os.path.join(self.work, "x")],
                               capture_output=True, text=True)
            if r.returncode != 0:
                raise StepFailed("the two-screen display did not start: " + r.stderr)
            self.display = r.stdout.strip()
        else:
            r, w = os.pipe()
            p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                 pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(w)
            self.procs.append(p)
            number = b""
            while not number.endswith(b"\n"):
                b = os.read(r, 16)
                if not b:
                    raise StepFailed("Xvfb did not start")
                number += b
            os.close(r)
            self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("QT_QPA_PLATFORM", None)
        from Xlib import display as xdisplay
        self.x = xdisplay.Display(self.display)

    def start_client(self):
        self.client = subprocess.Popen([os.path.join(self.build, "src", "app", "posclient")],
                                       env=self.env, stdout=open(os.path.join(self.work, "posclient.out"), "wb"),
                                       stderr=open(self.stderr_path, "wb"), cwd=self.work)

    def stop(self):
        for p in ([self.client] if self.client else []) + self.procs[::-1]:
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        if self.two_screens and self.display:
            subprocess.run([os.path.join(SOURCE, "scripts", "two-screens"), "stop", os.path.join(self.work, "x")])
        # what the printers got, beside the walk's other files
        for name in ("receipt", "kitchen"):
            sink = getattr(self, name, None)
            if sink:
                sink.close()
                with open(os.path.join(self.work, name + ".bin"), "wb") as out:
                    out.write(sink.bytes())

    def finish(self, name, ok, keep, started):
        """Stops everything; the run's folder is kept when asked or after a failure. The
        exit code of the run."""
        self.stop()
        if keep or not ok:
            print("%s: its folder is kept in %s" % (name, self.work), file=sys.stderr)
        else:
            shutil.rmtree(self.work, ignore_errors=True)
        print("%s: %s in %.0f s" % (name, "passed" if ok else "failed", time.monotonic() - started))
        return 0 if ok else 1

    def failure_report(self):
        """What a failed run's reader needs from the folder that CI does not keep: whether
        each server still runs and what it printed, and the terminal's status log."""
        out = []
        for p in self.procs:
            if not isinstance(p.args, list) or not p.args[0].endswith(("storepeer", "fsserver")):
                continue
            name = os.path.basename(p.args[0])
            state = "running" if p.poll() is None else "ended with %s" % p.returncode
            folder = p.args[p.args.index("--dir") + 1]
            out.append("%s (port %s): %s" % (name, p.args[p.args.index("--port") + 1], state))
            out.append(self._tail(os.path.join(folder, "server.out"), 20))
        store = os.path.join(getattr(self, "demo", self.work), "store", "Debug")
        if os.path.isdir(store):
            for f in sorted(os.listdir(store)):
                if f.upper().startswith("STATUS"):
                    out.append("%s:" % f)
                    out.append(self._tail(os.path.join(store, f), 30))
        out.append("posclient's stderr:")
        out.append(self.client_stderr())
        return "\n".join(out)

    @staticmethod
    def _tail(path, lines):
        try:
            with open(path, errors="replace") as f:
                return "".join("  " + l for l in f.readlines()[-lines:])
        except OSError as e:
            return "  (%s)" % e

    def client_stderr(self):
        try:
            return open(self.stderr_path, errors="replace").read()
        except OSError:
            return ""

    # ------------------------------------------------------------------ eyes
    def picture(self, name, folder=None, area=None):
        """A picture of the whole screen, or of area (x, y, width, height), name.png in the
        gallery (or in folder)."""
        root = self.x.screen().root
        g = root.get_geometry()
        x, y, w, h = area or (0, 0, g.width, g.height)
        img = root.get_image(x, y, w, h, 2, 0xFFFFFFFF)   # ZPixmap
        folder = folder or self.gallery
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name + ".png")
        write_png(path, w, h, img.data)
        if folder == self.gallery:
            self.last_picture = name + ".png"
        return path

    def screen(self):
        root = self.x.screen().root
        g = root.get_geometry()
        return root.get_image(0, 0, g.width, g.height, 2, 0xFFFFFFFF).data

    def settle(self, limit=15.0):
        """Waits until the screen stops changing: two looks 0.2 s apart agree."""
        last = [self.screen()]

        def still():
            time.sleep(0.2)
            now = self.screen()
            same = now == last[0]
            last[0] = now
            return same
        wait_for("the screen to settle", still, limit, every=0)

    def xdo(self, *args):
        r = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, capture_output=True, text=True)
        return r.stdout

    def windows(self):
        """(id, title, x, y, w, h) of every mapped window that has a title, at the top of
        the tree or one level down (under a window manager's frame), lowest first."""
        out = []
        root = self.x.screen().root
        net_name = self.x.intern_atom("_NET_WM_NAME")

        def title_of(w):
            name = w.get_full_property(net_name, 0)
            if name:
                return name.value.decode("utf-8", "replace")
            t = w.get_wm_name()
            return t.decode("latin-1") if isinstance(t, bytes) else t

        def visit(w, depth):
            try:
                if w.get_attributes().map_state != 2:   # IsViewable
                    return
                title = title_of(w)
                if title is not None:
                    g = w.get_geometry()
                    at = w.translate_coords(root, 0, 0)
                    out.append((w.id, title, -at.x, -at.y, g.width, g.height))
                elif depth < 2:
                    for c in w.query_tree().children:
                        visit(c, depth + 1)
            except Exception:
                pass   # a window that went away while we looked

        for w in root.query_tree().children:
            visit(w, 0)
        return out

    def titles(self):
        return [w[1] for w in self.windows()]

    def window(self, title, limit=30.0):
        """The topmost mapped window whose title begins with title, once it appears."""
        def find():
            self.alive()   # a program that ended shows no window: say so at once
            for w in reversed(self.windows()):
                if w[1].startswith(title):
                    return w
            return None
        return wait_for("a window titled \"%s\"" % title, find, limit)

    def gone(self, title, limit=30.0):
        wait_for("the window \"%s\" to close" % title, lambda: not any(t.startswith(title) for t in self.titles()), limit)

    def alive(self):
        if self.client.poll() is not None:
            raise StepFailed("posclient ended with %s" % self.client.returncode)

    # ------------------------------------------------------------------ hands
    def click(self, win, x, y):
        """Clicks at (x, y) inside the window win (as found by window())."""
        self.alive()
        self.xdo("mousemove", win[2] + x, win[3] + y)
        self.xdo("click", 1)

    def key(self, *keys):
        self.alive()
        self.xdo("key", "--delay", 60, *keys)

    def type(self, text):
        self.alive()
        self.xdo("type", "--delay", 60, text)
