"""A private nginx on loopback that serves a folder as static files, as a web server that an
administrator exports into would: the end-to-end walk's second client takes its updates
from it."""
import os
import socket
import subprocess
import time


class WebServer:
    def __init__(self, root, work):
        self.work = work
        os.makedirs(os.path.join(work, "temp"), exist_ok=True)
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        # Root's nginx would hand the work to "nobody", who may not read the walk's folders.
        user = "user root;" if os.geteuid() == 0 else ""
        temp = os.path.join(work, "temp")
        config = f"""{user}
daemon off;
worker_processes 1;
pid "{work}/nginx.pid";
error_log "{work}/error.log";
events {{ worker_connections 256; }}
http {{
    types {{ }}
    default_type application/octet-stream;
    log_format lines '$request_method $uri $status';
    access_log "{work}/access.log" lines;
    client_body_temp_path "{temp}/body";
    proxy_temp_path "{temp}/proxy";
    fastcgi_temp_path "{temp}/fastcgi";
    uwsgi_temp_path "{temp}/uwsgi";
    scgi_temp_path "{temp}/scgi";
    server {{
        listen 127.0.0.1:{self.port};
        root "{root}";
    }}
}}
"""
        with open(os.path.join(work, "nginx.conf"), "w") as f:
            f.write(config)
        self.process = subprocess.Popen(["/usr/sbin/nginx", "-p", work, "-c", os.path.join(work, "nginx.conf"),
                                         "-e", os.path.join(work, "error.log")])
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                break
            except OSError:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    self.stop()
                    raise RuntimeError("nginx does not start: " + open(os.path.join(work, "error.log")).read())
                time.sleep(0.05)

    @property
    def location(self):
        return f"http://127.0.0.1:{self.port}/"

    def requests(self):
        """The requests answered so far, as "GET /path STATUS" lines."""
        time.sleep(0.05)  # nginx logs a request just after its last byte went out
        path = os.path.join(self.work, "access.log")
        return open(path).read().splitlines() if os.path.exists(path) else []

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
