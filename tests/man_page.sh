#!/usr/bin/env bash
# Checks of the manual page, run by CTest.
#   man_page.sh lint-groff  PAGE          groff renders it for every terminal
#                                         without a warning
#   man_page.sh lint-mandoc PAGE          mandoc's linter finds nothing
#   man_page.sh usage       PAGE BINARY   the page shows the usage line the
#                                         program prints and its exit status
set -uo pipefail
mode=$1 page=$2

fail() { printf 'FAIL: %s\n' "$1" >&2; shift; [[ $# -eq 0 ]] || printf '%s\n' "$@" >&2; exit 1; }

case "$mode" in
  lint-groff)
    # man(1) picks the device from the locale, so a character that one device
    # lacks (an accented letter on ascii, say) warns only for some readers.
    for device in ascii latin1 utf8; do
      messages=$(groff -man -ww -z -T"$device" "$page" 2>&1) || fail "groff -T$device exited $?"
      [[ -z "$messages" ]] || fail "groff -T$device warns:" "$messages"
    done
    ;;
  lint-mandoc)
    messages=$(mandoc -T lint -W warning "$page" 2>&1) || fail "mandoc -T lint exited $?:" "$messages"
    [[ -z "$messages" ]] || fail "mandoc -T lint warns:" "$messages"
    ;;
  usage)
    binary=$3
    rendered=$(groff -man -Tascii -P-cbou "$page") || fail "groff could not render the page"
    # Invoked as plain "sixmaze", as a reader of the page would.
    usage=$(exec -a sixmaze "$binary")
    status=$?
    [[ "$usage" == "sixmaze {"* ]] || fail "unexpected usage line: $usage"
    grep -qxF -- "              $usage" <<<"$rendered" || fail "the page does not show the usage line: $usage"
    grep -qF -- "so $status when invoked as sixmaze" <<<"$(tr -s ' \n' '  ' <<<"$rendered")" ||
      fail "the page does not give the usage status $status"
    # The synopsis names the same arguments in the same order.
    grep -qxF -- "       sixmaze width height [seed]" <<<"$rendered" || fail "synopsis differs from the usage line"
    ;;
  *) fail "unknown mode $mode" ;;
esac
