#!/bin/sh
# Fetches the Debian kernels the guest tests boot, into the build tree, once (scripts/test
# runs it before the tests): the cloud kernel (quick to boot) and the standard one (it has
# the serial and PS/2 mouse drivers and those of a USB serial adapter).
# They are downloaded and unpacked, never installed. A kernel that cannot be had is left
# out, and the guests that need it are skipped; this never fails the tests.
#   fetch_kernels.sh DIR   -> DIR/cloud/vmlinuz, DIR/standard/vmlinuz, DIR/standard/modules/
dir=$1
mkdir -p "$dir"
fetch() {
    flavour=$1 meta=$2 modules=$3
    have=yes
    [ -s "$dir/$flavour/vmlinuz" ] || have=no
    for m in $modules; do
        [ -s "$dir/$flavour/modules/$m.ko" ] || have=no
    done
    [ $have = yes ] && return 0
    if ! command -v apt-get >/dev/null || ! command -v dpkg-deb >/dev/null; then
        echo "guest kernels: no apt-get or dpkg-deb here; the $flavour kernel is left out"
        return 0
    fi
    package=$(apt-cache depends "$meta" 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -n 1)
    if [ -z "$package" ]; then
        echo "guest kernels: apt does not know $meta; the $flavour kernel is left out"
        return 0
    fi
    work=$(mktemp -d "$dir/fetch.XXXXXX")
    if ! (cd "$work" && apt-get download -q "$package" >/dev/null 2>&1) ||
       ! dpkg-deb -x "$work"/*.deb "$work/tree"; then
        echo "guest kernels: $package could not be fetched; the $flavour kernel is left out"
        rm -rf "$work"
        return 0
    fi
    rm -rf "$dir/$flavour"
    mkdir -p "$dir/$flavour/modules"
    for m in $modules; do
        find "$work/tree/lib/modules" -name "$m.ko*" -exec cp {} "$dir/$flavour/modules/" \;
    done
    cp "$work"/tree/boot/vmlinuz-* "$dir/$flavour/vmlinuz.part" && mv "$dir/$flavour/vmlinuz.part" "$dir/$flavour/vmlinuz"
    echo "guest kernels: $package unpacked into $dir/$flavour"
    rm -rf "$work"
}
fetch cloud linux-image-cloud-amd64 ""
fetch standard linux-image-amd64 "serport sermouse psmouse usb-common usbcore uhci-hcd usbserial ftdi_sio"
exit 0
