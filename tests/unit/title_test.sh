#!/usr/bin/env bash
# The default title follows the executable's own name: copied under other names, it changes.
set -u
probe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0
for pair in "caselist:caselist" "CaseList.exe:Caselist" "MY.CASE.LIST:My" "ÜBER.Probe:Über"; do
  name=${pair%%:*}
  want=${pair#*:}
  cp "$probe" "$dir/$name"
  got=$("$dir/$name")
  if [[ $got == "$want" ]]; then
    echo "ok   $name -> $got"
  else
    echo "FAIL $name -> $got (expected $want)"
    status=1
  fi
done
exit $status
