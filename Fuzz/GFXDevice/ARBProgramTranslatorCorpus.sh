#!/usr/bin/env bash
# Writes seed files for ARBProgramTranslatorFuzz into a folder: key words for the generators, and
# program texts with every statement of the dialect behind a key.
# usage: ARBProgramTranslatorCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

byte() { local escape; printf -v escape '\\%03o' $(($1 & 255)); printf "$escape"; }
le32() { byte "$1"; byte $(($1 >> 8)); byte $(($1 >> 16)); byte $(($1 >> 24)); }
seed() { byte "$1"; le32 "$2"; le32 "$3"; }

# Generated texts: vertex keys (skinning, lights, texture generation), fragment keys (modes, lights).
seed 0x81 0x0 0 > "$corpus/vertex-plain"
seed 0x81 0x3F000E7B 0x3F > "$corpus/vertex-all"
seed 0x41 0x0001B202 0 > "$corpus/vertex-texgen"
seed 0x83 0x101 0 > "$corpus/fragment-plain"
seed 0x83 0x7FFFFF0A 0x88889 > "$corpus/fragment-all"
seed 0x83 0xC1F3E30A 0x7FFFF > "$corpus/fragment-lights"
seed 0x05 0x4 0 > "$corpus/special"

{ seed 0 0x00100000 0; cat <<'TEXT'
!!ARBfp1.0
OPTION ARB_precision_hint_fastest;
PARAM uFPConstant1 = { 2.0, 0.5, 0.01, 1.0 };
PARAM uFPAlphaParams = program.local[0];
ATTRIB vColor = fragment.color;
ATTRIB vFogCoord = fragment.fogcoord;
TEMP rOut0; TEMP rTmp0;
TEMP rBaseUV;
MOV rBaseUV, fragment.texcoord[1];
TXP rOut0, rBaseUV, texture[1], 2D;
TEX_SAT rTmp0.xyz, fragment.texcoord[2].z, texture[3], RECT;
LRP rOut0.xyz, rOut0.w, rTmp0, uFPConstant1.wwww;
MUL_SAT rOut0.xyz, rOut0, uFPConstant1.x;
EX2 rTmp0.x, -rTmp0.x;
DSC rOut0.w, uFPAlphaParams.x;
KIL rTmp0.x;
MOV result.color, rOut0;
MOV result.color[1], rTmp0;
END
TEXT
} > "$corpus/fragment-text"

{ seed 0 0x00000600 0; cat <<'TEXT'
!!ARBvp1.0
ATTRIB aPosition = vertex.position;
ATTRIB aTexCoord0 = vertex.texcoord[0];
PARAM uVPSkinMatrices[] = { program.local[2..121] };
PARAM uVPConstant0 = { 3.0, 2.0, 1.0, 0.0 };
OUTPUT vTexCoord0 = result.texcoord[0];
OUTPUT vFogCoord = result.fogcoord;
TEMP rTmp1; TEMP rObjPos;
ADDRESS  a0;
ARL a0.x, rTmp1.y;
DP4 rObjPos.x, uVPSkinMatrices[a0.x+0], aPosition;
XPD rTmp1.xyz, rObjPos, rTmp1;
SGE rTmp1.w, rTmp1.x, uVPConstant0.w;
SLT rTmp1.z, rTmp1.y, rTmp1.x;
NRM rTmp1.xyz, rTmp1.xyz;
MOV result.position, rTmp1;
MOV vTexCoord0, aTexCoord0;
MOV rA ,rB;
END
TEXT
} > "$corpus/vertex-text"
