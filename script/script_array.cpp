/*
 * Manages the cells of script arrays together with the memory charged for them. Growth runs
 * through makeRoom, which keeps the cells, the charge and room_ in step. copyTree and destroyTree
 * walk nested arrays, and assign and clear rely on them to replace or drop contents. The charge
 * for a heap array's own object is separate from that for its cells: create takes it and the
 * destructor returns it.
 */
#include "script/script_array.h"

#include <algorithm>
#include <new>

#include "script/memory_budget.h"

namespace {

// The storage charge counts cells only; a nested array is charged for its own cells.
constexpr std::int64_t kCellBytes = sizeof(sScriptValue);
constexpr std::int64_t kFirstCells = 4;

}  // namespace

sScriptArray::sScriptArray(const sScriptArray& other) : sXPByteBuffer() { assign(other); }

// objectCharged_ is not taken over, because it stands for the memory of the other object itself,
// which lives on.
sScriptArray::sScriptArray(sScriptArray&& other) noexcept
    : sXPByteBuffer(std::move(other)), cells_(std::move(other.cells_)), capacity_(other.capacity_),
      room_(other.room_), storageCharged_(other.storageCharged_) {
    other.cells_.clear();
    other.capacity_ = 0;
    other.room_ = 0;
    other.storageCharged_ = 0;
}

sScriptArray& sScriptArray::operator=(sScriptArray&& other) noexcept {
    if (this == &other) return *this;
    clear();
    sXPByteBuffer::operator=(std::move(other));
    // This array has just been cleared, so the swap leaves other with no cells and no charge.
    swapStorage(other);
    return *this;
}

sScriptArray::~sScriptArray() {
    destroyElements();
    releaseStorage();
    if (objectCharged_) scriptRelease(sizeof(sScriptArray));
}

void sScriptArray::clear() {
    destroyElements();
    releaseStorage();
    sXPByteBuffer::clear();
}

void sScriptArray::assign(const sScriptArray& other) {
    if (this == &other) return;
    int height = 0;
    // The copy is finished before the old contents go. A failed copy therefore changes nothing,
    // and other may even be nested inside this array.
    sScriptArray* copy = copyTree(other, height);
    clear();
    swapStorage(*copy);
    destroyTree(copy);
}

void sScriptArray::makeRoom(std::int64_t count) {
    if (count < 0 || count > kMaxCells) throw rvMemAlloc;
    std::int64_t capacity = capacity_;
    if (count > capacity) {
        capacity = count + kGrowthStep;
        if (capacity > kMaxCells) throw rvMemAlloc;
    }
    // The first push asks for 1 cell: the capacity by the rule becomes 101, but only 4 cells are
    // reserved, so room_ is 4. The fifth push finds the capacity sufficient and the cells short,
    // and tries 8 before it falls back to exactly 5.
    auto stored = static_cast<std::int64_t>(cells_.capacity());
    if (count > stored) {
        // Doubling keeps appends linear; when the budget cannot pay for the
        // slack, the exact amount is tried.
        std::int64_t roomy = std::min(std::max({count, 2 * stored, kFirstCells}), kMaxCells);
        for (std::int64_t cells : {roomy, count}) {
            std::int64_t bytes = cells * kCellBytes;
            bool charged;
            try {
                charged = scriptCharge(bytes);
            } catch (ereturnvalue) {
                if (cells == count) throw;
                continue;
            }
            try {
                cells_.reserve(static_cast<std::size_t>(cells));
            } catch (const std::bad_alloc&) {
                if (charged) scriptRelease(bytes);
                if (cells == count) throw rvMemAlloc;
                continue;
            }
            // The old charge is returned only after the new block is in place, since both blocks
            // exist while the cells move. A failure before this point leaves the old charge and
            // cells valid.
            if (storageCharged_ > 0) scriptRelease(storageCharged_);
            storageCharged_ = charged ? bytes : 0;
            break;
        }
    }
    capacity_ = static_cast<int>(capacity);
    room_ = std::min(cells_.capacity(), static_cast<std::size_t>(capacity_));
}

void sScriptArray::extendTo(std::int64_t count) {
    if (count > static_cast<std::int64_t>(room_)) makeRoom(count);
    cells_.resize(static_cast<std::size_t>(count));  // within the room made: no allocation
}

// objectCharged_ stays behind, as it belongs to each object and not to its cells.
void sScriptArray::swapStorage(sScriptArray& other) noexcept {
    cells_.swap(other.cells_);
    std::swap(capacity_, other.capacity_);
    std::swap(room_, other.room_);
    std::swap(storageCharged_, other.storageCharged_);
}

void sScriptArray::destroyElements() noexcept {
    while (!cells_.empty()) {
        sScriptValue& last = cells_.back();
        // The nested array is detached first, so popping the cell has nothing nested left to
        // destroy.
        if (sScriptArray* nested = last.releaseArray()) destroyTree(nested);
        cells_.pop_back();
    }
}

void sScriptArray::releaseStorage() noexcept {
    // Swapping with an empty vector gives the block back, which clearing the vector would not do.
    std::vector<sScriptValue>().swap(cells_);
    if (storageCharged_ > 0) scriptRelease(storageCharged_);
    storageCharged_ = 0;
    capacity_ = 0;
    room_ = 0;
}

sScriptArray* sScriptArray::create() {
    bool charged = scriptCharge(sizeof(sScriptArray));
    auto* array = new (std::nothrow) sScriptArray();
    if (!array) {
        if (charged) scriptRelease(sizeof(sScriptArray));
        throw rvMemAlloc;
    }
    // Remembered so that the destructor releases only what was really charged.
    array->objectCharged_ = charged;
    return array;
}

// Depth first from the last cell. The way back up is threaded through the tree
// itself: descending into the array of a parent's last cell stores the
// grandparent in that cell, so the work list costs no allocation.
void sScriptArray::destroyTree(sScriptArray* root) noexcept {
    if (!root) return;
    sScriptArray* current = root;
    sScriptArray* parent = nullptr;
    for (;;) {
        while (!current->cells_.empty()) {
            sScriptValue& last = current->cells_.back();
            sScriptArray* child = last.array();
            if (child && !child->cells_.empty()) {
                // Take R holding A, A holding B, and B holding a number. Going down stores null in
                // R's last cell and R in A's. Once B is deleted, A's cell leads back to R, and
                // after A is deleted, R's null ends the walk.
                last.payload_.array = parent;
                parent = current;
                current = child;
                continue;
            }
            current->cells_.pop_back();  // a text, a date or an empty array
        }
        delete current;
        if (!parent) return;
        sScriptValue& link = parent->cells_.back();
        current = parent;
        parent = link.payload_.array;
        // The cell now holds a borrowed parent pointer in place of the deleted child. It must
        // become null before it is popped, or its destruction would treat that pointer as an owned
        // array.
        link.type_ = TYPE_NULL;
        link.payload_.word = 0;
        current->cells_.pop_back();
    }
}

sScriptArray* sScriptArray::copyTree(const sScriptArray& source, int& height) {
    struct Step {
        const sScriptArray* from;
        sScriptArray* to;
        int next;
        int height;
    };
    sScriptArray* root = create();
    std::vector<Step> work;
    try {
        root->reserveCount(source.count());
        work.push_back({&source, root, 0, 1});
        while (!work.empty()) {
            Step& step = work.back();
            if (step.next == step.from->count()) {
                int done = step.height;
                work.pop_back();
                if (work.empty())
                    height = done;
                else
                    work.back().height = std::max(work.back().height, done + 1);
                continue;
            }
            const sScriptValue& element = step.from->cells_[static_cast<std::size_t>(step.next++)];
            sScriptValue& copy = step.to->cells_.emplace_back();  // reserved above
            if (element.type() != TYPE_ARRAY) {
                copy.copyFrom(element);
                continue;
            }
            sScriptArray* nested = create();
            // Adopted before anything else can fail, so that destroyTree(root) also reaches the
            // new array.
            copy.adoptArray(nested);
            const sScriptArray* inner = element.array();
            if (inner && !inner->empty()) {
                nested->reserveCount(inner->count());
                // This may move the work list and leave step dangling, so step is not used after
                // it. Its next index has already advanced, so the parent resumes behind this
                // element.
                work.push_back({inner, nested, 0, 1});
            } else {
                // An empty inner array gets no step of its own but still counts as a level.
                step.height = std::max(step.height, 2);
            }
        }
    } catch (const std::bad_alloc&) {
        destroyTree(root);
        throw rvMemAlloc;
    } catch (...) {
        destroyTree(root);
        throw;
    }
    return root;
}
