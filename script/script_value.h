#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "script/script_text.h"

class sScriptArray;
class sXPDateTime;
struct sScriptDateBox;

// The eight types of a script value; the names are also script constants.
enum escriptvaluetype : std::uint32_t {
    TYPE_NULL = 0,
    TYPE_INT = 1,
    TYPE_FLAGS32 = 2,
    TYPE_ARRAY = 3,
    TYPE_STRING = 4,
    TYPE_REFERENCE = 5,
    TYPE_DATE = 6,
    TYPE_FLOAT = 7,
};

// The script constants that name the types, indexed by tag.
inline constexpr std::string_view kScriptTypeNames[] = {
    "TYPE_NULL", "TYPE_INT", "TYPE_FLAGS32", "TYPE_ARRAY", "TYPE_STRING", "TYPE_REFERENCE", "TYPE_DATE", "TYPE_FLOAT",
};

// The one data type of the script language: a type tag and a payload word.
// Integers, flags, references and floats live in the word itself, so they copy
// without allocation; a text is a shared copy-on-write block (script_text.h);
// an array or a date is owned alone and copied deeply. A payload pointer may be
// absent (the empty value of its type). Every allocation is charged to the run's
// memory budget; one that cannot be had throws rvMemAlloc and leaves the value
// as it was. Used by one thread at a time.
class sScriptValue {
public:
    sScriptValue() noexcept { payload_.word = 0; }
    sScriptValue(const sScriptValue& other) : type_(other.type_), payload_(other.payload_)
    {
        // Numbers copy as they stand and a text gains a holder; only arrays
        // and dates are copied out of line.
        if (type_ == TYPE_STRING) {
            if (payload_.text) payload_.text->retain();
        } else if (ownsPayload()) {
            type_ = TYPE_NULL;
            payload_.word = 0;
            copyFrom(other);
        }
    }
    sScriptValue(sScriptValue&& other) noexcept : type_(other.type_), payload_(other.payload_)
    {
        other.type_ = TYPE_NULL;
        other.payload_.word = 0;
    }
    sScriptValue& operator=(const sScriptValue& other)
    {
        assign(*this, other);
        return *this;
    }
    sScriptValue& operator=(sScriptValue&& other) noexcept
    {
        if (this != &other) {
            sScriptValue taken(std::move(other));
            swap(taken);
        }
        return *this;
    }
    ~sScriptValue()
    {
        if (ownsPayload()) releasePayload();
    }
    // Inline even in the interpreter's large loop, which swaps on every call.
    __attribute__((always_inline)) void swap(sScriptValue& other) noexcept
    {
        const escriptvaluetype type = type_;
        const Payload payload = payload_;
        type_ = other.type_;
        payload_ = other.payload_;
        other.type_ = type;
        other.payload_ = payload;
    }

    // Reading the payload.
    escriptvaluetype type() const noexcept { return type_; }
    bool isNull() const noexcept { return type_ == TYPE_NULL; }
    bool isInt() const noexcept { return type_ == TYPE_INT; }
    bool isString() const noexcept { return type_ == TYPE_STRING; }
    bool isArray() const noexcept { return type_ == TYPE_ARRAY; }
    // The number of an int, flags word or reference (the word as stored).
    std::int32_t number() const noexcept { return payload_.number; }
    std::uint32_t flagsWord() const noexcept { return static_cast<std::uint32_t>(payload_.number); }
    double floatNumber() const noexcept { return type_ == TYPE_FLOAT ? payload_.real : 0.0; }
    // The array or date held, or none (no such type, or an absent payload).
    sScriptArray* array() noexcept { return type_ == TYPE_ARRAY ? payload_.array : nullptr; }
    const sScriptArray* array() const noexcept { return type_ == TYPE_ARRAY ? payload_.array : nullptr; }
    const sXPDateTime* date() const noexcept;
    sXPDateTime* date() noexcept;
    // The bytes of a string (empty for other types); text() is valid while the
    // value holds the same text, cText() ends with a NUL.
    std::string_view text() const noexcept
    {
        return type_ == TYPE_STRING && payload_.text ? payload_.text->view() : std::string_view();
    }
    const char* cText() const noexcept { return type_ == TYPE_STRING && payload_.text ? payload_.text->bytes() : ""; }

    // Setters; each frees the old payload (after the new one is had).
    void setNull() noexcept
    {
        if (ownsPayload()) releasePayload();
        type_ = TYPE_NULL;
        payload_.word = 0;
    }
    std::int32_t setInt(std::int32_t n) noexcept
    {
        setWord(TYPE_INT);
        payload_.number = n;
        return n;
    }
    void setFlags(std::uint32_t flags) noexcept
    {
        setWord(TYPE_FLAGS32);
        payload_.number = static_cast<std::int32_t>(flags);
    }
    void setRef(std::int32_t slot) noexcept
    {
        setWord(TYPE_REFERENCE);
        payload_.number = slot;
    }
    void setFloat(double x) noexcept
    {
        setWord(TYPE_FLOAT);
        payload_.real = x;
    }
    void setFloatFrom(const double* x) noexcept { setFloat(x ? *x : 0.0); }
    void setDate(const sXPDateTime* date);  // none: a blank date
    void setDate(const sXPDateTime& date) { setDate(&date); }
    void setArray(const sScriptArray* array);  // a deep copy; none: empty
    void setString(const std::string* text) { setText(text ? std::string_view(*text) : std::string_view()); }
    void setStringRef(const std::string& text) { setText(text); }
    void setCString(const char* text) { setText(text ? std::string_view(text) : std::string_view()); }
    void setChar(char c) { setText(c ? std::string_view(&c, 1) : std::string_view()); }
    void setText(std::string_view text);

    // Turns the value into a new empty array and returns it.
    sScriptArray& makeArray();
    // Turns the value into an array holding the given one (taken over, not copied).
    void adoptArray(sScriptArray* array) noexcept;
    // Takes the array out of the value, which becomes null; none when no array.
    sScriptArray* releaseArray() noexcept;
    // Appends to the value's text form in place (the bytes are copied only when
    // the text is shared or out of room); text may lie in this value's own text.
    void appendText(std::string_view text);
    // Becomes a new text of head followed by tail, made at its final size: a
    // concatenation is not appended to in place (its operands are held
    // elsewhere too), so slack would only waste memory.
    void setConcatenation(std::string_view head, std::string_view tail);

    // Copy and conversions (the result is never the operand).
    static void assign(sScriptValue& target, const sScriptValue& source)
    {
        if (!source.ownsPayload() && !target.ownsPayload()) {
            target.type_ = source.type_;
            target.payload_ = source.payload_;
            return;
        }
        assignOwned(target, source);
    }
    static void toInt(sScriptValue& result, const sScriptValue& value) { result.setInt(value.asInt()); }
    static void toFlags(sScriptValue& result, const sScriptValue& value)
    {
        result.setFlags(static_cast<std::uint32_t>(value.asInt()));
    }
    static void toFloat(sScriptValue& result, const sScriptValue& value) { result.setFloat(value.asFloat()); }
    static void toDate(sScriptValue& result, const sScriptValue& value);
    static void toArray(sScriptValue& result, const sScriptValue& value);
    static void toString(sScriptValue& result, const sScriptValue& value);
    static void makeString(sScriptValue& value);
    static bool isBlank(const sScriptValue& value) noexcept;
    static bool isLocalRef(const sScriptValue& value) noexcept
    {
        return value.type_ == TYPE_REFERENCE && value.payload_.number < 0;
    }

    // The same conversions without a result value, for the interpreter's hot path.
    std::int32_t asInt() const noexcept { return type_ == TYPE_INT ? payload_.number : slowAsInt(); }
    double asFloat() const noexcept;
    // Appends the value's text form (toString) to out.
    void appendTextForm(std::string& out) const;
    std::string textForm() const
    {
        std::string out;
        appendTextForm(out);
        return out;
    }

    // The double to int conversion of toInt: truncated toward zero to 64 bits,
    // low 32 bits kept; NaN, infinities and doubles outside 64 bits give 0.
    static std::int32_t floatToInt(double x) noexcept;

    // Array operations on values (script_array_ops.cpp).
    static void arraySet(sScriptValue& target, const sScriptValue& index, const sScriptValue& value);
    // arraySet with the value moved in rather than copied, for a value that is
    // dropped next; it stays as it was when the operation fails.
    static void arraySetTaken(sScriptValue& target, const sScriptValue& index, sScriptValue& value);
    static void arrayGet(sScriptValue& result, sScriptValue& source, const sScriptValue& index);
    static void arrayPush(sScriptValue& target, const sScriptValue& value);
    static void arrayPop(sScriptValue& result, sScriptValue& source);
    static void arrayReverse(sScriptValue& result, const sScriptValue& source);
    static void arraySort(sScriptValue& result, sScriptValue& source);
    static void arrayStrSort(sScriptValue& result, sScriptValue& source);
    static void arrayJoin(sScriptValue& result, const sScriptValue& separator, const sScriptValue& source,
                          bool quote);
    static void arrayMin(sScriptValue& result, const sScriptValue& source);
    static void arrayMax(sScriptValue& result, const sScriptValue& source);
    static void arrayFind(sScriptValue& result, const sScriptValue& source, const sScriptValue& value,
                          const sScriptValue& strict, const sScriptValue& caseSensitive,
                          const sScriptValue& unquoted);
    static void arrayEraseAt(sScriptValue& result, const sScriptValue& source, const sScriptValue& index);
    static void arrayShuffle(sScriptValue& result, const sScriptValue& source);

private:
    friend class sScriptArray;

    union Payload {
        std::uint64_t word;
        std::int32_t number;
        double real;
        sScriptArray* array;
        sScriptTextBlock* text;
        sScriptDateBox* date;
    };

    // Arrays, texts and dates hold a pointer that must be freed.
    static constexpr std::uint32_t kOwningTypes = (1u << TYPE_ARRAY) | (1u << TYPE_STRING) | (1u << TYPE_DATE);
    bool ownsPayload() const noexcept { return (kOwningTypes >> type_) & 1u; }
    void setWord(escriptvaluetype type) noexcept
    {
        if (ownsPayload()) releasePayload();
        type_ = type;
        payload_.word = 0;
    }
    void releasePayload() noexcept;
    void copyFrom(const sScriptValue& other);
    static void assignOwned(sScriptValue& target, const sScriptValue& source);
    std::int32_t slowAsInt() const noexcept;

    escriptvaluetype type_ = TYPE_NULL;
    Payload payload_;
};

static_assert(sizeof(sScriptValue) == 16, "a value is a tag and a payload word");

// The type in which two values compare.
escriptvaluetype commonCompareType(const sScriptValue& a, const sScriptValue& b) noexcept;

// Comparison of two texts up to the first NUL of either, bytes unsigned; with
// caseSensitive false A-Z fold to lower case first. -1, 0 or 1.
int scriptTextCompare(std::string_view a, std::string_view b, bool caseSensitive) noexcept;

// Integer arithmetic wraps modulo 2^32 and never traps.
inline std::int32_t scriptWrap(std::int64_t n) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(n)));
}
inline std::int32_t scriptAdd(std::int32_t a, std::int32_t b) noexcept
{
    return scriptWrap(static_cast<std::int64_t>(a) + b);
}
inline std::int32_t scriptSub(std::int32_t a, std::int32_t b) noexcept
{
    return scriptWrap(static_cast<std::int64_t>(a) - b);
}
inline std::int32_t scriptMul(std::int32_t a, std::int32_t b) noexcept
{
    return scriptWrap(static_cast<std::int64_t>(a) * b);
}
// Truncated toward zero; 0 for a zero divisor; -2147483648 / -1 gives -2147483648.
inline std::int32_t scriptDiv(std::int32_t a, std::int32_t b) noexcept
{
    return b == 0 ? 0 : scriptWrap(static_cast<std::int64_t>(a) / b);
}
// Sign of a; 0 for a zero divisor; -2147483648 % -1 gives 0.
inline std::int32_t scriptMod(std::int32_t a, std::int32_t b) noexcept
{
    return b == 0 ? 0 : scriptWrap(static_cast<std::int64_t>(a) % b);
}

// Operators: the result is TYPE_INT except for valueConcat; it is never an operand.
inline void valueAdd(sScriptValue& r, const sScriptValue& a, const sScriptValue& b) noexcept
{
    r.setInt(scriptAdd(a.asInt(), b.asInt()));
}
inline void valueSub(sScriptValue& r, const sScriptValue& a, const sScriptValue& b) noexcept
{
    r.setInt(scriptSub(a.asInt(), b.asInt()));
}
inline void valueMul(sScriptValue& r, const sScriptValue& a, const sScriptValue& b) noexcept
{
    r.setInt(scriptMul(a.asInt(), b.asInt()));
}
inline void valueDiv(sScriptValue& r, const sScriptValue& a, const sScriptValue& b) noexcept
{
    r.setInt(scriptDiv(a.asInt(), b.asInt()));
}
inline void valueMod(sScriptValue& r, const sScriptValue& a, const sScriptValue& b) noexcept
{
    r.setInt(scriptMod(a.asInt(), b.asInt()));
}
inline void valueNeg(sScriptValue& r, const sScriptValue& a) noexcept { r.setInt(scriptSub(0, a.asInt())); }
inline void valueAnd(sScriptValue& r, const sScriptValue& a, const sScriptValue& b) noexcept
{
    r.setInt(a.asInt() != 0 && b.asInt() != 0);
}
inline void valueOr(sScriptValue& r, const sScriptValue& a, const sScriptValue& b) noexcept
{
    r.setInt(a.asInt() != 0 || b.asInt() != 0);
}
inline void valueNot(sScriptValue& r, const sScriptValue& a) noexcept { r.setInt(a.asInt() == 0); }
void valueConcat(sScriptValue& r, const sScriptValue& a, const sScriptValue& b);

// The six comparisons, in the order of their opcodes (64 to 69).
enum escriptcompare { COMPARE_LT, COMPARE_GT, COMPARE_LE, COMPARE_GE, COMPARE_NE, COMPARE_EQ };

template <class Ordered>
constexpr bool scriptCompare(escriptcompare op, const Ordered& x, const Ordered& y)
{
    switch (op) {
    case COMPARE_LT: return x < y;
    case COMPARE_GT: return x > y;
    case COMPARE_LE: return x <= y;
    case COMPARE_GE: return x >= y;
    case COMPARE_NE: return x != y;
    case COMPARE_EQ: return x == y;
    }
    return false;
}

// a (op) b in their common compare type: true or false.
bool valueCompare(escriptcompare op, const sScriptValue& a, const sScriptValue& b) noexcept;
inline bool valueCompareFast(escriptcompare op, const sScriptValue& a, const sScriptValue& b) noexcept
{
    if (a.isInt() && b.isInt()) return scriptCompare(op, a.number(), b.number());
    return valueCompare(op, a, b);
}
inline void valueLess(sScriptValue& r, const sScriptValue& a, const sScriptValue& b) noexcept
{
    r.setInt(valueCompareFast(COMPARE_LT, a, b));
}
inline void valueGreater(sScriptValue& r, const sScriptValue& a, const sScriptValue& b) noexcept
{
    r.setInt(valueCompareFast(COMPARE_GT, a, b));
}
inline void valueLessEqual(sScriptValue& r, const sScriptValue& a, const sScriptValue& b) noexcept
{
    r.setInt(valueCompareFast(COMPARE_LE, a, b));
}
inline void valueGreaterEqual(sScriptValue& r, const sScriptValue& a, const sScriptValue& b) noexcept
{
    r.setInt(valueCompareFast(COMPARE_GE, a, b));
}
inline void valueNotEqual(sScriptValue& r, const sScriptValue& a, const sScriptValue& b) noexcept
{
    r.setInt(valueCompareFast(COMPARE_NE, a, b));
}
inline void valueEqual(sScriptValue& r, const sScriptValue& a, const sScriptValue& b) noexcept
{
    r.setInt(valueCompareFast(COMPARE_EQ, a, b));
}

// Text comparisons with a case flag; the operands' text forms are compared.
void stringLess(sScriptValue& r, const sScriptValue& a, const sScriptValue& b, bool caseSensitive);
void stringGreater(sScriptValue& r, const sScriptValue& a, const sScriptValue& b, bool caseSensitive);
void stringLessEqual(sScriptValue& r, const sScriptValue& a, const sScriptValue& b, bool caseSensitive);
void stringGreaterEqual(sScriptValue& r, const sScriptValue& a, const sScriptValue& b, bool caseSensitive);
void stringNotEqual(sScriptValue& r, const sScriptValue& a, const sScriptValue& b, bool caseSensitive);
void stringEqual(sScriptValue& r, const sScriptValue& a, const sScriptValue& b, bool caseSensitive);
void stringEqualUnquoted(sScriptValue& r, const sScriptValue& a, const sScriptValue& b, bool caseSensitive);
