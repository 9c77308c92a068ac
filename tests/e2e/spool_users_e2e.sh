#!/usr/bin/env bash
# The LAN spool between Unix users, as a vendor sets it up: the service runs as a user of its own,
# Vendlink as another, and a group both belong to shares the spool (vendlink-service
# prepare-spool). A request goes out and its reply comes back; a third user reads nothing; an
# administration command run as root on the service's state is refused and names its owner.
#   spool_users_e2e.sh SERVICE VLTRANSFER VLPKG
# Needs root (it makes the users); exits 77 (skipped) otherwise.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: making the test's Unix users needs root"
  exit 77
fi
for tool in useradd userdel groupadd groupdel setpriv; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done

root=$(mktemp -d)
chmod 0755 "$root"
tag=$$
group=vlspool$tag svc=vlsvc$tag cli=vlcli$tag other=vloth$tag
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for u in "$svc" "$cli" "$other"; do userdel "$u" 2>/dev/null || true; done
  groupdel "$group" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in "$root"/*.log; do echo "== $f"; cat "$f"; done >&2; exit 1; }
wait_for() { for _ in $(seq 1 500); do [ -e "$1" ] && return 0; sleep 0.01; done; fail "no $1"; }

groupadd "$group"
useradd -M -U -s /usr/sbin/nologin -G "$group" "$svc"
useradd -M -U -s /usr/sbin/nologin -G "$group" "$cli"
useradd -M -U -s /usr/sbin/nologin "$other"
as() { local user=$1; shift; setpriv --reuid="$user" --regid="$user" --init-groups -- "$@"; }

# The programs where every user can run them (the build tree may lie in a private home).
mkdir "$root/bin"
cp "$1" "$2" "$3" "$root/bin/"
service=$root/bin/vendlink-service vltransfer=$root/bin/vltransfer vlpkg=$root/bin/vlpkg
chmod 0755 "$root/bin" "$root/bin/"*

mkdir "$root/spool"
out=$("$service" prepare-spool --group "$group" "$root/spool/send" "$root/spool/reply") ||
  fail "prepare-spool: $out"
for d in send reply; do
  [ "$(stat -c '%a %G' "$root/spool/$d")" = "2770 $group" ] ||
    fail "$d is $(stat -c '%a %G' "$root/spool/$d")"
done
if "$service" prepare-spool --group no-such-group-$tag "$root/x" "$root/y" 2>/dev/null; then
  fail "prepare-spool took a group that does not exist"
fi

# The service's state belongs to its user, as the shipped unit has it.
install -d -o "$svc" -g "$svc" -m 0700 "$root/svc"
# setpriv itself, not the function: $! is then the service's own process.
setpriv --reuid="$svc" --regid="$svc" --init-groups -- "$service" serve --state "$root/svc/state" --lan "$root/spool/send" "$root/spool/reply" \
  --session-timeout 10 >"$root/service.log" 2>&1 &
pids+=($!)
wait_for "$root/svc/state/service-key.pub"

# The user's Vendlink: a home of their own, private.
h=$root/cli
mkdir -p "$h/win" "$h/main/Data/TEMP" "$h/main/Update"
cat >"$h/win/VENDLINK.INI" <<INI
[Directories]
Temp=$h/main/Data/TEMP
Update=$h/main/Update
[SendMethod]
SendDir=$root/spool/send
ReplyDir=$root/spool/reply
INI
printf '[Client]\n' >"$h/main/CLIENT.INI"
(
  cd "$h/main/Data/TEMP"
  printf '[UserInfo]\r\nFirstName=Ada\r\n[ReqInfo]\r\nVendorCode=7\r\nProduct=NetWidget\r\n' >request.txt
  "$vlpkg" create 6AVP-001.007 >/dev/null
  "$vlpkg" store 6AVP-001.007 1 --description "NetWidget: NW-1; It fails" >/dev/null
  "$vlpkg" store 6AVP-001.007 80 request.txt >/dev/null
)
chown -R "$cli:$cli" "$h"
chmod -R go-rwx "$h"
client() { as "$cli" env VENDLINK_WINDIR="$h/win" VENDLINK_HOME="$h/main" "$vltransfer" --lan --timeout 10 "$@"; }

# A file the service's user cannot read, planted under a message's name: passed over, told once.
planted=$root/spool/send/$(printf 'e%.0s' $(seq 32))-000000.vlm
as "$cli" sh -c "umask 077; echo x >'$planted'"

conf=$(client send "$h/main/Data/TEMP/6AVP-001.007" --type P --vendor 7 2>"$root/send.log") ||
  fail "send: $conf"
cmp "$root/svc/state/packages/$conf" "$h/main/Data/TEMP/6AVP-001.007" ||
  fail "the stored package differs"
[ "$(stat -c '%U %a' "$root/svc/state/packages/$conf")" = "$svc 600" ] ||
  fail "the stored package is $(stat -c '%U %a' "$root/svc/state/packages/$conf")"

# Root's reply would leave files the service cannot open: refused, with the right way.
printf 'Please update the driver.\r\n' >"$root/answer.txt"
chmod 0644 "$root/answer.txt"
if "$service" reply --state "$root/svc/state" "$conf" --text "$root/answer.txt" 2>"$root/root.err"; then
  fail "root posted a reply on the service's state"
fi
grep -q "belongs to $svc, not to root; run it as $svc: sudo -u $svc vendlink-service reply --state $root/svc/state $conf --text $root/answer.txt" \
  "$root/root.err" || fail "the refusal says: $(cat "$root/root.err")"
if "$service" inbox --state "$root/svc/state" >/dev/null 2>&1; then fail "root read the inbox"; fi
status=0
timeout 20 "$service" serve --state "$root/svc/state" --lan "$root/spool/send" \
  "$root/spool/reply" >/dev/null 2>"$root/serve.err" || status=$?
[ "$status" = 1 ] && grep -q "belongs to $svc, not to root" "$root/serve.err" ||
  fail "root's serve on the service's state ended with $status: $(cat "$root/serve.err")"
[ -z "$(find "$root/svc/state" ! -user "$svc")" ] || fail "root left files in the state"
as "$svc" "$service" reply --state "$root/svc/state" "$conf" --text "$root/answer.txt" \
  --status closed >/dev/null || fail "the owner's reply"

placed=$(client get c "$conf" --vendor 7 2>"$root/get.log") || fail "get: $placed"
cmp "$placed" "$root/svc/state/replies/1.rpl" || fail "the reply differs"
[ "$(stat -c '%U %a' "$placed")" = "$cli 600" ] || fail "the reply is $(stat -c '%U %a' "$placed")"

# Nothing of it is open to a user outside the group.
for path in "$root/spool/send" "$root/spool/reply" "$root/svc/state" "$h/main"; do
  if as "$other" ls "$path" >/dev/null 2>&1; then fail "$other can list $path"; fi
done
for path in "$root/svc/state/packages/$conf" "$placed"; do
  if as "$other" cat "$path" >/dev/null 2>&1; then fail "$other can read $path"; fi
done
rm "$planted"
[ -z "$(ls -A "$root/spool/send")$(ls -A "$root/spool/reply")" ] ||
  fail "the spool keeps files: $(ls -lA "$root/spool/send" "$root/spool/reply")"
grep -q 'result="ok"' "$root/service.log" || fail "no session line"
[ "$(grep -c "passed over $planted: Permission denied" "$root/service.log")" = 1 ] ||
  fail "the unreadable file was not told once"
echo "LAN spool between Unix users: ok ($conf)"
