"""Identity, pages, request guards, other users of the machine, shutdown and idle connections."""
import functools, html, json, os, signal, socket, sys, time

from studio_harness import OTHER_USER, SHIM_DIR, StudioTestCase, as_user, needs_root, write_pack

sys.path.insert(0, str(SHIM_DIR))
from quillbay_studio.pages import without_secrets  # noqa: E402
from quillbay_studio.peer_owner import netlink_owner, proc_owner  # noqa: E402

# The hub address as the desk (and the shell's diagnostics, by the same rule) shows it.
HUB_ADDRESSES = [("https://ann:s3cret@hub.example/a", "https://***@hub.example/a"),
                 ("ann:p/s3cret@hub.example", "***@hub.example"), ("https://hub.example/", "https://hub.example/"),
                 ("https://hub.example/x?access_token=s3cret&v=&s3cret#s3cret",
                  "https://hub.example/x?access_token=***&v=&***#***"),
                 ("https://hub.example/?mail=ann@s3cret.example&token=s3cret", "https://***@***")]


class ServerTest(StudioTestCase):
    def test_identity_pages_beacon_and_hub_address_on_loopback_only(self):
        self.assertEqual(self.get("/api/pid").json(), {"app": "Quillbay", "pid": self.process.pid})
        for path, page, other in (("/", "desk", "/room/"), ("/room/", "room", "/")):
            for part in (f'data-page="{page}"', f'href="{other}"', 'href="/themes/active.css"', str(self.port)):
                self.assertIn(part, self.get(path).text, page)
        self.assertEqual(self.get("/api/beacon?page=room").status, 204)
        self.assertRegex(self.wait_for_line("beacon page=room"), r"^beacon page=room t=\d{10}\.\d{6}$")
        self.assertEqual(self.get("/api/beacon?page=%0Afake").status, 400)  # no line smuggled into the log
        # Every 127/8 address reaches this host; a server bound to all addresses would answer here.
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.2", self.port), timeout=2).close()
        # The desk shows the hub address without its credentials, query values or fragment.
        self.assertEqual([without_secrets(hub) for hub, _ in HUB_ADDRESSES], [shown for _, shown in HUB_ADDRESSES])
        for hub, shown in HUB_ADDRESSES[::3]:
            self.stop_server()
            self.start_server(environment={"STUDIO_HUB": hub})
            desk = self.get("/").text
            self.assertIn(f"<dd>{html.escape(shown)}</dd>", desk)
            self.assertNotIn("s3cret", desk)

    def test_foreign_hosts_and_origins_and_malformed_requests_are_refused_in_one_sentence(self):
        port, daylight = self.port, b'{"id": "daylight"}'
        activate = functools.partial(self.request, "POST", "/api/themes/active")
        for host in (f"evil.example:{port}", f"127.0.0.1:{port + 1}", f"127.0.0.1:{port}.evil.example"):
            self.assertEqual((self.get("/api/pid", {"Host": host}).status, activate(daylight, {"Host": host}).status),
                             (403, 403), host)
        refused = [({"Origin": "null"}, daylight, 403, ""),
                   ({"Origin": f"http://127.0.0.1:{port + 1}"}, daylight, 403, ""),
                   ({"Sec-Fetch-Site": "same-site"}, daylight, 403, ""),  # another port of 127.0.0.1 is the same site
                   ({"Origin": f"http://127.0.0.1:{port}", "Sec-Fetch-Site": "cross-site"}, daylight, 403, ""),
                   ({}, b'["daylight"]', 400, ""), ({}, b"[" * 30000 + b"]" * 30000, 400, "JSON object"),
                   ({"Content-Length": "\u00b2"}, b"{}", 400, "Content-Length"), ({}, b"x" * (65 * 1024), 413, "")]
        for headers, body, status, words in refused:
            with self.subTest(headers=headers, body=body[:20]):
                self.assertRefused(activate(body, headers), words, status)
        self.assertRefused(self.get("http://[::1/api/pid"), "address")
        self.assertFalse([line for line in self.lines if len(line) > 1000])
        self.assertEqual(self.get("/api/themes").json()["active"], "studio-night")
        # Its own host and origin, and the shell sending no origin, are accepted.
        for headers in ({}, {"Host": f"LocalHost:{port}", "Origin": f"http://localhost:{port}"}):
            self.assertEqual(activate(daylight, headers).json(), {"ok": True, "active": "daylight"}, headers)

    def test_other_users_and_peers_whose_owner_cannot_be_told_get_one_refusal_for_everything_but_the_identity(self):
        requests = [("POST", "/api/themes/install", {"path": str(write_pack(self.temp / "pack")), "activate": True}),
                    ("POST", "/api/themes/active", {"id": "daylight"}), ("GET", "/", None), ("GET", "/api/pid/x", None),
                    ("GET", "/themes/active.css", None), ("GET", "/api/themes", None), ("GET", "/api/pid", None)]
        requests = [(method, path, json.dumps(body).encode() if body else b"") for method, path, body in requests]

        def another_user() -> list:
            if os.geteuid() != 0:
                self.skipTest("acting as another user needs root")
            with as_user(OTHER_USER, lambda: [(answer.status, answer.text) for answer in (
                    self.request(*request) for request in requests)]) as answers:
                for status, body in answers[:-1]:
                    self.assertEqual(json.loads(body).keys(), {"ok", "error"})
                    self.assertOneSentence(json.loads(body)["error"])
                self.assertEqual(json.loads(answers[-1][1]), {"app": "Quillbay", "pid": self.process.pid})
                return [status for status, _ in answers]

        def closed_before_served() -> list:
            # Sent whole while the server is stopped, then closed: no process holds the peer's socket.
            first = len(self.lines)
            self.process.send_signal(signal.SIGSTOP)
            try:
                os.waitid(os.P_PID, self.process.pid, os.WSTOPPED | os.WNOWAIT)  # returns once it has stopped
                for method, path, body in requests:
                    with socket.create_connection(("127.0.0.1", self.port)) as peer:
                        peer.sendall(f"{method} {path} HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n"
                                     f"Content-Length: {len(body)}\r\n\r\n".encode() + body)
            finally:
                self.process.send_signal(signal.SIGCONT)
            logged = self.wait_for(lambda: len(found := {tuple(line.split(" ")[:2]): line.split(" ")[-1] for line in
                                                         self.lines[first:] if line[:4] in ("GET ", "POST")}) == 7 and found)
            return [int(logged[(method, path)]) for method, path, _ in requests]

        for label, send in (("another user", another_user), ("a peer that closed before it was served", closed_before_served)):
            with self.subTest(label):
                self.assertEqual(send(), [403] * 6 + [200])
                self.assertEqual(self.get("/api/themes").json()["active"], "studio-night")
                self.assertEqual(os.listdir(self.installed_dir), [])

    def test_end_of_standard_input_or_sigterm_even_during_a_stalled_request_ends_the_server_with_code_0(self):
        for stop, line in ((self.process.stdin.close, "end of standard input"),
                           (lambda: self.process.send_signal(signal.SIGTERM), "SIGTERM")):
            with self.subTest(line), socket.create_connection(("127.0.0.1", self.port)) as stalled:
                stalled.sendall(b"POST /api/themes/active HTTP/1.1\r\nHost: 127.0.0.1\r\n")
                stop()
                self.assertEqual(self.process.wait(timeout=2), 0)
                self.assertIsNotNone(self.wait_for_line(line, 1))
            self.start_server()

    def test_idle_connections_beyond_the_descriptor_budget_neither_block_the_identity_nor_spin(self):
        self.stop_server()
        self.start_server(descriptor_limit=128)  # enough for at most 32 connections
        idle = []
        self.addCleanup(lambda: [connection.close() for connection in idle])
        cpu_before, started = self.cpu_seconds(), time.monotonic()
        for number in range(150):
            idle.append(socket.create_connection(("127.0.0.1", self.port), timeout=2))
            if number % 3 == 0:  # some stop halfway through their request line
                idle[-1].sendall(b"GET /api/pid HT")
        self.assertEqual(self.get("/api/pid").json()["pid"], self.process.pid)
        time.sleep(1)
        self.assertEqual(self.get("/api/pid").status, 200)
        elapsed = time.monotonic() - started
        # Not accepting leaves handshakes waiting for seconds; spinning on accept() uses most of a core.
        self.assertLess(elapsed, 12)  # idle connections end after 15 s
        self.assertLess(self.cpu_seconds() - cpu_before, 0.5 * elapsed)

    @needs_root
    def test_both_peer_lookups_name_the_peer_user_and_nobody_once_it_has_closed(self):
        with socket.create_server(("127.0.0.1", 0)) as listener:
            held = []
            for user in (0, OTHER_USER):
                with as_user(user, lambda: held.append(socket.create_connection(listener.getsockname()))):
                    connection, _ = listener.accept()
                    ends = connection.getpeername(), connection.getsockname()
                    self.assertEqual((netlink_owner(*ends), proc_owner(*ends)), (user, user))
                self.assertEqual((netlink_owner(*ends), proc_owner(*ends)), (None, None))
                connection.close()
