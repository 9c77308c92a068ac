#!/usr/bin/env python3
"""The vendor's desk over HTTPS against a real vendlink-service: sign-in and its limits, the
security headers and cookies, vendor separation on every route, CSRF, escaping of what a request
carries, downloads, and a day's work (assign, note, canned reply, reply) on a request sent with
vltransfer --internet, whose reply the installation then fetches the same way.
  desk_test.py SERVICE VLTRANSFER VLPKG"""

import io
import os
import pty
import re
import select
import socket
import ssl
import time
import sys
import unittest
import zipfile

import desk_fixture
from desk_fixture import HOSTILE, HOSTILE_COMPANY, PASSWORDS

ARGS = sys.argv[1:4]
del sys.argv[1:4]


class DeskTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = desk_fixture.Desk(
            *ARGS, testing_limits="desk-sign-in-account=3,http-body-grace-ms=500,http-head-ms=1000")
        cls.attachment = b"log line 1\nlog line 2\n" * 50
        cls.conf7 = cls.desk.send(
            "ada_pc", 7, HOSTILE, "Lovelace", HOSTILE_COMPANY, "NetWidget",
            "Dear Northwind,\r\nit fails. </pre><b>bold</b>\r\n",
            attachment=("C:\\LOGS\\..\\netwidget.log", cls.attachment),
            requested=("C:\\<b>AUTOEXEC.BAT", b"@ECHO OFF\r\n"))
        cls.conf8 = cls.desk.send("bob_pc", 8, "Bea", "Bauer", "Acme", "Gizmo",
                                  "Dear vendor 8,\r\nsecret of vendor 8.\r\n")

    @classmethod
    def tearDownClass(cls):
        cls.desk.close()

    def signed_in(self, name):
        c = self.desk.client()
        r = c.sign_in(name)
        self.assertEqual(r.status, 303, r.text)
        return c

    def test_every_page_carries_the_security_headers_and_cookie_flags(self):
        c = self.desk.client()
        r = c.get("/")
        self.assertEqual(r.status, 200)
        csp = r.header("Content-Security-Policy")
        self.assertIn("default-src 'none'", csp)
        self.assertIn("frame-ancestors 'none'", csp)
        self.assertNotIn("unsafe-inline", csp)
        self.assertEqual(r.header("X-Content-Type-Options"), "nosniff")
        self.assertIn("max-age=", r.header("Strict-Transport-Security"))
        r = c.post("/signin", [("csrf", r.csrf()), ("name", "ada"), ("password", PASSWORDS["ada"])])
        self.assertEqual(r.status, 303)
        session = [v for v in r.all("Set-Cookie") if v.startswith("vldesk=")]
        self.assertEqual(len(session), 1)
        for flag in ("HttpOnly", "Secure", "SameSite=Strict", "Path=/"):
            self.assertIn(flag, session[0])
        for path in ("/inbox", "/request/" + self.conf7, "/desk.css", "/no-such-page"):
            a = c.get(path)
            self.assertIsNotNone(a.header("Content-Security-Policy"), path)
            self.assertEqual(a.header("X-Content-Type-Options"), "nosniff", path)

    def test_sign_in_refuses_without_its_token_and_gives_a_new_session_id(self):
        c = self.desk.client()
        c.get("/")
        r = c.post("/signin", [("name", "ada"), ("password", PASSWORDS["ada"])])
        self.assertEqual(r.status, 403)
        self.assertNotIn("vldesk", [k for k in c.cookies])
        # A session id planted before the sign-in is replaced.
        c.cookies["vldesk"] = "a" * 64
        r = c.sign_in("ada")
        self.assertEqual(r.status, 303)
        self.assertNotEqual(c.cookies["vldesk"], "a" * 64)
        self.assertEqual(c.get("/inbox").status, 200)
        # Signed out, the session is worth nothing, even replayed.
        cookie = c.cookies["vldesk"]
        page = c.get("/inbox")
        self.assertEqual(c.post("/signout", [("csrf", page.csrf())]).status, 303)
        c.cookies["vldesk"] = cookie
        r = c.get("/inbox")
        self.assertEqual(r.status, 303)
        self.assertEqual(r.header("Location"), "/")

    def test_wrong_passwords_are_throttled_per_account(self):
        c = self.desk.client()
        for _ in range(3):
            self.assertEqual(c.sign_in("carol", "not-the-password").status, 403)
        # Past the limit even the right password is not checked.
        r = c.sign_in("carol")
        self.assertEqual(r.status, 429)
        self.assertIn("Too many sign-in attempts", r.text)
        # Another account from the same address is not held back by carol's.
        self.assertEqual(self.desk.client().sign_in("bob").status, 303)
        # Unknown names answer as wrong passwords do.
        r = c.sign_in("nobody", "whatever-it-is")
        self.assertEqual(r.status, 403)
        self.assertIn("The user name or the password is wrong.", r.text)
        audit = self.signed_in("ada").get("/audit").text
        self.assertIn("sign-in refused (too many attempts)", audit)

    def test_an_agent_sees_nothing_of_another_vendor_by_any_route(self):
        bob = self.signed_in("bob")
        inbox = bob.get("/inbox").text
        self.assertIn(self.conf8, inbox)
        self.assertNotIn(self.conf7, inbox)
        self.assertNotIn(self.conf7, bob.get("/inbox?q=lovelace").text)
        csrf = bob.get("/inbox").csrf()
        base = "/request/" + self.conf7
        for path in (base, base + "/file/a1", base + "?canned=1"):
            r = bob.get(path)
            self.assertEqual(r.status, 404, path)
            self.assertNotIn("Lovelace", r.text)
        for action, fields in (("reply", [("text", "from bob"), ("status", "closed")]),
                               ("note", [("text", "bob was here")]),
                               ("assign", [("agent", "me")]),
                               ("status", [("status", "closed")])):
            r = bob.post(base + "/" + action, [("csrf", csrf)] + fields)
            self.assertEqual(r.status, 404, action)
        ada_page = self.signed_in("ada").get(base).text
        self.assertNotIn("bob was here", ada_page)
        self.assertNotIn("from bob", ada_page)
        # Nor the admin pages.
        for path in ("/users", "/audit", "/updates"):
            self.assertEqual(bob.get(path).status, 404, path)

    def test_what_a_request_carries_is_escaped(self):
        page = self.signed_in("ada").get("/request/" + self.conf7).text
        self.assertNotIn("<script", page)
        self.assertNotIn("<img", page)
        self.assertNotIn("<b>bold", page)
        self.assertIn("&lt;script&gt;", page)
        self.assertIn("&lt;/pre&gt;&lt;b&gt;bold&lt;/b&gt;", page)
        inbox = self.signed_in("ada").get("/inbox").text
        self.assertNotIn("<script", inbox)
        self.assertNotIn("<img", inbox)

    def test_a_form_without_its_token_changes_nothing(self):
        ada = self.signed_in("ada")
        base = "/request/" + self.conf7
        other = self.signed_in("carol").get("/inbox").csrf()
        for token in (None, "", "0" * 64, other):
            fields = [("text", "forged note")] if token is None else [("csrf", token),
                                                                       ("text", "forged note")]
            self.assertEqual(ada.post(base + "/note", fields).status, 403, token)
            fields = [("csrf", token or ""), ("name", "mallory"), ("password", "mallory-pass-1"),
                      ("vendors", "7")]
            self.assertEqual(ada.post("/users", fields).status, 403, token)
        self.assertNotIn("forged note", ada.get(base).text)
        self.assertNotIn("mallory", ada.get("/users").text)

    def test_downloads_are_attachments_and_take_no_path(self):
        ada = self.signed_in("ada")
        base = "/request/" + self.conf7
        r = ada.get(base + "/file/a1")
        self.assertEqual(r.status, 200)
        self.assertEqual(r.body, self.attachment)
        self.assertEqual(r.header("Content-Type"), "application/octet-stream")
        disposition = r.header("Content-Disposition")
        self.assertTrue(disposition.startswith('attachment; filename="netwidget.log"'), disposition)
        # The file the vendor asked for, its name cleaned of what a path may not hold.
        r = ada.get(base + "/file/r1")
        self.assertEqual(r.status, 200)
        self.assertEqual(r.body, b"@ECHO OFF\r\n")
        self.assertIn("attachment; filename=", r.header("Content-Disposition"))
        self.assertNotIn("<", r.header("Content-Disposition"))
        for trick in ("/file/a2", "/file/r2", "/file/a0", "/file/a01x", "/file/../../service.db",
                      "/file/%2e%2e%2fservice.db", "/file/a1/..", "/../../service.db",
                      "/file/a1%2f..%2f..%2fservice.db", "/file/", "/file"):
            r = ada.get(base + trick)
            self.assertEqual(r.status, 404, trick)
            self.assertNotIn(b"SQLite format", r.body, trick)
        for trick in ("/request/..%2fservice.db", "/request/" + self.conf7.lower(),
                      "/request/%00", "//etc/passwd", "/request/" + self.conf7 + "/../../x"):
            self.assertEqual(ada.get(trick).status, 404, trick)
        self.assertIn("download", ada.get("/audit").text)

    def test_a_days_work_reaches_the_installation_without_the_notes(self):
        ada = self.signed_in("ada")
        base = "/request/" + self.conf7
        csrf = ada.get("/inbox").csrf()
        self.assertIn(self.conf7, ada.get("/inbox?status=unread").text + ada.get("/inbox").text)
        self.assertIn(self.conf7, ada.get("/inbox?q=netwidget").text)
        self.assertNotIn(self.conf7, ada.get("/inbox?q=no-such-words").text)
        r = ada.post(base + "/assign", [("csrf", csrf), ("agent", "me")])
        self.assertEqual(r.status, 303)
        self.assertIn(self.conf7, ada.get("/inbox?mine=1").text)
        note = "Internal: the licence expired, do not tell"
        self.assertEqual(ada.post(base + "/note", [("csrf", csrf), ("text", note)]).status, 303)
        r = ada.post("/canned", [("csrf", csrf), ("vendor", "7"), ("title", "Driver"),
                                 ("body", "Dear {name},\nfor {confirmation} ({product}, sent "
                                          "{sent}): please update the driver.")])
        self.assertEqual(r.status, 303)
        canned_id = re.search(r'<option value="(\d+)">Driver</option>',
                              ada.get(base).text).group(1)
        page = ada.get(base + "?canned=" + canned_id).text
        self.assertIn("for " + self.conf7 + " (NetWidget, sent ", page)
        text = re.search(r'<textarea id="reply-text"[^>]*>(.*?)</textarea>', page, re.S).group(1)
        self.assertIn("Lovelace", text)
        r = ada.post(base + "/reply", [("csrf", csrf), ("text", text.replace("&quot;", '"')
                                                        .replace("&lt;", "<").replace("&gt;", ">")
                                                        .replace("&#39;", "'")
                                                        .replace("&amp;", "&")),
                                       ("status", "closed")],
                     files=[("attach", "../../fix.txt", b"the fix\n")])
        self.assertEqual(r.status, 303, r.text)
        page = ada.get(base).text
        self.assertIn("waiting to be fetched", page)
        self.assertIn(note, page)
        reply = self.desk.fetch_reply("ada_pc", self.conf7, 7)
        self.assertIsNotNone(reply)
        self.assertNotIn(b"licence expired", reply)
        archive = zipfile.ZipFile(io.BytesIO(reply[reply.find(b"PK\x03\x04"):]))
        names = archive.namelist()
        self.assertIn("fix.txt", names)
        reply_text = [n for n in names if n.lower() == "reply.txt"]
        self.assertEqual(len(reply_text), 1, names)
        body = archive.read(reply_text[0]).decode("cp1252")
        self.assertIn("please update the driver", body)
        self.assertIn("\r\n", body)
        self.assertNotIn("licence expired", body)
        self.assertIn("fetched", ada.get(base).text)
        inbox = ada.get("/inbox?status=closed").text
        self.assertIn(self.conf7, inbox)
        audit = ada.get("/audit").text
        for action in ("sign-in", "read", "assign", "note", "reply"):
            self.assertIn(f"<td>{action}</td>", audit)

    def test_an_admin_publishes_an_update_that_installations_can_fetch(self):
        ada = self.signed_in("ada")
        csrf = ada.get("/updates").csrf()
        r = ada.post("/updates", [("csrf", csrf), ("version", "1"), ("dest1", "BIN"),
                                  ("dest2", "DATA"), ("append2", "1")],
                     files=[("file1", "..\\PATCH.EXE", b"MZ patch"),
                            ("file2", "NOTES.TXT", b"notes\r\n")])
        self.assertEqual(r.status, 303, r.text)
        page = ada.get("/updates").text
        self.assertIn("<td>PATCH.EXE</td><td>BIN</td>", page)
        self.assertIn("<td>+NOTES.TXT</td><td>DATA</td>", page)
        home, env = self.desk._home("ada_pc")
        size = desk_fixture.run([self.desk.vltransfer] + self.desk.internet() +
                                ["--timeout", "10", "check", "u", "PATCH.EXE"], env=env).strip()
        self.assertEqual(size, "8")
        # The same version again is refused and changes nothing.
        r = ada.post("/updates", [("csrf", csrf), ("version", "1"), ("dest1", "BIN")],
                     files=[("file1", "OTHER.EXE", b"x")])
        self.assertEqual(r.status, 400)
        self.assertNotIn("OTHER.EXE", ada.get("/updates").text)
        self.assertIn("publish", ada.get("/audit").text)
        # Not for agents who are not admins.
        carol = self.signed_in("carol")
        r = carol.post("/updates", [("csrf", carol.get("/inbox").csrf()), ("version", "2"),
                                    ("dest1", "BIN")], files=[("file1", "EVIL.EXE", b"x")])
        self.assertEqual(r.status, 404)
        self.assertNotIn("EVIL.EXE", ada.get("/updates").text)

    def test_a_body_beyond_the_bound_is_refused_on_its_head(self):
        ada = self.signed_in("ada")
        csrf = ada.get("/inbox").csrf()
        # 65 MiB announced and none of it sent: refused before any of it is read.
        r = ada.request("POST", "/request/" + self.conf7 + "/note", b"",
                        "application/x-www-form-urlencoded",
                        headers={"Content-Length": str(65 << 20)})
        self.assertEqual(r.status, 413)
        # Before the sign-in nothing but a sign-in's fields is taken: no file is written.
        anonymous = self.desk.client()
        r = anonymous.request("POST", "/request/" + self.conf7 + "/reply", b"",
                              "multipart/form-data; boundary=x",
                              headers={"Content-Length": "20000"})
        self.assertEqual(r.status, 413)
        r = anonymous.post("/request/" + self.conf7 + "/reply", [("text", "x")],
                           files=[("attach", "small.bin", b"\0" * 1000)])
        self.assertEqual(r.status, 413)
        self.assertEqual(os.listdir(os.path.join(self.desk.state, "desk-uploads")), [])
        # Fields beyond their bound (1 MiB in all) are refused too, and change nothing.
        r = ada.post("/request/" + self.conf7 + "/note",
                     [("csrf", csrf), ("text", "x" * (1 << 20) + "too long")])
        self.assertEqual(r.status, 413)
        self.assertNotIn("too long", ada.get("/request/" + self.conf7).text)

    def crawl(self, head, body_bytes):
        """A client that sends `head`, then a byte of body every 100 ms; -> seconds until the
        service closed the connection, or None when it held on for 10 s."""
        raw = socket.create_connection(("127.0.0.1", self.desk.port), timeout=5)
        conn = self.desk.tls.wrap_socket(raw, server_hostname="localhost")
        start = time.monotonic()
        try:
            conn.sendall(head)
            for _ in range(body_bytes):
                if time.monotonic() - start > 10:
                    return None
                if select.select([conn], [], [], 0.1)[0] and not conn.recv(4096):
                    return time.monotonic() - start
                conn.sendall(b"x")
            return None
        except (OSError, ssl.SSLError):
            return time.monotonic() - start
        finally:
            conn.close()

    def test_slow_clients_of_the_desk_are_cut_as_the_links_are(self):
        # A body at 10 bytes a second, after its grace, and a head that never ends.
        took = self.crawl(b"POST /signin HTTP/1.1\r\nHost: localhost\r\nContent-Type: "
                          b"application/x-www-form-urlencoded\r\nContent-Length: 400\r\n\r\n",
                          400)
        self.assertIsNotNone(took)
        self.assertTrue(0.3 <= took < 8, took)
        took = self.crawl(b"GET /inbox HTTP/1.1\r\nHost: localhost\r\nX-Slow: ", 400)
        self.assertIsNotNone(took)
        self.assertTrue(0.6 <= took < 8, took)

    def user_add_on_a_terminal(self, name, first, second):
        """user add with its password typed on a terminal; -> (exit status, what it showed)."""
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(self.desk.service, [self.desk.service, "user", "add", name, "--vendor", "7",
                                         "--state", self.desk.state])
        shown, deadline = b"", time.monotonic() + 30
        for answer in (first, second):
            while b": " not in shown.rsplit(b"\n", 1)[-1] and time.monotonic() < deadline:
                if select.select([fd], [], [], 1)[0]:
                    shown += os.read(fd, 1024)
            os.write(fd, answer.encode() + b"\n")
            shown += b"\n"
        while time.monotonic() < deadline:
            try:
                if select.select([fd], [], [], 1)[0]:
                    data = os.read(fd, 1024)
                    if not data:
                        break
                    shown += data
            except OSError:
                break
        _, status = os.waitpid(pid, 0)
        os.close(fd)
        return os.waitstatus_to_exitcode(status), shown.decode(errors="replace")

    def test_user_add_asks_twice_without_echo(self):
        status, shown = self.user_add_on_a_terminal("erin", "erin-password-5", "erin-password-6")
        self.assertEqual(status, 1, shown)
        self.assertIn("the two passwords differ", shown)
        self.assertEqual(self.desk.client().sign_in("erin", "erin-password-5").status, 403)
        status, shown = self.user_add_on_a_terminal("erin", "erin-password-5", "erin-password-5")
        self.assertEqual(status, 0, shown)
        self.assertIn("Password: ", shown)
        self.assertNotIn("erin-password-5", shown)
        self.assertIn("User erin added, serving vendor 7.", shown)
        self.assertEqual(self.desk.client().sign_in("erin", "erin-password-5").status, 303)

    def test_admins_manage_users_and_others_cannot(self):
        ada = self.signed_in("ada")
        csrf = ada.get("/users").csrf()
        r = ada.post("/users", [("csrf", csrf), ("name", "dave"), ("password", "dave-password-4"),
                                ("vendors", "8, 9")])
        self.assertEqual(r.status, 303, r.text)
        dave = self.desk.client()
        self.assertEqual(dave.sign_in("dave", "dave-password-4").status, 303)
        self.assertIn(self.conf8, dave.get("/inbox").text)
        dave_id = re.search(r'action="/users/(\d+)" aria-label="Change dave"',
                            ada.get("/users").text).group(1)
        # A password reset ends its sessions; the old password no longer signs in.
        r = ada.post(f"/users/{dave_id}/password", [("csrf", csrf), ("password", "short")])
        self.assertEqual(r.status, 400)
        r = ada.post(f"/users/{dave_id}/password", [("csrf", csrf),
                                                    ("password", "dave-password-new")])
        self.assertEqual(r.status, 303)
        self.assertEqual(dave.get("/inbox").status, 303)
        self.assertEqual(dave.sign_in("dave", "dave-password-4").status, 403)
        self.assertEqual(dave.sign_in("dave", "dave-password-new").status, 303)
        r = ada.post("/users/" + dave_id, [("csrf", csrf), ("vendors", "8"), ("disabled", "1")])
        self.assertEqual(r.status, 303)
        # Disabled, its session ends and it cannot sign in.
        self.assertEqual(dave.get("/inbox").status, 303)
        self.assertEqual(dave.sign_in("dave", "dave-password-new").status, 403)
        self.assertEqual(self.signed_in("carol").get("/users").status, 404)
        self.assertIn("user changed", ada.get("/audit").text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
