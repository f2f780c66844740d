# Sourced by every script before it does anything: with "-h" or "--help" it prints the script's
# opening comment, which says what it does and how it is called, and ends the script with success.
case "${1:-}" in
  -h | --help)
    sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
esac
