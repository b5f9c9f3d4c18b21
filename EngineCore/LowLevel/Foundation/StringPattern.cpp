/*
 * Matches script-style patterns against byte text by recursive backtracking. A search first
 * validates the whole pattern; the matcher then reads the same syntax item by item, so it can
 * ignore read errors. Simple items advance in one loop, while captures and repetitions recurse so
 * that a failed continuation can be undone. A budget shared by every attempt, including those
 * inside look-behinds, counts steps and call depth. Its error, once set, stays set and makes
 * everything above it give up, so a null result means either no match or a stopped search, and
 * code that would retry has to check which.
 */
#include "EngineCore/LowLevel/Foundation/StringPattern.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstddef>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Both capture markers are negative, so a length of zero or more is what identifies a finished
// text capture.
constexpr ptrdiff_t kCaptureOpen = StringPattern::kCaptureOpen;
constexpr ptrdiff_t kCapturePosition = StringPattern::kCapturePosition;
constexpr ptrdiff_t kUnbounded = -1;

using Budget = StringPattern::Budget;
using Capture = StringPattern::Capture;
using MatchState = StringPattern::State;

// Classes are ASCII only, whatever the process locale says.
bool IsLower(int c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsAlpha(int c) { return IsLower(c) || IsUpper(c); }
bool IsAlnum(int c) { return IsAlpha(c) || IsDigit(c); }
bool IsSpace(int c) { return c == ' ' || (c >= 9 && c <= 13); }
bool IsControl(int c) { return c < 32 || c == 127; }
bool IsPunct(int c) { return c > 32 && c < 127 && !IsAlnum(c); }
bool IsHex(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Tests `c` against the letter after a '%'. An upper-case class letter negates its lower-case
// class: for '%D' and '7' the digit test gives true and the result is false. A character that
// names no class stands for itself, so '%.' matches only a dot.
bool MatchClass(int c, int letter)
{
    bool result;
    switch (IsUpper(letter) ? letter - 'A' + 'a' : letter)
    {
    case 'a': result = IsAlpha(c); break;
    case 'c': result = IsControl(c); break;
    case 'd': result = IsDigit(c); break;
    case 'l': result = IsLower(c); break;
    case 'p': result = IsPunct(c); break;
    case 's': result = IsSpace(c); break;
    case 'u': result = IsUpper(c); break;
    case 'w': result = IsAlnum(c); break;
    case 'x': result = IsHex(c); break;
    case 'z': result = c == 0; break;
    default: return letter == c;
    }
    return IsUpper(letter) ? !result : result;
}

// `set` is the '[' of a well-formed set and `close` its ']'.
bool MatchSet(int c, const char* set, const char* close)
{
    // `found` is the answer to give on a hit, and its opposite is the answer when the set is
    // exhausted; '^' swaps the two.
    bool found = true;
    const char* p = set + 1;
    if (*p == '^')
    {
        found = false;
        ++p;
    }
    for (; p < close; ++p)
    {
        if (*p == '%')
        {
            ++p;
            if (MatchClass(c, static_cast<unsigned char>(*p)))
                return found;
        }
        else if (p[1] == '-' && p + 2 < close)
        {
            // Both ends of a range are included. A '-' just before the closing ']' fails the `p +
            // 2 < close` test and is an ordinary member: in '[a-]' the 'a' and the '-' are
            // compared one after the other.
            if (static_cast<unsigned char>(p[0]) <= c && c <= static_cast<unsigned char>(p[2]))
                return found;
            // Together with the loop's own increment this steps over all three characters of the
            // range.
            p += 2;
        }
        else if (static_cast<unsigned char>(*p) == c)
            return found;
    }
    return !found;
}

// `classEnd` is used only for sets, where the character before it is the closing ']'. The caller
// must have checked that there is a character to test.
bool SingleMatch(int c, const char* p, const char* classEnd)
{
    switch (*p)
    {
    case '.': return true;
    case '%': return MatchClass(c, static_cast<unsigned char>(p[1]));
    case '[': return MatchSet(c, p, classEnd - 1);
    default: return static_cast<unsigned char>(*p) == c;
    }
}

// The end of the single-character class at `p`, or null with `error` set.
const char* ClassEnd(const char* p, const char* end, const char*& error)
{
    // Needs `p` < `end`, since the first character is read unchecked.
    const char c = *p++;
    if (c == '%')
    {
        if (p >= end)
        {
            error = "malformed pattern (ends with `%')";
            return nullptr;
        }
        return p + 1;
    }
    if (c != '[')
        return p;
    if (p < end && *p == '^')
        ++p;
    // The first character of a set is a member even when it is ']'.
    for (;;)
    {
        if (p >= end)
        {
            error = "malformed pattern (missing `]')";
            return nullptr;
        }
        // An escaped character is consumed with its '%', so the ']' in '%]' cannot close the set.
        // Consuming before testing for ']' is what makes '[]a]' one set holding ']' and 'a'.
        if (*p++ == '%' && p < end)
            ++p;
        if (p < end && *p == ']')
            return p + 1;
    }
}

// The ')' closing the look-behind that opens at `open`, nesting counted and '%' escaping.
const char* LookBehindEnd(const char* open, const char* end)
{
    // The scan starts on the opening '(' itself, which takes the depth to 1. Sets get no special
    // treatment: a parenthesis inside '[...]' counts towards the nesting unless '%' precedes it.
    uint32 depth = 0;
    for (const char* p = open; p < end; ++p)
    {
        if (*p == '%')
            ++p;
        else if (*p == '(')
            ++depth;
        else if (*p == ')' && --depth == 0)
            return p;
    }
    return nullptr;
}

// Only `Single` consumes exactly one character per repetition and can carry a quantifier.
// Captures, anchors, frontiers and look-behinds consume nothing, while balanced runs and
// back-references consume a length known only during matching.
enum class ItemKind
{
    OpenCapture,
    PositionCapture,
    CloseCapture,
    EndAnchor,
    Balance,
    Frontier,
    LookBehind,
    BackReference,
    Single
};

// One pattern item. For a set-like item (single class, frontier, look-behind) `pClassEnd` is one
// past its class or, for a look-behind, its closing ')'.
struct Item
{
    ItemKind eKind{};
    const char* pStart = nullptr;
    const char* pClassEnd = nullptr;
    const char* pNext = nullptr;
    char cQuantifier = 0;
};

// The one reader of pattern syntax, shared by validation, the look-behind bound and the matcher.
bool ReadItem(const char* p, const char* end, Item& item, const char*& error)
{
    // Needs `p` < `end`. After a false return `pNext` may be unset or null, so the item must not
    // be used to advance.
    item.pStart = p;
    item.pClassEnd = nullptr;
    item.cQuantifier = 0;
    switch (*p)
    {
    case '(':
        item.eKind = p + 1 < end && p[1] == ')' ? ItemKind::PositionCapture : ItemKind::OpenCapture;
        item.pNext = p + (item.eKind == ItemKind::PositionCapture ? 2 : 1);
        return true;
    case ')':
        item.eKind = ItemKind::CloseCapture;
        item.pNext = p + 1;
        return true;
    case '$':
        // '$' is an anchor only as the last character of the range being read, which for a
        // look-behind is the sub-pattern before its ')'. Anywhere else it falls through to
        // `Single` and matches a literal '$'.
        if (p + 1 == end)
        {
            item.eKind = ItemKind::EndAnchor;
            item.pNext = end;
            return true;
        }
        break;
    case '%':
        // A lone '%' at the end goes on to the `Single` path, where ClassEnd reports it.
        if (p + 1 >= end)
            break;
        if (p[1] == 'b')
        {
            // The item is '%b' plus its two delimiters, so four characters must remain.
            if (end - p < 4)
            {
                error = "unbalanced pattern";
                return false;
            }
            item.eKind = ItemKind::Balance;
            item.pNext = p + 4;
            return true;
        }
        if (p[1] == 'f')
        {
            const char* open = p + 2;
            if (open < end && *open == '[')
            {
                item.eKind = ItemKind::Frontier;
                item.pClassEnd = ClassEnd(open, end, error);
                item.pNext = item.pClassEnd;
                return item.pClassEnd != nullptr;
            }
            if (open < end && *open == '(')
            {
                item.eKind = ItemKind::LookBehind;
                item.pClassEnd = LookBehindEnd(open, end);
                if (!item.pClassEnd)
                {
                    error = "malformed pattern (missing `)')";
                    return false;
                }
                item.pNext = item.pClassEnd + 1;
                return true;
            }
            error = "missing `[' or `(' after `%f' in pattern";
            return false;
        }
        // '%0' is accepted as syntax here and rejected by Validate.
        if (IsDigit(p[1]))
        {
            item.eKind = ItemKind::BackReference;
            item.pNext = p + 2;
            return true;
        }
        break;
    default: break;
    }
    item.eKind = ItemKind::Single;
    item.pClassEnd = ClassEnd(p, end, error);
    if (!item.pClassEnd)
        return false;
    // `pClassEnd` stays in front of the quantifier while `pNext` moves past it: for '[0-9]+' the
    // first points at '+', the second after it. Other kinds never get here, so in '(ab)*' the '*'
    // is read as the next item, a literal star.
    item.pNext = item.pClassEnd;
    if (item.pNext < end && (*item.pNext == '?' || *item.pNext == '*' || *item.pNext == '+' || *item.pNext == '-'))
        item.cQuantifier = *item.pNext++;
    return true;
}

const char* const kTooDeep = "pattern too complex (recursion too deep)";
const char* const kTooLong = "pattern too complex (too many steps)";

// Checks the whole pattern before any matching, so that a malformed pattern is reported whatever
// the text, and the matcher can trust the syntax. Capture bookkeeping is static: a pattern has no
// alternation, so which captures are open at an item does not depend on the text. Null when the
// pattern is well formed, else what is wrong with it.
const char* Validate(const char* p, const char* end, uint32 nesting)
{
    // Each look-behind inside another recurses once, so this bounds the stack used by validation
    // itself.
    if (nesting > StringPattern::kMaxDepth)
        return kTooDeep;
    // Entries below `level` say whether that capture is already closed. They are written when a
    // capture opens, so the array needs no initial values.
    bool aClosed[StringPattern::kMaxCaptures];
    uint32 level = 0;
    while (p < end)
    {
        Item item;
        const char* error = nullptr;
        if (!ReadItem(p, end, item, error))
            return error;
        switch (item.eKind)
        {
        case ItemKind::OpenCapture:
        case ItemKind::PositionCapture:
            if (level >= StringPattern::kMaxCaptures)
                return "too many captures";
            // A position capture has no ')' of its own and counts as closed at once.
            aClosed[level++] = item.eKind == ItemKind::PositionCapture;
            break;
        case ItemKind::CloseCapture:
        {
            // A ')' closes the most recently opened capture that is still open. In '((a)b)' the
            // first ')' closes capture 2, and the second skips it and closes capture 1.
            uint32 open = level;
            while (open > 0 && aClosed[open - 1])
                --open;
            if (open == 0)
                return "invalid capture index";
            aClosed[open - 1] = true;
            break;
        }
        case ItemKind::BackReference:
        {
            // '%1' refers to index 0. The capture must be closed before the reference, so '(a%1)'
            // is refused while '(a)%1' passes.
            const uint32 index = uint32(p[1] - '1');
            if (p[1] == '0' || index >= level || !aClosed[index])
                return "invalid capture index";
            break;
        }
        case ItemKind::LookBehind:
            // Its captures are its own.
            if (const char* inner = Validate(item.pStart + 3, item.pClassEnd, nesting + 1))
                return inner;
            break;
        default: break;
        }
        p = item.pNext;
    }
    // Captures still open at the end are not an error. They keep the length kCaptureOpen in the
    // result, so code that reads captures has to allow for negative lengths.
    return nullptr;
}

// The longest text the pattern can match, or kUnbounded.
ptrdiff_t MaxMatchLength(const char* p, const char* end)
{
    // Sums the single-character items, with '?' counted as present: 'a?%d' gives 2 and '%d+' is
    // unbounded. Zero-width items add nothing. The pattern must already be validated, because the
    // result of ReadItem is ignored.
    ptrdiff_t length = 0;
    while (p < end)
    {
        Item item;
        const char* error = nullptr;
        ReadItem(p, end, item, error);
        if (item.eKind == ItemKind::Balance || item.eKind == ItemKind::BackReference)
            return kUnbounded;
        if (item.eKind == ItemKind::Single)
        {
            if (item.cQuantifier && item.cQuantifier != '?')
                return kUnbounded;
            ++length;
        }
        p = item.pNext;
    }
    return length;
}

bool IsStopped(const Budget& budget) { return budget.pError != nullptr; }

// The first error is kept, so the reported reason is the one that actually stopped the search.
void Abort(Budget& budget, const char* text)
{
    if (!budget.pError)
        budget.pError = text;
}

// Charges work to the shared budget and returns false once the search must stop. Reaching the
// limit exactly is still allowed; the charge that passes it is counted and then stops the search.
bool Spend(MatchState& ms, uint64 steps)
{
    Budget& budget = *ms.pBudget;
    if (IsStopped(budget))
        return false;
    budget.iSteps += steps;
    if (budget.iSteps > budget.iMaxSteps)
        Abort(budget, kTooLong);
    return !IsStopped(budget);
}

// Counts one nested match call for its lifetime. The depth is raised even when that exceeds the
// limit, because the destructor lowers it in every case; the error remains after the calls unwind.
class DepthGuard
{
public:
    explicit DepthGuard(Budget& budget) : rBudget(budget)
    {
        if (++rBudget.iDepth > StringPattern::kMaxDepth)
            Abort(rBudget, kTooDeep);
    }
    ~DepthGuard() { --rBudget.iDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    bool IsFine() const { return !IsStopped(rBudget); }

private:
    Budget& rBudget;
};

const char* DoMatch(MatchState& ms, const char* s, const char* p);

// Greedy repetition: counts how many characters in a row match, then tries the rest of the pattern
// after each count down to zero. For 'a*ab' on 'aaab' the count is 3, the rest fails there, and it
// succeeds at 2.
const char* MaxExpand(MatchState& ms, const char* s, const Item& item)
{
    // Testing one character may read the whole class, so each repetition is charged the length of
    // the class text: 5 for '[a-z]'.
    const uint64 cost = uint64(item.pClassEnd - item.pStart);
    ptrdiff_t count = 0;
    while (s + count < ms.pSourceEnd && SingleMatch(static_cast<unsigned char>(s[count]), item.pStart, item.pClassEnd))
    {
        if (!Spend(ms, cost))
            return nullptr;
        ++count;
    }
    // Longest first, backing off one character at a time.
    for (; count >= 0; --count)
    {
        if (const char* result = DoMatch(ms, s + count, item.pNext))
            return result;
        // Without this check a stopped search would still go through every remaining count.
        if (IsStopped(*ms.pBudget))
            return nullptr;
    }
    return nullptr;
}

// Lazy repetition: tries the rest of the pattern first and takes one more character only when that
// fails, so the shortest repetition that lets the rest match wins.
const char* MinExpand(MatchState& ms, const char* s, const Item& item)
{
    for (;;)
    {
        if (const char* result = DoMatch(ms, s, item.pNext))
            return result;
        if (!Spend(ms, uint64(item.pClassEnd - item.pStart)))
            return nullptr;
        if (s < ms.pSourceEnd && SingleMatch(static_cast<unsigned char>(*s), item.pStart, item.pClassEnd))
            ++s;
        else
            return nullptr;
    }
}

// Opens a capture and matches the rest of the pattern inside this call, so that a failure can drop
// the capture again before an earlier choice is retried. `what` is the marker stored as its
// length.
const char* StartCapture(MatchState& ms, const char* s, const char* p, ptrdiff_t what)
{
    // Validation keeps the level below the limit; this only guards the array.
    if (ms.iLevel >= StringPattern::kMaxCaptures)
        return nullptr;
    ms.aCaptures[ms.iLevel++] = {s, what};
    const char* result = DoMatch(ms, s, p);
    if (!result)
        --ms.iLevel;
    return result;
}

// Closes the innermost open capture, then matches the rest. On failure the capture is marked open
// again, so that a retry with a different repetition count finds it and closes it at its new end.
const char* EndCapture(MatchState& ms, const char* s, const char* p)
{
    uint32 open = ms.iLevel;
    while (open > 0 && ms.aCaptures[open - 1].iLength != kCaptureOpen)
        --open;
    if (open == 0)
        return nullptr;
    Capture& capture = ms.aCaptures[open - 1];
    capture.iLength = s - capture.pStart;
    const char* result = DoMatch(ms, s, p);
    if (!result)
        capture.iLength = kCaptureOpen;
    return result;
}

// `pair` points at the opening and closing delimiters. For '%b()' on '(a(b)c)' the depth goes 1,
// 2, 1, 0 and the result is one past the last ')'. Text that ends before the depth reaches 0 does
// not match.
const char* MatchBalance(MatchState& ms, const char* s, const char* pair)
{
    if (s >= ms.pSourceEnd || *s != pair[0])
        return nullptr;
    const char* start = s;
    uint32 depth = 1;
    while (++s < ms.pSourceEnd)
    {
        // The closing delimiter is tested first, so when both delimiters are the same character
        // the run ends at its next occurrence instead of nesting.
        if (*s == pair[1])
        {
            if (--depth == 0)
                return Spend(ms, uint64(s - start)) ? s + 1 : nullptr;
        }
        else if (*s == pair[0])
            ++depth;
    }
    Spend(ms, uint64(s - start));
    return nullptr;
}

const char* MatchBackReference(MatchState& ms, const char* s, char digit)
{
    const uint32 index = uint32(digit - '1');
    if (index >= ms.iLevel)
        return nullptr;
    const Capture& capture = ms.aCaptures[index];
    // A position capture has no text to repeat.
    if (capture.iLength < 0)
        return nullptr;
    // The comparison is charged by its length before it is made, even if it then fails at the
    // first byte.
    if (!Spend(ms, uint64(capture.iLength)))
        return nullptr;
    if (ms.pSourceEnd - s >= capture.iLength && std::memcmp(capture.pStart, s, size_t(capture.iLength)) == 0)
        return s + capture.iLength;
    return nullptr;
}

// Whether some match of the sub-pattern [sub, subEnd) ends exactly at `s`.
bool MatchLookBehind(MatchState& ms, const char* s, const char* sub, const char* subEnd)
{
    if (!Spend(ms, uint64(subEnd - sub)))
        return false;
    // The sub-match has its own captures but shares the budget, so look-behinds cannot gain extra
    // steps or depth. It sees the whole text, and `pRequiredEnd` makes it back off until it ends
    // at `s`.
    MatchState inner;
    inner.pSourceStart = ms.pSourceStart;
    inner.pSourceEnd = ms.pSourceEnd;
    inner.pPatternEnd = subEnd;
    inner.pRequiredEnd = s;
    inner.pBudget = ms.pBudget;
    // Starts further back than the sub-pattern's longest match cannot end at `s`.
    const char* first = ms.pSourceStart;
    // With a longest match of 2 and `s` at offset 10, only the starts 8, 9 and 10 are tried. An
    // unbounded sub-pattern is tried from the start of the text. The start equal to `s` is
    // included for sub-patterns that can match nothing.
    const ptrdiff_t longest = MaxMatchLength(sub, subEnd);
    if (longest != kUnbounded && s - first > longest)
        first = s - longest;
    for (const char* start = first; start <= s; ++start)
    {
        inner.iLevel = 0;
        if (DoMatch(inner, start, sub))
            return true;
        if (IsStopped(*ms.pBudget))
            return false;
    }
    return false;
}

// Matches the pattern from `p` to its end at `s` and returns the end of the match or null. Needs a
// validated pattern. Items with nothing to undo continue the loop without using depth; captures
// and repetitions hand the rest of the pattern to a nested call.
const char* DoMatch(MatchState& ms, const char* s, const char* p)
{
    DepthGuard guard(*ms.pBudget);
    if (!guard.IsFine())
        return nullptr;
    for (;;)
    {
        if (!Spend(ms, 1))
            return nullptr;
        // An end other than the required one counts as a failure, which sends the enclosing
        // repetitions back to try other lengths.
        if (p == ms.pPatternEnd)
            return !ms.pRequiredEnd || s == ms.pRequiredEnd ? s : nullptr;
        Item item;
        const char* error = nullptr;
        ReadItem(p, ms.pPatternEnd, item, error);
        // Reading a set or a look-behind costs its length.
        if (!Spend(ms, uint64(item.pNext - p)))
            return nullptr;
        switch (item.eKind)
        {
        case ItemKind::OpenCapture: return StartCapture(ms, s, item.pNext, kCaptureOpen);
        case ItemKind::PositionCapture: return StartCapture(ms, s, item.pNext, kCapturePosition);
        case ItemKind::CloseCapture: return EndCapture(ms, s, item.pNext);
        case ItemKind::EndAnchor:
            if (s != ms.pSourceEnd)
                return nullptr;
            break;
        case ItemKind::Balance:
            s = MatchBalance(ms, s, p + 2);
            if (!s)
                return nullptr;
            break;
        case ItemKind::Frontier:
        {
            // A frontier lies where the previous character is outside the set and the current one
            // inside it, with 0 standing in beyond either end of the text. '%f[%w]' therefore
            // holds at the start of 'hi', and it consumes nothing.
            const int previous = s == ms.pSourceStart ? 0 : static_cast<unsigned char>(s[-1]);
            const int current = s < ms.pSourceEnd ? static_cast<unsigned char>(*s) : 0;
            const char* set = p + 2;
            if (MatchSet(previous, set, item.pClassEnd - 1) || !MatchSet(current, set, item.pClassEnd - 1))
                return nullptr;
            break;
        }
        case ItemKind::LookBehind:
            if (!MatchLookBehind(ms, s, p + 3, item.pClassEnd))
                return nullptr;
            break;
        case ItemKind::BackReference:
            s = MatchBackReference(ms, s, p[1]);
            if (!s)
                return nullptr;
            break;
        case ItemKind::Single:
        {
            // The end of the text never matches a single item, but '?', '*' and '-' can still
            // succeed there with zero repetitions.
            const bool matched = s < ms.pSourceEnd && SingleMatch(static_cast<unsigned char>(*s), p, item.pClassEnd);
            switch (item.cQuantifier)
            {
            // The rest is tried with the character taken first. If that fails, the loop goes on
            // with `s` unmoved, as if the item were absent.
            case '?':
                if (matched)
                    if (const char* result = DoMatch(ms, s + 1, item.pNext))
                        return result;
                break;
            case '*': return MaxExpand(ms, s, item);
            // The obligatory character is taken here, so backing off to zero further repetitions
            // still leaves one.
            case '+': return matched ? MaxExpand(ms, s + 1, item) : nullptr;
            case '-': return MinExpand(ms, s, item);
            default:
                if (!matched)
                    return nullptr;
                ++s;
                break;
            }
            break;
        }
        }
        p = item.pNext;
    }
}
}

// Keeps the pointers it is given, so text and pattern must outlive the search. The state points at
// this object's own budget, so a copied Search would go on charging the original's.
StringPattern::Search::Search(const char* text, uint64 count, const char* pattern, uint64 maxSteps)
{
    oBudget.iMaxSteps = maxSteps;
    oState.pSourceStart = text;
    oState.pSourceEnd = text + count;
    oState.pPatternEnd = pattern + std::strlen(pattern);
    oState.pRequiredEnd = nullptr;
    oState.pBudget = &oBudget;
    oState.iLevel = 0;
    pPattern = pattern;
    // A validation error is stored as the budget's error, so a malformed pattern blocks every
    // later MatchAt and Find.
    oBudget.pError = Validate(pattern, oState.pPatternEnd, 0);
}

const char* StringPattern::Search::MatchAt(const char* at)
{
    if (IsStopped(oBudget))
        return nullptr;
    // Drops the captures of the previous attempt. The steps are not reset, so repeated calls use
    // up one allowance.
    oState.iLevel = 0;
    return DoMatch(oState, at, pPattern);
}

const char* StringPattern::Search::Find(const char* start, bool anchored, const char*& matchStart)
{
    MatchState& ms = oState;
    const char* p = pPattern;
    const char* patternEnd = ms.pPatternEnd;
    // A pattern that starts with a required item can only match where that item does: positions
    // are skipped without entering the matcher (a literal with memchr).
    Item first;
    const char* error = nullptr;
    // '?', '*' and '-' are excluded because such an item may match nothing, and skipping ahead to
    // its character would then miss earlier matches. The read error can be ignored here, as
    // validation has already recorded it.
    const bool required = !anchored && p < patternEnd && ReadItem(p, patternEnd, first, error) && first.eKind == ItemKind::Single &&
                          (first.cQuantifier == 0 || first.cQuantifier == '+');
    const bool literal = required && *p != '.' && *p != '%' && *p != '[';
    const uint64 firstCost = required ? uint64(first.pClassEnd - p) : 0;
    for (const char* s = start; !IsStopped(oBudget); ++s)
    {
        // At the end of the text the length is zero, so memchr returns null and the search ends: a
        // required literal cannot match there.
        if (literal && !(s = static_cast<const char*>(std::memchr(s, *p, size_t(ms.pSourceEnd - s)))))
            return nullptr;
        if (required && !literal)
        {
            // Only rejected positions are charged here; the matcher charges for the one that fits.
            for (; s < ms.pSourceEnd && !SingleMatch(static_cast<unsigned char>(*s), p, first.pClassEnd); ++s)
                if (!Spend(ms, firstCost))
                    return nullptr;
            if (s == ms.pSourceEnd)
                return nullptr;
        }
        if (const char* end = MatchAt(s))
        {
            matchStart = s;
            return end;
        }
        // The end of the text is itself tried before giving up, so a pattern that can match
        // nothing may succeed there.
        if (anchored || s >= ms.pSourceEnd)
            return nullptr;
    }
    return nullptr;
}

bool StringPattern::FindFirst(const char* text, uint32 length, const char* pattern, uint32 from, uint32 to, int& matchStart, int& matchEnd,
                              uint64 maxSteps, uint64* steps)
{
    // Cleared first, so the early returns below report zero steps.
    if (steps)
        *steps = 0;
    if (!pattern || !*pattern || !text || length <= 1 || from >= length)
        return false;
    // `length` includes the terminator: 'hello' comes with 6 and has 5 characters. `from` may
    // equal 5, where only an empty match is possible, and a larger `to` is cut to 5.
    const uint32 count = length - 1;
    if (to >= count)
        to = count;
    if (to < from)
        return false;

    // A leading '^' is handled and removed here. Search does not interpret it and takes the
    // `anchored` flag instead.
    const bool anchored = *pattern == '^';
    const char* p = pattern + (anchored ? 1 : 0);
    // The text ends at `to`, so '$' holds there. It still begins at `text`, with `from` passed
    // only to Find, which lets items look back before the starting position. For `to` = 100 the
    // allowance is 1048576 + 64 * 100 = 1054976 steps, unless `maxSteps` is lower.
    Search search(text, to, p, maxSteps < GetStepAllowance(to) ? maxSteps : GetStepAllowance(to));
    const char* start = nullptr;
    const char* end = search.Find(text + from, anchored, start);
    // Without a match, `matchStart` and `matchEnd` keep the caller's values.
    if (end)
    {
        matchStart = int(start - text);
        matchEnd = int(end - text);
    }
    if (search.GetError())
        Log::Warning(LogCategory::kNone, search.GetError());
    if (steps)
        *steps = search.GetSteps();
    return end != nullptr;
}
}
