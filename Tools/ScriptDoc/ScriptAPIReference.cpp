#include "Tools/ScriptDoc/ScriptAPIReference.h"

#include "EngineCore/HighLevel/Scripting/ScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptValues.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "Tools/Common/WriterOutput.h"
#include "Tools/ScriptDoc/ScriptAPILines.h"

#include <cstdio>
#include <set>

namespace Quorin::Tools
{
namespace
{
using namespace EngineCore;

struct Section
{
    const char* pFunctionsTitle;
    const char* pConstantsTitle;
    ScriptAPIPackage::ListIndex eList;
};
constexpr Section kSections[] = {{"Functions", "Constants", ScriptAPIPackage::kListPublic},
                                 {"Internal functions", "Internal constants", ScriptAPIPackage::kListInternal},
                                 {"Deprecated functions", "Deprecated constants", ScriptAPIPackage::kListDeprecated}};

// Text in a table cell: a pipe would end the cell and a line break the row.
std::string Cell(const std::string& text)
{
    std::string cell;
    for (const char c : text)
        cell += c == '|' ? "\\|" : c == '\n' ? " " : std::string(1, c);
    return cell;
}

std::string Code(const std::string& text) { return text.empty() ? std::string() : "`" + Cell(text) + "`"; }

// A number as a script prints it: Lua's "%.14g" of the double the engine pushes for the float.
std::string ConstantValue(const ScriptAPIConstant& constant)
{
    if (constant.iType == ScriptAPIConstant::kTypeString)
        return Code("\"" + std::string(constant.pText ? constant.pText : "") + "\"");
    if (constant.iType != ScriptAPIConstant::kTypeNumber)
        return "`nil`";
    char text[32];
    std::snprintf(text, sizeof(text), "%.14g", ScriptValues::ShortestNumber(constant.fValue));
    return text;
}

// The name of a function or constant as scripts write it.
std::string Member(const char* package, const char* name) { return std::string(package) + "." + name; }

void AddFunctions(std::string& page, const char* package, const char* title, const ScriptAPIPackage::List& list, const ScriptAPILines& lines)
{
    if (!list.iFunctionCount)
        return;
    page += std::string("\n### ") + title + "\n\n| Function | Arguments | Results | Description |\n| --- | --- | --- | --- |\n";
    for (uint32 i = 0; i < list.iFunctionCount; ++i)
    {
        const ScriptAPIFunction& function = list.pFunctions[i];
        const ScriptAPILines::Line* line = lines.Find(function.pName);
        // An anchor of its own, so that "ScriptAPI.md#hud.setLabelText" links to the row.
        page += "| <a id=\"" + Member(package, function.pName) + "\"></a>" + Code(Member(package, function.pName)) + " | " + Code(function.pArguments) +
                " | " + Code(function.pResults) + " | " + (line ? Cell(line->sText) : std::string()) + " |\n";
    }
}

// A group's text stands beside the first of its constants in each table.
void AddConstants(std::string& page, const char* package, const char* title, const ScriptAPIPackage::List& list, const ScriptAPILines& lines)
{
    if (!list.iConstantCount)
        return;
    page += std::string("\n### ") + title + "\n\n| Constant | Value | Description |\n| --- | --- | --- |\n";
    std::set<const ScriptAPILines::Line*> shown;
    for (uint32 i = 0; i < list.iConstantCount; ++i)
    {
        const ScriptAPILines::Line* line = lines.FindConstant(list.pConstants[i].pName);
        const bool first = line && shown.insert(line).second;
        page += "| " + Code(Member(package, list.pConstants[i].pName)) + " | " + ConstantValue(list.pConstants[i]) + " | " +
                (first ? Cell(line->sText) : std::string()) + " |\n";
    }
}

void WritePage(const std::string& page, File& file) { file.WriteBuffer(page.data(), uint32(page.size()), 1); }

// The page's opening: what a script runs in, then how the tables read. Each claim here is the engine's
// behaviour; change it with the behaviour.
constexpr const char* kIntroduction = R"md(# Script API

<!-- Written by qelapidoc from the engine's script packages and their reference lines
     (EngineCore/HighLevel/ScriptAPI/Reference/<package>.txt): do not edit. After a change to a package or a line, run
     cmake --build build/release --target qelapidoc &&
     build/release/Tools/qelapidoc EngineCore/HighLevel/ScriptAPI/Reference docs/ScriptAPI.md -->

The packages that AI models call (`object.rotate ( hObject, nRx, nRy, nRz, kSpace )`), with each function's
arguments and results as the engine registers them, each constant with its value, and a line on what each
does. [Making a game](MakingAGame.md) shows a few of them at work; the runtime below is what every script
runs in. Each function has an anchor of its own: `ScriptAPI.md#hud.setLabelText` links to its row.

## The script runtime

### Handlers

An AI model is a Lua class named after the model (`Spinner`); its handlers are its functions that the
engine calls, each defined as `function Spinner.onEnterFrame ( ) ... end`. A model runs on an object (the
object's model, named in the scene) or on a user (the user's model, named in the game file). The engine
calls these by their names:

| Handler | Arguments | Called |
| --- | --- | --- |
| `onInit` |  | once, when the model starts on its object or user |
| `onEnterFrame` |  | every frame |
| `onActivate`, `onDeactivate` |  | when the model's object becomes active (after `onInit` when it already is) or stops being active |
| `onKeyboardKeyDown`, `onKeyboardKeyUp` | `kKey` | a key pressed or released: an `input.kKey...` constant |
| `onMouseMove` | `nPointX, nPointY, nDeltaX, nDeltaY, nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ` | the pointer moved: its position and move in the view's -1 to 1 space (0 the centre, 1 the right or top edge), and the ray from the camera through it |
| `onMouseButtonDown`, `onMouseButtonUp` | `nButton, nPointX, nPointY, nRayPntX, nRayPntY, nRayPntZ, nRayDirX, nRayDirY, nRayDirZ` | a button (0 the left one, up to 4) pressed or released, where the pointer is |
| `onMouseWheel` | `nDelta` | the wheel turned: 1 up, -1 down |
| `onJoypadButtonDown`, `onJoypadButtonUp` | `nJoypad, nButton` | a joypad's button (both from 0) pressed or released |
| `onJoypadButtonPressureChange` | `nJoypad, nButton, nPressure` | a button's pressure changed |
| `onJoypadStickMove` | `nJoypad, nStick, nAxisX, nAxisY` | a stick moved |
| `onJoypadMove` | `nJoypad, nPart, nAxisX, nAxisY, nAxisZ` | a motion sensor's reading changed |
| `onJoypadIRMove`, `onJoypadIRPointerMove` | `nJoypad, 0, ...` | an infrared pointer moved: four points' x, y, z, or the pointer's position, move and ray as `onMouseMove` gives them |
| `onTouchSequenceBegin`, `onTouchSequenceEnd` |  | the first finger touched, the last one left |
| `onTouchSequenceChange` | `nTaps1, nPointX1, nPointY1, ...` | the touches changed: tap count and position of each of five touches |
| `onSensorCollisionBegin`, `onSensorCollision`, `onSensorCollisionEnd` | `nSensorID, hTargetObject, nTargetSensorID` | one of the object's sensors started to touch, touches, or stopped touching another object's sensor |
| `onUserEnterScene`, `onUserLeaveScene`, `onUserEnterSession`, `onUserLeaveSession` | `nUserID` | a user entered or left the scene or the network session |
| `onUserIDChange` | `nOldID, nNewID` | a user's ID changed |
| `onApplicationWillQuit`, `onApplicationWillPause`, `onApplicationHasResumed` |  | the player is quitting, going to the background, or back |

Input handlers (keys, mouse, joypads, touches) run in the user's models, not in objects' models; a HUD's
input bindings can send them to an object's model instead. Any other handler is a custom event, with the arguments its sender
gives: `object.sendEvent ( hObject, sAIModelName, sEventName, ... )` and `user.sendEvent` deliver it within
the frame, `object.postEvent` and `user.postEvent` after a delay in seconds, and `this.sendEvent ( sEventName,
... )` and `this.postEvent ( nDelay, sEventName, ... )` to the model itself. A model can declare states:
each has an `onEnter`, an `onLoop` (run every frame while it is the current state) and an `onLeave`
handler, and `this.Walking ( )` (the state's name) leaves the current state for it. A state handler the model's
folder has no file for does nothing; loading the model names each one in the log ("Could not load resource
'Model_State_Walking_onLeave'").

### `this` and a model's variables

In a handler, `this` is the model's class. Each variable the model declares is read by calling it and set
by calling it with the new value: `this.speed ( )`, `this.speed ( 90 )`. A number variable given a string
that reads as no number, or a boolean, keeps its value (`this.speed ( "fast" )` changes nothing). `this.getObject ( )`
is the model's object (nil for a user's model), `this.getUser ( )` its user, and the model's own functions
are called as `this.name ( ... )`. Variables of type table, hashtable and xml hold their content for the
model's life; `table.newInstance`, `hashtable.newInstance` and `xml.newInstance` make one that lasts only
until the handler returns, and setting a model variable to it keeps a copy.

Handles (objects, users, HUD components, tables...) name their target for the outermost handler call that
handed them out: a handle kept in a global names nothing in the next frame. Keep what must last in the
model's variables (an object in a variable of type object), or find it again (`hud.getComponent`,
`application.getCurrentUserSceneTaggedObject`). Every call hands out a new handle, so two handles of one
object compare unequal with `==`: compare objects with `object.isEqualTo`.

### Budgets

All the handlers, states and functions the engine calls in one frame share 200,000,000 Lua instructions
(work done in C on the script's behalf, such as pattern matching, counts too; a call made outside a frame,
such as `onInit` at load, has its own); each game's scripts may hold 256 MiB of memory, Lua's and what
tables, hash tables, strings and XML documents keep in the engine together. A handler that passes either is
ended, the next frame runs as usual with a full budget, and the log gets a warning such as

    [Handler] Player.onEnterFrame (line 8): instruction budget exceeded
    [Handler] Player.onEnterFrame (line 1): not enough memory

One instruction may copy a lot: `s .. t`, `string.rep`, `string.sub`, `string.getSubString`, a string the
engine hands back, a table or buffer that grows. What a step makes is paid for by its bytes, one
instruction for each 16 (a step that copies 32 MiB costs 2,097,152), and a frame ends at most one such
step past its budget. While strings or tables of 64 KiB or more live, the engine looks at the count more
often (so that one look's steps go over at most about 64 MiB), which slows scripts that hold very large
strings.

The memory counted is what the engine's pools really take for each of Lua's blocks, not what Lua asks for: a
block of up to 256 bytes takes its size class (16, 32, 64, 128 or 256 bytes) and 16 bytes of the pool's links,
a larger one its bytes and 40 more (its header, the allocator's and the C allocator's word), to a multiple of 16. A table of two values, 88 bytes to Lua, counts 128, so
a game at its 256 MiB holds about 256 MiB of the machine's memory for its scripts, not half as much again. Lua
collects its garbage once its use doubles, and never when an allocation fails; so once a game's scripts hold
half their memory, the engine collects in full (at a look of the count) each time what the scripts hold (Lua's
memory, the containers and what the engine keeps for them) passes halfway from what they held after the last
collection to the limit, and at least 1 MiB later. A game whose live data stays within
three quarters of its limit never meets `not enough memory` for garbage it would free.

What a collection frees goes back to the system once it has stayed unused. A pool whose blocks are all free is
given back (each size class keeps one empty pool at most, so a game at the edge of a pool does not make and free
one at every string), and the freed memory leaves the process between frames (after the call, for a call made
outside a frame), never inside a script's call: after each frame the engine notes the most its texts held during
it, and once what the player was grown to passes by 8 MiB both what they hold now and the most of every frame of
the last 8 to 10 s, that much goes back. A game that makes and drops texts frame after frame keeps their memory,
since its earlier frames needed as much, and its frames cost what they would if nothing went back (handing pages
back only for the next frame to fault them in again cost such games 2 to 17 times their frame); memory that one
frame alone took and dropped goes back after that frame; a game that drops a burst and plays on gives it back 8
to 10 s after the last frame that held it. So texts
of 7 bytes that filled the scripts' memory and were dropped leave no pools behind for texts of 30, 90 or 200
bytes made next: a game that drops its texts whole, in whatever order it uses sizes, stays within its
scripts' limit, plus what the player holds without scripts, plus 16 MB (texts of those four sizes filling
190 MiB in turn peak at 203 MiB past what the player held before, 11 MiB past the most the scripts counted:
the texts a game makes while a collection frees old ones all over the pools are taken from the first pool with
free blocks, so the pools they do not need empty and go).

The limit counts blocks, but the system takes memory back only by the page (4 KiB): a text that stays keeps
the page it lies on (two, when it crosses a page's edge), whatever was freed beside it. A block of more than
256 bytes (a text of 232 characters or more) lies among the C allocator's blocks, a dozen to a page for texts
of 300 bytes, and so do shorter ones past the 464 pools the sizes may hold together (116 to 174 MiB): a pool that
keeps a few of its texts keeps all its pages until memory goes back, where those blocks fill the gaps of what was
freed before. A pool whose used blocks fell to an eighth of it or fewer gives back the pages that hold none of
them when memory goes back as above, so a text kept of a pool's many keeps its pages, not its pool. A game that keeps a scattered few of many texts therefore holds more than its count:
past the bound above, at most the pages its kept texts lie on, two (8 KiB) for each, and as many again in a
pool that has not yet given back the pages freed since its last look. Measured with scripts that fill 190 MiB, keep one text in every 12 of 300
bytes (one on nearly every page) and then fill 190 MiB again with texts of 30 bytes, the peak is 294 MiB
past what the player held before, 23 MiB past the bound of 256 MiB and 16 MB, while the count never passed
192 MiB; keeping one text in every 256 of 200 bytes instead, 274 MiB; both in turn, 278 MiB.

What no count sees (Lua going over what it makes nothing of, such as two long strings it compares;
compiling; coroutines too short for a look of the count; engine calls that pay nothing of their own) is
held by the clock: a frame's scripts end once they have run 20 s (a call made outside a frame has its
own 20 s; a restart's quit handlers, the new run's start and the frame after them share one frame's 20 s
and instructions), with a warning such as

    [Handler] Player.onEnterFrame (line 8): time bound exceeded (20 s a frame)

The 20 s are the time the scripts' thread runs, its processor time: a player stopped meanwhile (Ctrl-Z in a
terminal, a debugger) or kept waiting for a core on a loaded machine loses none of it. The engine reads a cheap
clock at each look, and the thread's processor time only when that clock says the 20 s may be over. The
scripts' own thread reads that clock (the system's coarse monotonic clock, a few nanoseconds a read and no
system call) at every 16th look and wherever a frame's bound starts or is judged, and at the look after
an engine call given a table of 4,096 elements or more. So a deadline is seen a few short looks late at
most: no thread is started or woken for it, so a player that plays or idles wakes nothing for
the clock, and no other thread, stopped or kept off its core, holds a script past its bound. On a test machine
a game whose `onEnterFrame` does nothing took 0.05 to 0.12 % of a core at 2 frames a second, 0.24 % at 22 and
0.4 % at 60, its thread sleeping between frames (a bare loop that only sleeps as long took 0.02 to 0.06, 0.14
and 0.22 to 0.27 %), and woke no other thread; a read costs about 4 ns, which at every look came to 4 % of the processor time of a
frame of 1,000 handlers that each call six engine functions.

The engine looks at the clock wherever control comes back to it: at every look of the count (every 1,000
instructions, in every coroutine), on entry to every engine function a script calls,
before each 256 bytes a compile reads, and at every pass of a loop in an engine function whose passes may
each take long: each text Lua makes is compared with every text of its length that it hashes alike (Lua
hashes at most 32 of a text's characters), so `string.gsub` looks before each match, `table.getRangeAt`
before each value it gives, and the engine between the arguments of each event it delivers (an event
whose arguments meet the deadline is not delivered); `table.shuffle` looks at every 256th element (each
a far read at random: a shuffle of a table as large as the memory budget allows takes seconds). So no
frame's scripts run past their 20 s by more than one bounded step: on a test machine the costliest found,
a full collection (`collectgarbage ( "collect" )`) over a heap as large as the memory budget allows, took
about 170 ms; `table.contains` over a table that large about 50 ms, a text made among as many texts that
Lua hashes alike about 16 ms, and a
piece of the costliest text a frame may compile (6.25 MB of `do break end` in one loop: Lua's compiler
goes over the loop's whole list of breaks at each break) about 30 ms.

Lua's collector runs one step inside whichever instruction allocates, and a step does the step multiplier
times ten units of the collector's work: `collectgarbage ( "setstepmul", n )` keeps n within 1 to 1000 (a
step then goes over at most about 10 KB). 0 (Lua's "no limit"), a negative n or one past 1000 would make
each allocation a whole collection, and is held to 1000, with a warning such as

    collectgarbage ("setstepmul", 0) held to 1000: the collector's step multiplier stays within 1 to 1000

`"setpause"` takes any value (it says when a cycle begins, not how much a step does), and `"step"` of any
size, like `"collect"`, does at most one whole cycle, a bounded step as above.

A compile cut short fails as any other, naming the chunk and the bound (`[string
"..."]: not compiled: time bound exceeded (20 s a frame)`), and the handler ends at its next
instruction. A model's code compiled at load, and `qelai`, have 20 s a compile (`... (20 s a
compile)`).

The 256 MiB hold for the engine's own copies too. While a script runs, everything the engine takes on the
script's thread (its copy of a text or table the script hands it, a result before it reaches Lua, a buffer
it reads a file into, and whatever of it the engine keeps after the call) counts against the same limit,
beside Lua's memory and what the containers keep, until it is freed, whichever call or thread frees it; a
copy that would pass the limit is refused before it is made, whichever function asks for it, and the log
names the limit once for each refusal, with the bytes the copy would take (its allocator's 16-byte header
and rounding included):

    Not enough script memory: the engine's 2000048 bytes for the running script would pass the scripts' memory limit of 33554432 bytes (1528480 left)

The function then gives its failure result (nil, false, -1, or "" for a text it could not make whole): a
text made while one of its copies was refused is never handed to the script cut short. So a game's resident
memory at its peak stays within its scripts' limit, plus what the player holds without scripts, plus 16 MB,
plus the pages that the texts it keeps among freed ones lie on ("Budgets" above).

What is kept and counted: whatever the engine keeps of what a running script hands it stays that script's
for as long as the engine holds it: the environment's variables (their names and their values) and its
name, title, description and URL, events posted and waiting for their time, the tags of objects and HUD
components, labels' texts and lists' rows, the entries of tables, hash tables and XML documents, and the
texts of model variables. Each counts against the limit until it is freed (the variable unset or the
environment cleared, the event delivered, the object or component destroyed, the text replaced), whichever
call or thread frees it, and then gives its bytes back. Saving the environment while a script runs
(`user.saveEnvironment`) takes its payload and its file's bytes the same way: a save that does not fit is
refused with a line (`Did not write local player environment Full: not enough memory for its 3145762
bytes; the file stays as it was.`) beside the one that names the limit, and the file saved before stays
whole.

What a script's transfers bring in counts against the same limit as it arrives, whichever thread receives
it: the body of a document `xml.receive` asks for (and whatever a server answers `xml.send`), the files
`cache.addFile` keeps in memory and what `cache.addStreamFile` holds of a movie before its player takes it,
with the response's header and its chunks as they are decoded, on the HTTP client's thread and in the cache
that takes them on. Each transfer is charged to the game whose script started it, until the memory is freed; it
may take what the limit leaves beside Lua's memory and what the containers hold as the transfer was made,
and then as each of that game's script calls ends. A transfer that would pass it fails as any failed transfer does (`xml.getReceiveStatus` and
`cache.getFileStatus` give -2), the game plays on, and the log names the limit and the address (without its
query) once:

    Not enough script memory for the transfer of http://127.0.0.1:8080/file: 4194304 bytes more would pass the scripts' memory limit of 268435456 bytes

A document's transfer holds what it brought for as long as its document may still take it, and no longer.
A body that arrived waits for `xml.getReceiveStatus`, which parses it into the document and lets the body
go; a document that never asks keeps it counted while the document lives, as it would keep the parsed tree.
A fetch that fails (a server that closes or answers in error, a body refused past the limit) keeps none of
what it received: the document reads -2 until its next `xml.receive`. A new `xml.receive` into the document,
or the document going (an `xml.newInstance` whose call ended, a variable, table entry or object freed, a
scene released, the game restarted or stopped), ends the transfer: its body, the text `xml.send` sent, and
the request still fetching or sending it with the server's answer go before the next frame, and so does the
cache's file for it. Files a script names itself (`cache.addFile`, `cache.addStreamFile`) stay until it
removes them or the cache is emptied.

A file `cache.addFile` writes to disk holds only what the HTTP client has read and the game not yet taken
(4 MiB at most between two frames, in a buffer that doubles as it grows), and counts that. The messages
`server.sendEvent` and `user.sendEvent` send and the answers they bring are held by the binary protocol's
own bounds instead: 8 MiB waiting to be sent to one peer and 64 MiB to all; 4 MiB received from one link and
not yet taken by the game, 64 MiB from all. Sounds and textures are decoded on threads of their own into
blocks made beforehand on the thread that asks for them: a script's call counts those as any copy.

`string.explode` copies each piece once, straight into its element; when a piece does not fit it answers
false and the table keeps none of the pieces. A model variable set to a text (`this.sName ( s )`, or
`ai.setget`) keeps one copy, counted as long as the variable holds it, and one that would pass the limit
is refused with the limit named (`Not enough script memory for a text of 16777217 bytes: past the scripts'
memory limit of 67108864 bytes (15573243 left)`).

The functions whose result grows with what a script gives them check the memory limit before they make it:
the result must fit in what the limit leaves twice, since the engine's copy (17 bytes more: its header and
terminator) and the Lua string it becomes (25 bytes more, and the pools' rounding) live together while it
is handed over; with 1 MiB left, a result may have 524,255 bytes. `string.format`,
`string.replace`, `string.getSubString`, `string.encodeHTML`, `string.encodeURL`, `string.encodeBase64` and
`string.encodeUTF8` answer nil for a result that would not fit, and `string.lower`, `string.upper`,
`string.reverse`, `string.decodeHTML` and `string.decodeURL`, whose results are never longer than their text,
answer nil when a text that long would not; the log names the limit:

    string.format refused: its result reaches 201326592 bytes, past what the scripts' memory limit of 268435456 bytes leaves (201301049)

`string.rep`, `string.sub`, `string.gsub` and `..` end the handler with `not enough memory`, `xml.toString`
and `xml.toJSONString` answer "" (`Not enough memory to write an XML text`), `cache.getFileContentAsString`
answers "" for a file larger than what is left (twice, as for a result), `table.reserve` answers false,
and a text or element that a table, hash table, XML document or HUD component would keep past the limit is
refused with a warning (`Not enough script memory for a text of 100001 bytes: past the scripts' memory
limit of ...`).

Once the frame's instructions or its time are spent, the handlers still due in that frame (events sent to
any user or object, a flush of `application.flushAIEvents`, the frame's own handlers) are not run: their
events are dropped, and the frame's end logs one line that counts them:

    Instruction budget spent for this frame : 19 handler calls skipped

What a model cannot do without is deferred instead, as if it had not fallen due yet: a model's
initialisation (`onInit`, `onActivate` and its initial state's `onEnter`), a state change (the old
state's `onLeave`, the new one's `onEnter`) and an object's `onActivate` and `onDeactivate` run in the
next frame that has the budget for them, in their order and before anything else of that model (its
`onEnterFrame`, its state's `onLoop`, its events); a deferred `onDeactivate` runs at the start of that
frame, since an inactive object runs no frames of its own. A state change asked for while another is still
deferred replaces it; an activation and a deactivation both deferred cancel out, as the model still knows
the object as it is. The events a HUD sends, from its actions and its timers, wait for the next frame in
the same way, in their order and ahead of that frame's other events, as many of them as
`application.kOptionMaxEventBouncesPerFrame` says (512 at the start): past that, they are skipped as the
others are.

Compiling pays too: `loadstring`, `load`, `loadfile` and `dofile` take 32 instructions for each byte of
source, before compiling it; a text the budget does not cover is not compiled, and the handler ends at
once, on the line that asked (`load` reads all of its reader's pieces, paying for each, before it
compiles them). Lua's compiler takes time that grows with the square of a run of `and` and `or` in one
expression, or of `elseif` in one `if`: a text with more than 512 `and`/`or` in one expression (those
inside brackets, functions or tables of their own count apart; strings and comments not at all) or
more than 512 `elseif` in one `if` is refused before it is compiled, with its line: `shape:1: more than
512 'and' and 'or' operators in one expression, the most one may have`. A model's code is held to the
same bound when it loads, and `qelai` refuses such a source.

A `pcall` in the handler receives the memory error as any other, but never the instruction budget's stop:
once the budget is spent, `pcall`, `xpcall` and `coroutine.resume` pass the error on (an `xpcall`'s own
message handler is no longer run), and the handler ends. Any other error that ends a handler is logged
the same way, with the model, the handler (or `[Function]`, `[State]`) and the line:
`[Handler] Typo.onInit (line 2): attempt to index global 'hud' (a nil value)`.

Pixel maps pay for each pixel an operation goes over, before it starts, by what is done to it: 2
instructions a pixel to clear a map, copy pixels in or send them to its texture; 5 to fill, outline, draw
lines or stamp brushes; 6 to size a map or make a brush from its pixels; 8 to make a brush from an image
file, which pays 6 more a byte of the file as it is read; 24 to encode a save, which pays 200,000 more
for the file it stores. So a handler that spends the whole budget on pixels ends within a second. What
the budget does not cover is not done (the calls that answer say false, a save logs why) and the handler
is stopped as above. Sizing a 4096 by 4096 map takes 100,663,296 instructions, and saving one is more
than a frame's budget; encoding a 2048 by 2048 map takes 100,663,296, and storing its file 200,000
more.

### Lua

Scripts are Lua 5.1 with its base functions: `pairs`, `ipairs`, `next`, `select`, `unpack` (which honours
a table's `n`), `type`, `tostring`, `tonumber`, `pcall`, `xpcall`, `error`, `assert`, `setmetatable`,
`getmetatable`, `rawget`, `rawset`, `rawequal`, `getfenv`, `setfenv`, `collectgarbage`, `gcinfo`,
`coroutine`, `_G` and `_VERSION`; `print` writes its arguments, separated by tabs, as a line of the log,
as `log.message` does (a line of more than about 8,200 characters is cut, in the log file and on the player's
standard output alike). There is no `newproxy`: Lua runs a value's `__gc` finaliser where no budget
could stop it, so scripts cannot make one (a table's `__gc` is never called in Lua 5.1). `loadstring`, `load`, `loadfile` and `dofile` take source text only, and files only from
the game's own. Lua's other libraries are not there: no `os`, `io`, `package`, `require` or `module`, and
the `math`, `string`, `table` and `debug` tables are the engine's packages of those names, so `math.pi`,
`math.huge`, `table.insert`, `table.concat`, `table.sort` and `string.gmatch` are nil (use `math.kPi`,
`table.add`...). Lua's `string.len`, `sub`, `char`, `rep`, `byte`, `dump`, `find`, `gfind` and `gsub` are in
the string package's internal list, but strings have no methods: `s:len ( )` is an error.

A package exists in a game only when some model's code names one of its functions: a model whose only
`hud` call is a misspelt `hud.setLabelTxt` gets `attempt to index global 'hud' (a nil value)`, and
`attempt to call field 'setLabelTxt' (a nil value)` when another model names a real `hud` function.

### Arguments of the wrong type

Calls do not check their arguments and raise no error: each argument is converted to what the function
takes, silently.

- A number argument takes a number, or a string that reads as one (`"90"`, `"0x10"`, `" 7 "`); anything else,
  a missing argument included, is 0: `math.sin ( "abc" )` and `math.sin ( )` are 0. Whole numbers (indices,
  counts) are cut toward zero and held in range: a negative index reads as 0.
- A string argument takes a string, or a number as its text (`1.5` as `"1.5"`); anything else is `""`.
- A boolean argument is false only for `false` and nil (or missing): `0` and `""` are true.
- A handle argument must be a handle of the kind the function takes, live in this call; when it is not
  (nil, a number, another kind's handle, a stale one), the function does nothing and answers its empty
  results: 0, `""`, false or nil, one per result. So a call with too few arguments does nothing when it
  misses a handle, and takes 0, `""` or false for the rest.
- Every number crossing into the engine becomes a 32-bit float (about seven significant digits: 16777217
  comes back as 16777216), and comes back as the shortest decimal that reads as that float (`0.1`).

### Units

Angles are in degrees, times in seconds, colour channels 0 to 255. HUD positions and sizes are in percent
of the parent component or of the view: 0 the left or bottom edge, 100 the right or top one, a position
being the component's centre; a label's text height is in percent of the component's height. HUD templates
(`qelhud`) write the same in the view's -1 to 1 space, so a template's position 0, 0.85 reads as 50, 92.5
in scripts, and its size 0.6, 0.12 as 30, 6. A HUD's red, green and blue are drawn at twice their value,
in templates and script calls alike: `hud.setComponentBackgroundColor ( h, 64, 16, 8, 255 )` draws
128, 32, 16, and 128 is the full channel.

## Reading the tables

Most names begin with their type: `n` a number, `s` a string, `b` a boolean, `h` a handle (an object, a
user, a HUD component, a hash table, an XML document...), `t` a table (the engine's: a model variable of
type table or one from `table.newInstance`, passed as a handle, not a Lua table), `k` one of the package's
constants, `v` a value of any type; coordinates and colour channels named by a bare letter (`x`, `y`, `z`,
`r`, `g`, `b`, `a`...) are numbers. `...` stands for any number of further arguments, and `= value` for
what an argument that is left out is taken as. Internal functions are the ones the engine's generated model
code and Lua's own string library call; deprecated ones are older names, still bound. A constant group's
line stands beside its first constant.

## Packages

Functions and Constants count each package's public rows; Internal and Deprecated count the rows of its
other two lists.

| Package | Functions | Constants | Internal | Deprecated |
| --- | --- | --- | --- | --- |
)md";
}

std::string ScriptAPIReference::Compose(const ScriptAPI& api, const std::string& linesFolder, std::vector<std::string>& problems)
{
    std::string page = kIntroduction;
    for (uint32 p = 0; p < api.GetPackageCount(); ++p)
    {
        const ScriptAPIPackage& package = *api.GetPackageAt(p);
        const auto rows = [&](ScriptAPIPackage::ListIndex list) { return std::to_string(package.GetList(list).iFunctionCount + package.GetList(list).iConstantCount); };
        page += "| [" + std::string(package.GetName()) + "](#" + package.GetName() + ") | " + std::to_string(package.GetFunctionCount()) + " | " +
                std::to_string(package.GetConstantCount()) + " | " + rows(ScriptAPIPackage::kListInternal) + " | " + rows(ScriptAPIPackage::kListDeprecated) +
                " |\n";
    }
    for (uint32 p = 0; p < api.GetPackageCount(); ++p)
    {
        const ScriptAPIPackage& package = *api.GetPackageAt(p);
        const ScriptAPILines lines(linesFolder, package.GetName());
        const std::vector<std::string> found = lines.Check(package);
        problems.insert(problems.end(), found.begin(), found.end());
        page += std::string("\n## ") + package.GetName() + "\n";
        for (const Section& section : kSections)
        {
            AddFunctions(page, package.GetName(), section.pFunctionsTitle, package.GetList(section.eList), lines);
            AddConstants(page, package.GetName(), section.pConstantsTitle, package.GetList(section.eList), lines);
        }
    }
    return page;
}

bool ScriptAPIReference::WriteToFile(const std::string& page, const char* path) { return WriterOutput::ToFile(&WritePage, page, path, "script reference"); }
}
