#!/usr/bin/env bash
# Adds Powerhunt to a BOINC project made with make_project: the application, its version (the built
# app folder: powerhunt-boinc with the libraries beside it), the templates, the work generator, the
# validator's and assimilator's scripts with the project-side helper, and their daemons. Running it
# again updates the files and adds nothing twice.
# Usage: setup-project.sh PROJECT_DIR APP_FOLDER PROJECT_HELPER [VERSION]
#   APP_FOLDER      build/release/ui/boinc/app
#   PROJECT_HELPER  build/release/boinc/tools/powerhunt-boinc-project
#   VERSION         the app version, "4.00" by default (a new version needs a new number)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 3 ] || { sed -n '2,9p' "$0" >&2; exit 2; }
project=$(cd "$1" && pwd) app=$(cd "$2" && pwd) helper=$3 version=${4:-4.00}
platform=x86_64-pc-linux-gnu
[ -e "$project/config.xml" ] && [ -e "$project/project.xml" ] || { echo "$project is not a BOINC project" >&2; exit 2; }
[ -x "$app/powerhunt-boinc" ] || { echo "no powerhunt-boinc in $app" >&2; exit 2; }

# The server's Python tools start with "#!/usr/bin/env python" and need the system's MySQLdb.
shim=$(mktemp -d)
trap 'rm -rf "$shim"' EXIT
ln -s /usr/bin/python3 "$shim/python"
export PATH="$shim:$PATH"

install -m 0644 "$here"/templates/powerhunt_in "$here"/templates/powerhunt_out "$project/templates/"
install -m 0755 "$here"/bin/powerhunt_make_work "$here"/bin/powerhunt_validate "$here"/bin/powerhunt_compare \
  "$here"/bin/powerhunt_assimilate "$helper" "$project/bin/"
mkdir -p "$project/powerhunt/units" "$project/powerhunt/results"

# The files edited in place keep their other content; each change is made only when missing.
/usr/bin/python3 - "$project" <<'PY'
import re, sys
project = sys.argv[1]

def edit(path, change):
    text = open(path).read()
    new = change(text)
    if new != text:
        open(path + ".tmp", "w").write(new)
        import os
        os.replace(path + ".tmp", path)

def add_app(text):
    if re.search(r"<name>\s*powerhunt\s*</name>", text):
        return text
    app = ("    <app>\n        <name>powerhunt</name>\n"
           "        <user_friendly_name>Powerhunt</user_friendly_name>\n    </app>\n")
    return text.replace("</boinc>", app + "</boinc>", 1)

daemons = [
    "script_validator --app powerhunt --init_script powerhunt_validate --compare_script powerhunt_compare",
    "script_assimilator --app powerhunt --script powerhunt_assimilate",
]

def add_daemons(text):
    for cmd in daemons:
        if cmd.split(" --")[0] + " --app powerhunt" in text:
            continue
        entry = "    <daemon>\n      <cmd>%s</cmd>\n    </daemon>\n  " % cmd
        text = text.replace("</daemons>", entry + "</daemons>", 1)
    # Replicas of one unit on distinct volunteers, so that validation compares independent results.
    if "<one_result_per_user_per_wu>" in text:
        text = re.sub(r"<one_result_per_user_per_wu>\s*0\s*</one_result_per_user_per_wu>",
                      "<one_result_per_user_per_wu>1</one_result_per_user_per_wu>", text)
    else:
        text = text.replace("</config>", "    <one_result_per_user_per_wu>1</one_result_per_user_per_wu>\n  </config>", 1)
    return text

edit(project + "/project.xml", add_app)
edit(project + "/config.xml", add_daemons)
PY
(cd "$project" && bin/xadd >/dev/null)

# The app version: the program under a versioned name, the API's libraries under their sonames
# (found through the program's $ORIGIN run path in the project folder the client runs it from).
dir=$project/apps/powerhunt/$version/$platform
if [ ! -e "$dir/version.xml" ]; then
  mkdir -p "$dir"
  main=powerhunt-boinc_${version}_$platform
  install -m 0755 "$app/powerhunt-boinc" "$dir/$main"
  {
    echo "<version>"
    echo "    <file><physical_name>$main</physical_name><main_program/></file>"
    for lib in "$app"/*.so.*; do
      install -m 0644 "$lib" "$dir/"
      echo "    <file><physical_name>$(basename "$lib")</physical_name></file>"
    done
    echo "</version>"
  } >"$dir/version.xml"
fi
# update_versions asks before each change: the answers come from a file (a pipe from yes would end
# in SIGPIPE when it stops reading).
printf 'y\n%.0s' $(seq 50) >"$shim/answers"
(cd "$project" && bin/update_versions <"$shim/answers" >"$shim/update_versions.log") ||
  { cat "$shim/update_versions.log" >&2; exit 1; }
echo "Powerhunt $version added to $project"
