#!/bin/sh
# Makes the benchmarks' disk images with mtools: a 720 KB FAT disk about 90 % full of text and binaries (the
# repository's sources and LZH archives, packed into files of 4 to 30 KB) and unpredictable bytes, and the same
# disk after a game saved a 20 KB file onto it (the FAT, a directory sector and the file's sectors change).
#
# Usage: make_disk.sh SOURCE_DIR OUT_DIR   (writes OUT_DIR/disk.dsk and OUT_DIR/saved.dsk)
set -eu
src=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
img=$work/disk.dsk
mformat -C -f 720 -i "$img" ::

n=0
# Concatenates the files listed on stdin into pieces of about $2 bytes named $1NNN.$3, until $4 bytes.
pack() {
    prefix=$1 piece=$2 ext=$3 budget=$4 done=0 part=$work/part
    : > "$part"
    while IFS= read -r f; do
        cat "$f" >> "$part"
        size=$(wc -c < "$part")
        if [ "$size" -ge "$piece" ]; then
            head -c "$piece" "$part" > "$work/file"
            n=$((n + 1))
            mcopy -i "$img" "$work/file" "::$(printf '%s%03d.%s' "$prefix" "$n" "$ext")"
            done=$((done + piece))
            : > "$part"
            [ "$done" -ge "$budget" ] && break
            # The next piece another size, as files on a disk are.
            piece=$(( (piece * 7 + 5000) % 26000 + 4096 ))
        fi
    done
    return 0
}
find "$src/src" "$src/tests" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.txt' -o -name '*.md' \) | sort |
    pack TXT 18000 BAS 370000
find "$src/tests/data" -type f \( -name '*.lzh' -o -name '*.lzs' -o -name '*.pma' \) | sort | pack BIN 12000 BIN 170000
head -c 65536 /dev/urandom > "$work/file"
mcopy -i "$img" "$work/file" ::DATA.DAT
cp "$img" "$work/saved.dsk"
head -c 20480 /dev/urandom > "$work/game.sav"
mcopy -i "$work/saved.dsk" "$work/game.sav" ::GAME.SAV
mv "$img" "$out/disk.dsk"
mv "$work/saved.dsk" "$out/saved.dsk"
