"""What the desk's tests share: a vendlink-service on loopback with HTTPS from a CA made here,
agents added with `user add`, requests sent in and replies fetched with `vltransfer --internet`
over the same HTTPS, and a small HTTP client that keeps cookies and posts forms (URL-encoded or
multipart)."""

import http.client
import os
import re
import secrets
import shutil
import ssl
import subprocess
import tempfile
import time
import urllib.parse

PASSWORDS = {"ada": "ada-password-1", "bob": "bob-password-2", "carol": "carol-password-3"}
HOSTILE = '<script>document.title="pwned"</script>'
HOSTILE_COMPANY = '"><img src=x onerror="document.title=\'pwned\'">'


def run(argv, **kw):
    kw.setdefault("stdout", subprocess.PIPE)
    kw.setdefault("stderr", subprocess.PIPE)
    done = subprocess.run(argv, timeout=60, **kw)
    if done.returncode != 0:
        raise RuntimeError(f"{argv}: {done.returncode}: {done.stderr.decode(errors='replace')}")
    return done.stdout.decode(errors="replace")


def read_text(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


class Desk:
    """The service with the desk, two vendors' requests in its state and three agents."""

    def __init__(self, service, vltransfer, vlpkg, testing_limits=""):
        self.service, self.vltransfer, self.vlpkg = service, vltransfer, vlpkg
        self.root = tempfile.mkdtemp(prefix="vendlink-desk-")
        self.state = os.path.join(self.root, "state")
        self.proc = None
        try:
            self._start(testing_limits)
        except BaseException:
            self.close()
            raise

    def path(self, *names):
        return os.path.join(self.root, *names)

    def _certificates(self):
        ca_key, ca = self.path("ca.key"), self.path("ca.pem")
        run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
             "-nodes", "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=desk test CA"])
        key, csr, cert = self.path("desk.key"), self.path("desk.csr"), self.path("desk.pem")
        with open(self.path("desk.ext"), "w") as f:
            f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
        run(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-keyout", key, "-out", csr, "-subj", "/CN=localhost"])
        run(["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-set_serial",
             "2", "-out", cert, "-days", "2", "-extfile", self.path("desk.ext")])
        self.ca, self.cert, self.key = ca, cert, key

    def add_user(self, name, vendors, admin=False):
        argv = [self.service, "user", "add", name, "--state", self.state, "--password-stdin"]
        for v in vendors:
            argv += ["--vendor", str(v)]
        if admin:
            argv.append("--admin")
        return run(argv, input=(PASSWORDS[name] + "\n").encode())

    def _start(self, testing_limits):
        self._certificates()
        for d in ("spool/send", "spool/reply"):
            os.makedirs(self.path(d))
        os.mkdir(self.state, 0o700)
        self.add_user("ada", [7], admin=True)
        self.add_user("bob", [8])
        self.add_user("carol", [7, 9])
        port_file = self.path("https.port")
        argv = [self.service, "serve", "--state", self.state, "--https", "127.0.0.1:0",
                "--tls-cert", self.cert, "--tls-key", self.key, "--https-port-file", port_file,
                "--lan", self.path("spool/send"), self.path("spool/reply")]
        if testing_limits:
            argv += ["--testing-limits", testing_limits]
        self.log = open(self.path("service.log"), "wb")
        self.proc = subprocess.Popen(argv, stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + 30
        while not read_text(port_file).strip():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the service did not start: " + self.service_log())
            time.sleep(0.02)
        self.port = int(read_text(port_file))
        self.tls = ssl.create_default_context(cafile=self.ca)

    def service_log(self):
        return read_text(self.path("service.log"))

    def _home(self, who):
        home = self.path(who)
        if not os.path.isdir(home):
            for d in ("win", "main/Data/TEMP", "main/Update"):
                os.makedirs(os.path.join(home, d))
            with open(os.path.join(home, "win", "VENDLINK.INI"), "w") as f:
                f.write(f"[Directories]\nTemp={home}/main/Data/TEMP\nUpdate={home}/main/Update\n"
                        f"[SendMethod]\nSendDir={self.path('spool/send')}\n"
                        f"ReplyDir={self.path('spool/reply')}\n")
        env = dict(os.environ, VENDLINK_WINDIR=home + "/win", VENDLINK_HOME=home + "/main")
        for proxy in ("https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(proxy, None)
        return home, env

    def internet(self):
        """vltransfer's words for the Internet link to this service."""
        return ["--internet", f"https://localhost:{self.port}/vendlink", "--ca", self.ca]

    def send(self, who, vendor, first, last, company, product, letter, attachment=None,
             requested=None):
        """A package as Vendlink builds one, sent over the Internet link; -> its confirmation
        number."""
        home, env = self._home(who)
        work = tempfile.mkdtemp(dir=self.root)
        desc = (product.encode("cp1252") + b": fails").ljust(82, b"\0") + b"\x01\x00"
        with open(os.path.join(work, "desc.bin"), "wb") as f:
            f.write(desc)
        request = (f"[Support Request]\r\nProblems=1\r\n[UserInfo]\r\nFirstName={first}\r\n"
                   f"LastName={last}\r\nCompany={company}\r\n[ReqInfo]\r\nVendorCode={vendor}\r\n"
                   f"Vendor=Vendor {vendor}\r\nProduct={product}\r\n")
        if attachment:
            request += f"UserFile1={attachment[0]}\r\n"
        if requested:
            request += f"VendorFile1={requested[0]}\r\n"
        with open(os.path.join(work, "request.txt"), "wb") as f:
            f.write(request.encode("cp1252"))
        with open(os.path.join(work, "LETTERVW.RP_"), "wb") as f:
            f.write(letter.encode("cp1252"))
        pkg = "6AVP-001.007"
        for argv in (["create", pkg], ["store", pkg, "1", "desc.bin"],
                     ["store", pkg, "80", "request.txt"]):
            run([self.vlpkg] + argv, cwd=work)
        if attachment:
            with open(os.path.join(work, "attached.bin"), "wb") as f:
                f.write(attachment[1])
            run([self.vlpkg, "store", pkg, "87", "attached.bin"], cwd=work)
        if requested:
            with open(os.path.join(work, "requested.bin"), "wb") as f:
                f.write(requested[1])
            run([self.vlpkg, "store", pkg, "82", "requested.bin"], cwd=work)
        run([self.vlpkg, "append-part", pkg, "LETTERVW.RP_"], cwd=work)
        out = run([self.vltransfer] + self.internet() + ["--timeout", "10", "send", pkg,
                                                         "--type", "P", "--vendor", str(vendor)],
                  cwd=work, env=env)
        shutil.rmtree(work)
        return out.strip()

    def fetch_reply(self, who, confirmation, vendor):
        """The reply's bytes as the installation receives them, or None when none waits."""
        home, env = self._home(who)
        size = run([self.vltransfer] + self.internet() + ["--timeout", "10", "check", "c",
                                                          confirmation, "--vendor", str(vendor)],
                   env=env).strip()
        if size == "0":
            return None
        placed = run([self.vltransfer] + self.internet() + ["--timeout", "10", "get", "c",
                                                            confirmation, "--vendor", str(vendor)],
                     env=env).strip()
        with open(placed, "rb") as f:
            return f.read()

    def client(self):
        return Client(self.port, self.tls)

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if getattr(self, "log", None):
            self.log.close()
        shutil.rmtree(self.root, ignore_errors=True)


class Answer:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body
        self.text = body.decode("utf-8", errors="replace")

    def header(self, name):
        for k, v in self.headers:
            if k.lower() == name.lower():
                return v
        return None

    def all(self, name):
        return [v for k, v in self.headers if k.lower() == name.lower()]

    def csrf(self):
        m = re.search(r'name="csrf" value="([0-9a-f]+)"', self.text)
        return m.group(1) if m else None


class Client:
    """One browser's worth of cookies; every request over its own TLS connection."""

    def __init__(self, port, tls):
        self.port, self.tls, self.cookies = port, tls, {}

    def request(self, method, path, body=None, content_type=None, headers=None):
        conn = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.tls, timeout=30)
        h = dict(headers or {})
        if self.cookies:
            h["Cookie"] = "; ".join(f"{k}={v}" for k, v in self.cookies.items())
        if content_type:
            h["Content-Type"] = content_type
        conn.request(method, path, body=body, headers=h)
        r = conn.getresponse()
        answer = Answer(r.status, r.getheaders(), r.read())
        conn.close()
        for value in answer.all("Set-Cookie"):
            name, _, rest = value.partition("=")
            val = rest.split(";", 1)[0]
            if "Max-Age=0" in value:
                self.cookies.pop(name, None)
            else:
                self.cookies[name] = val
        return answer

    def get(self, path):
        return self.request("GET", path)

    def post(self, path, fields, files=None):
        if files is None:
            body = urllib.parse.urlencode(fields).encode()
            return self.request("POST", path, body, "application/x-www-form-urlencoded")
        boundary = "----desk" + secrets.token_hex(8)
        parts = []
        for k, v in fields:
            parts.append(f'--{boundary}\r\nContent-Disposition: form-data; name="{k}"\r\n\r\n'
                         .encode() + v.encode() + b"\r\n")
        for field, name, data in files:
            parts.append(f'--{boundary}\r\nContent-Disposition: form-data; name="{field}"; '
                         f'filename="{name}"\r\nContent-Type: application/octet-stream\r\n\r\n'
                         .encode() + data + b"\r\n")
        body = b"".join(parts) + f"--{boundary}--\r\n".encode()
        return self.request("POST", path, body, f"multipart/form-data; boundary={boundary}")

    def sign_in(self, name, password=None):
        page = self.get("/")
        return self.post("/signin", [("csrf", page.csrf() or ""), ("name", name),
                                     ("password", password or PASSWORDS[name])])
