#!/usr/bin/env bash
# The screen at the result box: a picture of DOSBox's window, checked cell by
# cell (glyph, foreground and background) against the screen the host model
# shows at the key wait for the same run. On the default machine (colour
# text, B800h) and with machine=hercules (mode 7, B000h).
# emulators: dosbox dosbox-x
source "$(dirname "$0")/lib/preamble.bash"
host_tool dump dos_screen_dump

# sunset: a usual run; all256: every entry used; black: index 0 only;
# nosave: the sample image with a folder where its palette file should go.
images=(sunset tests/fixtures/all256 tests/fixtures/black nosave)
xvfb_start
for machine in svga_s3 hercules; do
    mode=colour
    [ "$machine" = hercules ] && mode=mono
    dir=$scratch/$machine
    mkdir -p "$dir"
    cp "$TINVEX_COM" "$SHOWCELL_COM" "$dir/"
    $PY "$DOS_LIB/screen_cells.py" chart "$dir/CHART.BIN"
    {
        printf 'SHOWCELL.COM CHART.BIN\r\necho next > CHART.FIN\r\n'
        for image in "${images[@]}"; do
            name=$(basename "$image" | tr a-z A-Z)
            printf 'TINVEX.COM %s\r\necho next > %s.FIN\r\n' "$name" "$name"
        done
        printf 'exit\r\n'
    } >"$dir/RUN.BAT"
    for image in "${images[@]}"; do
        name=$(basename "$image" | tr a-z A-Z)
        src=$root/$image.pcx
        [ -f "$src" ] || src=$root/examples/$image.pcx
        [ "$image" = nosave ] && src=$root/examples/sunset.pcx
        host=$scratch/host-$machine-$name
        mkdir -p "$host"
        for folder in "$dir" "$host"; do
            cp "$src" "$folder/$name.PCX"
            [ "$image" = nosave ] && mkdir "$folder/$name.PAL"
        done
        # Status 1 is the palette file not written; 2, no screen at the key wait.
        (cd "$host" && "$dump" "$host/screen.bin" "$mode" "$name" </dev/null >/dev/null)
        [ $? -le 1 ] && [ -s "$host/screen.bin" ] || fail "$machine: the host model's run on $name failed"
    done

    dos_start "$dir" "$machine"
    wait_for_file "$dir/CHART.RDY" 20 || fail "$machine: SHOWCELL.COM never showed the chart"
    sleep 0.5
    shoot_until "$scratch/$machine-chart.png" $PY "$DOS_LIB/screen_cells.py" chart-ok ||
        fail "$machine: no picture of the whole chart"
    key_until "$dir/CHART.FIN" || fail "$machine: SHOWCELL.COM did not end on a key"
    for image in "${images[@]}"; do
        name=$(basename "$image" | tr a-z A-Z)
        if [ "$image" = nosave ]; then
            sleep 1 # no file to wait for; the pictures are retaken until they match
        else
            wait_for_file "$dir/$name.PAL" 20 || fail "$machine: $name: no palette file appeared"
            sleep 0.5 # the result box is drawn right after the palette file
        fi
        report=$scratch/$machine-$name.txt
        check() {
            $PY "$DOS_LIB/screen_cells.py" check "$scratch/$machine-chart.png" "$1" \
                "$scratch/host-$machine-$name/screen.bin" >"$report"
        }
        if shoot_until "$scratch/$machine-$name.png" check; then
            echo "ok   $machine $name: $(tail -1 "$report")"
        else
            bad "$machine $name:"
            sed 's/^/    /' "$report"
        fi
        key_until "$dir/$name.FIN" || fail "$machine: $name: the run did not end on a key"
    done
    dos_wait_end 20 || echo "note: DOSBox on $machine had to be stopped"
done
[ "$failures" -eq 0 ] || fail "$failures screen(s) differ from the host model's"
echo "the DOS screens match the host model's, cell by cell"
