// The array operations on values behind element access and the array builtins.
// Each builds its result apart and moves it into the result value at the end,
// so a failure (rvMemAlloc) leaves every value as it was.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "foundation/string_utils.h"
#include "script/script_array.h"
#include "script/script_random.h"

namespace {

// The element index of an index value: negative means 0; 0x70000000 or more fails.
std::uint32_t elementIndex(const sScriptValue& index) {
    std::int32_t i = index.asInt();
    if (i < 0) return 0;
    if (i >= sScriptArray::kMaxCells) throw rvMemAlloc;
    return static_cast<std::uint32_t>(i);
}

// A copy of value to go into an array element; an array that would then nest
// deeper than the limit fails.
sScriptValue elementCopy(const sScriptValue& value) {
    const sScriptArray* array = value.array();
    if (!array) return value;
    sScriptValue copy;
    int height = 0;
    copy.adoptArray(sScriptArray::copyTree(*array, height));
    if (height + 1 > sScriptArray::kMaxNesting) throw rvMemAlloc;  // copy is freed on the way out
    return copy;
}

// The array of a target that is to hold elements: its own, or a new one that
// replaces it once the operation has succeeded.
sScriptArray& targetArray(sScriptValue& target, sScriptValue& fresh) {
    if (sScriptArray* array = target.array()) return *array;
    return fresh.makeArray();
}

void commit(sScriptValue& target, sScriptValue& fresh) {
    if (fresh.isArray()) target.swap(fresh);
}

bool optionSet(const sScriptValue& option) { return option.isInt() && option.number() == 1; }

// Copies of the source's elements in the order of indexes, into result.
void copyInOrder(sScriptValue& result, const sScriptArray* source, const std::vector<int>& order) {
    sScriptValue built;
    sScriptArray& out = built.makeArray();
    out.reserveCount(static_cast<std::int64_t>(order.size()));
    for (int i : order) out.pushValue(sScriptValue((*source)[i]));
    result.swap(built);
}

// The value that stands for an element as a sort key: while it is an array, its
// first element (read with at, so an empty inner array gains a null element).
const sScriptValue& sortKeyValue(sScriptValue& element) {
    sScriptValue* key = &element;
    while (sScriptArray* inner = key->array()) key = &inner->at(0);
    return *key;
}

template <class Key, class MakeKey>
void sortBy(sScriptValue& result, sScriptValue& source, MakeKey makeKey) {
    sScriptArray* array = source.array();
    std::vector<int> order;
    if (array) {
        std::vector<Key> keys;
        keys.reserve(static_cast<std::size_t>(array->count()));
        for (int i = 0; i < array->count(); ++i) keys.push_back(makeKey(sortKeyValue((*array)[i])));
        order.resize(keys.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
        });
    }
    copyInOrder(result, array, order);
}

template <class Pick>
void extremum(sScriptValue& result, const sScriptValue& source, Pick better) {
    const sScriptArray* array = source.array();
    std::int32_t best = 0;
    for (int i = 0; array && i < array->count(); ++i) {
        std::int32_t n = (*array)[i].asInt();
        if (i == 0 || better(n, best)) best = n;
    }
    result.setInt(best);
}

// Calls visit with the text of each leaf of source in order (quoted when
// asked): the value itself when it is no array, else its elements with nested
// arrays flattened depth first by a work list of (array, next index).
template <class Visit>
void forEachJoinPiece(const sScriptValue& source, bool quote, Visit visit) {
    std::string converted;
    auto leaf = [&](const sScriptValue& value) {
        if (value.isString() && !quote) {
            visit(value.text());
            return;
        }
        converted.clear();
        value.appendTextForm(converted);
        if (quote) strQuote(converted, true, true);
        visit(std::string_view(converted));
    };
    if (!source.isArray()) {
        leaf(source);
        return;
    }
    std::vector<std::pair<const sScriptArray*, int>> work;
    if (source.array()) work.emplace_back(source.array(), 0);
    while (!work.empty()) {
        auto& [array, next] = work.back();
        if (next == array->count()) {
            work.pop_back();
            continue;
        }
        const sScriptValue& element = (*array)[next++];
        if (!element.isArray())
            leaf(element);
        else if (element.array())
            work.emplace_back(element.array(), 0);
    }
}

// r mod (range) from 15-bit draws, widened below while the range covered is short.
std::uint64_t drawBelow(std::uint64_t range) {
    std::uint64_t r = static_cast<std::uint64_t>(scriptRandomDraw());
    for (std::uint64_t covered = 0x8000; covered < range; covered <<= 15)
        r = (r << 15) | static_cast<std::uint64_t>(scriptRandomDraw());
    return r % range;
}

}  // namespace

void sScriptValue::arraySet(sScriptValue& target, const sScriptValue& index, const sScriptValue& value) {
    std::uint32_t i = elementIndex(index);
    sScriptValue copy = elementCopy(value);
    sScriptValue fresh;
    targetArray(target, fresh).at(i) = std::move(copy);
    commit(target, fresh);
}

void sScriptValue::arraySetTaken(sScriptValue& target, const sScriptValue& index, sScriptValue& value) {
    // An array is copied still: the copy measures the nesting it would add.
    if (value.isArray()) {
        arraySet(target, index, value);
        return;
    }
    std::uint32_t i = elementIndex(index);
    sScriptValue fresh;
    targetArray(target, fresh).at(i) = std::move(value);
    commit(target, fresh);
}

void sScriptValue::arrayGet(sScriptValue& result, sScriptValue& source, const sScriptValue& index) {
    sScriptArray* array = source.array();
    if (!array) {
        result.setNull();
        return;
    }
    result = array->at(elementIndex(index));
}

void sScriptValue::arrayPush(sScriptValue& target, const sScriptValue& value) {
    sScriptValue copy = elementCopy(value);
    sScriptValue fresh;
    targetArray(target, fresh).pushValue(std::move(copy));
    commit(target, fresh);
}

void sScriptValue::arrayPop(sScriptValue& result, sScriptValue& source) {
    sScriptArray* array = source.array();
    if (!array || !array->popInto(result)) result.setNull();
}

void sScriptValue::arrayReverse(sScriptValue& result, const sScriptValue& source) {
    const sScriptArray* array = source.array();
    std::vector<int> order(array ? static_cast<std::size_t>(array->count()) : 0);
    std::iota(order.rbegin(), order.rend(), 0);
    copyInOrder(result, array, order);
}

void sScriptValue::arraySort(sScriptValue& result, sScriptValue& source) {
    sortBy<std::int32_t>(result, source, [](const sScriptValue& key) { return key.asInt(); });
}

void sScriptValue::arrayStrSort(sScriptValue& result, sScriptValue& source) {
    sortBy<std::string>(result, source, [](const sScriptValue& key) { return key.textForm(); });
}

void sScriptValue::arrayJoin(sScriptValue& result, const sScriptValue& separator, const sScriptValue& source,
                             bool quote) {
    makeString(result);
    const std::string glue = separator.textForm();
    // The separator goes before a piece once the text is not empty. The length
    // is summed first, so the text is made once and each piece copied once.
    std::int64_t length = static_cast<std::int64_t>(result.text().size());
    const std::int64_t before = length;
    forEachJoinPiece(source, quote, [&](std::string_view piece) {
        if (length > 0) length += static_cast<std::int64_t>(glue.size());
        length += static_cast<std::int64_t>(piece.size());
        if (length > sScriptTextBlock::kMaxLength) throw rvMemAlloc;
    });
    if (length == before) return;
    sScriptValue joined;
    joined.type_ = TYPE_STRING;
    joined.payload_.text = sScriptTextBlock::create(result.text(), length);
    sScriptTextBlock& text = *joined.payload_.text;
    char* const start = text.bytes();
    char* end = start + text.length();
    auto put = [&end](std::string_view bytes) {
        if (!bytes.empty()) std::memcpy(end, bytes.data(), bytes.size());
        end += bytes.size();
    };
    forEachJoinPiece(source, quote, [&](std::string_view piece) {
        if (end != start) put(glue);
        put(piece);
    });
    text.setWrittenLength(static_cast<std::int32_t>(end - start));
    result.swap(joined);
}

void sScriptValue::arrayMin(sScriptValue& result, const sScriptValue& source) {
    extremum(result, source, [](std::int32_t n, std::int32_t best) { return n < best; });
}

void sScriptValue::arrayMax(sScriptValue& result, const sScriptValue& source) {
    extremum(result, source, [](std::int32_t n, std::int32_t best) { return n > best; });
}

void sScriptValue::arrayFind(sScriptValue& result, const sScriptValue& source, const sScriptValue& value,
                             const sScriptValue& strict, const sScriptValue& caseSensitive,
                             const sScriptValue& unquoted) {
    const sScriptArray* array = source.array();
    bool strictTypes = optionSet(strict), exactCase = optionSet(caseSensitive), noQuotes = optionSet(unquoted);
    sScriptValue match;
    for (int i = 0; array && i < array->count(); ++i) {
        const sScriptValue& element = (*array)[i];
        if (element.type() == value.type() && value.isString()) {
            if (noQuotes)
                stringEqualUnquoted(match, element, value, exactCase);
            else
                stringEqual(match, element, value, exactCase);
        } else if (element.type() != value.type() && strictTypes) {
            continue;
        } else {
            valueEqual(match, element, value);
        }
        if (match.number() == 1) {
            result.setInt(i);
            return;
        }
    }
    result.setInt(-1);
}

void sScriptValue::arrayEraseAt(sScriptValue& result, const sScriptValue& source, const sScriptValue& index) {
    const sScriptArray* array = source.array();
    std::int32_t erased = index.asInt();
    std::vector<int> order;
    for (int i = 0; array && i < array->count(); ++i)
        if (i != erased) order.push_back(i);
    copyInOrder(result, array, order);
}

void sScriptValue::arrayShuffle(sScriptValue& result, const sScriptValue& source) {
    const sScriptArray* array = source.array();
    std::vector<int> order(array ? static_cast<std::size_t>(array->count()) : 0);
    std::iota(order.begin(), order.end(), 0);
    for (std::size_t i = 1; i < order.size(); ++i)
        std::swap(order[i], order[static_cast<std::size_t>(drawBelow(i + 1))]);
    copyInOrder(result, array, order);
}
