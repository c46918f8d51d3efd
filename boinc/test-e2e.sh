#!/usr/bin/env bash
# End to end on a real BOINC server on 127.0.0.1: builds the server from its source once, starts
# private MariaDB and Apache instances, makes a project, adds Powerhunt with setup-project.sh, splits
# the fifth-power search that holds 144^5 = 27^5 + 84^5 + 110^5 + 133^5 into units, and lets two
# BOINC clients compute them with quorum 2. A third client returns a tampered result, which must be
# marked invalid; a task suspended and resumed, and one whose client is killed and restarted, must
# still validate. The results store must then hold exactly what powerhunt-cli finds on the same item.
# Everything started here is stopped by its process id at the end, also on failure.
#
# Usage: boinc/test-e2e.sh [BUILD_DIR]   (default build/release)
#   BOINC_SOURCE       the server's source archive (default ../shared/vendor/boinc-server_release-1.6.2.tar.gz
#                      beside the project); missing: a skip, or a failure when CI=true
#   BOINC_SERVER_TREE  where the built server is kept and reused (default /var/tmp/powerhunt-boinc-server)
#   E2E_KEEP=1         keep the run's folder (logs, project, clients) after a success too
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
export BOINC_SOURCE=${BOINC_SOURCE:-$root/../shared/vendor/boinc-server_release-1.6.2.tar.gz}
export BOINC_SERVER_TREE=${BOINC_SERVER_TREE:-/var/tmp/powerhunt-boinc-server}
tree=$BOINC_SERVER_TREE
export USER=${USER:-$(id -un)}  # make_project reads it
app=$build/ui/boinc/app
helper=$build/boinc/tools/powerhunt-boinc-project
cli=$build/ui/console/powerhunt-cli
deadline=${E2E_DEADLINE:-420}  # seconds for the whole run once the server is built

if [ ! -r "$BOINC_SOURCE" ]; then
  if [ "${CI:-}" = true ]; then echo "FAIL: BOINC server source $BOINC_SOURCE missing" >&2; exit 1; fi
  echo "SKIP: BOINC server source $BOINC_SOURCE missing (set BOINC_SOURCE)"
  exit 0
fi
for f in "$app/powerhunt-boinc" "$helper" "$cli"; do
  [ -x "$f" ] || { echo "FAIL: $f not built" >&2; exit 1; }
done

started=$(date +%s)
phase_start=$started
phase() {  # prints how long the last phase took, and names the next
  local now
  now=$(date +%s)
  echo "[e2e $((now - started))s] ${last_phase:-start} took $((now - phase_start)) s; now: $1"
  phase_start=$now
  last_phase=$1
}
fail() { echo "FAIL: $*" >&2; exit 1; }

phase "BOINC server build (reused when built)"
bash "$here/build-server.sh"

run=$(mktemp -d /var/tmp/powerhunt-e2e.XXXXXX)
chmod 0755 "$run"
pids=()
cleanup() {
  local status=$?
  set +e
  if [ -n "${project:-}" ] && [ -x "$project/bin/stop" ]; then (cd "$project" && PATH="$run/shim:$PATH" bin/stop >/dev/null 2>&1); fi
  for pidfile in "${project:-/nonexistent}"/pid_*/*.pid; do
    [ -e "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
  done
  for c in 1 2 3; do
    [ -n "${client_pid[$c]:-}" ] || continue
    for child in $(pgrep -P "${client_pid[$c]}"); do kill -KILL "$child" 2>/dev/null; done
    kill "${client_pid[$c]}" 2>/dev/null
  done
  [ -e "$run/apache/httpd.pid" ] && kill "$(cat "$run/apache/httpd.pid")" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  sleep 1
  for c in 1 2 3; do [ -n "${client_pid[$c]:-}" ] && kill -KILL "${client_pid[$c]}" 2>/dev/null; done
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  if [ $status -ne 0 ]; then
    echo "--- logs kept in $run" >&2
    for log in "$run"/project/log_*/*.log; do [ -e "$log" ] && { echo "--- $log" >&2; tail -15 "$log" >&2; }; done
    [ -e "$run/apache/error.log" ] && { echo "--- apache" >&2; tail -15 "$run/apache/error.log" >&2; }
  elif [ "${E2E_KEEP:-0}" != 1 ]; then
    rm -rf "$run"
  fi
  exit $status
}
declare -A client_pid=()
trap cleanup EXIT
trap 'exit 130' INT TERM

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
mkdir -p "$run/shim"
ln -s /usr/bin/python3 "$run/shim/python"  # the server's tools run "python"

phase "MariaDB on 127.0.0.1"
db_port=$(free_port)
db_pass=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
mariadb-install-db --no-defaults --datadir="$run/db" --user=root --skip-test-db --auth-root-authentication-method=socket \
  >"$run/db-install.log" 2>&1 || fail "mariadb-install-db"
mariadbd --no-defaults --datadir="$run/db" --user=root --bind-address=127.0.0.1 --port="$db_port" \
  --socket="$run/db.sock" --pid-file="$run/db.pid" --log-error="$run/db.log" --skip-log-bin &
pids+=($!)
for _ in $(seq 100); do mariadb-admin --socket="$run/db.sock" ping >/dev/null 2>&1 && break; sleep 0.2; done
sql() { mariadb --socket="$run/db.sock" -N -B "$@"; }
sql -e "CREATE USER 'boincadm'@'127.0.0.1' IDENTIFIED BY '$db_pass'; GRANT ALL ON *.* TO 'boincadm'@'127.0.0.1';"

phase "make_project and Apache on 127.0.0.1"
web_port=$(free_port)
url=http://127.0.0.1:$web_port/phtest/
name=phtest
project=$run/project
(cd "$tree/tools" && PATH="$run/shim:$PATH" ./make_project --no_query --project_root "$project" \
   --url_base "http://127.0.0.1:$web_port/" --project_host "$(hostname)" --db_host "127.0.0.1:$db_port" \
   --db_user boincadm --db_passwd "$db_pass" --drop_db_first "$name" "Powerhunt test") >"$run/make_project.log" 2>&1 ||
  { tail -20 "$run/make_project.log"; fail "make_project"; }
mkdir -p "$run/apache"
modules=/usr/lib/apache2/modules
cat >"$run/apache/httpd.conf" <<CONF
ServerRoot $run/apache
Listen 127.0.0.1:$web_port
ServerName 127.0.0.1
PidFile $run/apache/httpd.pid
ErrorLog $run/apache/error.log
LogLevel warn
User www-data
Group $(id -gn)
LoadModule mpm_prefork_module $modules/mod_mpm_prefork.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule authz_host_module $modules/mod_authz_host.so
LoadModule authn_core_module $modules/mod_authn_core.so
LoadModule access_compat_module $modules/mod_access_compat.so
LoadModule mime_module $modules/mod_mime.so
LoadModule dir_module $modules/mod_dir.so
LoadModule alias_module $modules/mod_alias.so
LoadModule cgi_module $modules/mod_cgi.so
LoadModule env_module $modules/mod_env.so
LoadModule php_module $modules/libphp8.2.so
TypesConfig /etc/mime.types
DirectoryIndex index.php index.html
<FilesMatch "\.php\$">
    SetHandler application/x-httpd-php
</FilesMatch>
StartServers 2
MinSpareServers 1
MaxSpareServers 4
Include $project/$name.httpd.conf
CONF
chmod -R g+rwX "$project"  # the web server's children run in the project owner's group
apache2 -f "$run/apache/httpd.conf" -k start || fail "Apache"
for _ in $(seq 50); do [ -s "$run/apache/httpd.pid" ] && break; sleep 0.1; done

phase "Powerhunt into the project, daemons, units"
bash "$here/setup-project.sh" "$project" "$app" "$helper"
(cd "$project" && PATH="$run/shim:$PATH" bin/start >"$run/start.log" 2>&1) || { cat "$run/start.log"; fail "bin/start"; }
mapfile -t units < <("$helper" split SUM=5,2,150,1,4,0,2,0 4)
for unit in "${units[@]}"; do
  # The unit holding 144 gets a third replica, for the tampering client, and waits for all three
  # (a quorum of 3 takes the two that agree): a third replica of a quorum of 2 is dropped unsent
  # once the first two agree.
  extra=()
  [[ $unit == SUM=5,140,* ]] && extra=(--min_quorum 3 --target_nresults 3)
  "$project/bin/powerhunt_make_work" "$unit" 1 "${extra[@]}"
done
"$project/bin/powerhunt_make_work" QUARN=5,0,20,0,0,0,0 1  # long enough to suspend and kill
unit_count=$(sql -e "SELECT COUNT(*) FROM $name.workunit")
[ "$unit_count" -eq 5 ] || fail "expected 5 units, the database has $unit_count"

phase "two clients attached"
start_client() {  # c
  local c=$1 dir=$run/client$1
  (cd "$dir" && exec boinc --dir "$dir" --gui_rpc_port "${rpc_port[$c]}" --allow_multiple_clients \
     --no_gpus --skip_cpu_benchmarks >>"$dir/client.log" 2>&1) &
  client_pid[$c]=$!
}
cmd() { local c=$1; shift; (cd "$run/client$c" && boinccmd --host "127.0.0.1:${rpc_port[$c]}" --passwd "rpc$c" "$@"); }
declare -A rpc_port=()
project_dir=$(echo "$url" | sed -e 's|^http://||' -e 's|[:/]|_|g' -e 's|_$||')
for c in 1 2 3; do
  dir=$run/client$c
  mkdir -p "$dir"
  rpc_port[$c]=$(free_port)
  echo "rpc$c" >"$dir/gui_rpc_auth.cfg"
  cat >"$dir/cc_config.xml" <<XML
<cc_config><options>
  <allow_multiple_clients>1</allow_multiple_clients>
  <dont_contact_ref_site>1</dont_contact_ref_site>
  <no_info_fetch>1</no_info_fetch>
  <network_test_url>$url</network_test_url>
  <report_results_immediately>1</report_results_immediately>
  <ncpus>1</ncpus>
</options></cc_config>
XML
  cat >"$dir/global_prefs_override.xml" <<XML
<global_preferences>
  <run_if_user_active>1</run_if_user_active>
  <run_gpu_if_user_active>1</run_gpu_if_user_active>
  <suspend_cpu_usage>0</suspend_cpu_usage>
  <idle_time_to_run>0</idle_time_to_run>
  <cpu_usage_limit>100</cpu_usage_limit>
  <max_ncpus_pct>100</max_ncpus_pct>
  <disk_interval>2</disk_interval>
  <work_buf_min_days>0.01</work_buf_min_days>
  <work_buf_additional_days>0</work_buf_additional_days>
</global_preferences>
XML
done
# The third client runs a modified program (anonymous platform) that changes a finding and signs the
# changed line again, as a cheat would: only the comparison with the honest results can catch it.
tamper=$run/client3/projects/$project_dir
mkdir -p "$tamper"
cp "$app/powerhunt-boinc" "$tamper/powerhunt-boinc-real"
cp "$app"/*.so.* "$tamper/"
cat >"$tamper/powerhunt-tamper" <<'SH'
#!/bin/bash
"$(dirname "$0")/powerhunt-boinc-real"
status=$?
if [ -e out ] && grep -q '^(5,1,4) 144=133+110+84+27 ' out; then
  /usr/bin/python3 - <<'PY'
def crc(text):
    value = 0
    for byte in text.encode():
        value ^= byte
        for _ in range(8):
            value = (value >> 1) ^ (0xEDB88320 if value & 1 else 0)
    return value
lines = open("out").read().split("\n")
for i, line in enumerate(lines):
    if line.startswith("(5,1,4) 144=133+110+84+27 "):
        text = "(5,1,4) 144=133+110+84+28"
        lines[i] = "%s S3:%08X %s" % (text, crc(text), line.split(" ", 3)[3])
open("out", "w").write("\n".join(lines))
PY
fi
exit $status
SH
chmod +x "$tamper/powerhunt-tamper"
cat >"$tamper/app_info.xml" <<XML
<app_info>
  <app><name>powerhunt</name></app>
  <file_info><name>powerhunt-tamper</name><executable/></file_info>
  <file_info><name>powerhunt-boinc-real</name><executable/></file_info>
$(for lib in "$app"/*.so.*; do echo "  <file_info><name>$(basename "$lib")</name></file_info>"; done)
  <app_version>
    <app_name>powerhunt</app_name>
    <version_num>400</version_num>
    <file_ref><file_name>powerhunt-tamper</file_name><main_program/></file_ref>
    <file_ref><file_name>powerhunt-boinc-real</file_name></file_ref>
$(for lib in "$app"/*.so.*; do echo "    <file_ref><file_name>$(basename "$lib")</file_name></file_ref>"; done)
  </app_version>
</app_info>
XML
attach() {  # c
  start_client "$1"
  for _ in $(seq 50); do cmd "$1" --get_state >/dev/null 2>&1 && break; sleep 0.2; done
  key=$(cmd "$1" --create_account "$url" "volunteer$1@example.org" "pass$1" "volunteer$1" | sed -n 's/^account key: //p')
  [ -n "$key" ] || fail "no account for client $1"
  cmd "$1" --project_attach "$url" "$key"
}
# The honest clients first; the cheat once the Quarn unit, which the honest ones interrupt, is theirs.
attach 1
attach 2

phase "units computed, validated and assimilated"
suspended=0 killed=0 cheat=0
task_running() {  # c name-prefix: the name of an executing task of client c, or nothing
  cmd "$1" --get_tasks 2>/dev/null | awk -v p="$2" '/^ *name: /{n=$2} /active_task_state: EXECUTING/{if (index(n,p)==1) print n}' | head -1
}
last_poke=0
while true; do
  now=$(date +%s)
  [ $((now - started)) -lt "$deadline" ] || fail "units not done within $deadline s"
  # A task suspended and resumed on client 1, client 2 killed (with its task) and restarted.
  if [ $suspended = 0 ] && task=$(task_running 1 powerhunt_QUARN) && [ -n "$task" ]; then
    cmd 1 --task "$url" "$task" suspend
    sleep 2
    cmd 1 --task "$url" "$task" resume
    echo "client 1: suspended and resumed $task"
    suspended=1
  fi
  if [ $killed = 0 ] && task=$(task_running 2 powerhunt_QUARN) && [ -n "$task" ]; then
    sleep 2
    children=$(pgrep -P "${client_pid[2]}" || true)
    kill -KILL "${client_pid[2]}" $children
    wait "${client_pid[2]}" 2>/dev/null || true
    start_client 2
    echo "client 2: killed with its task $task and started again"
    killed=1
  fi
  if [ $cheat = 0 ] && [ "$(sql -e "SELECT COUNT(*) FROM $name.result WHERE name LIKE 'powerhunt_QUARN%' AND server_state >= 4")" -eq 2 ]; then
    attach 3
    echo "client 3 (returns a changed finding) attached"
    cheat=1
  fi
  # A copy of an output for the second assimilation below: the file deleter removes the originals.
  if [ -z "${saved_output:-}" ]; then
    for f in "$project"/upload/*/powerhunt_SUM-5-1-4-0-0_140-150_[01]_*; do
      [ -e "$f" ] || continue
      mkdir -p "$run/saved"
      cp "$f" "$run/saved/" && saved_output=$run/saved/$(basename "$f")
      break
    done
  fi
  pending=$(sql -e "SELECT COUNT(*) FROM $name.workunit WHERE assimilate_state <> 2 OR canonical_resultid = 0")
  [ "$pending" -eq 0 ] && [ $suspended = 1 ] && [ $killed = 1 ] &&
    [ "$(sql -e "SELECT COUNT(*) FROM $name.result WHERE server_state <> 5 OR (outcome = 1 AND validate_state = 0)")" -eq 0 ] && break
  if [ $((now - last_poke)) -ge 5 ]; then  # ask the clients to report and fetch work now
    for c in 1 2 3; do [ -n "${client_pid[$c]:-}" ] && { cmd "$c" --project "$url" update >/dev/null 2>&1 || true; }; done
    last_poke=$now
  fi
  sleep 1
done
sql -e "SELECT w.name, r.name, r.validate_state, r.outcome, h.domain_name, r.userid FROM $name.result r JOIN $name.workunit w ON w.id = r.workunitid LEFT JOIN $name.host h ON h.id = r.hostid ORDER BY w.name, r.name" |
  awk '{ s = $3 == 1 ? "valid" : $3 == 2 ? "INVALID" : "state " $3; print "  " $2 ": " s " (user " $6 ")" }'

phase "checks of the results"
# The tampered replica of the unit holding 144 is invalid, and the unit completed from the others.
tampered=$(sql -e "SELECT COUNT(*) FROM $name.result r JOIN $name.workunit w ON w.id = r.workunitid JOIN $name.user u ON u.id = r.userid WHERE w.name LIKE 'powerhunt_SUM-5-1-4-0-0_140-%' AND u.name = 'volunteer3' AND r.validate_state = 2")
[ "$tampered" -eq 1 ] || fail "the tampered result was not marked invalid"
echo "the tampered result of the unit holding 144 is invalid"
invalid=$(sql -e "SELECT COUNT(*) FROM $name.result r JOIN $name.user u ON u.id = r.userid WHERE r.validate_state = 2 AND u.name <> 'volunteer3'")
[ "$invalid" -eq 0 ] || fail "$invalid honest results were marked invalid"
# The suspended and the killed tasks' unit validated.
valid_quarn=$(sql -e "SELECT COUNT(*) FROM $name.result r JOIN $name.workunit w ON w.id = r.workunitid JOIN $name.user u ON u.id = r.userid WHERE w.name LIKE 'powerhunt_QUARN%' AND r.validate_state = 1 AND u.name IN ('volunteer1','volunteer2')")
[ "$valid_quarn" -eq 2 ] || fail "the suspended or the killed task did not validate ($valid_quarn valid)"
echo "the suspended and the killed-and-restarted tasks validated"
# The store holds exactly what powerhunt-cli finds on the whole item.
expected_findings() {  # LINE: the findings of powerhunt-cli on LINE, one per line
  local folder
  folder=$(mktemp -d "$run/cli.XXXXXX")
  "$cli" -W "$folder" add "$1" >/dev/null && "$cli" -W "$folder" >/dev/null
  tr -d '\r' <"$folder/SOLUTION.TXT" | grep -v '^\[.*\]$' | grep -v ' done in ' | sed 's/ S3:[0-9A-F]\{8\}.*$//' | sort || true
}
stored() { [ -e "$project/powerhunt/results/$1.txt" ] && sed 's/ # [^ ]*$//' "$project/powerhunt/results/$1.txt" | sort || true; }
diff <(expected_findings SUM=5,2,150,1,4,0,2,0) <(stored SUM-5-1-4-0-0) || fail "the store's SUM findings differ from powerhunt-cli's"
diff <(expected_findings QUARN=5,0,20,0,0,0,0) <(stored QUARN-5-0) || fail "the store's QUARN findings differ from powerhunt-cli's"
grep -q '^(5,1,4) 144=133+110+84+27 # ' "$project/powerhunt/results/SUM-5-1-4-0-0.txt" || fail "144^5 is not in the store"
echo "the results store holds exactly powerhunt-cli's findings:"
sed 's/^/  /' "$project/powerhunt/results/SUM-5-1-4-0-0.txt"
# Assimilating a unit again (a daemon restarted in the middle) adds nothing.
[ -n "${saved_output:-}" ] || fail "no output of the unit holding 144 was seen in the upload folder"
before=$(cat "$project/powerhunt/results/SUM-5-1-4-0-0.txt")
"$project/bin/powerhunt_assimilate" 4 "$saved_output"
[ "$before" = "$(cat "$project/powerhunt/results/SUM-5-1-4-0-0.txt")" ] || fail "a second assimilation changed the store"
echo "a second assimilation of the unit holding 144 left the store as it was"
phase "stop"
echo "PASS: BOINC end to end in $(( $(date +%s) - started )) s"
