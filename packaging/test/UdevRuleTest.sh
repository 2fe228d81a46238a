#!/usr/bin/env bash
# Runs the udev rule through the real udev, `udevadm test`, on fake USB serial units
# described for umockdev, together with the system's own rules: a unit counts as opened
# to the seat user only when 73-seat-late.rules runs its uaccess builtin, so the rule's
# place in the order is checked as well as its match.
# Arguments: the rule file, the folder with the umockdev description of a Eurolite unit.
set -euo pipefail
rule=$(realpath "$1")
descriptions=$(realpath "$2")

# udevadm test writes its database under /run/udev and device links under /dev. A mount
# namespace of our own, with /run on a tmpfs and /dev behind an overlay, keeps both away
# from the machine; the rule is laid over /etc/udev/rules.d there. The scratch folder is
# removed from outside, once the namespace and every mount in it are gone.
if [ -z "${LUMDECK_UDEV_SCRATCH:-}" ]; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
    # A container may refuse mount namespaces; then the rule cannot be run here at all.
    if ! unshare "${as_root[@]}" --mount --propagation private true 2>/dev/null; then
        echo "skipped: this machine allows no mount namespace for udevadm test" >&2
        exit 77
    fi
    scratch=$(mktemp -d)
    trap 'rm -rf --one-file-system "$scratch"' EXIT
    LUMDECK_UDEV_SCRATCH=$scratch unshare "${as_root[@]}" --mount --propagation private \
        bash "$0" "$rule" "$descriptions"
    exit
fi

scratch=$LUMDECK_UDEV_SCRATCH
mkdir "$scratch/rules" "$scratch/pts" "$scratch/upper" "$scratch/work"
cp "$rule" "$scratch/rules/"
# umockdev's tty emulation opens a pty; the overlay does not carry the devpts mount.
mount --bind /dev/pts "$scratch/pts"
mount -t overlay overlay -o "lowerdir=/dev,upperdir=$scratch/upper,workdir=$scratch/work" /dev
mount --move "$scratch/pts" /dev/pts
mount -t tmpfs tmpfs /run
mount --bind "$scratch/rules" /etc/udev/rules.d

# A Eurolite unit as the kernel shows it, told to report another product name or ID:
# product name | product ID | access
cases=(
    "Eurolite USB-DMX512 PRO Cable Interface|6001|granted"
    "DMX USB PRO|6001|granted"
    "ENTTEC DMX USB PRO|6001|granted"
    "DMX USB Pro|6001|granted"
    "eurolite usb-dmx512 pro cable interface|6001|granted"
    "Enttec DMX USB Pro|6001|granted"
    "FT232R USB UART|6001|denied"
    "USB Serial Converter|6001|denied"
    "Eurolite USB-DMX512 PRO Cable Interface 2|6001|denied"
    "Eurolite USB-DMX512 PRO Cable Interface|6014|denied"
)

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name product access <<<"$entry"
    unit=$scratch/unit.umockdev
    sed -e "s/^A: idProduct=6001\$/A: idProduct=$product/" -e "s/^A: product=Eurolite.*/A: product=$name/" \
        "$descriptions/Eurolite.umockdev" >"$unit"
    label="'$name', product $product"

    # Each unit starts from an empty database, so no tag of the one before carries over.
    rm -rf /run/udev
    if ! report=$(umockdev-run -d "$unit" -- udevadm test /sys/class/tty/ttyUSB0 2>&1); then
        echo "FAIL: udevadm test for $label:" >&2
        echo "$report" >&2
        failures=$((failures + 1))
        continue
    fi
    grep -q "Reading rules file: /etc/udev/rules.d/$(basename "$rule")" <<<"$report" \
        || { echo "FAIL: $label: the rule was not read" >&2; failures=$((failures + 1)); continue; }

    seen=()
    grep -q '^CURRENT_TAGS=.*:uaccess:' <<<"$report" && seen+=(uaccess-tag)
    grep -qx 'ID_MM_DEVICE_IGNORE=1' <<<"$report" && seen+=(modemmanager-ignore)
    grep -qx "run: 'uaccess'" <<<"$report" && seen+=(uaccess-run)
    case "$access:${#seen[@]}" in
    granted:3 | denied:0) echo "ok: $label: $access" ;;
    *)
        echo "FAIL: $label: expected $access, saw: ${seen[*]:-nothing}" >&2
        failures=$((failures + 1))
        ;;
    esac
done
[ "$failures" -eq 0 ]
