#!/usr/bin/env python3
"""The automation build driven by WebKitWebDriver: the real page in the window, the granted
dialog queue, the updater through the bridge against a loopback HTTPS server, a screenshot.

Usage: shell_webdriver_test.py <automation executable> <folder for the screenshot>
Run under `xvfb-run -a dbus-run-session --`.
"""
import base64, http.server, json, os, shutil, socket, ssl, struct, subprocess, sys, tempfile, threading, time
import urllib.error, urllib.request

app, out_dir = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp(prefix="olvix-webdriver-")
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# A test CA and a certificate for 127.0.0.1.
tls = os.path.join(work, "tls")
os.makedirs(tls)
with open(os.path.join(tls, "ext.cnf"), "w") as f:
    f.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n")
run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
    "-subj", "/CN=olvix-test-ca", "-keyout", f"{tls}/ca.key", "-out", f"{tls}/ca.pem")
run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1",
    "-keyout", f"{tls}/server.key", "-out", f"{tls}/server.csr")
run("openssl", "x509", "-req", "-days", "2", "-in", f"{tls}/server.csr", "-CA", f"{tls}/ca.pem", "-CAkey",
    f"{tls}/ca.key", "-CAcreateserial", "-extfile", f"{tls}/ext.cnf", "-out", f"{tls}/server.pem")

# A throwaway key pair made for this run (no release key), and an update signed with it.
run("minisign", "-G", "-f", "-W", "-p", f"{work}/maker.pub", "-s", f"{work}/maker.key")
artifact = b"#!/bin/sh\necho the new program\n" + b"n" * 100000
with open(f"{work}/update.bin", "wb") as f:
    f.write(artifact)
run("minisign", "-S", "-s", f"{work}/maker.key", "-m", f"{work}/update.bin", "-x", f"{work}/update.sig", "-t", "test")
signature = base64.b64encode(open(f"{work}/update.sig", "rb").read()).decode()
routes = {}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = routes.get(self.path)
        self.send_response(200 if body is not None else 404)
        body = body if body is not None else b"not found"
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(f"{tls}/server.pem", f"{tls}/server.key")
server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
base = f"https://127.0.0.1:{server.server_address[1]}"
manifest = {"version": "0.2.0", "notes": "Новая версия", "pub_date": "2026-12-01T00:00:00Z",
            "platforms": {"linux-x86_64": {"url": base + "/files/update.bin", "signature": signature}}}
routes["/api/olvix/updates/latest.json"] = json.dumps(manifest).encode()
tampered = bytearray(artifact)
tampered[40] ^= 1
routes["/files/update.bin"] = bytes(tampered)

# The program runs from a copy, which the update then replaces.
bin_dir = os.path.join(work, "bin")
os.makedirs(bin_dir)
program = os.path.join(bin_dir, "corvanti-olvix-automation")
shutil.copy2(app, program)
config = os.path.join(work, "test-config.json")
with open(config, "w") as f:
    json.dump({"updateEndpoint": base + "/api/olvix/updates/latest.json",
               "updatePubkey": base64.b64encode(open(f"{work}/maker.pub", "rb").read()).decode(),
               "caBundle": f"{tls}/ca.pem", "mapServers": [base]}, f)
os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")

port = free_port()
driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], stdout=open(f"{work}/driver.log", "w"),
                          stderr=subprocess.STDOUT)


def request(method, path, body=None, timeout=60):
    data = json.dumps(body).encode() if body is not None else None
    r = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=data, method=method,
                               headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(r, timeout=timeout) as resp:
            return resp.status, json.loads(resp.read() or b"null")
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read() or b"null")


try:
    for _ in range(200):
        try:
            if request("GET", "/status", timeout=2)[0] == 200:
                break
        except OSError:
            time.sleep(0.05)
    status, session = request("POST", "/session", {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
        "binary": program, "args": ["--automation", f"--test-config={config}"]}}}})
    check(status == 200, f"session created ({status} {session})")
    sid = session["value"]["sessionId"]
    check(session["value"]["capabilities"].get("browserName") == "Corvanti Olvix", "the browser is the application")
    status, url = request("GET", f"/session/{sid}/url")
    check(url["value"] == "app://localhost/index.html", f"the main view shows our start page ({url})")

    def script(body):
        source = ("const done = arguments[arguments.length - 1];"
                  "const call = async (name, args = {}) => JSON.parse(await window.webkit.messageHandlers.olvix"
                  ".postMessage({name, args}));"
                  f"(async () => {{ {body} }})().then(done, (e) => done({{thrown: String(e)}}));")
        status, answer = request("POST", f"/session/{sid}/execute/async", {"script": source, "args": []}, timeout=90)
        return answer["value"]

    identity = script("done([await call('app.name'), await call('app.identifier'), await call('store_location')]);")
    check(identity[0] == {"ok": True, "value": "Corvanti Olvix"}, f"identity {identity}")
    check(identity[2]["ok"] and identity[2]["value"].endswith("/ru.corvanti.olvix/store"), "a command answers")

    dialogs = script("""
      await call('test.dialog_answers', {answers: ['Удалить', ['/tmp/a.csv', '/tmp/b.csv'], null]});
      done([await call('dialog.message', {message: 'Удалить объект?', kind: 'warning', okLabel: 'Удалить',
                                           cancelLabel: 'Отмена'}),
            await call('dialog.open', {multiple: true}),
            await call('dialog.save', {})]);""")
    check(dialogs == [{"ok": True, "value": "Удалить"}, {"ok": True, "value": ["/tmp/a.csv", "/tmp/b.csv"]},
                      {"ok": True, "value": None}], f"queued dialog answers {dialogs}")

    updater_js = """
      const events = [];
      const previous = window.__olvixEvent;
      window.__olvixEvent = (name, payload) => { if (name === 'updater:download') events.push(payload);
                                                  else if (previous) previous(name, payload); };
      await call('event.listen', {event: 'updater:download'});
      const checked = await call('updater.check');
      const installed = await call('updater.download_and_install');
      window.__olvixEvent = previous;
      done({checked, installed, events});"""
    bad = script(updater_js)
    check(bad["checked"]["ok"] and bad["checked"]["value"]["version"] == "0.2.0"
          and bad["checked"]["value"]["body"] == "Новая версия", f"check offers 0.2.0 ({bad['checked']})")
    check(not bad["installed"]["ok"] and "signature" in bad["installed"]["error"],
          f"a tampered file is refused ({bad['installed']})")
    check(open(program, "rb").read() == open(app, "rb").read(), "the program is untouched after a bad signature")

    routes["/files/update.bin"] = artifact
    good = script(updater_js)
    check(good["installed"] == {"ok": True, "value": None}, f"download_and_install succeeds ({good['installed']})")
    kinds = [e["event"] for e in good["events"]]
    check(kinds[0] == "Started" and kinds[-1] == "Finished" and "Progress" in kinds, f"events {kinds[:3]}…")
    check(good["events"][0]["data"]["contentLength"] == len(artifact), "Started gives the size")
    check(sum(e["data"]["chunkLength"] for e in good["events"] if e["event"] == "Progress") == len(artifact),
          "Progress adds up to the size")
    check(open(program, "rb").read() == artifact, "the program file is the new version")
    check(os.access(program, os.X_OK), "and it is executable")
    check(sorted(os.listdir(bin_dir)) == ["corvanti-olvix-automation"], "nothing left beside it")

    status, shot = request("GET", f"/session/{sid}/screenshot")
    png = base64.b64decode(shot["value"])
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "webdriver-main.png"), "wb") as f:
        f.write(png)
    width, height = struct.unpack(">II", png[16:24])
    check(png[:8] == b"\x89PNG\r\n\x1a\n" and (width, height) == (1440, 900), f"screenshot {width}x{height}")

    # WebKitWebDriver answers 404 once the browser is gone; either way the session ends.
    status, _ = request("DELETE", f"/session/{sid}")
    check(status in (200, 404), f"session deleted ({status})")
finally:
    driver.terminate()
    driver.wait(10)
    server.shutdown()
    shutil.rmtree(work, ignore_errors=True)

print("failures:", len(failures))
sys.exit(1 if failures else 0)
