/*
 * Manages the payloads of script values and converts, compares and joins the values. Setters that
 * allocate build the new payload first and only then free the old one through setWord, so a failed
 * allocation leaves the value unchanged and the input may lie inside the value itself. Arrays and
 * dates are copied deeply, while texts gain a holder on a shared block. Comparisons choose a type,
 * reduce both operands to it and let scriptCompare apply the operator; the string variants compare
 * text forms, which TextOf supplies without allocating for strings and ints.
 */
#include "script/script_value.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "foundation/date_time.h"
#include "foundation/string_utils.h"
#include "script/memory_budget.h"
#include "script/script_array.h"

// A date payload, with whether it was charged to the budget.
struct sScriptDateBox {
    sXPDateTime date;
    // Remembered per box because scriptCharge may report that nothing was charged, and such a box
    // must not give bytes back when it is freed.
    bool charged = false;
};

namespace {

// Charges before allocating and takes the charge back if the allocation fails, so the budget stays
// balanced. Without a date the box keeps its default-constructed one.
sScriptDateBox* newDateBox(const sXPDateTime* date) {
    bool charged = scriptCharge(sizeof(sScriptDateBox));
    auto* box = new (std::nothrow) sScriptDateBox();
    if (!box) {
        if (charged) scriptRelease(sizeof(sScriptDateBox));
        throw rvMemAlloc;
    }
    if (date) box->date = *date;
    box->charged = charged;
    return box;
}

void deleteDateBox(sScriptDateBox* box) noexcept {
    if (box->charged) scriptRelease(sizeof(sScriptDateBox));
    delete box;
}

// The text of a value in a view, without allocation for strings and integers.
class TextOf {
public:
    // For a string the view borrows the value's own block, so the value must keep its text as long
    // as this object is in use.
    explicit TextOf(const sScriptValue& value) {
        if (value.isString()) {
            view_ = value.text();
        } else if (value.isInt()) {
            auto [end, error] = std::to_chars(digits_, digits_ + sizeof digits_, value.number());
            (void)error;  // an int32 always fits
            view_ = std::string_view(digits_, static_cast<std::size_t>(end - digits_));
        } else {
            value.appendTextForm(own_.emplace());
            view_ = *own_;
        }
    }
    std::string_view view() const { return view_; }

private:
    // The longest int32, -2147483648, takes 11 characters.
    char digits_[12];
    // Made only for the other types, so a string or an int costs no string.
    std::optional<std::string> own_;
    // May point into digits_ or own_ of this same object, so a copy would still view the
    // original's buffer.
    std::string_view view_;
};

// Folds ASCII letters only, 'A' (65) to 'a' (97). The unsigned result makes bytes from 128 up sort
// after ASCII.
unsigned char folded(char c, bool caseSensitive) {
    auto byte = static_cast<unsigned char>(c);
    return (!caseSensitive && byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// Lets an absent date take part in comparisons as a default-constructed one.
const sXPDateTime& dateOrBlank(const sScriptValue& value) {
    static const sXPDateTime blank;
    const sXPDateTime* date = value.date();
    return date ? *date : blank;
}

// The three-way result is compared with 0 by the operator: "a" against "b" gives -1, and -1 < 0
// makes COMPARE_LT store 1.
void setTextCompare(sScriptValue& r, const sScriptValue& a, const sScriptValue& b, bool caseSensitive,
                    escriptcompare op) {
    TextOf x(a), y(b);
    r.setInt(scriptCompare(op, scriptTextCompare(x.view(), y.view(), caseSensitive), 0));
}

}  // namespace

const sXPDateTime* sScriptValue::date() const noexcept {
    return type_ == TYPE_DATE && payload_.date ? &payload_.date->date : nullptr;
}

sXPDateTime* sScriptValue::date() noexcept {
    return type_ == TYPE_DATE && payload_.date ? &payload_.date->date : nullptr;
}

// Drops this value's hold on its payload and leaves it null. A text block is released rather than
// deleted, since other values may share it.
void sScriptValue::releasePayload() noexcept {
    switch (type_) {
    case TYPE_ARRAY: sScriptArray::destroyTree(payload_.array); break;
    case TYPE_STRING:
        if (payload_.text) payload_.text->release();
        break;
    case TYPE_DATE:
        if (payload_.date) deleteDateBox(payload_.date);
        break;
    default: break;
    }
    type_ = TYPE_NULL;
    payload_.word = 0;
}

// Called on a value that holds no payload of its own.
void sScriptValue::copyFrom(const sScriptValue& other) {
    switch (other.type_) {
    case TYPE_ARRAY: setArray(other.payload_.array); break;
    case TYPE_STRING:
        // This branch and the default one overwrite the payload without freeing it, which is why
        // the value must hold none.
        if (other.payload_.text) other.payload_.text->retain();
        type_ = TYPE_STRING;
        payload_ = other.payload_;
        break;
    // An absent date arrives as a blank one, just as setArray turns an absent array into an empty
    // one.
    case TYPE_DATE: setDate(other.date()); break;
    default:
        type_ = other.type_;
        payload_ = other.payload_;
        break;
    }
}

// Slow path of assign, taken when either side owns a payload.
void sScriptValue::assignOwned(sScriptValue& target, const sScriptValue& source) {
    if (&target == &source) return;
    if (!source.ownsPayload()) {
        // Read before the target lets go of its payload, which may hold the source.
        escriptvaluetype type = source.type_;
        Payload payload = source.payload_;
        target.setWord(type);
        target.payload_ = payload;
        return;
    }
    sScriptValue copy(source);  // the source may live inside the target
    // The copy now carries the target's old payload and frees it on return. If making the copy
    // throws, the target has not been touched.
    target.swap(copy);
}

void sScriptValue::setDate(const sXPDateTime* date) {
    sScriptDateBox* box = newDateBox(date);
    setWord(TYPE_DATE);
    payload_.date = box;
}

void sScriptValue::setArray(const sScriptArray* array) {
    int height = 0;
    sScriptArray* copy = array ? sScriptArray::copyTree(*array, height) : sScriptArray::create();
    adoptArray(copy);
}

void sScriptValue::setText(std::string_view text) {
    sScriptTextBlock* block = sScriptTextBlock::create(text);
    setWord(TYPE_STRING);
    payload_.text = block;
}

sScriptArray& sScriptValue::makeArray() {
    sScriptArray* array = sScriptArray::create();
    adoptArray(array);
    return *array;
}

// The old payload is freed before the pointer is stored, so the array must not be the one already
// held or a part of it. From here on the value frees it.
void sScriptValue::adoptArray(sScriptArray* array) noexcept {
    setWord(TYPE_ARRAY);
    payload_.array = array;
}

sScriptArray* sScriptValue::releaseArray() noexcept {
    if (type_ != TYPE_ARRAY) return nullptr;
    sScriptArray* array = payload_.array;
    // The fields are cleared directly because setWord would destroy the array that is being handed
    // to the caller.
    type_ = TYPE_NULL;
    payload_.word = 0;
    return array;
}

void sScriptValue::setConcatenation(std::string_view head, std::string_view tail) {
    sScriptTextBlock* block = sScriptTextBlock::concatenation(head, tail);
    setWord(TYPE_STRING);
    payload_.text = block;
}

void sScriptValue::appendText(std::string_view more) {
    // Other types turn into their text form first: int 12 with "3" appended becomes "123".
    if (!isString()) makeString(*this);
    sScriptTextBlock* block = payload_.text;
    std::int64_t length = block ? block->length() : 0;
    std::int64_t needed = length + static_cast<std::int64_t>(more.size());
    // Appending nothing to an absent text goes on, so that the value ends up with a real block.
    if (more.empty() && block) return;
    // Writing in place needs a sole holder, or the other values sharing the block would change
    // too.
    if (block && !block->isShared() && needed <= block->capacity()) {
        block->appendInPlace(more);
        return;
    }
    if (needed > sScriptTextBlock::kMaxLength) throw rvMemAlloc;
    // Room to grow by half again, so that a text built by appends is copied
    // O(log n) times.
    std::string_view old = block ? block->view() : std::string_view();
    // With 100 bytes held and 20 more, 120 are needed and a capacity of 180 is asked for.
    sScriptTextBlock* grown = sScriptTextBlock::create(old, needed + needed / 2);
    grown->appendInPlace(more);  // more may lie in the old block, which is still alive
    payload_.text = grown;
    if (block) block->release();
}

// Only dates and texts carry over; a number, array or null gives a blank date.
void sScriptValue::toDate(sScriptValue& result, const sScriptValue& value) {
    if (value.type_ == TYPE_DATE) {
        result.setDate(value.date());
        return;
    }
    sXPDateTime date;
    if (value.isString()) date.parse(value.text());  // a text that is no date leaves it blank
    result.setDate(&date);
}

// Anything but an array gives an empty array: int 5 becomes an array without elements, not one
// holding 5.
void sScriptValue::toArray(sScriptValue& result, const sScriptValue& value) {
    result.setArray(value.array());
}

void sScriptValue::toString(sScriptValue& result, const sScriptValue& value) {
    if (value.isString()) {
        // Shares the block instead of copying the bytes.
        assign(result, value);
        return;
    }
    std::string text;
    value.appendTextForm(text);
    result.setText(text);
}

void sScriptValue::makeString(sScriptValue& value) {
    if (value.isString()) return;
    std::string text;
    value.appendTextForm(text);
    value.setText(text);
}

// Judges by content, not by conversion to a number: the text "0" has length 1 and is not blank,
// while int 0 is.
bool sScriptValue::isBlank(const sScriptValue& value) noexcept {
    switch (value.type_) {
    case TYPE_NULL: return true;
    case TYPE_INT:
    case TYPE_FLAGS32:
    case TYPE_REFERENCE: return value.payload_.number == 0;
    case TYPE_ARRAY: return !value.payload_.array || value.payload_.array->empty();
    case TYPE_STRING: return !value.payload_.text || value.payload_.text->length() == 0;
    case TYPE_DATE: return !value.payload_.date || value.payload_.date->date.isBlank();
    case TYPE_FLOAT: return !(value.payload_.real < 0.0 || value.payload_.real > 0.0);  // NaN is blank too
    }
    return true;
}

std::int32_t sScriptValue::floatToInt(double x) noexcept {
    // Written as a negation so that NaN, which fails both comparisons, is caught too. The upper
    // bound is excluded because 2^63 does not fit in 64 signed bits, and casting such a double is
    // undefined.
    if (!(x >= -0x1p63 && x < 0x1p63)) return 0;
    // 4294967301.7 truncates to 4294967301, which is 2^32 + 5, and gives 5.
    return scriptWrap(static_cast<std::int64_t>(x));
}

// Serves asInt for types other than int. An array counts as its number of elements; null and dates
// give 0.
std::int32_t sScriptValue::slowAsInt() const noexcept {
    switch (type_) {
    case TYPE_INT:
    case TYPE_FLAGS32:
    case TYPE_REFERENCE: return payload_.number;
    case TYPE_ARRAY: return payload_.array ? payload_.array->count() : 0;
    case TYPE_STRING: return strToInt(text());
    case TYPE_FLOAT: return floatToInt(payload_.real);
    case TYPE_NULL:
    case TYPE_DATE: break;
    }
    return 0;
}

double sScriptValue::asFloat() const noexcept {
    switch (type_) {
    case TYPE_INT:
    case TYPE_REFERENCE: return payload_.number;
    // Flags widen as unsigned here: with all 32 bits set this gives 4294967295, while asInt gives
    // -1.
    case TYPE_FLAGS32: return static_cast<std::uint32_t>(payload_.number);
    case TYPE_ARRAY: return payload_.array ? payload_.array->count() : 0;
    case TYPE_STRING: return strToDouble(text());
    case TYPE_FLOAT: return payload_.real;
    case TYPE_NULL:
    case TYPE_DATE: break;
    }
    return 0.0;
}

// Flags print as signed numbers, so all 32 bits set reads "-1", and an array prints its element
// count, not its elements.
void sScriptValue::appendTextForm(std::string& out) const {
    switch (type_) {
    case TYPE_NULL: return;
    case TYPE_INT:
    case TYPE_FLAGS32:
    case TYPE_REFERENCE: strAppendInt(out, payload_.number); return;
    case TYPE_ARRAY: strAppendInt(out, payload_.array ? payload_.array->count() : 0); return;
    case TYPE_STRING: out.append(text()); return;
    case TYPE_DATE: {
        if (!payload_.date) return;  // an absent date reads empty, not BLANK
        // A local string takes the output, so out keeps its earlier text however the helper fills
        // its target.
        std::string date;
        payload_.date->date.toHttpText(date);
        out += date;
        return;
    }
    case TYPE_FLOAT: {
        std::string number;
        doubleToString(number, payload_.real);
        out += number;
        return;
    }
    }
}

// Only two strings, two floats or two dates compare as themselves; every other pair compares as
// ints. So "10" sorts before "9" as text, the string "10" equals int 10, float 1.5 equals int 1,
// and two arrays compare by element count.
escriptvaluetype commonCompareType(const sScriptValue& a, const sScriptValue& b) noexcept {
    if (a.type() == b.type() && (a.type() == TYPE_STRING || a.type() == TYPE_FLOAT || a.type() == TYPE_DATE))
        return a.type();
    return TYPE_INT;
}

int scriptTextCompare(std::string_view a, std::string_view b, bool caseSensitive) noexcept {
    a = textUntilNul(a);
    b = textUntilNul(b);
    std::size_t n = std::min(a.size(), b.size());
    if (caseSensitive) {
        // The data pointer of an empty view may be null, which memcmp must not be given even for
        // zero bytes.
        int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
        if (c != 0) return c < 0 ? -1 : 1;
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            // Folding to lower case affects order against the characters between the cases: 'Z'
            // (90) sorts before '_' (95) when case counts, but after it as 'z' (122).
            unsigned char x = folded(a[i], false), y = folded(b[i], false);
            if (x != y) return x < y ? -1 : 1;
        }
    }
    // With an equal common part the shorter text is smaller: "ab" comes before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool valueCompare(escriptcompare op, const sScriptValue& a, const sScriptValue& b) noexcept {
    switch (commonCompareType(a, b)) {
    case TYPE_STRING: return scriptCompare(op, scriptTextCompare(a.text(), b.text(), true), 0);
    // A NaN on either side makes every operator false except COMPARE_NE.
    case TYPE_FLOAT: return scriptCompare(op, a.floatNumber(), b.floatNumber());
    case TYPE_DATE: return scriptCompare(op, dateOrBlank(a), dateOrBlank(b));
    default: return scriptCompare(op, a.asInt(), b.asInt());
    }
}

// The views may point into the operands, so r must be neither of them. An empty side saves the
// copy only if the other is a string: int 5 joined with null still builds a new text "5".
void valueConcat(sScriptValue& r, const sScriptValue& a, const sScriptValue& b) {
    TextOf head(a), tail(b);
    // An empty side leaves the other's text, shared when it is a string.
    if (tail.view().empty() && a.isString())
        sScriptValue::assign(r, a);
    else if (head.view().empty() && b.isString())
        sScriptValue::assign(r, b);
    else
        r.setConcatenation(head.view(), tail.view());
}

// Text order applies even to numbers: ints 10 and 9 give 1 here, because "10" sorts before "9",
// where valueLess gives 0.
void stringLess(sScriptValue& r, const sScriptValue& a, const sScriptValue& b, bool caseSensitive) {
    setTextCompare(r, a, b, caseSensitive, COMPARE_LT);
}
void stringGreater(sScriptValue& r, const sScriptValue& a, const sScriptValue& b, bool caseSensitive) {
    setTextCompare(r, a, b, caseSensitive, COMPARE_GT);
}
void stringLessEqual(sScriptValue& r, const sScriptValue& a, const sScriptValue& b, bool caseSensitive) {
    setTextCompare(r, a, b, caseSensitive, COMPARE_LE);
}
void stringGreaterEqual(sScriptValue& r, const sScriptValue& a, const sScriptValue& b, bool caseSensitive) {
    setTextCompare(r, a, b, caseSensitive, COMPARE_GE);
}
void stringNotEqual(sScriptValue& r, const sScriptValue& a, const sScriptValue& b, bool caseSensitive) {
    setTextCompare(r, a, b, caseSensitive, COMPARE_NE);
}
void stringEqual(sScriptValue& r, const sScriptValue& a, const sScriptValue& b, bool caseSensitive) {
    setTextCompare(r, a, b, caseSensitive, COMPARE_EQ);
}

void stringEqualUnquoted(sScriptValue& r, const sScriptValue& a, const sScriptValue& b, bool caseSensitive) {
    TextOf x(a), y(b);
    // The case flag is passed inverted, and the views go on whole, without the cut at a NUL that
    // scriptTextCompare makes.
    r.setInt(strEqualUnquoted(x.view(), y.view(), !caseSensitive));
}
