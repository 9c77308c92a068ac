#!/usr/bin/env bash
# A request's whole way, as support staff and a vendor would drive it: a package built with
# vlpkg goes out with vltransfer through modemsim's line to a vendlink-service process, shows in
# the vendor's inbox, gets a reply, and the reply comes back to that installation only.
#   transfer_e2e.sh SERVICE MODEMSIM VLTRANSFER VLPKG
set -euo pipefail
service=$1 modemsim=$2 vltransfer=$3 vlpkg=$4
root=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in "$root"/*.log; do echo "== $f"; cat "$f"; done >&2; exit 1; }
wait_for() { for _ in $(seq 1 500); do [ -e "$1" ] && return 0; sleep 0.01; done; fail "no $1"; }

mkdir -p "$root"/spool/send "$root"/spool/reply
export VENDLINK_SERVICE_STATE=$root/state
# A certificate authority and the service's certificate for the Internet link.
mkdir -p "$root/tls"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$root/tls/ca.key" \
  -out "$root/tls/ca.pem" -days 30 -subj "/CN=Test CA" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$root/tls/server.key" \
  -out "$root/tls/server.csr" -subj "/CN=localhost" 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >"$root/tls/server.ext"
openssl x509 -req -in "$root/tls/server.csr" -CA "$root/tls/ca.pem" -CAkey "$root/tls/ca.key" \
  -set_serial 1 -days 30 -extfile "$root/tls/server.ext" -out "$root/tls/server.pem" 2>/dev/null
"$service" serve --tcp 127.0.0.1:0 --port-file "$root/port" --lan "$root/spool/send" \
  "$root/spool/reply" --session-timeout 10 --https 127.0.0.1:0 --tls-cert "$root/tls/server.pem" \
  --tls-key "$root/tls/server.key" --https-port-file "$root/https.port" >"$root/service.log" 2>&1 &
pids+=($!)
wait_for "$root/port"
wait_for "$root/https.port"
port=$(cat "$root/port")
"$modemsim" --link "$root/COM1" --dial-to "127.0.0.1:$port" --baud 115200 >"$root/modem.log" 2>&1 &
pids+=($!)
wait_for "$root/COM1"

# Two installations, each with its own home; both call through COM1 or the LAN.
home() {
  local h=$root/$1
  mkdir -p "$h/win" "$h/main/Data/TEMP" "$h/main/Update"
  cat >"$h/win/VENDLINK.INI" <<INI
[Directories]
Temp=$h/main/Data/TEMP
Update=$h/main/Update
[SendMethod]
SendDir=$root/spool/send
ReplyDir=$root/spool/reply
[Ports]
COM1=$root/COM1
INI
  printf '[Client]\nDial=555-0100\nPort=COM1\nBaud=65315\nInit=ATS12=5\n' >"$h/main/CLIENT.INI"
}
as() { local h=$root/$1; shift; VENDLINK_WINDIR=$h/win VENDLINK_HOME=$h/main "$@"; }
home ada
home bob

# A package as Vendlink builds one: description, request file, a letter behind it.
cd "$root"
python3 -c "open('desc.bin','wb').write(b'NetWidget: NW-1; It fails'.ljust(82, b'\0') + b'\x01\x00')"
printf '[Support Request]\r\nProblems=1\r\n[UserInfo]\r\nFirstName=Ada\r\nLastName=Lovelace\r\n[ReqInfo]\r\nVendorCode=7\r\nVendor=Northwind Systems\r\nProduct=NetWidget\r\n' >request.txt
printf 'Dear Northwind,\r\nit fails.\r\n' >LETTERVW.RP_
"$vlpkg" create 6AVP-001.007 >/dev/null
"$vlpkg" store 6AVP-001.007 1 desc.bin >/dev/null
"$vlpkg" store 6AVP-001.007 80 request.txt >/dev/null
"$vlpkg" append-part 6AVP-001.007 LETTERVW.RP_ >/dev/null

conf=$(as ada "$vltransfer" --timeout 5 send 6AVP-001.007 --type P --vendor 7) ||
  fail "send: $conf"
[[ $conf =~ ^[0-9][0-9A-C][0-9A-V]P0001\.007$ ]] || fail "confirmation number $conf"
cmp "$root/state/packages/$conf" 6AVP-001.007 || fail "the stored package differs"
"$service" inbox | grep -q "^$conf " || fail "not in the inbox"
"$service" show "$conf" | grep -q "NetWidget" || fail "show does not show the request"

printf 'Please update the driver.\r\n' >answer.txt
"$service" reply "$conf" --text answer.txt --status closed >/dev/null

# Bob's installation sees nothing and is refused; Ada's gets the reply, over the LAN.
[ "$(as bob "$vltransfer" --lan check c "$conf" --vendor 7)" = 0 ] || fail "bob sees a reply"
if as bob "$vltransfer" --lan get c "$conf" --vendor 7 2>"$root/bob.err"; then
  fail "bob got the reply"
fi
size=$(as ada "$vltransfer" check c "$conf" --vendor 7)
[ "$size" -gt 463 ] || fail "no reply waiting for ada ($size)"
placed=$(as ada "$vltransfer" get c "$conf" --vendor 7)
[ "$placed" = "$root/ada/main/Data/TEMP/$conf" ] || fail "placed at $placed"
cmp "$placed" "$root/state/replies/1.rpl" || fail "the reply differs"
[ "$(stat -c %a "$placed")" = 600 ] || fail "the reply is not private"
[ "$(as ada "$vltransfer" --lan check c "$conf" --vendor 7)" = 0 ] || fail "delivered twice"
grep -q 'result="ok"' "$root/service.log" || fail "no session line"

# An installation before the program's first run, its VENDLINK.INI written by hand without
# [Directories] and no folder of its own yet: vltransfer settles them as the program's start does,
# and the reply lands in the Temp the program will use.
mkdir -p "$root/cy/win"
printf '[SendMethod]\nSendDir=%s\nReplyDir=%s\n' "$root/spool/send" "$root/spool/reply" \
  >"$root/cy/win/VENDLINK.INI"
conf_cy=$(as cy "$vltransfer" --lan --timeout 5 send 6AVP-001.007 --type P --vendor 7) ||
  fail "send before the first run: $conf_cy"
"$service" reply "$conf_cy" --text answer.txt --status closed >/dev/null
placed=$(as cy "$vltransfer" --lan get c "$conf_cy" --vendor 7) || fail "get before the first run"
[ "$placed" = "$root/cy/main/Data/TEMP/$conf_cy" ] || fail "placed at $placed"
grep -q "^Temp=$root/cy/main/Data/TEMP\$" "$root/cy/win/VENDLINK.INI" || fail "no [Directories]"
# Over the Internet: the same calls by HTTPS, the vendor's own authority given with --ca.
export https_proxy= HTTPS_PROXY= all_proxy= ALL_PROXY=
url="https://localhost:$(cat "$root/https.port")/vendlink"
home dee
net() { as dee "$vltransfer" --timeout 5 --internet "$url" --ca "$root/tls/ca.pem" "$@"; }
conf_dee=$(net send 6AVP-001.007 --type P --vendor 7) || fail "send over the Internet: $conf_dee"
"$service" reply "$conf_dee" --text answer.txt --status closed >/dev/null
[ "$(net check c "$conf_dee" --vendor 7)" -gt 463 ] || fail "no reply waiting over the Internet"
placed=$(net get c "$conf_dee" --vendor 7) || fail "get over the Internet"
cmp "$placed" "$root/state/replies/3.rpl" || fail "the reply over the Internet differs"
net enrol | grep -q "knows this installation" || fail "enrol over the Internet"
# The system's authorities do not know the test's: refused, and said so.
if as dee "$vltransfer" --timeout 5 --internet "$url" login 2>"$root/dee.err"; then
  fail "an unknown authority was trusted"
fi
grep -q "is not signed by an authority this program trusts" "$root/dee.err" ||
  fail "the refusal does not say why: $(cat "$root/dee.err")"
# Wrong uses: plain HTTP beyond this machine, --ca alone, two links at once.
for args in "--internet http://192.0.2.7/vendlink login" "--ca $root/tls/ca.pem login" \
  "--lan --internet $url login"; do
  status=0
  as dee "$vltransfer" $args 2>"$root/usage.err" || status=$?
  [ "$status" = 2 ] || fail "vltransfer $args: status $status"
done
echo "transfer end to end: ok ($conf, $conf_dee over the Internet)"
