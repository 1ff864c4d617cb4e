# Sourced by the shell tests: `need PROGRAM PACKAGE` ends the test with
# "missing: PROGRAM (Debian package PACKAGE)" when the program is not there, so a machine that
# lacks a tool is told apart from a fault. Every pair must be in scripts/test-programs.
need() {
  local program=$1 package=$2 found=0
  if [[ "$program" == python3:* ]]; then
    /usr/bin/python3 -c "import ${program#python3:}" 2>/dev/null && found=1
  else
    command -v "$program" >/dev/null 2>&1 && found=1
  fi
  if ((found == 0)); then
    echo "missing: $program (Debian package $package)" >&2
    exit 1
  fi
}
