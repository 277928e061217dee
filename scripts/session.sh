# A private headless desktop for the tests: Xvfb, a session D-Bus, an unlocked gnome-keyring Secret
# Service, PulseAudio with a null sink and a tray host; with --mdns also two network namespaces
# joined by a veth pair, each with an avahi-daemon (A: the program's side on a private system bus;
# B: a fake device publishing the services in $HALVORANE_AVAHI_DEV_SERVICES).
# Source it, then: session_start [--mdns]; ...; session_stop. Every process is ended by its PID.

SESSION_PIDS=()
SESSION_NETNS=()
SESSION_BUS_CONFIG=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/support/session-bus.conf

_session_log() { printf '[session] %s\n' "$*" >&2; }
_session_wait() { # seconds command...
  local deadline=$(($(date +%s%N) + $1 * 1000000000)); shift
  until "$@" >/dev/null 2>&1; do
    (($(date +%s%N) < deadline)) || return 1
    sleep 0.05
  done
}
_session_pid() { SESSION_PIDS+=("$1:$2"); }

session_start() {
  local mdns=0
  [[ ${1:-} == --mdns ]] && mdns=1
  SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/halvorane-session.XXXXXX")
  export XDG_RUNTIME_DIR=$SESSION_DIR/run XDG_CONFIG_HOME=$SESSION_DIR/config \
    XDG_DATA_HOME=$SESSION_DIR/data XDG_CACHE_HOME=$SESSION_DIR/cache XDG_STATE_HOME=$SESSION_DIR/state
  mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
  export HALVORANE_SESSION_DIR=$SESSION_DIR

  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$SESSION_DIR/display" \
    >"$SESSION_DIR/xvfb.log" 2>&1 &
  _session_pid Xvfb $!
  _session_wait 10 test -s "$SESSION_DIR/display" || { _session_log "Xvfb did not start"; return 1; }
  export DISPLAY=:$(cat "$SESSION_DIR/display")

  # The session bus comes before any X client, so nothing autolaunches a bus of its own. Its
  # configuration starts no service of the machine's (a desktop's portal, a file manager).
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
  dbus-daemon --config-file="$SESSION_BUS_CONFIG" --address="$DBUS_SESSION_BUS_ADDRESS" \
    --nofork --nopidfile \
    >"$SESSION_DIR/dbus-session.log" 2>&1 &
  _session_pid dbus-session $!
  _session_wait 5 test -S "$XDG_RUNTIME_DIR/bus" || { _session_log "session bus did not start"; return 1; }

  # A fresh keyring, created and unlocked without a prompt.
  printf '%s' "halvorane-test-keyring" | gnome-keyring-daemon --unlock --components=secrets \
    >"$SESSION_DIR/keyring.log" 2>&1
  _session_wait 5 dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetNameOwner string:org.freedesktop.secrets || { _session_log "no Secret Service"; return 1; }
  local keyring
  keyring=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets | awk '{print $2}')
  _session_pid gnome-keyring "$keyring"

  pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=halvorane_null sink_properties=device.description=Halvorane-Null" \
    --log-target=file:"$SESSION_DIR/pulse.log" >/dev/null 2>&1 &
  _session_pid pulseaudio $!
  _session_wait 10 pactl info || { _session_log "PulseAudio did not start"; return 1; }

  trayer --edge top --align right --widthtype request --height 32 --SetDockType true --transparent false \
    >"$SESSION_DIR/trayer.log" 2>&1 &
  _session_pid trayer $!
  _session_wait 5 sh -c 'xwininfo -root -tree | grep -q "(\"panel\" \"trayer\")"' || _session_log "no tray host seen"

  if ((mdns)); then
    _session_start_mdns || _session_log "no mDNS namespaces: Bonjour integration tests will skip"
  fi
  return 0
}

_session_start_mdns() {
  [[ $(id -u) == 0 ]] || return 1
  local a=halvo$$a b=halvo$$b side ns conf
  ip netns add "$a" && SESSION_NETNS+=("$a") || return 1
  ip netns add "$b" && SESSION_NETNS+=("$b") || return 1
  ip link add veth-app netns "$a" type veth peer name veth-dev netns "$b" || return 1
  ip -n "$a" addr add 169.254.77.1/24 dev veth-app
  ip -n "$b" addr add 169.254.77.2/24 dev veth-dev
  for ns in "$a" "$b"; do ip -n "$ns" link set lo up; done
  ip -n "$a" link set veth-app up
  ip -n "$b" link set veth-dev up
  ip -n "$a" route add 239.0.0.0/8 dev veth-app
  ip -n "$b" route add 239.0.0.0/8 dev veth-dev
  cat >"$SESSION_DIR/system-bus.conf" <<XML
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path=$SESSION_DIR/system_bus_socket</listen><auth>EXTERNAL</auth>
<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/></policy></busconfig>
XML
  dbus-daemon --config-file="$SESSION_DIR/system-bus.conf" --nofork --nopidfile >"$SESSION_DIR/dbus-system.log" 2>&1 &
  _session_pid dbus-system $!
  _session_wait 5 test -S "$SESSION_DIR/system_bus_socket" || return 1
  mkdir -p /run/avahi-daemon /etc/avahi/services
  for side in a b; do
    mkdir -p "$SESSION_DIR/avahi-$side/services" "$SESSION_DIR/avahi-$side/run"
    conf=$SESSION_DIR/avahi-$side/avahi-daemon.conf
    if [[ $side == a ]]; then ns=$a; else ns=$b; fi
    printf '%s\n' "[server]" "host-name=halvorane-$side" "use-ipv4=yes" "use-ipv6=no" \
      "enable-dbus=$([[ $side == a ]] && echo yes || echo no)" \
      "allow-interfaces=$([[ $side == a ]] && echo veth-app || echo veth-dev)" \
      "ratelimit-interval-usec=1000000" "ratelimit-burst=1000" "[wide-area]" "enable-wide-area=no" \
      "[publish]" "publish-hinfo=no" "publish-workstation=no" >"$conf"
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=$SESSION_DIR/system_bus_socket \
      ip netns exec "$ns" unshare -m sh -c "mount --bind '$SESSION_DIR/avahi-$side/services' /etc/avahi/services &&
        mount --bind '$SESSION_DIR/avahi-$side/run' /run/avahi-daemon &&
        exec avahi-daemon -f '$conf' --no-drop-root --no-chroot --no-proc-title --no-rlimits" \
      >"$SESSION_DIR/avahi-$side.log" 2>&1 &
    _session_pid "avahi-$side" $!
  done
  _session_wait 10 grep -q 'Server startup complete' "$SESSION_DIR/avahi-a.log" || return 1
  _session_wait 10 grep -q 'Server startup complete' "$SESSION_DIR/avahi-b.log" || return 1
  export HALVORANE_NETNS_APP=$a HALVORANE_NETNS_DEV=$b
  export HALVORANE_SYSTEM_BUS=unix:path=$SESSION_DIR/system_bus_socket
  export HALVORANE_AVAHI_DEV_SERVICES=$SESSION_DIR/avahi-b/services
  export HALVORANE_AVAHI_DEV_PID=${SESSION_PIDS[-1]##*:}
}

session_stop() {
  local i entry pid ns
  for ((i = ${#SESSION_PIDS[@]} - 1; i >= 0; i--)); do
    entry=${SESSION_PIDS[i]}
    pid=${entry##*:}
    [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || continue
    kill -TERM "$pid" 2>/dev/null
    _session_wait 3 sh -c "! kill -0 $pid" || kill -KILL "$pid" 2>/dev/null
  done
  for ns in "${SESSION_NETNS[@]}"; do ip netns del "$ns" 2>/dev/null; done
  SESSION_PIDS=()
  SESSION_NETNS=()
  [[ -n ${SESSION_DIR:-} && ${KEEP_SESSION_DIR:-0} != 1 ]] && rm -rf "$SESSION_DIR"
  return 0
}
