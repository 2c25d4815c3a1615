#!/usr/bin/env bash
# Requests per second on GET /api/info (and on a small page), the same server binary speaking HTTP and then
# HTTPS (a fresh self-signed P-256 certificate), with wrk on loopback: kept-alive
# connections, then a new connection (and so, over TLS, a full handshake) for every
# request. HTTPS is measured twice: with this machine's OpenSSL configuration, and with
# OpenSSL's built-in defaults (OPENSSL_CONF=/dev/null for both server and wrk), whose
# key exchange is X25519 as browsers offer it; a system configuration that puts P-384
# first makes every handshake several times dearer.
#
#   bench/tls/requests.sh [seconds] [connections] [wrk threads]
#
# Needs build/server/corvela-server (scripts/build), wrk and openssl (scripts/setup).
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-10}
connections=${2:-64}
wrk_threads=${3:-4}
server=${CORVELA_SERVER:-build/server/corvela-server}
[[ -x $server ]] || { echo "serveur introuvable : $server (lancez scripts/build)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=localhost \
  -addext "subjectAltName=IP:127.0.0.1" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
mkdir -p "$work/static"
echo '<!doctype html>' > "$work/static/index.html"

# Starts a server on a free port with its own data folder; OPENSSL_CONF=$1 when $1 is
# not empty. In this shell, so that the trap knows every pid.
declare -A base_of pid_of
start() {
  local conf=$1 name=$2; shift 2
  mkdir -p "$work/$name"
  env ${conf:+OPENSSL_CONF=$conf} "$server" --port 0 --bind 127.0.0.1 --static "$work/static" --data "$work/$name" "$@" \
    > "$work/$name.out" 2> "$work/$name.err" &
  pids+=($!)
  pid_of[$name]=$!
  for _ in $(seq 100); do
    if grep -q "à l'écoute sur" "$work/$name.out"; then
      base_of[$name]=$(sed -n "s/.*à l'écoute sur \(.*\)/\1/p" "$work/$name.out")
      return
    fi
    sleep 0.05
  done
  echo "le serveur $name n'a pas démarré : $(cat "$work/$name.err")" >&2
  exit 1
}

tls=(--tls-cert "$work/cert.pem" --tls-key "$work/key.pem")
start "" http
start "" https-system "${tls[@]}"
start /dev/null https-defaults "${tls[@]}"
curl -sf "${base_of[http]}/api/info" > /dev/null
curl -sfk "${base_of[https-system]}/api/info" > /dev/null

# The server's CPU time so far, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# wrk against one server (OPENSSL_CONF as that server has it): "req/s (µs of server CPU
# per request)". The CPU figure holds when other work shares the machine; req/s does not.
measure() {
  local conf=$1 name=$2 path=$3; shift 3
  local pid=${pid_of[$name]} before after report
  before=$(cpu_ticks "$pid")
  report=$(env ${conf:+OPENSSL_CONF=$conf} wrk -t"$wrk_threads" -c"$connections" -d"${seconds}s" "$@" \
    "${base_of[$name]}$path")
  after=$(cpu_ticks "$pid")
  awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" '
    /requests in/ {requests = $1}
    /Requests\/sec/ {rate = $2}
    END {printf "%.0f (%.0f µs)", rate, requests ? ticks / hz * 1e6 / requests : 0}' <<< "$report"
}
row() {
  printf '%-38s %20s %20s %20s\n' "$1" "$(measure "" http "${@:2}")" "$(measure "" https-system "${@:2}")" \
    "$(measure /dev/null https-defaults "${@:2}")"
}

echo "corvela-server ($(nproc) cœurs), wrk -t$wrk_threads -c$connections -d${seconds}s"
echo "requêtes/s (temps CPU du serveur par requête)"
printf '%-38s %20s %20s %20s\n' "" "HTTP" "HTTPS (système)" "HTTPS (défauts)"
row "/api/info, connexions gardées" /api/info
row "/api/info, une connexion par requête" /api/info -H "Connection: close"
row "/index.html (16 o), connexions gardées" /index.html
for name in http https-system https-defaults; do
  if [[ -s $work/$name.err ]]; then echo "stderr de $name :"; cat "$work/$name.err"; fi
done
