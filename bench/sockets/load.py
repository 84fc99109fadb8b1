# Load generator of the socket benchmark: opens CLIENTS connections at
# once to an echo server and sends REQUESTS requests in all, spread over
# them: each request is a block of random bytes (1 to 4096), sent once the
# previous reply on that connection has fully come back. Every reply is
# compared byte for byte with its request. Prints one line:
#   clients requests bytes lost corrupted seconds
# "lost" counts requests without a complete reply when a connection ended
# or the run stalled (no progress for STALL seconds).
import os
import random
import selectors
import socket
import sys
import time

STALL = 30.0


class Conn:
    def __init__(self, sock, count):
        self.sock = sock
        self.left = count
        self.payload = b""
        self.out = 0
        self.got = bytearray()


def main():
    host, port = sys.argv[1], int(sys.argv[2])
    clients, requests = int(sys.argv[3]), int(sys.argv[4])
    rng = random.Random(1)
    sel = selectors.DefaultSelector()
    conns = []
    start = time.monotonic()
    for i in range(clients):
        sock = socket.socket()
        sock.setblocking(False)
        sock.connect_ex((host, port))
        share = requests // clients + (1 if i < requests % clients else 0)
        conn = Conn(sock, share)
        conns.append(conn)
        sel.register(sock, selectors.EVENT_WRITE, conn)
    done = lost = corrupted = total = 0
    active = clients
    last = time.monotonic()

    def next_request(conn):
        if conn.left == 0:
            conn.payload = b""
            sel.unregister(conn.sock)
            conn.sock.close()
            return False
        conn.left -= 1
        conn.payload = os.urandom(rng.randint(1, 4096))
        conn.out = 0
        conn.got = bytearray()
        sel.modify(conn.sock, selectors.EVENT_WRITE, conn)
        return True

    started = set()
    while active > 0:
        events = sel.select(timeout=1.0)
        if events:
            last = time.monotonic()
        elif time.monotonic() - last > STALL:
            break
        for key, mask in events:
            conn = key.data
            try:
                if mask & selectors.EVENT_WRITE:
                    if id(conn) not in started:
                        started.add(id(conn))
                        if conn.sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR):
                            raise ConnectionError("connect failed")
                        if not next_request(conn):
                            active -= 1
                            continue
                    conn.out += conn.sock.send(conn.payload[conn.out:])
                    if conn.out == len(conn.payload):
                        sel.modify(conn.sock, selectors.EVENT_READ, conn)
                if mask & selectors.EVENT_READ:
                    data = conn.sock.recv(65536)
                    if not data:
                        raise ConnectionError("closed early")
                    conn.got += data
                    if len(conn.got) >= len(conn.payload):
                        if conn.got != conn.payload:
                            corrupted += 1
                        done += 1
                        total += len(conn.payload)
                        if not next_request(conn):
                            active -= 1
            except (ConnectionError, OSError):
                lost += conn.left + (1 if conn.payload else 0)
                conn.left = 0
                sel.unregister(conn.sock)
                conn.sock.close()
                active -= 1
    for conn in conns:
        if conn.sock.fileno() >= 0:
            lost += conn.left + (1 if conn.payload else 0)
            conn.sock.close()
    elapsed = time.monotonic() - start
    print(clients, done, total, lost, corrupted, "%.2f" % elapsed)


main()
