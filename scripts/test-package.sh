#!/usr/bin/env bash
# The Debian package as a user gets it: builds it (scripts/package.sh), checks it with lintian,
# installs it, runs the installed programs (version, self-test, one small search in a temporary
# folder and one in the default folder of an installed program), validates the installed desktop
# entry and AppStream metainfo, and removes the package again, also when a step fails.
# Run as root on a Debian 12 machine; installs lintian, desktop-file-utils and appstream itself.
set -euo pipefail
cd "$(dirname "$0")/.."

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
tools=(lintian desktop-file-utils appstream)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

deb="$(bash scripts/package.sh | tail -n 1)"
echo "== lintian $deb"
lintian --fail-on error "$deb"

if dpkg-query -W -f='${Status}' powerhunt 2>/dev/null | grep -q "install ok installed"; then
  echo "powerhunt is already installed here; refusing to replace it" >&2
  exit 1
fi
work="$(mktemp -d /tmp/powerhunt-package.XXXXXX)"
cleanup() {
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get purge -y -qq powerhunt >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== install"
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "./$deb" >/dev/null

check() {  # check DESCRIPTION COMMAND...: runs the command, says what failed
  if ! "${@:2}"; then
    echo "FAILED: $1" >&2
    exit 1
  fi
}
version="$(sed -n 's/^constexpr const char\* kPowerhuntVersion = "\(.*\)";$/\1/p' build/package/generated/powerhunt_version.h)"
check "powerhunt-cli --version" test "$(/usr/bin/powerhunt-cli --version)" = "powerhunt-cli $version"
check "powerhunt --version" test "$(/usr/bin/powerhunt --version)" = "powerhunt $version"
check "powerhunt-cli --self-test" /usr/bin/powerhunt-cli --self-test >/dev/null

# One small item in a temporary folder: the known 144^5 identity must be found and summarised.
settings=$'CpuType=8\r\nCpuSpeed=1000\r\nCpuNumber=1\r\nCpus=1\r\nUserName=Package test\r\n'
mkdir "$work/folder"
printf '%s' "$settings" > "$work/folder/POWERHUNT.INI"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
check "add" /usr/bin/powerhunt-cli -W "$work/folder" add SUM=5,140,150,1,4,0,140,0 >/dev/null
timeout 60 /usr/bin/powerhunt-cli -W "$work/folder" > "$work/run.txt" </dev/null
check "the finding in SOLUTION.TXT" grep -q '^(5,1,4) 144=133+110+84+27' "$work/folder/SOLUTION.TXT"
check "the summary" grep -q '^  144^5 = 27^5 + 84^5 + 110^5 + 133^5$' "$work/run.txt"

# Without -W the installed program works in ~/.local/share/powerhunt, not in /usr/bin.
check "status in the default folder" /usr/bin/powerhunt-cli status >/dev/null
check "the default work folder" test -d "$XDG_DATA_HOME/powerhunt"
check "nothing written beside the programs" test ! -e /usr/bin/POWERHUNT.INI

echo "== desktop entry and metainfo"
desktop-file-validate /usr/share/applications/org.powerhunt.Powerhunt.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.powerhunt.Powerhunt.metainfo.xml
for file in /usr/share/man/man1/powerhunt-cli.1.gz /usr/share/man/man1/powerhunt.1.gz \
            /usr/share/bash-completion/completions/powerhunt-cli \
            /usr/share/icons/hicolor/scalable/apps/org.powerhunt.Powerhunt.svg \
            /usr/share/icons/hicolor/48x48/apps/org.powerhunt.Powerhunt.png; do
  check "$file installed" test -s "$file"
done

echo "== remove"
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get purge -y -qq powerhunt >/dev/null
check "programs removed" test ! -e /usr/bin/powerhunt-cli
echo "package test passed: $deb"
