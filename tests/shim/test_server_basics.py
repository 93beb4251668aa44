"""Identity, pages, beacon, request guards and shutdown of the studio server."""
import signal
import socket
import time

from studio_harness import StudioTestCase


class IdentityAndPagesTest(StudioTestCase):
    def test_identity_pages_and_beacon(self):
        self.assertEqual(self.get("/api/pid").json(), {"app": "Quillbay", "pid": self.process.pid})
        for path, page, other in (("/", "desk", "/room/"), ("/room/", "room", "/")):
            text = self.get(path).text
            for part in (f'data-page="{page}"', f'href="{other}"', 'href="/themes/active.css"', str(self.port)):
                self.assertIn(part, text, page)
        self.assertEqual(self.get("/api/beacon?page=room").status, 204)
        self.assertRegex(self.wait_for_line("beacon page=room"), r"^beacon page=room t=\d{10}\.\d{6}$")
        # A page name cannot smuggle a line into the log.
        self.assertEqual(self.get("/api/beacon?page=%0Afake").status, 400)
        # Every 127/8 address reaches this host; a server bound to all addresses would answer here.
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.2", self.port), timeout=2).close()


    def test_the_desk_shows_the_hub_address_without_its_credentials(self):
        for hub, shown in (("https://ann:s3cret@hub.example/a", "https://***@hub.example/a"),
                           ("ann:p/s3cret@hub.example", "***@hub.example"), ("https://hub.example/", "https://hub.example/")):
            self.stop_server()
            self.start_server(environment={"STUDIO_HUB": hub})
            desk = self.get("/").text
            self.assertIn(f"<dd>{shown}</dd>", desk)
            self.assertNotIn("s3cret", desk)


class RequestGuardTest(StudioTestCase):
    def activate(self, headers=None, body=b'{"id": "daylight"}'):
        return self.request("POST", "/api/themes/active", body, headers)

    def test_foreign_hosts_cross_origin_posts_and_bad_bodies_are_refused_own_ones_accepted(self):
        port = self.port
        for host in (f"evil.example:{port}", f"127.0.0.1:{port + 1}", f"127.0.0.1:{port}.evil.example"):
            self.assertEqual(self.get("/api/pid", headers={"Host": host}).status, 403, host)
            self.assertEqual(self.activate({"Host": host}).status, 403, host)
        refused = [{"Origin": "null"}, {"Origin": f"http://127.0.0.1:{port + 1}"},
                   # Another port of 127.0.0.1 is the same site to a browser.
                   {"Sec-Fetch-Site": "same-site"},
                   {"Origin": f"http://127.0.0.1:{port}", "Sec-Fetch-Site": "cross-site"}]
        for headers in refused:
            with self.subTest(headers=headers):
                answer = self.activate(headers)
                self.assertEqual(answer.status, 403)
                self.assertOneSentence(answer.json()["error"])
        for body, status in ((b"x" * (65 * 1024), 413), (b'["daylight"]', 400)):
            self.assertEqual(self.activate({}, body).status, status)
        self.assertEqual(self.get("/api/themes").json()["active"], "studio-night")
        # Its own host and origin, and the shell sending no origin, are accepted.
        for headers in ({}, {"Host": f"LocalHost:{port}", "Origin": f"http://localhost:{port}"}):
            self.assertEqual(self.activate(headers).json(), {"ok": True, "active": "daylight"}, headers)


class ShutdownTest(StudioTestCase):
    def test_end_of_standard_input_or_sigterm_even_during_a_stalled_request_ends_the_server_with_code_0(self):
        for stop, line in ((self.process.stdin.close, "end of standard input"),
                           (lambda: self.process.send_signal(signal.SIGTERM), "SIGTERM")):
            with self.subTest(line), socket.create_connection(("127.0.0.1", self.port)) as stalled:
                stalled.sendall(b"POST /api/themes/active HTTP/1.1\r\nHost: 127.0.0.1\r\n")
                stop()
                self.assertEqual(self.process.wait(timeout=2), 0)
                self.assertIsNotNone(self.wait_for_line(line, 1))
            self.start_server()


class IdleConnectionTest(StudioTestCase):
    def test_idle_connections_beyond_the_descriptor_budget_neither_block_the_identity_nor_spin(self):
        self.stop_server()
        self.start_server(descriptor_limit=128)  # enough for at most 32 connections
        idle = []
        self.addCleanup(lambda: [connection.close() for connection in idle])
        cpu_before, started = self.cpu_seconds(), time.monotonic()
        for number in range(150):
            connection = socket.create_connection(("127.0.0.1", self.port), timeout=2)
            idle.append(connection)
            if number % 3 == 0:  # some stop halfway through their request line
                connection.sendall(b"GET /api/pid HT")
        self.assertEqual(self.get("/api/pid").json()["pid"], self.process.pid)
        time.sleep(1)
        self.assertEqual(self.get("/api/pid").status, 200)
        elapsed = time.monotonic() - started
        # A server that stops accepting leaves connections waiting seconds for their
        # handshake; one that spins on accept() uses the better part of a core.
        self.assertLess(elapsed, 12)  # idle connections end after 15 s
        self.assertLess(self.cpu_seconds() - cpu_before, 0.5 * elapsed)
