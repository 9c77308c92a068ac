#!/usr/bin/env bash
# The Internet link as a user and a vendor meet it, every part a real process: vendlink-service
# serving HTTPS with a certificate from an authority the test makes, vltransfer run from the
# user's own folder with relative paths, tinyproxy asking for a login, nginx in front of the
# service. A wrong authority, a service that is down, Ctrl+C in the middle of a send and a service
# restarted under one: each says what happened, and a send that goes on later keeps one request.
#   internet_e2e.sh SERVICE VLTRANSFER VLPKG SOURCE_DIR
set -euo pipefail
service=$1 vltransfer=$2 vlpkg=$3 source=$4
for tool in /usr/bin/tinyproxy /usr/sbin/nginx; do
  [ -x "$tool" ] || { echo "SKIP: no $tool (scripts/setup installs it)"; exit 77; }
done
root=$(mktemp -d)
pids=()
cleanup() {
  exec 3<&- 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$root"/*.log "$root"/*/*.log; do [ -e "$f" ] && { echo "== $f"; tail -n 40 "$f"; }; done >&2
  exit 1
}
# Waits up to 10 s for a command to succeed.
wait_until() { for _ in $(seq 1 1000); do "$@" 2>/dev/null && return 0; sleep 0.01; done; fail "never: $*"; }
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
accepts() { (exec 9<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
requests() { "$service" inbox --json | grep -o '"confirmation"' | wc -l; }
export VENDLINK_SERVICE_STATE=$root/state
export https_proxy='' HTTPS_PROXY='' all_proxy='' ALL_PROXY='' no_proxy='' NO_PROXY=''

# The vendor's authority and the service's certificate, and an authority nobody uses.
tls=$root/tls
mkdir -p "$tls"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$tls/ca.key" \
  -out "$tls/ca.pem" -days 30 -subj "/CN=Vendor CA" 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -keyout "$tls/stranger.key" -out "$tls/stranger.pem" -days 30 -subj "/CN=Stranger" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$tls/server.key" \
  -out "$tls/server.csr" -subj "/CN=localhost" 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >"$tls/server.ext"
openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -set_serial 1 \
  -days 30 -extfile "$tls/server.ext" -out "$tls/server.pem" 2>/dev/null

# The service on HTTPS, at a port it picks; restarted later on the same one.
serve() {
  rm -f "$root/port"
  "$service" serve "$@" --https-port-file "$root/port" >>"$root/service.log" 2>&1 &
  service_pid=$!
  pids+=("$service_pid")
  wait_until test -s "$root/port"
}
stop_service() {
  kill "$service_pid"
  wait "$service_pid" 2>/dev/null || true
}
serve --https 127.0.0.1:0 --tls-cert "$tls/server.pem" --tls-key "$tls/server.key"
port=$(cat "$root/port")
url=https://localhost:$port/vendlink

# tinyproxy on loopback, asking for a login; it takes no port 0, so a free one is tried.
proxy=$root/proxy
mkdir -p "$proxy"
for _ in 1 2 3; do
  proxy_port=$(free_port)
  printf 'Port %s\nListen 127.0.0.1\nTimeout 30\nMaxClients 16\nLogLevel Info\nLogFile "%s"\nPidFile "%s"\nBasicAuth ada s3cret\n' \
    "$proxy_port" "$proxy/tinyproxy.log" "$proxy/tinyproxy.pid" >"$proxy/tinyproxy.conf"
  rm -f "$proxy/tinyproxy.log"
  /usr/bin/tinyproxy -d -c "$proxy/tinyproxy.conf" >"$proxy/stdout.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 500); do
    grep -qs "Accepting connections" "$proxy/tinyproxy.log" && break 2
    sleep 0.02
  done
done
grep -qs "Accepting connections" "$proxy/tinyproxy.log" || fail "tinyproxy did not start"

# A new user's folder: the settings of a program not run yet, the vendor's authority beside the
# package, and every path given relative to it.
user=$root/ada
mkdir -p "$user/win"
export VENDLINK_WINDIR=$user/win VENDLINK_HOME=$user/main
cp "$tls/ca.pem" "$user/vendor-ca.pem"
cp "$tls/stranger.pem" "$user/stranger.pem"
cd "$user"
python3 -c "open('desc.bin','wb').write(b'NetWidget: NW-1; It fails'.ljust(82, b'\0') + b'\x01\x00')"
printf '[Support Request]\r\nProblems=1\r\n[UserInfo]\r\nFirstName=Ada\r\nLastName=Lovelace\r\n[ReqInfo]\r\nVendorCode=7\r\nVendor=Northwind Systems\r\nProduct=NetWidget\r\n' >request.txt
printf 'Dear Northwind,\r\nit fails.\r\n' >LETTERVW.RP_
# package NAME [MiB]: a request package, with that many MiB of its own attached.
package() {
  "$vlpkg" create "$1" >/dev/null
  "$vlpkg" store "$1" 1 desc.bin >/dev/null
  "$vlpkg" store "$1" 80 request.txt >/dev/null
  "$vlpkg" append-part "$1" LETTERVW.RP_ >/dev/null
  if [ "${2:-0}" -gt 0 ]; then
    head -c "$(($2 << 20))" /dev/urandom >attached.bin
    "$vlpkg" append-part "$1" attached.bin >/dev/null
    rm attached.bin
  fi
}
package 6AVP-001.007
net() { "$vltransfer" --timeout 10 --internet "$@"; }

# A wrong authority: refused in words, nothing sent.
status=0
net "$url" --ca stranger.pem send 6AVP-001.007 --type P --vendor 7 2>"$root/stranger.log" ||
  status=$?
[ "$status" = 1 ] || fail "a stranger's authority: status $status"
grep -q "^vltransfer: The certificate of the vendor service at localhost is not signed by an authority this program trusts" \
  "$root/stranger.log" || fail "the refusal does not say why"
[ "$(requests)" = 0 ] || fail "something was stored past a wrong authority"

# Through the proxy: without its login it says so, and never shows the password given.
export https_proxy=http://127.0.0.1:$proxy_port
status=0
net "$url" --ca vendor-ca.pem send 6AVP-001.007 --type P --vendor 7 2>"$root/nologin.log" ||
  status=$?
[ "$status" = 1 ] || fail "a proxy without its login: status $status"
grep -q "The proxy 127.0.0.1:$proxy_port asks for a user name and password" "$root/nologin.log" ||
  fail "the proxy's refusal does not say why"
export https_proxy=http://ada:s3cret@127.0.0.1:$proxy_port
conf1=$(net "$url" --ca vendor-ca.pem send 6AVP-001.007 --type P --vendor 7 2>"$root/send1.log") ||
  fail "send through the proxy"
[[ $conf1 =~ ^[0-9][0-9A-C][0-9A-V]P0001\.007$ ]] || fail "confirmation number $conf1"
grep -q "CONNECT localhost:$port" "$proxy/tinyproxy.log" || fail "the send went past the proxy"
cmp "$root/state/packages/$conf1" 6AVP-001.007 || fail "the stored package differs"
# The vendor answers; the reply comes back through the proxy into the program's Temp.
printf 'Please update the driver.\r\n' >answer.txt
"$service" reply "$conf1" --text answer.txt --status closed >/dev/null
[ "$(net "$url" --ca vendor-ca.pem check c "$conf1" --vendor 7)" -gt 0 ] || fail "no reply waits"
placed=$(net "$url" --ca vendor-ca.pem get c "$conf1" --vendor 7) || fail "get through the proxy"
[ "$placed" = "$user/main/Data/TEMP/$conf1" ] || fail "placed at $placed"
cmp "$placed" "$root/state/replies/1.rpl" || fail "the reply differs"

# send_paused NAME LOG: sends NAME with its progress on a FIFO, and returns once the send is
# under way and stuck, as soon as the FIFO is full, behind the progress nobody reads yet; at most
# some 12 MiB have gone by then. `resume_send` reads on and waits for the end.
send_paused() {
  rm -f "$root/progress.fifo"
  mkfifo "$root/progress.fifo"
  # vltransfer itself in the background, not a shell around it: Ctrl+C goes to it.
  "$vltransfer" --timeout 10 --internet "$url" --ca vendor-ca.pem --verbose send "$1" --type P \
    --vendor 7 >"$root/conf" 2>"$root/progress.fifo" &
  send_pid=$!
  pids+=("$send_pid")
  exec 3<"$root/progress.fifo"
  : >"$2"
  while IFS= read -r line <&3; do
    printf '%s\n' "$line" >>"$2"
    [[ $line == *"sent "*" KB of "* ]] && break
  done
  [[ ${line:-} == *"sent "* ]] || fail "the send of $1 never got under way"
  # Stuck: the FIFO full, and vltransfer waiting in its write to it.
  python3 -c '
import fcntl, struct, sys, termios, time
until = time.monotonic() + 30
while time.monotonic() < until:
    unread = struct.unpack("i", fcntl.ioctl(0, termios.FIONREAD, b"0000"))[0]
    with open("/proc/%s/wchan" % sys.argv[1]) as f:
        waits = f.read()
    if unread > 32768 and waits.endswith("pipe_write"):
        sys.exit(0)
    time.sleep(0.01)
sys.exit(1)' "$send_pid" <&3 || fail "the send of $1 did not stop behind its progress"
}
resume_send() {
  cat <&3 >>"$1" &
  local reader=$!
  send_status=0
  wait "$send_pid" || send_status=$?
  wait "$reader" || true
  exec 3<&-
}

# Ctrl+C in the middle of a 32 MiB send: cancelled, and said so; the same package sent later
# goes on from what the service holds, and gets one number.
package 6AVP-002.007 32
send_paused 6AVP-002.007 "$root/cancel.log"
kill -INT "$send_pid"
resume_send "$root/cancel.log"
[ "$send_status" = 1 ] || fail "Ctrl+C: status $send_status"
grep -q "^vltransfer: Canceled by User.$" "$root/cancel.log" || fail "Ctrl+C is not said"
[ ! -s "$root/conf" ] || fail "a number after Ctrl+C: $(cat "$root/conf")"
[ "$(requests)" = 1 ] || fail "a cancelled send was stored"
conf2=$(net "$url" --ca vendor-ca.pem send 6AVP-002.007 --type P --vendor 7 2>"$root/again.log") ||
  fail "the send after Ctrl+C"
grep -Eq "^vltransfer: the vendor service held [1-9][0-9]* bytes of 6AVP-002.007 already; the rest went after them$" \
  "$root/again.log" || fail "the send after Ctrl+C started over"
cmp "$root/state/packages/$conf2" 6AVP-002.007 || fail "the resumed package differs"

# The service stopped and started again under a send: the send logs in again, goes on from what
# the service holds and ends with its number, in the same run.
package 6AVP-003.007 32
send_paused 6AVP-003.007 "$root/restart.log"
stop_service
serve --https "127.0.0.1:$port" --tls-cert "$tls/server.pem" --tls-key "$tls/server.key"
resume_send "$root/restart.log"
[ "$send_status" = 0 ] || fail "the send under a restart: status $send_status"
conf3=$(cat "$root/conf")
grep -q "^vltransfer: the session with the vendor service broke off; logged in again$" \
  "$root/restart.log" || fail "no second login"
grep -Eq "^vltransfer: the vendor service held [1-9][0-9]* bytes of 6AVP-003.007 already" \
  "$root/restart.log" || fail "the send under a restart started over"
cmp "$root/state/packages/$conf3" 6AVP-003.007 || fail "the package sent under a restart differs"
[ "$(requests)" = 3 ] || fail "$(requests) requests for three packages"

# The service down: said so, plainly, and by the proxy when one is in the way.
stop_service
# down NO_PROXY TEXT: login fails with status 1 and the words TEXT.
down() {
  local status=0
  no_proxy=$1 "$vltransfer" --timeout 10 --internet "$url" --ca vendor-ca.pem login \
    2>"$root/down.log" || status=$?
  [ "$status" = 1 ] || fail "a service that is down (no_proxy=$1): status $status"
  grep -qxF "vltransfer: $2" "$root/down.log" || fail "a service that is down: not \"$2\""
}
down localhost "No connection could be made with the vendor service at $url."
down "" "The proxy 127.0.0.1:$proxy_port could not reach the vendor service (HTTP status 500)."

# nginx in front, with the site the package ships: TLS ends there, the service speaks plain HTTP
# on loopback behind it; the user's way still goes through the proxy.
serve --http 127.0.0.1:0
http_port=$(cat "$root/port")
web=$root/nginx
mkdir -p "$web"
for _ in 1 2 3; do
  web_port=$(free_port)
  sed -e "s|listen 443 ssl;|listen 127.0.0.1:$web_port ssl;|" -e "/listen \[::\]:443 ssl;/d" \
    -e "s|server_name vendlink.example.com;|server_name localhost;|" \
    -e "s|/etc/letsencrypt/live/vendlink.example.com/fullchain.pem|$tls/server.pem|" \
    -e "s|/etc/letsencrypt/live/vendlink.example.com/privkey.pem|$tls/server.key|" \
    -e "s|127.0.0.1:8080|127.0.0.1:$http_port|" \
    "$source/packaging/nginx/vendlink-service.conf" >"$web/site.conf"
  {
    [ "$(id -u)" = 0 ] && echo "user root;"
    printf 'worker_processes 1;\npid %s/nginx.pid;\nerror_log %s/error.log;\n' "$web" "$web"
    printf 'events { worker_connections 64; }\nhttp {\n  access_log off;\n'
    for temp in client_body proxy fastcgi uwsgi scgi; do
      printf '  %s_temp_path %s/%s;\n' "$temp" "$web" "$temp"
    done
    printf '  include %s/site.conf;\n}\n' "$web"
  } >"$web/nginx.conf"
  /usr/sbin/nginx -p "$web" -c "$web/nginx.conf" -g "daemon off;" >"$web/stderr.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 500); do
    accepts "$web_port" && break 2
    sleep 0.02
  done
done
accepts "$web_port" || fail "nginx did not start"
web_url=https://localhost:$web_port/vendlink
package 6AVP-004.007 1
conf4=$(net "$web_url" --ca vendor-ca.pem send 6AVP-004.007 --type P --vendor 7 2>"$root/nginx.log") ||
  fail "send through nginx"
cmp "$root/state/packages/$conf4" 6AVP-004.007 || fail "the package through nginx differs"
grep -q "CONNECT localhost:$web_port" "$proxy/tinyproxy.log" || fail "the send to nginx went past the proxy"
grep -q "session http 127.0.0.1 via 127.0.0.1:" "$root/service.log" ||
  fail "the service did not take the client's address from nginx"
# A package sent once more, through the other way, is the request it was.
[ "$(net "$web_url" --ca vendor-ca.pem send 6AVP-002.007 --type P --vendor 7)" = "$conf2" ] ||
  fail "the same package got a second number"
[ "$(requests)" = 4 ] || fail "$(requests) requests for four packages"
echo "Internet end to end: ok ($conf1 through a proxy, $conf2 after Ctrl+C, $conf3 under a restart, $conf4 through nginx)"
