#!/usr/bin/env bash
# qelsfx writes particle systems and trails from options given inline or in an option file; a bad
# request ends with status 2, a file that cannot be written with status 1.
set -euo pipefail
qelsfx=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf -- '--shape\ncone\n# a texture\n--texture\nSpark\n' > "$work/sparks.txt"
"$qelsfx" particles "$work/sparks.par" @"$work/sparks.txt" --limit 64 --flag additive
"$qelsfx" particles "$work/plain.par"
"$qelsfx" trail "$work/blade.tra" --colors FF0000FF,FF000080,FF000000 --texture Ribbon
# The tagged headers at each kind's newest version, and the textures' names in the files.
head -c 8 "$work/plain.par" | tail -c 1 | od -An -tu1 | grep -q 17
head -c 8 "$work/blade.tra" | tail -c 1 | od -An -tu1 | grep -q 1
grep -q Spark "$work/sparks.par"
grep -q Ribbon "$work/blade.tra"

source "$(dirname "$0")/../ExpectStatus.sh"
expect_status 2 "$qelsfx"
expect_status 2 "$qelsfx" smoke "$work/bad.par"
expect_status 2 "$qelsfx" particles
expect_status 2 "$qelsfx" particles "$work/bad.par" --shape cube
expect_status 2 "$qelsfx" trail "$work/bad.tra" --limit 3
expect_status 1 "$qelsfx" trail "$work/missing/folder/bad.tra" --points 16
# Every refusal names the option, the value and what is wrong with it.
expect_refusals "$qelsfx" particles "$work/bad.par" <<'ROWS'
2|bad option '--shape cube': 'cube' is none of: point, cone, disc, ring, sphere, line|--shape cube
2|'128' is not a whole number from -128 to 127|--gravity 128
2|'65536' is not a whole number from 1 to 682|--limit 65536
2|'1,2,3' is not 4 numbers separated by ','|--sizes 1,2,3
2|'1,2' is not 3 numbers separated by ','|--draw-vector 1,2
2|has no ','|--colors FF0000FF,FF0000FF,FF0000FF
2|bits 0x80000000 are none of the flags|--flags 0x80000000
2|'glow' is none of: additive|--flag glow
2|'../Spark' leads out of its folder|--texture ../Spark
2|unknown option '--depth'|--limit 3 --depth 2
2|'683' is not a whole number from 1 to 682: an emitter of limit 0 emits nothing, and a draw shows at most 682|--limit 683
2|'0' is not a whole number from 1 to 682|--limit 0
2|'0' is not a whole number from 1 to 255: a particle of life 0 dies at its first step|--life 0
2|'-128' is not a whole number from -127 to 127: drag is a fraction of 127|--drag -128
2|'0' is not a whole number from 1 to 255: an atlas without columns|--atlas-columns 0
2|'0' is not a whole number from 1 to 255: an atlas without rows|--atlas-columns 2 --atlas-rows 0
2|'-1' is not a number from 0 to|--radius -1
2|a negative radius is read as its mirror|--shape disc --radius -0.5
2|a cone's half-angle -0.3 is not from 0 to 3.14159 radians|--shape cone --angle -0.3
2|bad option '--angle 4': a cone's half-angle 4 is not|--shape cone --angle 4
2|bad option '--shape cone': a cone's half-angle -1 is not|--angle -1 --shape cone
2|a negative size mirrors the quads|--sizes 1,-1,1,0
2|a negative size mirrors the quads|--size-scale -2
2|a negative speed turns the emitter around|--speed-scale -1
2|the second key comes before the first|--keys 200,100
2|a negative rate shows the first frame only|--atlas-rate -1
2|a quad of aspect 0 or less is flat or mirrored|--aspect 0
2|a stretch of 0 or less flattens or mirrors the quads|--max-stretch -8
2|a distance cannot be negative|--fade-distance -1
2|an instance with the sleep flag would stop|--sleep-delay 0
2|with the emission-duration flag nothing would be emitted|--emission-duration -1
2|'0,0,0' gives no direction|--draw-vector 0,0,0
2|'1e30,0,0' gives no direction|--draw-vector 1e30,0,0
2|bad option '--limit 64': --limit is given already, as '32': the file holds one, and the last would win|--limit 32 --rate 10 --limit 64
ROWS
# Values at their limits are written: a sphere's inward sign, a pre-run, the largest limit, equal keys, sizes of 0,
# and no fade written as the device's least, with a warning.
expect_status 0 "$qelsfx" particles "$work/kept.par" --shape sphere --angle -1 --radius 0 --start-delay -2 --limit 682 --fade-distance 0 \
  --flag fixed-axis --draw-vector 0,0,5 --keys 100,100 --sizes 0,0,0,0
grep -qF "qelsfx: warning: --fade-distance 0 is below the 0.001 the device fades over: 0.001 is written" "$work/stderr"
# Settings the options chosen leave unread are refused, whichever order they come in.
expect_refusals "$qelsfx" particles "$work/bad.par" <<'ROWS'
1|Cannot write particle system file 'WORK/bad.par': --sleep-delay is read only with the sleep flag|--sleep-delay 2
1|--emission-duration is read only with the emission-duration flag|--emission-duration 2
1|--draw-vector is read only with the fixed-axis flag|--draw-vector 1,0,0 --no-flag fixed-axis
1|--max-stretch is read only with the stretch flag|--max-stretch 4 --flag velocity-aligned
1|the stretch flag is read only with the velocity-aligned flag|--flag stretch
1|the die-on-collision flag is read only with the terrain-collisions or collider-collisions flag|--flags 0x40044
1|--atlas-rate is read only with an atlas|--atlas-rate 2 --atlas-columns 1
1|the animation-in-seconds flag is read only with an atlas|--flag animation-in-seconds
1|--angle is not read by a point emitter|--angle 1
1|--radius is not read by a cone emitter|--radius 1 --shape cone
1|--radius is not read by a point emitter|--radius 1
2|bad option '--shape point': --shape is given already, as 'disc': the file holds one, and the last would win|--shape disc --radius 1 --shape point
1|--burst and --rate are both 0: the emitter would emit nothing|--burst 0 --rate 0
ROWS
expect_status 0 "$qelsfx" particles "$work/burst.par" --burst 1 --rate 0
expect_status 0 "$qelsfx" particles "$work/rate.par" --burst 0 --rate 1
test ! -e "$work/bad.par"
expect_status 0 "$qelsfx" particles "$work/read.par" --sleep-delay 2 --flag sleep --emission-duration 2 --flag emission-duration \
  --draw-vector 1,0,0 --flag fixed-axis --max-stretch 4 --flag stretch --flag velocity-aligned --atlas-rate 2 \
  --atlas-columns 2 --atlas-rows 1 --flag animation-in-seconds --shape line --angle 1 --radius 2
expect_refusals "$qelsfx" trail "$work/bad.tra" <<'ROWS'
2|'0' is not a number from 1e-06 to|--interval 0
2|'-1' is not a number from 1e-06 to|--lifetime -1
2|'1' is not a whole number from 2 to 1023|--points 1
2|bits 0x8 are none of the flags (0x7)|--flags 8
2|'256' is not a whole number from 0 to 255|--middle 256
2|'/Ribbon' leads out of its folder|--texture /Ribbon
2|'1024' is not a whole number from 2 to 1023: a ribbon needs two points, and a draw shows at most 1023|--points 1024
2|a negative width crosses the ribbon over itself|--end-width -0.5
1|a point dies before the next is recorded: no ribbon would show (--points 32, --interval 1, --lifetime 1)|--interval 1
1|the ring of --points would drop points before their --lifetime ends|--points 10 --interval 0.1 --lifetime 1
ROWS
expect_status 0 "$qelsfx" trail "$work/edge.tra" --points 11 --interval 0.1 --lifetime 1 --end-width 0
echo "qelsfx: all commands behaved"
