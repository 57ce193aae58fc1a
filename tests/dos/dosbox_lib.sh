# Shared by the DOSBox tests: runs DOSBox headless (no window, no sound) on a directory
# mounted as drive C, with a generated configuration, under a time limit.
#
#   dosbox_run <dir> <serial section lines> <autoexec lines>
#
# KZ_DOSBOX_MACHINE chooses DOSBox's machine (svga_s3, a VGA, unless set).
# Exits the test with status 77 (skipped) when dosbox is not installed.

if ! command -v dosbox >/dev/null 2>&1; then
    echo "SKIPPED: dosbox is not installed (scripts/test installs it)"
    exit 77
fi

dosbox_run() {
    local dir=$1 serial=$2 autoexec=$3
    cat > "$dir/dosbox.conf" <<CONF
[sdl]
fullscreen=false
autolock=false
[dosbox]
machine=${KZ_DOSBOX_MACHINE:-svga_s3}
memsize=16
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[serial]
$serial
[dos]
xms=true
ems=true
umb=true
[autoexec]
mount c "$dir"
c:
$autoexec
exit
CONF
    # The dummy drivers of SDL: no window, no audio device.
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$dir" \
        timeout 180 dosbox -conf "$dir/dosbox.conf" -noconsole >"$dir/dosbox.log" 2>&1
    local rc=$?
    if [ $rc -eq 124 ]; then
        echo "FAIL: DOSBox did not finish within 180 s"
        exit 1
    fi
    return 0
}

# Batch lines that record the ERRORLEVEL of the command before them (0 to 3) in a file, one
# line per level reached; a redirection applies even when IF is false, hence the appends.
errorlevel_lines() {
    local file=$1
    printf 'echo L0 > %s\nif errorlevel 1 echo L1 >> %s\nif errorlevel 2 echo L2 >> %s\nif errorlevel 3 echo L3 >> %s\n' \
        "$file" "$file" "$file" "$file"
}

# The ERRORLEVEL that errorlevel_lines recorded: the last line, without L.
errorlevel_of() {
    tail -n 1 "$1" 2>/dev/null | tr -d ' \r\nL'
}

# Compares two files byte for byte; shows both escaped when they differ.
same_bytes() {
    local want=$1 got=$2 what=$3
    if cmp -s "$want" "$got"; then
        return 0
    fi
    echo "FAIL: $what differs"
    echo "--- expected:"; od -c "$want" | head -40
    echo "--- DOSBox gave:"; od -c "$got" | head -40
    return 1
}
